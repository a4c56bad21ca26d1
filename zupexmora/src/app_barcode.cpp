// The barcode service on the logic thread: scan requests out, answers in, and what
// a found code changes. A pending scan holds its photo until the answer comes.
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
  if (options.resetSequenceNumOnEdit && svc.grid.set_sequence_num) svc.grid.set_sequence_num(svc.grid.userctx, first);
  if (options.resetBatchNumOnEdit && svc.grid.set_batch_num) svc.grid.set_batch_num(svc.grid.userctx, first);
}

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
  gridphoto_t* photo = task_data(task)->photo;
  if (zu_ASSERT(photo != nullptr)) {
    string_t text;
    string_init(text);
    const bool found = task_ok(task) && msg_data(msg) &&
                       msgdata_copy_str(msg_data(msg), nullptr, APPFIELD_BarcodeInfo, text);
    if (found) take_code(svc, text, 2);  // the barcode photo itself takes number 1
    record(svc, photo, found);
    string_free(text);
  }
  taskmap_remove(svc.pending, task);
}

}  // namespace

void appbarcode_init(appbarcode_t& svc) {
  msgnode_init(svc.node);
  msgwriter_init(svc.writer);
  taskmap_init(svc.pending);
  barcodescanner_init(svc.scanner);
  svc.grid = appbarcodegrid_t{};
}

void appbarcode_free(appbarcode_t& svc) {
  msgnode_free(svc.node);
  msgwriter_free(svc.writer);
  taskmap_free(svc.pending);
  barcodescanner_free(svc.scanner);
}

void appbarcode_set_grid(appbarcode_t& svc, const appbarcodegrid_t& grid) { svc.grid = grid; }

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
  msgnode_attach(svc.node, on_answer, &svc);
}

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
  if (!photo) return;
  appcontext_t ctx;
  appcontext_acquire(ctx);
  msgnode_t* worker = applogic_start_barcode_thread(*appcontext_logic(ctx));
  barcodetask_t* task = worker ? taskmap_add(svc.pending) : nullptr;
  if (!task) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to create barcode request");
    return;
  }
  task_data(task)->photo = photo;
  msgwriter_lock(svc.writer);
  msg_t* request = nullptr;
  const bool sent = msgwriter_push(svc.writer, APPMSG_ScanBarcode, MSGDATATYPE_Object) &&
                    msgwriter_add_str(svc.writer, APPFIELD_BarcodeFilename, photo->photo.file_path.path) &&
                    msgwriter_pop(svc.writer, &request) &&
                    msgnode_send_request(svc.node, worker->id, task_mapping(task), request);
  msgwriter_unlock(svc.writer);
  if (!sent) {
    task_complete(task, false);
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to send barcode request");
    taskmap_remove(svc.pending, task);
  }
}

bool appbarcode_scan_image(appbarcode_t& svc, const decodedimage_t& image, gridcamera_t* camera) {
  string_t text;
  string_init(text);
  bool is_utf8 = false;
  const bool found = barcodescanner_scan(svc.scanner, image, text, is_utf8) && appbarcode_text_is_usable(text, is_utf8);
  if (found) {
    take_code(svc, text, 1);  // no photo of this barcode exists
    if (svc.grid.add_barcode) svc.grid.add_barcode(svc.grid.userctx, camera, text);
  } else {
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "no barcode found");
  }
  string_free(text);
  return found;
}

// The code's bytes come from a picture: only text may become an option, which is
// saved as JSON and may name files.
bool appbarcode_text_is_usable(const string_t& text, bool is_utf8) {
  if (is_utf8 && string_not_empty(text)) return true;
  log_cstr(LOGLEVEL_Warning, LOGCATEGORY_App, "barcode found but it is not text: ignored");
  return false;
}

}  // namespace zu
