// The barcode thread: a ScanBarcode request names a photo file, which the thread
// decodes through the image cache, or carries a live-view frame's pixels; the
// thread scans it with its own scanner and answers with the code or a Nack.
// Requests are served one at a time, in arrival order.
#include "zu/app/app_barcode.h"

#include "zu/app/app_ids.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgregistry.h"
#include "zu/image/image_resource.h"

namespace zu {
namespace {

struct barcodeworker_t {
  msgnode_t* node;
  barcodescanner_t scanner;
  msgwriter_t writer;
};

bool scan_file(barcodeworker_t& w, const string_t& filename, string_t& text) {
  imageresource_t image;
  typedresource_init(image);
  bool is_utf8 = false;
  const bool found = imageresource_load_str(image, filename) &&
                     barcodescanner_scan(w.scanner, imageresource_get(image)->decoded, text, is_utf8) &&
                     appbarcode_text_is_usable(text, is_utf8);
  imageresource_free(image);
  return found;
}

// The frame's shape is checked again here: the pixels are read by what the fields say.
bool scan_frame(barcodeworker_t& w, const msgdata_t* root, string_t& text) {
  u32 width = 0, height = 0, format = 0, orientation = 0;
  buffer_t pixels;
  buffer_init(pixels);
  if (!msgdata_get_u32(root, nullptr, APPFIELD_BarcodeFrameWidth, width) ||
      !msgdata_get_u32(root, nullptr, APPFIELD_BarcodeFrameHeight, height) ||
      !msgdata_get_u32(root, nullptr, APPFIELD_BarcodeFrameFormat, format) ||
      !msgdata_get_u32(root, nullptr, APPFIELD_BarcodeFrameOrientation, orientation) ||
      !msgdata_get_raw(root, nullptr, APPFIELD_BarcodeFrame, pixels) || format > PIXELFORMAT_Unknown ||
      orientation > ORIENTATION_Unknown) {  // Unknown: a frame whose file said nothing
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "live view frame request is malformed");
    return false;
  }
  imageinfo_t info;
  imageinfo_set(info, width, height, pixelformat_t(format), orientation_t(orientation));
  if (!appbarcode_frame_is_acceptable(info, buffer_num_bytes(pixels))) return false;
  // The scanner reads the pixels where the request holds them.
  decodedimage_t frame;
  decodedimage_init(frame);
  frame.image.info = info;
  buffer_set_const(frame.image.buffer, buffer_bytes(pixels), buffer_num_bytes(pixels));
  bool is_utf8 = false;
  const bool found = barcodescanner_scan(w.scanner, frame, text, is_utf8) && appbarcode_text_is_usable(text, is_utf8);
  decodedimage_free(frame);
  return found;
}

bool send_found(barcodeworker_t& w, const msg_t* request, const string_t& text) {
  msgwriter_lock(w.writer);
  msg_t* reply = nullptr;
  const bool ok = msgwriter_push(w.writer, msg_id(request), MSGDATATYPE_Object) &&
                  msgwriter_add_str(w.writer, APPFIELD_BarcodeInfo, text) && msgwriter_pop(w.writer, &reply) &&
                  msgnode_send_reply(*w.node, request, reply);
  msgwriter_unlock(w.writer);
  return ok;
}

void handle(msgnode_t*, const msg_t* msg, void* userctx) {
  barcodeworker_t& w = *static_cast<barcodeworker_t*>(userctx);
  if (!zu_ASSERT(msg_type(msg) == MSGTYPE_Request)) return;
  string_t filename, text;
  string_init(filename);
  string_init(text);
  const msgdata_t* root = msg_data(msg);
  bool found = false;
  if (zu_ASSERT(msg_id(msg) == APPMSG_ScanBarcode) && root) {
    if (msgdata_find(root, nullptr, APPFIELD_BarcodeFrame))
      found = scan_frame(w, root, text);
    else
      found = msgdata_copy_str(root, nullptr, APPFIELD_BarcodeFilename, filename) && string_not_empty(filename) &&
              scan_file(w, filename, text);
  }
  const bool ok = found && send_found(w, msg, text);
  if (!ok) msgnode_send_nack(*w.node, msg, nullptr);
  string_free(filename);
  string_free(text);
}

}  // namespace

void thread_barcode_main(void* arg) {
  appthreadarg_t* a = static_cast<appthreadarg_t*>(arg);
  if (!zu_ASSERT(a != nullptr && a->node != nullptr)) return;
  barcodeworker_t w;
  w.node = a->node;
  barcodescanner_init(w.scanner);
  msgwriter_init(w.writer);
  msgnode_set_name(w.node->id, ZU_STR("barcodethread"));
  msgnode_attach(*w.node, handle, &w);
  while (!msgchannel_is_eom()) msgchannel_dispatch(0, TIMEUNIT_Infinite);
  barcodescanner_free(w.scanner);
  msgwriter_free(w.writer);
  msgnode_detach(*a->node);
}

}  // namespace zu
