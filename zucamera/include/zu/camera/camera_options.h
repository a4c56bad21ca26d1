#pragma once
// The options the camera side works with: what the grid and the camera thread need
// of the application's options, pushed as the OptionsInfo fields of a message.
#include "zu/camera/camera_ag.h"
#include "zu/core/core_msg.h"
#include "zu/core/core_vcard.h"

namespace zu {

struct cameraoptions_t {
  bool auto_connect;
  bool auto_synchronise_time;
  bool auto_scan_barcode;
  bool add_barcode_to_metadata;
  bool filter_barcode_scanning;
  bool reset_sequence_num_on_edit;
  bool reset_batch_num_on_edit;
  u32 session_num;
  u32 node_timeout;  // seconds
  u32 default_liveview_fps;
  u32 default_video_fps;
  string_t filename_expression;
  string_t session_name;
  string_t unique_tag;
  string_t barcode;
  string_t default_storage;
  string_t default_focus_mode;
  string_t download_path;
  string_t fallback_path;
  string_t application_name;  // the name this node goes by in the grid
  string_t barcode_camera_filter;
  vcard_t barcode_record;  // parsed from `barcode`
};

void cameraoptions_init(cameraoptions_t& o);
void cameraoptions_free(cameraoptions_t& o);
void cameraoptions_set(cameraoptions_t& dst, const cameraoptions_t& src);
// The paths (download, fallback, application name) go out only `with_paths`.
bool cameraoptions_write(const cameraoptions_t& o, msgwriter_t& w, bool with_paths);
// Takes every present field that differs; true when anything changed, and then
// the barcode record is parsed again.
bool cameraoptions_read(cameraoptions_t& o, const msgdata_t* fields);

}  // namespace zu
