// The image thread and the camera thread. Each owns its channel and its state;
// other threads reach them only by message. Pinned resources cross threads
// through the core's resource cache, which has its own lock.
#include "zu/app/app_threads.h"

#include "zu/app/app_ids.h"
#include "zu/core/core_context.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgregistry.h"
#include "zu/core/core_stringarray.h"
#include "zu/image/image_cachedimage.h"
#include "zu/server/camera_server.h"

namespace zu {
namespace {

// The two strings are set up and freed by decode_image, whichever way read_request turns out; the
// rest are plain values.
struct decoderequest_t {
  string_t filename;
  string_t uuid;
  u32 max_size;
  bool load[APP_NUM_TEXTURE_LEVELS];
  bool histogram;
};

// The filename, uuid and size limit are required, and the result tells whether all three were
// read. The level and histogram flags are optional: each is preset to false and a failed read of
// one is ignored.
bool read_request(const msg_t* msg, decoderequest_t& r) {
  const msgdata_t* data = msg_data(msg);
  bool ok = msgdata_get_str(data, nullptr, APPFIELD_ImageFilename, r.filename) &&
            msgdata_get_str(data, nullptr, APPFIELD_ImageUUID, r.uuid) &&
            msgdata_get_u32(data, nullptr, APPFIELD_MaxTextureSize, r.max_size);
  for (u32 n = 0; n < APP_NUM_TEXTURE_LEVELS; ++n) {
    r.load[n] = false;
    // Level n is read from field APPFIELD_LoadTexture0 + n, so these field ids must stay
    // consecutive and in level order.
    msgdata_get_bool(data, nullptr, u16(APPFIELD_LoadTexture0 + n), r.load[n]);
  }
  r.histogram = false;
  msgdata_get_bool(data, nullptr, APPFIELD_GenerateHistogram, r.histogram);
  return ok;
}

// Ids that never reached the requester are taken back so nothing stays pinned.
void unpin_all(const u64 (&levels)[APP_NUM_TEXTURE_LEVELS], u64 histogram) {
  for (u64 id : levels) {
    // An id of 0 stands for a level that was not pinned.
    if (!id) continue;
    imageresource_t h;
    typedresource_init(h);
    imageresource_unpin(h, id);
    imageresource_free(h);
  }
  if (histogram) {
    histogramresource_t h;
    typedresource_init(h);
    histogramresource_unpin(h, histogram);
    histogramresource_free(h);
  }
}

bool send_decoded(imagethread_t& t, const msg_t* request, const u64 (&levels)[APP_NUM_TEXTURE_LEVELS],
                  u64 histogram) {
  // The lock spans building and sending, because `reply` is obtained from the writer.
  msgwriter_lock(t.writer);
  bool ok = msgwriter_push(t.writer, msg_id(request), MSGDATATYPE_Object);
  // Levels with id 0 are left out of the reply. With levels[1] = 7 and the others 0, the one
  // texture field written is APPFIELD_TextureID0 + 1.
  for (u32 n = 0; ok && n < APP_NUM_TEXTURE_LEVELS; ++n)
    if (levels[n]) ok = msgwriter_add_u64(t.writer, u16(APPFIELD_TextureID0 + n), levels[n]);
  if (ok && histogram) ok = msgwriter_add_u64(t.writer, APPFIELD_HistogramID, histogram);
  msg_t* reply = nullptr;
  if (ok) ok = msgwriter_pop(t.writer, &reply);
  ok = ok && msgnode_send_reply(*t.node, request, reply);
  msgwriter_unlock(t.writer);
  return ok;
}

// Answers the request on each path: a Nack when it can't be read, otherwise the reply, or a Nack
// when that reply could not be sent. A level that comes back as 0 does not fail the request; the
// reply just lacks its field.
void decode_image(imagethread_t& t, const msg_t* request) {
  decoderequest_t r{};
  string_init(r.filename);
  string_init(r.uuid);
  if (!read_request(request, r)) {
    msgnode_send_nack(*t.node, request, nullptr);
  } else {
    cachedimage_t image;
    cachedimage_init(image);
    cachedimage_open(image, t.cache_folder, r.filename, r.uuid, r.max_size);
    // Starts as zeros so that levels nobody asked for are skipped by both send_decoded and
    // unpin_all.
    u64 levels[APP_NUM_TEXTURE_LEVELS] = {};
    const u64 histogram = r.histogram ? cachedimage_histogram(image) : 0;
    for (u32 n = 0; n < APP_NUM_TEXTURE_LEVELS; ++n)
      if (r.load[n]) levels[n] = cachedimage_level(image, n);
    // Once the reply is sent the pins are the requester's to release, so they are taken back here
    // on failure alone.
    if (!send_decoded(t, request, levels, histogram)) {
      unpin_all(levels, histogram);
      msgnode_send_nack(*t.node, request, nullptr);
    }
    cachedimage_free(image);
  }
  string_free(r.filename);
  string_free(r.uuid);
}

}  // namespace

void imagethread_handle(msgnode_t*, const msg_t* msg, void* userctx) {
  if (!zu_ASSERT(msg != nullptr && userctx != nullptr)) return;
  imagethread_t& t = *static_cast<imagethread_t*>(userctx);
  // Other message types have no requester waiting, so they get no Nack, unlike a request with an
  // unexpected id below.
  if (!zu_ASSERT(msg_type(msg) == MSGTYPE_Request)) return;
  if (!zu_ASSERT(msg_id(msg) == APPMSG_DecodeImage)) {
    msgnode_send_nack(*t.node, msg, nullptr);
    return;
  }
  decode_image(t, msg);
}

// Only files that existed when the thread started go; requests are served
// between two deletions.
void imagethread_clear_cache(imagethread_t& t) {
  stringarray_t files;
  stringarray_init(files);
  filesys_list(t.cache_folder, true, files);
  const u64 count = stringarray_size(files);
  if (count == 0) {
    // With no files listed, the folder itself goes; after a run that deletes files it is left in
    // place.
    if (filesys_exists(t.cache_folder)) filesys_delete(t.cache_folder);
    stringarray_free(files);
    return;
  }
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Image, "scheduling removal of %llu cached images",
             static_cast<unsigned long long>(count));
  timer_t timer;
  timer_init(timer);
  timer_start(timer, 0, TIMEUNIT_Infinite);
  for (u64 i = 0; i < count; ++i) {
    // This wait is what lets decode requests in, and it also paces the deletions: on an idle
    // channel 300 files take about 300 x 10 ms = 3 s.
    msgchannel_dispatch(10, TIMEUNIT_Milliseconds);
    if (msgchannel_is_eom()) break;
    const string_t& file = stringarray_get(files, i);
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Image, "deleting stale image cache: %s", string_cstr(file));
    filesys_delete_str(file);
  }
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Image, "image cache cleared in %.2f secs",
             f64(timer_elapsed_f(timer, TIMEUNIT_Seconds)));
  timer_stop(timer);
  stringarray_free(files);
}

// The node is borrowed: imagethread_free leaves it alone. The cache folder must be set before the
// handler or the clearing runs, as both use it.
void imagethread_init(imagethread_t& t, msgnode_t* node) {
  t.node = node;
  msgwriter_init(t.writer);
  path_init(t.cache_folder);
  path_join(t.cache_folder, context_data_folder(), ZU_STR("cache"));
}

void imagethread_free(imagethread_t& t) {
  msgwriter_free(t.writer);
  path_free(t.cache_folder);
}

void thread_image_main(void* arg) {
  appthreadarg_t* a = static_cast<appthreadarg_t*>(arg);
  if (!zu_ASSERT(a != nullptr && a->node != nullptr)) return;
  imagethread_t t;
  imagethread_init(t, a->node);
  msgnode_set_name(t.node->id, ZU_STR("imagethread"));
  // The handler is given &t, so t has to be initialised first. From here on requests are handled
  // inside msgchannel_dispatch, including the calls made while the cache is cleared.
  msgnode_attach(*t.node, imagethread_handle, &t);
  imagethread_clear_cache(t);
  while (!msgchannel_is_eom()) msgchannel_dispatch(0, TIMEUNIT_Infinite);
  imagethread_free(t);
  msgnode_detach(*a->node);
}

// The camera server owns every local camera for the thread's whole life.
void thread_camera_main(void* arg) {
  appthreadarg_t* a = static_cast<appthreadarg_t*>(arg);
  if (!zu_ASSERT(a != nullptr && a->node != nullptr)) return;
  cameraserver_t server;
  cameraserver_init(server);
  // Unlike the image thread, this function attaches no handler and has no message loop; the server
  // gets the node and is freed once the run returns.
  cameraserver_run(server, *a->node);
  cameraserver_free(server);
}

}  // namespace zu
