// A photo's computed name made again from the filename expression, and a scan's
// barcode result taken into the photo (which names it afresh).
#include "grid_private.h"
#include "zu/camera/camera_filename.h"

namespace zu {

namespace {

void recompute(grid_t& grid, gridphoto_t* photo) {
  const cameraoptions_t& o = grid.options.camera;
  const photo_t& p = photo->photo;
  gridnode_t* holder = photo->node ? photo->node : grid.local_node;
  // A photo's own barcode counts only once it is scanned and not empty; otherwise the barcode from
  // the options is used.
  const string_t& barcode = p.is_scanned && string_not_empty(p.barcode) ? p.barcode : o.barcode;
  vcard_t card;
  vcard_init(card);
  vcard_parse(card, barcode);
  // The inputs keep pointers into the options, the photo and locals such as the barcode card, so
  // all of them must live until the expression has been evaluated.
  filenameinputs_t in;
  filenameinputs_init(in);
  in.expression = &o.filename_expression;
  if (holder) in.application_name = &holder->name;
  in.session_name = &o.session_name;
  in.unique_tag = &o.unique_tag;
  in.barcode = &barcode;
  if (gridcamera_t* c = photo->camera) {
    const camerametadata_t& m = camerametadatarecord_get(c->camera.metadata);
    in.camera_name = &m.name;
    in.serial_number = &c->camera.serial_number;
    in.group = &m.group;
  }
  in.original_name = &p.original_name;
  in.extension = &p.extension;
  // Session name and number come from the current options, sequence and batch from the photo, so a
  // session changed since then shows in the new name.
  in.session_num = o.session_num;
  in.sequence_num = p.sequence_num;
  in.batch_num = p.batch_num;
  in.barcode_record = &card;
  grid_text_t name;
  filenameexpression_evaluate(name, in);
  vcard_free(card);
  if (string_ne(name, p.computed_name)) grid_photo_rename(grid, photo, name);
}

}  // namespace

void grid_photo_recompute_name(grid_t& grid, const photoselection_t& sel) {
  if (!selection_is_valid(sel)) return;
  array_t<gridphoto_t*> photos;
  array_init(photos);
  grid_resolve_photos(grid, sel, photos);
  for (u64 i = 0; i < array_size(photos); ++i) recompute(grid, *array_get(photos, i));
  array_free(photos);
}

void grid_photo_set_barcode(grid_t& grid, gridphoto_t* photo, bool found, const string_t& text, bool reset_sequence,
                            bool reset_batch) {
  if (!photo) return;
  photo_t& p = photo->photo;
  if (found) {
    // A repeated result ends here, so the numbers are not reset a second time.
    if (p.is_scanned && string_eq(p.barcode, text)) return;
    string_set(p.barcode, text);
  } else {
    if (p.is_scanned && string_is_empty(p.barcode)) return;
    string_clear(p.barcode);
  }
  // Set before the name is made: recompute takes the photo's barcode only when is_scanned is true,
  // and puts the reset numbers into the name.
  p.is_scanned = true;
  if (found && reset_sequence) p.sequence_num = 1;
  if (found && reset_batch) p.batch_num = 1;
  photoselection_t one;
  selection_init(one);
  one.mode = PHOTOSELECTION_Single;
  one.photo = photo;
  grid_photo_recompute_name(grid, one);
  selection_free(one);
  // Needed even when the name came out the same, since the barcode or the scan mark has changed.
  grid_photo_changed(grid, photo, true);
}

}  // namespace zu
