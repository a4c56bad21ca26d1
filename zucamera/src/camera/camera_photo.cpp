// The photo record and its PhotoInfo form.
#include "zu/camera/camera_photo.h"

#include <iterator>

#include "camera/camera_fields.h"
#include "zu/core/core_stringshare.h"

namespace zu {

namespace {

struct photostrfield_t {
  string_t photo_t::*member;
  u16 field;
};

// The texts every reader takes, in the writer's order after the fixed head.
constexpr photostrfield_t kTexts[] = {
    {&photo_t::owner, CAMERAFIELD_CameraKey},
    {&photo_t::original_name, CAMERAFIELD_PhotoOriginalName},
    {&photo_t::original_path, CAMERAFIELD_PhotoOriginalPath},
    {&photo_t::computed_name, CAMERAFIELD_PhotoComputedName},
    {&photo_t::session_name, CAMERAFIELD_PhotoSessionName},
    {&photo_t::date_captured, CAMERAFIELD_PhotoDateCaptured},
    {&photo_t::origin, CAMERAFIELD_PhotoOrigin},
    {&photo_t::aperture, CAMERAFIELD_PhotoAperture},
    {&photo_t::shutter_speed, CAMERAFIELD_PhotoShutterSpeed},
    {&photo_t::iso, CAMERAFIELD_PhotoISO},
    {&photo_t::focal_length, CAMERAFIELD_PhotoFocalLength},
    {&photo_t::persistent_id, CAMERAFIELD_PhotoPersistentID},
    {&photo_t::hash, CAMERAFIELD_PhotoHash},
    {&photo_t::barcode, CAMERAFIELD_PhotoBarcode},
};

// The 17 texts of the photo itself; those inside file_path are handled by the pathparts functions.
// photo_init, photo_free and photo_texts all walk this list, so a text missing here would be
// neither initialised nor freed.
string_t photo_t::*const kAllTexts[] = {
    &photo_t::key,           &photo_t::owner,         &photo_t::name,         &photo_t::original_name,
    &photo_t::original_path, &photo_t::computed_name, &photo_t::session_name, &photo_t::date_captured,
    &photo_t::origin,        &photo_t::hash,          &photo_t::barcode,      &photo_t::extension,
    &photo_t::aperture,      &photo_t::shutter_speed, &photo_t::iso,          &photo_t::focal_length,
    &photo_t::persistent_id,
};

}  // namespace

// Stops the build when a text is added to the list and PHOTO_NumTexts is not raised. Without it
// photo_texts could write more pointers than an array of that size holds.
static_assert(std::size(kAllTexts) + PATHPARTS_NumTexts == PHOTO_NumTexts, "photo_texts lists every text");

// For a new photo or one already freed, since old texts are not released. is_image is the one flag
// that starts true, so a photo counts as an image until something says otherwise.
void photo_init(photo_t& photo) {
  for (string_t photo_t::*m : kAllTexts) string_init(photo.*m);
  photo.location = PHOTOLOCATION_Unknown;
  pathparts_init(photo.file_path);
  photo.format = CODEC_Unknown;
  photo.orientation = ORIENTATION_Unknown;
  photo.storage_id = 0;
  photo.width = 0;
  photo.height = 0;
  photo.file_size = 0;
  photo.is_image = true;
  photo.is_hidden = false;
  photo.is_scanned = false;
  photo.batch_num = 0;
  photo.sequence_num = 0;
  photo.session_num = 0;
}

// out needs room for PHOTO_NumTexts pointers. They lead into the photo itself, so they are valid
// only as long as it is, and a change through them changes the photo. Its own 17 texts come first,
// and pathparts_texts goes on from out + 17.
u32 photo_texts(photo_t& photo, string_t** out) {
  u32 n = 0;
  for (string_t photo_t::*m : kAllTexts) out[n++] = &(photo.*m);
  return n + pathparts_texts(photo.file_path, out + n);
}

void photo_share(photo_t& p) {
  // Photos of one camera or session often have these nine texts in common. Texts that tend to
  // differ from photo to photo, such as the key, the names and the hash, are left out, and of
  // file_path only the directory is taken.
  for (string_t* t : {&p.owner, &p.file_path.directory.path, &p.origin, &p.session_name, &p.barcode, &p.aperture,
                      &p.shutter_speed, &p.iso, &p.focal_length})
    string_share(*t);
}

void photo_free(photo_t& photo) {
  for (string_t photo_t::*m : kAllTexts) string_free(photo.*m);
  pathparts_free(photo.file_path);
}

bool photo_write(const photo_t& p, msgwriter_t& w) {
  // The chain stops at the first field the writer refuses. These fields are sent even when they
  // are 0, false or empty. Location, format and orientation go as names, so a reader can meet one
  // it does not know.
  bool ok = msgwriter_add_str(w, CAMERAFIELD_PhotoSelection, photoselectionmode_name(PHOTOSELECTION_Single)) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoKey, p.key) && msgwriter_add_str(w, CAMERAFIELD_CameraKey, p.owner) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoLocation, photolocation_name(p.location)) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoOriginalName, p.original_name) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoOriginalPath, p.original_path) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoComputedName, p.computed_name) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoDateCaptured, p.date_captured) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoOrigin, p.origin) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoFormat, codec_name(p.format)) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoOrientation, orientation_name(p.orientation)) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoAperture, p.aperture) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoShutterSpeed, p.shutter_speed) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoISO, p.iso) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoFocalLength, p.focal_length) &&
            msgwriter_add_u32(w, CAMERAFIELD_PhotoWidth, p.width) &&
            msgwriter_add_u32(w, CAMERAFIELD_PhotoHeight, p.height) &&
            msgwriter_add_u64(w, CAMERAFIELD_PhotoFilesize, p.file_size) &&
            msgwriter_add_bool(w, CAMERAFIELD_PhotoIsImage, p.is_image) &&
            msgwriter_add_bool(w, CAMERAFIELD_PhotoIsHidden, p.is_hidden) &&
            msgwriter_add_u32(w, CAMERAFIELD_PhotoSequenceNum, p.sequence_num) &&
            msgwriter_add_u32(w, CAMERAFIELD_PhotoBatchNum, p.batch_num) &&
            msgwriter_add_u32(w, CAMERAFIELD_PhotoSessionNum, p.session_num) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoSessionName, p.session_name) &&
            msgwriter_add_u32(w, CAMERAFIELD_PhotoStorageID, p.storage_id) &&
            msgwriter_add_str(w, CAMERAFIELD_PhotoPersistentID, p.persistent_id);
  if (!ok) return false;
  // From here on a field is sent only when it is set: is_scanned when true, the four texts when
  // not empty.
  if (p.is_scanned && !msgwriter_add_bool(w, CAMERAFIELD_PhotoIsScanned, true)) return false;
  if (string_not_empty(p.name) && !msgwriter_add_str(w, CAMERAFIELD_PhotoName, p.name)) return false;
  if (string_not_empty(p.file_path.path) && !msgwriter_add_str(w, CAMERAFIELD_PhotoFilename, p.file_path.path))
    return false;
  if (string_not_empty(p.hash) && !msgwriter_add_str(w, CAMERAFIELD_PhotoHash, p.hash)) return false;
  if (string_not_empty(p.barcode) && !msgwriter_add_str(w, CAMERAFIELD_PhotoBarcode, p.barcode)) return false;
  return true;
}

// Returns true when a field changed the photo. The key is not read although photo_write sends it,
// so the caller has to have matched the photo already. With with_names false, name and file_path
// are left alone too.
bool photo_read(photo_t& p, const msgdata_t* fields, bool with_names) {
  bool changed = false;
  for (const photostrfield_t& f : kTexts) msgdata_update_str(fields, nullptr, f.field, changed, p.*f.member);
  msgdata_update_u32(fields, nullptr, CAMERAFIELD_PhotoStorageID, changed, p.storage_id);
  msgdata_update_u32(fields, nullptr, CAMERAFIELD_PhotoWidth, changed, p.width);
  msgdata_update_u32(fields, nullptr, CAMERAFIELD_PhotoHeight, changed, p.height);
  // The call has to stand to the left of ||. With changed first, an earlier change would skip the
  // call and the new file size would be lost. The enum updates below keep the same order.
  changed = field_update(fields, CAMERAFIELD_PhotoFilesize, p.file_size, msgdata_get_u64) || changed;
  msgdata_update_bool(fields, nullptr, CAMERAFIELD_PhotoIsImage, changed, p.is_image);
  msgdata_update_bool(fields, nullptr, CAMERAFIELD_PhotoIsHidden, changed, p.is_hidden);
  msgdata_update_bool(fields, nullptr, CAMERAFIELD_PhotoIsScanned, changed, p.is_scanned);
  msgdata_update_u32(fields, nullptr, CAMERAFIELD_PhotoSequenceNum, changed, p.sequence_num);
  msgdata_update_u32(fields, nullptr, CAMERAFIELD_PhotoBatchNum, changed, p.batch_num);
  msgdata_update_u32(fields, nullptr, CAMERAFIELD_PhotoSessionNum, changed, p.session_num);
  // The false at the end keeps the present format when the name received is not a known one.
  changed =
      field_update_enum(fields, CAMERAFIELD_PhotoFormat, p.format, codec_from_name, CODEC_Unknown, false) || changed;
  changed = field_update_enum(fields, CAMERAFIELD_PhotoOrientation, p.orientation, orientation_from_name,
                              ORIENTATION_Unknown, false) ||
            changed;
  // The location is the exception: a name this side does not know means "unknown".
  changed = field_update_enum(fields, CAMERAFIELD_PhotoLocation, p.location, photolocation_from_name,
                              PHOTOLOCATION_Unknown, true) ||
            changed;
  // The extension is not sent: it is the one of the camera's file name, and
  // without it a rename or a recomputed name here would drop ".JPG" from the file.
  if (string_is_empty(p.extension) && string_not_empty(p.original_name)) {
    // Comes after the loop over kTexts, so original_name is already the one just received. An
    // extension once set is kept even if original_name changes later, and filling it in does not
    // count as a change.
    pathparts_t original;
    pathparts_init(original);
    pathparts_set(original, p.original_name);
    // Has to come before pathparts_free, which releases the text being read here.
    string_set(p.extension, original.extension);
    pathparts_free(original);
  }
  string_t text;
  string_init(text);
  if (with_names) {
    msgdata_update_str(fields, nullptr, CAMERAFIELD_PhotoName, changed, p.name);
    // The whole path is compared first, so the same path sent again neither splits file_path anew
    // nor counts as a change. pathparts_set is not given the flag, so changed is set by hand.
    if (msgdata_get_str(fields, nullptr, CAMERAFIELD_PhotoFilename, text) && string_ne(text, p.file_path.path)) {
      pathparts_set(p.file_path, text);
      changed = true;
    }
  }
  // Stands outside the if because text is initialised whether or not the names are wanted.
  string_free(text);
  return changed;
}

}  // namespace zu
