// The options record and its OptionsInfo form.
#include "zu/camera/camera_options.h"

namespace zu {

namespace {

// Every member with its field, in the order the writer sends them.
struct boolfield_t {
  // A pointer to member holds a place within the type and no object, so one constant table serves
  // whichever options are passed in.
  bool cameraoptions_t::*member;
  u16 field;
};
struct u32field_t {
  u32 cameraoptions_t::*member;
  u16 field;
};
struct optionstrfield_t {
  string_t cameraoptions_t::*member;
  u16 field;
};

// cameraoptions_write walks this table, so the order here is the order of the flags in the
// message. A flag added here is also cleared, copied and read with no other change.
constexpr boolfield_t kBools[] = {
    {&cameraoptions_t::auto_connect, CAMERAFIELD_AutoConnect},
    {&cameraoptions_t::auto_synchronise_time, CAMERAFIELD_AutoSynchroniseTime},
    {&cameraoptions_t::auto_scan_barcode, CAMERAFIELD_AutoScanBarcode},
    {&cameraoptions_t::add_barcode_to_metadata, CAMERAFIELD_AddBarcodeToMetadata},
    {&cameraoptions_t::filter_barcode_scanning, CAMERAFIELD_FilterBarcodeScanning},
    {&cameraoptions_t::reset_sequence_num_on_edit, CAMERAFIELD_ResetSequenceNumOnEdit},
    {&cameraoptions_t::reset_batch_num_on_edit, CAMERAFIELD_ResetBatchNumOnEdit},
};
// Serves copying and reading only. A number added here also needs a default in cameraoptions_init
// and its own line in cameraoptions_write.
constexpr u32field_t kU32s[] = {
    {&cameraoptions_t::node_timeout, CAMERAFIELD_NodeTimeout},
    {&cameraoptions_t::session_num, CAMERAFIELD_PhotoSessionNum},
    {&cameraoptions_t::default_liveview_fps, CAMERAFIELD_DefaultLiveviewFPS},
    {&cameraoptions_t::default_video_fps, CAMERAFIELD_DefaultVideoFPS},
};
// Init, free, copy and read go through this table, but cameraoptions_write names each text itself,
// because numbers are sent in between. A text added here needs a line there as well.
constexpr optionstrfield_t kStrs[] = {
    {&cameraoptions_t::filename_expression, CAMERAFIELD_FilenameExpression},
    {&cameraoptions_t::session_name, CAMERAFIELD_PhotoSessionName},
    {&cameraoptions_t::unique_tag, CAMERAFIELD_UniqueTag},
    {&cameraoptions_t::barcode, CAMERAFIELD_Barcode},
    {&cameraoptions_t::default_storage, CAMERAFIELD_DefaultStorage},
    {&cameraoptions_t::default_focus_mode, CAMERAFIELD_DefaultFocusMode},
    {&cameraoptions_t::barcode_camera_filter, CAMERAFIELD_BarcodeCameraFilter},
};
// Kept apart from kStrs because cameraoptions_write sends these only when with_paths is true.
constexpr optionstrfield_t kPaths[] = {
    {&cameraoptions_t::download_path, CAMERAFIELD_DownloadPath},
    {&cameraoptions_t::fallback_path, CAMERAFIELD_FallbackPath},
    {&cameraoptions_t::application_name, CAMERAFIELD_ApplicationName},
};

void texts_init(cameraoptions_t& o) {
  for (const optionstrfield_t& f : kStrs) string_init(o.*f.member);
  for (const optionstrfield_t& f : kPaths) string_init(o.*f.member);
}

}  // namespace

// Meant for new or freed options: the texts are initialised without releasing what they held.
void cameraoptions_init(cameraoptions_t& o) {
  for (const boolfield_t& f : kBools) o.*f.member = false;
  // Each number has its own line instead of a loop over kU32s; one left out would be copied
  // uninitialised by cameraoptions_set.
  o.session_num = 1;
  o.node_timeout = 20;
  o.default_liveview_fps = 20;
  o.default_video_fps = 20;
  texts_init(o);
  vcard_init(o.barcode_record);
}

void cameraoptions_free(cameraoptions_t& o) {
  for (const optionstrfield_t& f : kStrs) string_free(o.*f.member);
  for (const optionstrfield_t& f : kPaths) string_free(o.*f.member);
  vcard_free(o.barcode_record);
}

void cameraoptions_set(cameraoptions_t& dst, const cameraoptions_t& src) {
  if (&dst == &src) return;
  for (const boolfield_t& f : kBools) dst.*f.member = src.*f.member;
  for (const u32field_t& f : kU32s) dst.*f.member = src.*f.member;
  for (const optionstrfield_t& f : kStrs) string_set(dst.*f.member, src.*f.member);
  for (const optionstrfield_t& f : kPaths) string_set(dst.*f.member, src.*f.member);
  // Copied along with its text, so the two stay matched without parsing the barcode again.
  vcard_copy(dst.barcode_record, src.barcode_record);
}

// Returns false at the first field the writer refuses, and the fields added before it are not
// taken back here. barcode_record is not sent, since the reader builds it from the barcode text.
bool cameraoptions_write(const cameraoptions_t& o, msgwriter_t& w, bool with_paths) {
  for (const boolfield_t& f : kBools)
    if (!msgwriter_add_bool(w, f.field, o.*f.member)) return false;
  // The writer's order: node timeout, the expression and session name, the session
  // number, the other texts, the frame rates, the barcode camera filter.
  if (!msgwriter_add_u32(w, CAMERAFIELD_NodeTimeout, o.node_timeout) ||
      !msgwriter_add_str(w, CAMERAFIELD_FilenameExpression, o.filename_expression) ||
      !msgwriter_add_str(w, CAMERAFIELD_PhotoSessionName, o.session_name) ||
      !msgwriter_add_u32(w, CAMERAFIELD_PhotoSessionNum, o.session_num) ||
      !msgwriter_add_str(w, CAMERAFIELD_UniqueTag, o.unique_tag) ||
      !msgwriter_add_str(w, CAMERAFIELD_Barcode, o.barcode) ||
      !msgwriter_add_str(w, CAMERAFIELD_DefaultStorage, o.default_storage) ||
      !msgwriter_add_str(w, CAMERAFIELD_DefaultFocusMode, o.default_focus_mode) ||
      !msgwriter_add_u32(w, CAMERAFIELD_DefaultLiveviewFPS, o.default_liveview_fps) ||
      !msgwriter_add_u32(w, CAMERAFIELD_DefaultVideoFPS, o.default_video_fps) ||
      !msgwriter_add_str(w, CAMERAFIELD_BarcodeCameraFilter, o.barcode_camera_filter))
    return false;
  if (with_paths)
    for (const optionstrfield_t& f : kPaths)
      if (!msgwriter_add_str(w, f.field, o.*f.member)) return false;
  return true;
}

bool cameraoptions_read(cameraoptions_t& o, const msgdata_t* fields) {
  bool changed = false;
  for (const boolfield_t& f : kBools) msgdata_update_bool(fields, nullptr, f.field, changed, o.*f.member);
  for (const u32field_t& f : kU32s) msgdata_update_u32(fields, nullptr, f.field, changed, o.*f.member);
  for (const optionstrfield_t& f : kStrs) msgdata_update_str(fields, nullptr, f.field, changed, o.*f.member);
  // There is no with_paths on this side: the sender decides, by putting the paths in the message
  // or not.
  for (const optionstrfield_t& f : kPaths) msgdata_update_str(fields, nullptr, f.field, changed, o.*f.member);
  // The parsed record depends on the barcode text, so it is rebuilt only after the texts are in.
  // The flag does not tell which option changed: a new node_timeout alone also parses the barcode
  // again.
  if (changed) vcard_parse(o.barcode_record, o.barcode);
  return changed;
}

}  // namespace zu
