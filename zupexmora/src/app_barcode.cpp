// The barcode service on the logic thread: scan requests out, answers in, and what
// a found code changes. A pending scan holds its photo (or its frame's camera) until
// the answer comes; the frame itself travels in the request.
#include "zu/app/app_barcode.h"

#include "zu/app/app_context.h"
#include "zu/app/app_ids.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgregistry.h"

namespace zu {
namespace {

using barcodetask_t = task_t<appbarcodetask_t>;

// A found code becomes the option; numbering restarts at `first` as the options
// ask, whether the text changed or not.
void take_code(appbarcode_t& svc, const string_t& text, u32 first) {
  appoptions_t& options = app_options();
  if (string_ne(text, options.barcode)) {
    string_set(options.barcode, text);
    appoptions_apply(options);
  }
  // The hooks are optional: each is tested before its call, so a service without a grid still
  // takes the code into the options.
  if (options.resetSequenceNumOnEdit && svc.grid.set_sequence_num) svc.grid.set_sequence_num(svc.grid.userctx, first);
  if (options.resetBatchNumOnEdit && svc.grid.set_batch_num) svc.grid.set_batch_num(svc.grid.userctx, first);
}

// Reads the code from the options, so on a hit take_code must have run first. On a miss
// options.barcode still holds the earlier code, and `found` tells the grid which case it is.
void record(appbarcode_t& svc, gridphoto_t* photo, bool found) {
  const appoptions_t& options = app_options();
  if (svc.grid.photo_set_barcode)
    svc.grid.photo_set_barcode(svc.grid.userctx, photo, found, options.barcode, options.resetSequenceNumOnEdit,
                               options.resetBatchNumOnEdit);
  if (found)
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "scanned barcode from photo: \"%s\" - %s", string_cstr(options.barcode),
               string_cstr(photo->photo.name));
  else
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "no barcode found: %s", string_cstr(photo->photo.name));
}

// A code read from a picture on screen: no photo of it exists, so numbering
// restarts at 1 and the grid keeps it as a barcode record of its own.
void take_image_code(appbarcode_t& svc, const string_t& text, gridcamera_t* camera) {
  take_code(svc, text, 1);
  if (svc.grid.add_barcode) svc.grid.add_barcode(svc.grid.userctx, camera, text);
}

// Finds a pending task by its mapping number. The binary search relies on the tasks being sorted
// by mapping, and 0 is treated as no task at all.
barcodetask_t* find_task(appbarcode_t& svc, u32 mapping) {
  u64 index = 0;
  if (mapping == 0 || !array_bfind(svc.pending.tasks, mapping, index)) return nullptr;
  return *array_get(svc.pending.tasks, index);
}

void on_answer(msgnode_t*, const msg_t* msg, void* userctx) {
  appbarcode_t& svc = *static_cast<appbarcode_t*>(userctx);
  if (!zu_ASSERT(msg_type(msg) == MSGTYPE_Reply) || !zu_ASSERT(msg_id(msg) == APPMSG_ScanBarcode)) return;
  barcodetask_t* task = find_task(svc, msg_user_id(msg));
  if (!task) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "barcode answer for no pending scan: %u", msg_user_id(msg));
    return;
  }
  if (!task_complete(task, !msg_is_nack(msg))) return;
  // Copied because the task is removed below, before its photo and camera are used.
  const appbarcodetask_t data = *task_data(task);
  string_t text;
  string_init(text);
  // A hit needs a successful task, a message body and a barcode field in it. If one of them is
  // missing, the scan counts as finding nothing.
  const bool found = task_ok(task) && msg_data(msg) &&
                     msgdata_copy_str(msg_data(msg), nullptr, APPFIELD_BarcodeInfo, text);
  taskmap_remove(svc.pending, task);  // before a follow-up scan adds its own
  // A frame without a code falls back to the photo given with it, if there is one. That second
  // scan is pending as a photo, not a frame, so its answer is recorded either way and the chain
  // ends there.
  if (data.is_frame) {
    if (found) {
      take_image_code(svc, text, data.camera);
    } else {
      log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "no barcode found");
      appbarcode_scan_photo(svc, data.photo);
    }
  } else if (zu_ASSERT(data.photo != nullptr)) {
    if (found) take_code(svc, text, 2);  // the barcode photo itself takes number 1
    record(svc, data.photo, found);
  }
  string_free(text);
}

using fill_fn = bool (*)(msgwriter_t& w, const void* what);

// One ScanBarcode request, built in `writer`, to the barcode thread (started when
// needed) under a new pending task; false, logged, when it could not be made or
// sent, with no task left.
bool send_request(appbarcode_t& svc, msgwriter_t& writer, const appbarcodetask_t& data, fill_fn fill,
                  const void* what) {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  // The worker comes first: when the thread cannot be started, no task is added and there is
  // nothing to undo.
  msgnode_t* worker = applogic_start_barcode_thread(*appcontext_logic(ctx));
  barcodetask_t* task = worker ? taskmap_add(svc.pending) : nullptr;
  if (!task) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to create barcode request");
    return false;
  }
  *task_data(task) = data;
  // The lock is held until the request has been sent, not just built, since `request` comes out of
  // this writer.
  msgwriter_lock(writer);
  msg_t* request = nullptr;
  // The first step that fails skips the rest, yet the unlock below still runs. The task's mapping
  // travels with the request and comes back as the answer's user id, by which find_task recognises
  // it.
  const bool sent = msgwriter_push(writer, APPMSG_ScanBarcode, MSGDATATYPE_Object) && fill(writer, what) &&
                    msgwriter_pop(writer, &request) &&
                    msgnode_send_request(svc.node, worker->id, task_mapping(task), request);
  msgwriter_unlock(writer);
  if (!sent) {
    task_complete(task, false);
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to send barcode request");
    taskmap_remove(svc.pending, task);
  }
  return sent;
}

// A fill function has to match the object passed as `what`: this one expects a photo, add_frame a
// decoded image. The void pointer hides a mismatch from the compiler.
bool add_filename(msgwriter_t& w, const void* photo) {
  return msgwriter_add_str(w, APPFIELD_BarcodeFilename, static_cast<const gridphoto_t*>(photo)->photo.file_path.path);
}

bool add_frame(msgwriter_t& w, const void* frame) {
  // The raw bytes do not tell their own layout, so size, format and orientation go ahead of them.
  const image_t& image = static_cast<const decodedimage_t*>(frame)->image;
  return msgwriter_add_u32(w, APPFIELD_BarcodeFrameWidth, image_width(image)) &&
         msgwriter_add_u32(w, APPFIELD_BarcodeFrameHeight, image_height(image)) &&
         msgwriter_add_u32(w, APPFIELD_BarcodeFrameFormat, image_format(image)) &&
         msgwriter_add_u32(w, APPFIELD_BarcodeFrameOrientation, image_orientation(image)) &&
         msgwriter_add_raw(w, APPFIELD_BarcodeFrame, image.buffer);
}

}  // namespace

void appbarcode_init(appbarcode_t& svc) {
  msgnode_init(svc.node);
  msgwriter_init(svc.writer);
  taskmap_init(svc.pending);
  barcodescanner_init(svc.scanner);
  // With empty hooks, a found code changes the options but neither numbering nor grid records,
  // until appbarcode_set_grid is called.
  svc.grid = appbarcodegrid_t{};
}

void appbarcode_free(appbarcode_t& svc) {
  msgnode_free(svc.node);
  msgwriter_free(svc.writer);
  taskmap_free(svc.pending);
  barcodescanner_free(svc.scanner);
}

void appbarcode_set_grid(appbarcode_t& svc, const appbarcodegrid_t& grid) { svc.grid = grid; }

// Adapts the grid's functions to plain function pointers. The lambdas capture nothing and get the
// grid back through userctx, so the grid must outlive the hooks.
appbarcodegrid_t appbarcode_grid_hooks(grid_t& grid) {
  appbarcodegrid_t hooks{};
  hooks.userctx = &grid;
  hooks.set_sequence_num = [](void* g, u32 number) { grid_set_sequence_num(*static_cast<grid_t*>(g), number); };
  hooks.set_batch_num = [](void* g, u32 number) { grid_set_batch_num(*static_cast<grid_t*>(g), number); };
  hooks.photo_set_barcode = [](void* g, gridphoto_t* photo, bool found, const string_t& text, bool reset_sequence,
                               bool reset_batch) {
    grid_photo_set_barcode(*static_cast<grid_t*>(g), photo, found, text, reset_sequence, reset_batch);
  };
  hooks.add_barcode = [](void* g, gridcamera_t* camera, const string_t& text) {
    return grid_add_barcode(*static_cast<grid_t*>(g), camera, text);
  };
  return hooks;
}

void appbarcode_open(appbarcode_t& svc) {
  msgnode_set_name(svc.node.id, ZU_STR("barcode"));
  // The node keeps the service's address for on_answer, so the service must not move or be freed
  // before appbarcode_close detaches it.
  msgnode_attach(svc.node, on_answer, &svc);
}

// Scans still pending are cancelled and dropped without on_answer's follow-up: their photos get no
// barcode result, found or not.
void appbarcode_close(appbarcode_t& svc) {
  const u64 count = array_size(svc.pending.tasks);
  if (count > 0) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "discarding %llu barcode scan requests",
               static_cast<unsigned long long>(count));
    for (u64 i = 0; i < count; ++i) task_cancel(*array_get(svc.pending.tasks, i));
    taskmap_purge(svc.pending);
  }
  msgnode_detach(svc.node);
}

u64 appbarcode_num_pending(const appbarcode_t& svc) { return array_size(svc.pending.tasks); }

void appbarcode_scan_photo(appbarcode_t& svc, gridphoto_t* photo) {
  // A null photo is ignored, and on_answer counts on that for frames that came without a photo to
  // fall back on.
  if (photo) send_request(svc, svc.writer, appbarcodetask_t{photo, nullptr, false}, add_filename, photo);
}

// Photo scans are left out of the count, so a long queue of them does not block live view frames.
u64 appbarcode_num_pending_frames(const appbarcode_t& svc) {
  u64 count = 0;
  for (u64 i = 0; i < array_size(svc.pending.tasks); ++i)
    if (task_data(*array_get(svc.pending.tasks, i))->is_frame) ++count;
  return count;
}

// True means that the request was sent, not that a code was found; the result comes later through
// on_answer. The pending task keeps the camera and the fallback photo, but no pointer to the
// frame.
bool appbarcode_scan_frame(appbarcode_t& svc, const decodedimage_t& frame, gridcamera_t* camera,
                           gridphoto_t* then_photo) {
  if (!appbarcode_frame_is_acceptable(decodedimage_info(frame), image_num_bytes(frame.image))) return false;
  // The limit is the number allowed at once: with that many frames pending, the next is refused
  // rather than queued, which bounds the memory that waiting frames take up.
  if (appbarcode_num_pending_frames(svc) >= APPBARCODE_MAX_PENDING_FRAMES) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "live view barcode scan refused: %u frames are still being scanned",
               APPBARCODE_MAX_PENDING_FRAMES);
    return false;
  }
  // A writer of its own: the service's would keep a block the size of the frame.
  msgwriter_t writer;
  msgwriter_init(writer);
  const bool sent = send_request(svc, writer, appbarcodetask_t{then_photo, camera, true}, add_frame, &frame);
  msgwriter_free(writer);
  return sent;
}

// Scans on the calling thread with the service's own scanner, so the code has been applied by the
// time this returns. No task or message is involved, and the call blocks for as long as the scan
// takes.
bool appbarcode_scan_image(appbarcode_t& svc, const decodedimage_t& image, gridcamera_t* camera) {
  string_t text;
  string_init(text);
  bool is_utf8 = false;
  // The text check runs only after a successful scan, which is when is_utf8 means something. A
  // code that is not text logs its own warning and then counts as not found.
  const bool found = barcodescanner_scan(svc.scanner, image, text, is_utf8) && appbarcode_text_is_usable(text, is_utf8);
  if (found) {
    take_image_code(svc, text, camera);
  } else {
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "no barcode found");
  }
  string_free(text);
  return found;
}

// The code's bytes come from a picture: only text may become an option, which is
// saved as JSON and may name files.
bool appbarcode_text_is_usable(const string_t& text, bool is_utf8) {
  // Empty text is refused as well, so an empty result cannot wipe the current barcode option.
  if (is_utf8 && string_not_empty(text)) return true;
  log_cstr(LOGLEVEL_Warning, LOGCATEGORY_App, "barcode found but it is not text: ignored");
  return false;
}

// The size worked out from width, height and format must equal the buffer's exactly: if 1,228,800
// bytes are expected, 1,228,799 are refused, and so is a longer buffer. The sides are checked
// before that size is computed, and zero sides are turned away.
bool appbarcode_frame_is_acceptable(const imageinfo_t& info, u64 num_bytes) {
  u64 expected = 0;
  const bool ok = info.width > 0 && info.height > 0 && info.width <= APPBARCODE_FRAME_MAX_SIDE &&
                  info.height <= APPBARCODE_FRAME_MAX_SIDE && imageinfo_num_bytes(info, expected) &&
                  expected == num_bytes && expected <= APPBARCODE_FRAME_MAX_BYTES;
  if (!ok)
    log_printf(LOGLEVEL_Error, LOGCATEGORY_App,
               "live view frame refused for barcode scan: %ux%u format %u with %llu bytes", info.width, info.height,
               u32(info.format), static_cast<unsigned long long>(num_bytes));
  return ok;
}

}  // namespace zu
