// The photo tracker's queue, requests, replies and purge.
#include "gui/gpu/gpu_tracker.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "gui/gpu/gpu_context.h"
#include "gui/gpu/gpu_indexed.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"
#include "zu/grid/grid_records.h"

namespace zu {

namespace {

// Frees the photos themselves, not just the list, so it is meant for lists that own their photos:
// `photos` and `deleted_assets`. The loaded and pending lists merely point at photos owned
// elsewhere.
void refs_free_photos(array_t<gpuphotoref_t>& a) {
  for (u64 i = 0; i < array_size(a); ++i) gpuphoto_free(array_data(a)[i].photo);
  array_clear(a);
}

// Takes out the first match and leaves the photo alive. False also means "was not listed", which
// gputracker_release_asset uses as its membership test.
bool refs_remove(array_t<gpuphotoref_t>& a, const gpuphoto_t* p) {
  for (u64 i = 0; i < array_size(a); ++i)
    if (array_data(a)[i].photo == p) return array_remove(a, i);
  return false;
}

// Finds the photo a reply belongs to by the mapping number that gputracker_flush sent along with
// the request, and passes the reply on to it.
void reply_handler(msgnode_t*, const msg_t* msg, void* userctx) {
  if (!zu_ASSERT_TEXT(msg != nullptr, "msg != nullptr")) return;
  if (!zu_ASSERT_TEXT(userctx != nullptr, "userctx != nullptr")) return;
  if (!zu_ASSERT_TEXT(msg_type(msg) == MSGTYPE_Reply, "msg_type(msg) == MSGTYPE_Reply")) return;
  gputracker_t& t = *static_cast<gputracker_t*>(userctx);
  u32 mapping = msg_user_id(msg);
  if (mapping == 0) {
    zu_ASSERT_TEXT(false, "mapping != 0");
    return;
  }
  task_t<gpuphoto_t*>* task = taskmap_find(t.tasks, mapping);
  // The request may have been discarded in the meantime, as gputracker_stop does; its reply has no
  // photo to go to.
  if (!task) return;
  if (task_complete(task, !msg_is_nack(msg))) {
    // The photo is listed as loaded when it goes from holding nothing to holding something. Later
    // replies for further levels return false, which keeps it from being listed twice.
    gpuphoto_t* photo = *task_data(task);
    if (zu_ASSERT_TEXT(photo != nullptr, "photo != nullptr") && gpuphoto_on_reply(*photo, msg))
      array_append(t.photos_loaded, gpuphotoref_t{photo});
  }
  taskmap_remove(t.tasks, task);
}

}  // namespace

// The limits set here hold until the settings are first read: the load limit in gputracker_flush,
// the age limit in gputracker_purge.
void gputracker_init(gputracker_t& t) {
  array_init(t.cameras);
  array_init(t.photos);
  array_init(t.assets);
  array_init(t.photos_loaded);
  array_init(t.photos_pending);
  array_init(t.deleted_assets);
  taskmap_init(t.tasks);
  msgnode_init(t.node);
  msgwriter_init(t.writer);
  stringrecord_init(t.agelimit_setting);
  stringrecord_init(t.loadlimit_setting);
  t.age_limit = 0;
  t.load_limit = 4;
  t.started = false;
  t.image_node = nullptr;
  t.image_node_ctx = nullptr;
  framedecoder_init(t.liveview);
  t.liveview_ready = nullptr;
  t.liveview_ready_ctx = nullptr;
}

// Expects every list to be empty, which gputracker_stop sees to for a tracker that was started.
void gputracker_free(gputracker_t& t) {
  zu_ASSERT_TEXT(array_is_empty(t.cameras), "array_is_empty(obj.cameras)");
  zu_ASSERT_TEXT(array_is_empty(t.photos), "array_is_empty(obj.photos)");
  zu_ASSERT_TEXT(array_is_empty(t.assets), "array_is_empty(obj.assets)");
  zu_ASSERT_TEXT(array_is_empty(t.photos_loaded), "array_is_empty(obj.photos_loaded)");
  zu_ASSERT_TEXT(array_is_empty(t.photos_pending), "array_is_empty(obj.photos_pending)");
  zu_ASSERT_TEXT(array_is_empty(t.deleted_assets), "array_is_empty(obj.deleted_assets)");
  array_free(t.cameras);
  array_free(t.photos);
  array_free(t.assets);
  array_free(t.photos_loaded);
  array_free(t.photos_pending);
  array_free(t.deleted_assets);
  taskmap_free(t.tasks);
  msgnode_free(t.node);
  msgwriter_free(t.writer);
  stringrecord_free(t.agelimit_setting);
  stringrecord_free(t.loadlimit_setting);
  framedecoder_free(t.liveview);
}

void gputracker_set_image_node(gputracker_t& t, gputracker_imagenode_fn fn, void* userctx) {
  t.image_node = fn;
  t.image_node_ctx = userctx;
}

void gputracker_start(gputracker_t& t) {
  if (t.started) return;
  // The defaults are text like any stored setting: textures go after 10 seconds without use, and
  // the load limit is 4 photos.
  stringrecord_open_default(t.agelimit_setting, ZU_STR("zupexmora.texture_agelimit"), ZU_STR("10"));
  stringrecord_open_default(t.loadlimit_setting, ZU_STR("zupexmora.texture_loadlimit"), ZU_STR("4"));
  // The handler gets the tracker's address, so the tracker must stay where it is until
  // gputracker_stop detaches the node.
  msgnode_attach(t.node, reply_handler, &t);
  // Decoding at the drawn size is light: a few threads keep many cameras going
  // without taking the machine from the downloads and the rasteriser.
  const u32 threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  // The core count may be reported as 0 when it is unknown; the clamp still gives one thread. With
  // 6 it gives 3, with 16 it gives 4. A decoder that fails to start is logged and the tracker goes
  // on without live view.
  if (!framedecoder_start(t.liveview, threads))
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to start the live view decoder");
  framedecoder_set_ready(t.liveview, t.liveview_ready, t.liveview_ready_ctx);
  t.started = true;
}

// Kept in the tracker as well as passed on, so it may be called before gputracker_start, which
// hands the stored pair to the decoder again.
void gputracker_set_liveview_ready(gputracker_t& t, framedecoder_ready_fn fn, void* userctx) {
  t.liveview_ready = fn;
  t.liveview_ready_ctx = userctx;
  framedecoder_set_ready(t.liveview, fn, userctx);
}

// Takes things down in order of who points at whom: first the requests, which point at photos,
// then the cameras, then the decoder they were attached to, then the photos. Does nothing when the
// tracker is not started.
void gputracker_stop(gputracker_t& t) {
  if (!t.started) return;
  u64 in_flight = array_size(t.tasks.tasks);
  if (in_flight > 0) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "discarding %llu GPU photo requests",
               static_cast<unsigned long long>(in_flight));
    for (u64 i = 0; i < in_flight; ++i) {
      task_t<gpuphoto_t*>* task = array_data(t.tasks.tasks)[i];
      gpuphoto_t* photo = *task_data(task);
      // Puts the wishes of the lost request back. This matters for assets, which live on after the
      // stop with their scenes.
      if (photo) gpuphoto_on_unsent(*photo);
      task_cancel(task);
    }
    // The tasks are cancelled in place and taken out together after the loop, which so walks an
    // unchanged array.
    taskmap_purge(t.tasks);
  }
  for (u64 i = 0; i < array_size(t.cameras); ++i) gpucamera_free(array_data(t.cameras)[i].camera);
  array_clear(t.cameras);
  framedecoder_free(t.liveview);
  refs_free_photos(t.photos);
  refs_free_photos(t.deleted_assets);
  // Assets still held belong to their scenes, which release them later; left
  // listed they would be freed twice, unlisted a release must not find them gone.
  array_clear(t.assets);
  // Emptied without freeing: what they point at was freed through its owning list above or is an
  // asset that its scene still holds.
  array_clear(t.photos_loaded);
  array_clear(t.photos_pending);
  msgnode_detach(t.node);
  t.started = false;
}

// Makes the GPU camera the first time it is asked for and keeps it at the grid camera's index. The
// camera is returned, not its slot, so the pointer does not depend on where the array lies.
gpucamera_t* gputracker_camera(gputracker_t& t, gridcamera_t* camera) {
  if (!camera) return nullptr;
  gpucameraref_t* ref = indexed_slot(t.cameras, camera->index);
  if (!ref) return nullptr;
  if (!ref->camera) {
    ref->camera = gpucamera_alloc(nullptr);
    if (!ref->camera) return nullptr;
    ref->camera->gridobj = camera;
  }
  // Made before the tracker started, a camera joins the decoder once it runs.
  if (framedecoder_is_running(t.liveview)) gpucamera_attach(*ref->camera, t.liveview);
  zu_ASSERT_TEXT(gpucamera_gridobj(*ref->camera) == camera, "gpucamera_gridobj(*gc) == camera");
  return ref->camera;
}

// Like gputracker_camera, made on first use and kept by index, but a photo not yet saved gets
// nothing and takes no slot. The assert catches a slot whose photo belongs to another grid photo.
gpuphoto_t* gputracker_photo(gputracker_t& t, gridphoto_t* photo) {
  if (!photo || !photo->saved) return nullptr;
  gpuphotoref_t* ref = indexed_slot(t.photos, photo->index);
  if (!ref) return nullptr;
  if (!ref->photo) {
    ref->photo = gpuphoto_alloc();
    if (!ref->photo) return nullptr;
    gpuphoto_set_gridobj(*ref->photo, photo);
  }
  zu_ASSERT_TEXT(gpuphoto_gridobj(*ref->photo) == photo, "gpuphoto_gridobj(*gp) == photo");
  return ref->photo;
}

gpuphoto_t* gputracker_alloc_asset(gputracker_t& t) {
  gpuphoto_t* p = gpuphoto_alloc();
  if (!p) return nullptr;
  // An asset that could not be listed is freed at once, since the list is how a release recognises
  // it.
  if (!array_append(t.assets, gpuphotoref_t{p})) {
    gpuphoto_free(p);
    return nullptr;
  }
  return p;
}

void gputracker_release_asset(gputracker_t& t, gpuphoto_t* asset) {
  if (!asset) return;
  // Unlisted by a stop, or the tracker never started: no request or frame
  // can still hold it.
  if (!refs_remove(t.assets, asset) || !t.started) {
    gpuphoto_free(asset);
    return;
  }
  // Out of the queue, so no new request is made for it, and out of the loaded list, so the age
  // limit no longer deals with it. It then waits among the deleted assets until gputracker_purge
  // can free it.
  refs_remove(t.photos_pending, asset);
  refs_remove(t.photos_loaded, asset);
  if (!zu_ASSERT_TEXT(array_append(t.deleted_assets, gpuphotoref_t{asset}), "ok")) gpuphoto_free(asset);
}

// Both tests are "more than": with a limit of 4, a photo is still taken while 4 are waiting, which
// makes 5, and the next is refused. After a refusal the caller has to ask again in a later frame.
bool gputracker_queue(gputracker_t& t, gpuphoto_t* photo) {
  if (array_size(t.photos_pending) > t.load_limit || msgnode_num_outstanding(t.node) > t.load_limit) return false;
  return array_append(t.photos_pending, gpuphotoref_t{photo});
}

// Hands the cameras their turn, then makes one request for each queued photo. Photos that were
// tried leave the queue even if sending failed, because their wishes are given back to them.
void gputracker_flush(gputracker_t& t) {
  // Parsed when the setting has changed, not on every frame. Text that is no number gives 0, which
  // still lets one photo at a time into the queue.
  if (stringrecord_changed(t.loadlimit_setting))
    t.load_limit = u32(std::strtoul(string_cstr(stringrecord_get(t.loadlimit_setting)), nullptr, 10));
  for (u64 i = 0; i < array_size(t.cameras); ++i)
    if (gpucamera_t* c = array_data(t.cameras)[i].camera) gpucamera_flush(*c);
  // Left before the image node is asked for, since asking may start the image thread.
  if (array_is_empty(t.photos_pending)) return;
  // Without a node the address is 0 and each send below counts as failed.
  u32 dst = t.image_node ? t.image_node(t.image_node_ctx) : 0;
  u64 sent = 0;
  // Counts the photos dealt with, whether sent or failed. If no task can be made the loop ends
  // early, and this photo and those after it keep their places in the queue.
  for (; sent < array_size(t.photos_pending); ++sent) {
    gpuphoto_t* photo = array_data(t.photos_pending)[sent].photo;
    zu_ASSERT_TEXT(photo != nullptr, "photo != nullptr");
    zu_ASSERT_TEXT(gpuphoto_gridobj(*photo) == nullptr || gpuphoto_gridobj(*photo)->photo.is_image,
                   "gpuphoto_gridobj(*photo) == nullptr || gpuphoto_gridobj(*photo)->info.is_image");
    task_t<gpuphoto_t*>* task = taskmap_add(t.tasks);
    if (!task) {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "failed to create GPU photo request");
      break;
    }
    *task_data(task) = photo;
    // The writer is shared by all requests, so it stays locked from building a message until that
    // message is sent.
    msgwriter_lock(t.writer);
    msg_t* msg = gpuphoto_build_request(*photo, t.writer);
    bool ok = msg != nullptr && dst != 0 && msgnode_send_request(t.node, dst, task_mapping(task), msg);
    msgwriter_unlock(t.writer);
    if (!ok) {
      task_complete(task, false);
      // Building the request has already emptied the photo's pending bits. Without this call the
      // photo would wait for a reply that cannot come.
      gpuphoto_on_unsent(*photo);
      log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "failed to send GPU photo request");
    }
    taskmap_remove(t.tasks, task);
  }
  // What a failed task left behind stays queued for the next frame's flush instead
  // of waiting for ever with its wishes marked.
  for (u64 i = 0; i < sent; ++i) array_remove(t.photos_pending, 0);
}

namespace {

// A full-size level drawn this recently is on screen (in some view) and stays.
constexpr s64 FULL_InUseUs = 1000000;

// At most `load_limit` photos keep their full-size level; the least recently drawn
// go first, but never one still on screen. A review of many large photos would
// otherwise hold one full-size texture per photo until the age limit, gigabytes
// for a rig.
void release_full_levels(gputracker_t& t) {
  // With a limit of 4, seven photos holding a full level and two of them drawn within the last
  // second, the three least recently drawn of the other five lose theirs.
  const u64 keep = t.load_limit;
  const s64 in_use = clock_wall_us() - FULL_InUseUs;
  u64 holding = 0;
  for (u64 i = 0; i < array_size(t.photos_loaded); ++i)
    if (gputexture_is_loaded(array_data(t.photos_loaded)[i].photo->levels[0])) ++holding;
  while (holding > keep) {
    // The list size stands for "none found yet", as no element has that index.
    u64 oldest = array_size(t.photos_loaded);
    for (u64 i = 0; i < array_size(t.photos_loaded); ++i) {
      const gputexture_t& full = array_data(t.photos_loaded)[i].photo->levels[0];
      // Passes over what is not loaded, was drawn within the last second, or is still pinned by a
      // view or by the device.
      if (!gputexture_is_loaded(full) || full.last_use >= in_use || full.view_refcount != 0 ||
          full.resource_refcount.load() != 0)
        continue;
      if (oldest == array_size(t.photos_loaded) ||
          full.last_use < array_data(t.photos_loaded)[oldest].photo->levels[0].last_use)
        oldest = i;
    }
    if (oldest == array_size(t.photos_loaded)) return;  // the rest are on screen
    gpuphoto_t* p = array_data(t.photos_loaded)[oldest].photo;
    // A refused release ends the work for this frame; the next round would pick the same photo
    // again and the loop would not end.
    if (!gpuphoto_release_full(*p)) return;
    // A photo that holds nothing must leave the list, because its next reply will add it again.
    // One that still has smaller levels or its histogram stays.
    if (p->loaded == 0) array_remove(t.photos_loaded, oldest);
    --holding;
  }
}

}  // namespace

// Unloads in three steps: levels past the age limit, then full-size levels above the load limit,
// then released assets, which are freed as soon as nothing holds them.
void gputracker_purge(gputracker_t& t) {
  if (stringrecord_changed(t.agelimit_setting))
    t.age_limit = s64(std::strtoll(string_cstr(stringrecord_get(t.agelimit_setting)), nullptr, 10));
  // The limit is in seconds and the clock in microseconds: a limit of 10 puts the cutoff
  // 10,000,000 before now.
  s64 cutoff = clock_wall_us() - t.age_limit * 1000000;
  for (u64 i = 0; i < array_size(t.photos_loaded);) {
    // When an element is removed the next one moves into its place, so the index advances only
    // past photos that stay.
    if (gpuphoto_purge(*array_data(t.photos_loaded)[i].photo, cutoff))
      array_remove(t.photos_loaded, i);
    else
      ++i;
  }
  release_full_levels(t);
  for (u64 i = 0; i < array_size(t.deleted_assets);) {
    gpuphoto_t* p = array_data(t.deleted_assets)[i].photo;
    // Kept while a request is in flight: its reply still lands in the photo.
    if (gpuphoto_purge(*p, INT64_MAX) && p->requested == 0) {
      array_remove(t.deleted_assets, i);
      // A reply that came after the release may have put the asset back on the loaded list, which
      // would be left pointing at freed memory.
      refs_remove(t.photos_loaded, p);
      gpuphoto_free(p);
    } else {
      ++i;
    }
  }
}

void gpumetrics_init(gpumetrics_t& m) {
  m.last_sample = 0;
  m.textures = 0;
  m.texture_bytes = 0;
  ratestat_init(m.uploads);
}

// The tick clock counts nanoseconds, so 1,500,000,000 ticks are 1.5 seconds. The sample time moves
// on only once more than a second has passed; until then the measured span keeps growing.
void gpumetrics_update(gpumetrics_t& m, const gputexturestats_t& stats) {
  u64 now = clock_ticks();
  f32 seconds = f32(f64(now - m.last_sample) / 1e9);
  if (seconds > 1.0f) m.last_sample = now;
  m.textures = stats.num_textures;
  m.texture_bytes = stats.num_bytes;
  ratestat_update(m.uploads, seconds, stats.num_uploads, stats.upload_bytes);
}

}  // namespace zu
