#pragma once
// Barcodes in photos. A downloaded photo is scanned in the background: the barcode
// service on the logic thread sends its file to the barcode thread and, when the
// code comes back, makes it the `barcode` option (which photo names may use; the
// naming code keeps every name inside the photo folder), restarts numbering as the
// options ask and records the result on the photo. A picture already decoded on
// screen is scanned at once. Each thread has its own scanner.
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

struct appbarcodetask_t {
  gridphoto_t* photo;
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

// The worker thread body; its argument's node is prepared by the logic.
void thread_barcode_main(void* arg);
// The text a scan found, when it can serve as the `barcode` option: well-formed
// UTF-8 without NUL. Logs why not otherwise.
bool appbarcode_text_is_usable(const string_t& text, bool is_utf8);

}  // namespace zu
