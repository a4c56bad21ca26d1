#pragma once
// Barcodes in photos. A downloaded photo is scanned in the background: the barcode
// service on the logic thread sends its file to the barcode thread and, when the
// code comes back, makes it the `barcode` option (which photo names may use; the
// naming code keeps every name inside the photo folder), restarts numbering as the
// options ask and records the result on the photo. A live-view frame goes to the
// same thread as a copy, so no display waits for its scan; a code found in it
// becomes a barcode record from its camera. Each thread has its own scanner.
#include "zu/app/app_threads.h"
#include "zu/core/inline/core_task.h"
#include "zu/grid/grid.h"
#include "zu/image/image_barcode.h"

namespace zu {

// What the service does to the grid, as the grid's own operations: the next
// sequence and batch numbers, a photo's scan result, a new barcode record.
struct appbarcodegrid_t {
  void* userctx;
  void (*set_sequence_num)(void* userctx, u32 number);
  void (*set_batch_num)(void* userctx, u32 number);
  void (*photo_set_barcode)(void* userctx, gridphoto_t* photo, bool found, const string_t& text,
                            bool reset_sequence, bool reset_batch);
  gridbarcode_t* (*add_barcode)(void* userctx, gridcamera_t* camera, const string_t& text);
};

// A live-view frame travels to the barcode thread as a copy of its pixels: one
// larger than any camera's live view is refused rather than copied.
constexpr u32 APPBARCODE_FRAME_MAX_SIDE = 8192;
constexpr u64 APPBARCODE_FRAME_MAX_BYTES = u64(64) << 20;
// Frames waiting for the barcode thread at once; a user clicking on keeps no more.
constexpr u32 APPBARCODE_MAX_PENDING_FRAMES = 4;

struct appbarcodetask_t {
  // A photo scan: the photo. A frame scan: the photo to scan when the frame shows
  // no code, or null.
  gridphoto_t* photo;
  gridcamera_t* camera;  // a frame scan's camera (may be null)
  bool is_frame;
};

struct appbarcode_t {
  msgnode_t node;  // "barcode", on the logic thread
  msgwriter_t writer;
  taskmap_t<appbarcodetask_t> pending;
  barcodescanner_t scanner;  // the logic thread's
  appbarcodegrid_t grid;     // nothing is recorded while unset
};

void appbarcode_init(appbarcode_t& svc);
void appbarcode_free(appbarcode_t& svc);
void appbarcode_set_grid(appbarcode_t& svc, const appbarcodegrid_t& grid);
// The service's operations done on `grid`.
appbarcodegrid_t appbarcode_grid_hooks(grid_t& grid);
void appbarcode_open(appbarcode_t& svc);
// Drops the scans still pending, leaving their photos as they are.
void appbarcode_close(appbarcode_t& svc);
u64 appbarcode_num_pending(const appbarcode_t& svc);
// Scans a downloaded photo's file on the barcode thread (started when needed).
void appbarcode_scan_photo(appbarcode_t& svc, gridphoto_t* photo);
// Scans a decoded picture now and records a found code as a barcode from `camera`.
bool appbarcode_scan_image(appbarcode_t& svc, const decodedimage_t& image, gridcamera_t* camera);
// Sends a copy of a live-view frame from `camera` to the barcode thread and returns
// at once. The answer does what appbarcode_scan_image does with its result; when
// the frame shows no code and `then_photo` is set, that photo is scanned next.
// False, logged, when the frame is refused (empty, too large, too many waiting) or
// cannot be sent: nothing is then pending.
bool appbarcode_scan_frame(appbarcode_t& svc, const decodedimage_t& frame, gridcamera_t* camera,
                           gridphoto_t* then_photo);
u64 appbarcode_num_pending_frames(const appbarcode_t& svc);

// The worker thread body; its argument's node is prepared by the logic.
void thread_barcode_main(void* arg);
// The text a scan found, when it can serve as the `barcode` option: well-formed
// UTF-8 without NUL. Logs why not otherwise.
bool appbarcode_text_is_usable(const string_t& text, bool is_utf8);
// A frame's shape as the barcode thread takes it: known format, sides within
// APPBARCODE_FRAME_MAX_SIDE, exactly `num_bytes` of packed rows within
// APPBARCODE_FRAME_MAX_BYTES. Logs an error why not.
bool appbarcode_frame_is_acceptable(const imageinfo_t& info, u64 num_bytes);

}  // namespace zu
