#pragma once
// The grid's records: one per node, camera, photo and barcode the grid has ever
// seen, owned by the grid and freed only with it; the selections that name them;
// and the grid-wide warning flags.
#include "zu/camera/camera.h"
#include "zu/camera/camera_photo.h"
#include "zu/camera/camera_photofile.h"
#include "zu/core/core_fileresource.h"
#include "zu/core/core_loglimit.h"
#include "zu/core/core_msgnode.h"
#include "zu/image/image_codec.h"

namespace zu {

struct grid_t;
struct gridnode_t;
struct gridcamera_t;
struct gridphoto_t;
struct gridbarcode_t;

using gridnodeclosed_fn = void (*)(gridnode_t* node);

struct gridnode_t {
  string_t key;  // network address; "local" for this computer, "api" for the API hub
  u64 index;
  gridnodestatus_t status;
  bool is_local;
  bool is_network;
  bool is_private;
  bool is_relay;
  bool is_manual;
  bool is_liveview_consumer;
  bool log_attempts;
  bool sync_pending;
  u32 sync_version;
  s32 sync_counter;
  s64 start_time;    // ms since 1970 on this computer's clock
  s64 clock_offset;  // the node's clock less this computer's, ms
  u64 disk_space;
  u64 memory_use;
  f32 transfer_rate;
  f32 rate_in;
  f32 rate_out;
  s32 bytes_in;
  s32 bytes_out;
  u32 ping_time;
  u32 connected_cameras;
  s32 update_count;
  s32 connect_count;
  s32 failed_attempts;
  string_t name;
  string_t version;
  string_t platform;
  string_t endpoint;
  gridnetworkmode_t network_mode;
  array_t<gridcamera_t*> cameras;
  array_t<gridphoto_t*> photos;
  array_t<msg_t> pending_requests;  // headers of requests awaiting a reply
  timer_t retry_timer;
  timer_t timeout_timer;
  loglimit_t log_limit;  // lines its messages may cause
  gridnodeclosed_fn closed;
  void* link_context;
  u32 dst_id;
  msgsocket_t socket;
  grid_t* grid;
};

// The decoded form of a camera's newest live-view frame, in two slots so the
// shown image stays valid while the next one decodes.
struct gridliveview_t {
  version_t decoded_version;  // of the frame decoded last (the newest frame's is the camera's)
  decodedimage_t slots[2];
  bool slot_ready[2];
  u32 current;
  s64 taken_tick;  // the grid tick whose frame it took last; -1 before the first
};

// A camera's CameraInfo object as GetCamera last wrote it, with what tells whether
// the camera changed since: its update count and its shared metadata's version.
struct gridcamerainfo_t {
  buffer_t bytes;  // the object's node and subtree; empty: none kept
  u32 phase;       // the node's offset modulo 16 where it was written
  s32 update_count;
  version_t metadata_version;
};

struct gridcamera_t {
  camera_t camera;
  u64 index;
  gridnode_t* node;
  s32 update_count;  // advances with every change of the camera (grid_camera_changed)
  gridcamerainfo_t info;
  bool relink_pending;
  string_t battery_text;
  gridliveview_t liveview;
  array_t<gridphoto_t*> photos;
};

// What a running transfer holds, made when it starts (or a piece is served) and
// given back when it ends: the many records that are not transferring carry only
// a null pointer.
struct gridtransferwork_t {
  buffer_t data;        // the file while it arrives in memory
  fileresource_t file;  // the holder's file while it serves pieces
  timer_t timer;
  photowrite_t write;   // the hidden local file while it arrives piece by piece
};

struct gridphototransfer_t {
  gridtransferstatus_t status;
  u64 offset;           // bytes received so far
  bool to_file;
  u32 request_seq;      // the outstanding request: only its reply is taken
  u32 short_ends;       // early ends of the holder's file, retried a few times
  bool resume;          // cut by its holder's drop: queued again once the holder is Ready
  gridtransferwork_t* work;  // null while nothing is held
};

struct gridphoto_t {
  photo_t photo;
  u64 index;
  string_t added_time;
  string_t local_hash;
  path_t record_path;  // the photo's record file
  bool saved;
  s32 update_count;
  gridcamera_t* camera;
  gridnode_t* node;
  gridbarcode_t* barcode;
  gridphototransfer_t transfer;
};

struct gridbarcode_t {
  string_t key;
  u64 index;
  bool is_hidden;
  string_t text;
  string_t display_text;
  string_t added_time;
  gridphoto_t* photo;
  gridcamera_t* camera;
};

struct gridwarnings_t {
  bool power;
  bool status;
  bool version;
  bool liveview;
  bool batch;
  bool property[CAMERAPROPERTYTYPE_Count];
};

// Selections name grid records; the arrays hold pointers, not copies.
struct cameraselection_t {
  cameraselectionmode_t mode;
  gridcamera_t* camera;
  array_t<gridcamera_t*> cameras;
  string_t group;
};
struct nodeselection_t {
  nodeselectionmode_t mode;
  gridnode_t* node;
  array_t<gridnode_t*> nodes;
};
struct photoselection_t {
  photoselectionmode_t mode;
  gridphoto_t* photo;
  array_t<gridphoto_t*> photos;
};
enum barcodeselectionmode_t : u32 {
  BARCODESELECTION_None = 0,
  BARCODESELECTION_Single,
  BARCODESELECTION_Multiple,
  BARCODESELECTION_All,
};
struct barcodeselection_t {
  barcodeselectionmode_t mode;
  gridbarcode_t* barcode;
  array_t<gridbarcode_t*> barcodes;
};

// Lists of records find them by key.
inline const string_t& element_key(const gridcamera_t& c) { return c.camera.key; }
inline const string_t& element_key(const gridphoto_t& p) { return p.photo.key; }

void gridnode_init(gridnode_t& node);
void gridnode_free(gridnode_t& node);
void gridcamera_init(gridcamera_t& camera);
void gridcamera_free(gridcamera_t& camera);
void gridphoto_init(gridphoto_t& photo);
void gridphoto_free(gridphoto_t& photo);
void gridbarcode_init(gridbarcode_t& barcode);
void gridbarcode_free(gridbarcode_t& barcode);

// The display text of a barcode: a vCard as "VCARD, value, value ..." cut after
// the value that passes 50 bytes, any other text as it is.
void gridbarcode_display_text(const string_t& text, string_t& out);

// The decoded image of the camera's newest live-view frame, or null; `version`
// takes the version of the frame the image shows.
const decodedimage_t* gridcamera_liveview_image(gridcamera_t* camera, version_t& version);
// Takes a new encoded frame for the camera (the live-view event's work).
void gridcamera_set_liveview_frame(gridcamera_t* camera, const buffer_t& frame);

// One body serves the node, photo and barcode selections.
template <class S>
void selection_init(S& sel) {
  sel.mode = decltype(sel.mode)(0);
  if constexpr (requires { sel.node; }) sel.node = nullptr;
  if constexpr (requires { sel.photo; }) sel.photo = nullptr;
  if constexpr (requires { sel.barcode; }) sel.barcode = nullptr;
  if constexpr (requires { sel.nodes; }) array_init(sel.nodes);
  if constexpr (requires { sel.photos; }) array_init(sel.photos);
  if constexpr (requires { sel.barcodes; }) array_init(sel.barcodes);
}
template <class S>
void selection_clear(S& sel) {
  sel.mode = decltype(sel.mode)(0);
  if constexpr (requires { sel.node; }) sel.node = nullptr, array_clear(sel.nodes);
  if constexpr (requires { sel.photo; }) sel.photo = nullptr, array_clear(sel.photos);
  if constexpr (requires { sel.barcode; }) sel.barcode = nullptr, array_clear(sel.barcodes);
}
template <class S>
void selection_free(S& sel) {
  selection_clear(sel);
  if constexpr (requires { sel.nodes; }) array_free(sel.nodes);
  if constexpr (requires { sel.photos; }) array_free(sel.photos);
  if constexpr (requires { sel.barcodes; }) array_free(sel.barcodes);
}
// Single with an object, Multiple with a non-empty list, All (or any other mode
// but None).
template <class S>
bool selection_is_valid(const S& sel) {
  switch (u32(sel.mode)) {
    case 0:
      return false;
    case 1:
      if constexpr (requires { sel.node; }) return sel.node != nullptr;
      if constexpr (requires { sel.photo; }) return sel.photo != nullptr;
      if constexpr (requires { sel.barcode; }) return sel.barcode != nullptr;
      return false;
    case 2:
      if constexpr (requires { sel.nodes; }) return array_not_empty(sel.nodes);
      if constexpr (requires { sel.photos; }) return array_not_empty(sel.photos);
      if constexpr (requires { sel.barcodes; }) return array_not_empty(sel.barcodes);
      return false;
    default:
      return true;
  }
}

void cameraselection_init(cameraselection_t& sel);
void cameraselection_clear(cameraselection_t& sel);
void cameraselection_free(cameraselection_t& sel);
bool cameraselection_is_valid(const cameraselection_t& sel);
void cameraselection_set(cameraselection_t& dst, const cameraselection_t& src);
void nodeselection_set(nodeselection_t& dst, const nodeselection_t& src);
void photoselection_set(photoselection_t& dst, const photoselection_t& src);

}  // namespace zu
