// The camera server's core: the run loop of the camera thread, dispatch of a
// request into a task, the tick that publishes every camera, and the answer of a
// task once the handler and every camera it involved have answered.
#include <cstring>

#include "server_private.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgregistry.h"
#include "zu/core/core_record.h"
#include "zu/core/core_stats.h"

namespace zu {

namespace {

// Whole seconds; anything else leaves the default.
s64 read_timeout_s() {
  stringrecord_t r;
  stringrecord_init(r);
  stringrecord_open_default(r, ZU_STR("zucamera.camera_task_timeout"), ZU_STR("600"));
  const char* p = string_cstr(stringrecord_get(r));
  s64 value = 0;
  bool ok = p && *p;
  for (; ok && *p; ++p) {
    if (*p < '0' || *p > '9' || value > 1000000000) ok = false;
    else value = value * 10 + (*p - '0');
  }
  stringrecord_free(r);
  return ok && value > 0 ? value : CAMERASERVER_TaskTimeoutDefaultS;
}

void answer(cameraserver_t& server, cameraservertask_t* task) {
  const msg_t* request = &task_data(task)->request;
  bool ok = task_ok(task);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "camera response: %s - %s", string_cstr(msg_id_name(msg_id(request))),
             ok ? "ok" : "failed");
  bool sent = false;
  if (ok && server.node) {
    msg_t* reply = nullptr;
    msgwriter_clear(server.writer);
    msgwriter_lock(server.writer);
    if (msgwriter_push(server.writer, msg_id(request), MSGDATATYPE_Object) && msgwriter_pop(server.writer, &reply) &&
        reply)
      sent = msgnode_send_reply(*server.node, request, reply);
    msgwriter_unlock(server.writer);
  }
  if (!sent && server.node) msgnode_send_nack(*server.node, request, nullptr);
  taskmap_remove(server.tasks, task);
}

bool find_task(cameraserver_t& server, u32 task_id, cameraservertask_t*& out) {
  u64 index = 0;
  if (task_id == 0 || !array_bfind(server.tasks.tasks, task_id, index)) return false;
  out = *array_get(server.tasks.tasks, index);
  return true;
}

}  // namespace

void cameraserver_init(cameraserver_t& server) {
  // The names of the fields and messages it reads and writes (again, when the
  // grid has already entered them).
  camerafield_register();
  gridfield_register();
  gridmsg_register();
  transportmsg_register();
  msgwriter_init(server.writer);
  taskmap_init(server.tasks);
  server.manager = &trmanager_get();
  server.node = nullptr;
  server.task_timeout_us = read_timeout_s() * 1000000;
  server.hotplug = camerahotplug_t{nullptr, nullptr};
}

void cameraserver_free(cameraserver_t& server) {
  taskmap_free(server.tasks);
  msgwriter_free(server.writer);
}

// Lifecycle ------------------------------------------------------------------------------

void cameraserver_start(cameraserver_t& server, msgnode_t& node) {
  server.node = &node;
  if (!msgnode_attach(node, cameraserver_handle_message, &server))
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "camera server could not attach its node");
  msgnode_set_name(node.id, ZU_STR("cameraserver"));
  trmanager_start(*server.manager);
}

void cameraserver_step(cameraserver_t& server, s64 dispatch_ms) {
  if (server.hotplug.poll) server.hotplug.poll(server.hotplug.ctx);
  cameraserver_tick(server);
  msgchannel_dispatch(dispatch_ms, TIMEUNIT_Milliseconds);
}

void cameraserver_stop(cameraserver_t& server) {
  trmanager_stop(*server.manager);
  u64 pending = array_size(server.tasks.tasks);
  if (pending > 0) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "discarding %llu camera tasks", (unsigned long long)pending);
    // Every request is answered: a discarded one gets its Nack.
    for (u64 i = 0; i < pending; ++i) {
      cameraservertask_t* task = *array_get(server.tasks.tasks, i);
      if (server.node) msgnode_send_nack(*server.node, &task_data(task)->request, nullptr);
      task_cancel(task);
    }
    taskmap_purge(server.tasks);
  }
  if (server.node) msgnode_detach(*server.node);
  server.node = nullptr;
}

void cameraserver_run(cameraserver_t& server, msgnode_t& node) {
  cameraserver_start(server, node);
  ratecounter_t rate;
  ratecounter_init(rate);
  ratecounter_start(rate);
  do {
    if (ratecounter_tick(rate))
      log_printf(LOGLEVEL_Verbose, LOGCATEGORY_General, "camera server: %.2f hz", f64(ratecounter_rate(rate)));
    cameraserver_step(server, CAMERASERVER_DispatchMs);
  } while (!msgchannel_is_eom());
  ratecounter_stop(rate);
  ratecounter_free(rate);
  cameraserver_stop(server);
}

// Requests -------------------------------------------------------------------------------

void cameraserver_handle_message(msgnode_t*, const msg_t* msg, void* userctx) {
  cameraserver_t& server = *static_cast<cameraserver_t*>(userctx);
  if (!zu_ASSERT_TEXT(msg_type(msg) == MSGTYPE_Request, "msg_type(msg) == MSGTYPE_Request")) return;
  cameraserver_dispatch(server, msg);
}

void cameraserver_dispatch(cameraserver_t& server, const msg_t* request) {
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "camera request: %s", string_cstr(msg_id_name(msg_id(request))));
  cameraservertask_t* task = taskmap_add(server.tasks);
  if (!task) {
    // Without a task the requester would wait for ever.
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "no task for camera request: %s",
               string_cstr(msg_id_name(msg_id(request))));
    if (server.node) msgnode_send_nack(*server.node, request, nullptr);
    return;
  }
  std::memcpy(static_cast<void*>(&task_data(task)->request), request, sizeof(msg_t));
  task_data(task)->started_us = clock_wall_us();
  cameraserver_handler_fn handler = cameraserver_handler(msg_id(request));
  bool ok = zu_ASSERT_TEXT(handler != nullptr, "a camera request has a handler") && handler(server, task, request);
  if (task_complete(task, ok))
    answer(server, task);
}

void cameraserver_complete_task(cameraserver_t& server, u32 task_id, bool ok) {
  cameraservertask_t* task = nullptr;
  // A task that ended at its deadline may still hear from a late camera.
  if (!find_task(server, task_id, task)) {
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Camera, "camera task %u answered after it ended", task_id);
    return;
  }
  if (task_complete(task, ok)) answer(server, task);
}

void cameraserver_expire_tasks(cameraserver_t& server) {
  s64 now = clock_wall_us();
  for (u64 i = array_size(server.tasks.tasks); i-- > 0;) {
    cameraservertask_t* task = *array_get(server.tasks.tasks, i);
    if (now - task_data(task)->started_us < server.task_timeout_us) continue;
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "camera task %u timed out: %s", task_mapping(task),
               string_cstr(msg_id_name(msg_id(&task_data(task)->request))));
    task->ok = false;
    task->num_pending = 0;
    answer(server, task);
  }
}

// Tick and publish -----------------------------------------------------------------------

void cameraserver_tick(cameraserver_t& server) {
  trmanager_t& manager = *server.manager;
  trmanager_update(manager);
  hashtable_t<trdeviceentry_t>& devices = trmanager_devices(manager);
  for (u64 b = 0; b < array_size(devices.buckets); ++b) {
    array_t<trdeviceentry_t>& bucket = *array_get(devices.buckets, b);
    for (u64 i = 0; i < array_size(bucket); ++i) {
      trdevice_t& device = array_get(bucket, i)->device;
      if (trdevice_is_available(device)) cameraserver_publish(server, device);
    }
  }
  array_t<trdevice_t>& lost = trmanager_lost_devices(manager);
  for (u64 i = 0; i < array_size(lost); ++i) cameraserver_publish(server, *array_get(lost, i));
  trmanager_clear_lost_devices(manager);
  cameraserver_expire_tasks(server);
}

void cameraserver_publish(cameraserver_t& server, trdevice_t& device) {
  u32 flags = trdevice_poll(device);
  if (flags != 0) {
    mtpdevice_t& mtp = trdevice_mtp(device);
    zu_ASSERT_TEXT((flags & CAMERAUPDATEFLAG_Metadata) == 0, "a poll never reports metadata");
    cameraserver_publish_camera(server, device, flags, mtp.updated_propertyvalue, mtp.updated_propertyrange);
    if (flags & CAMERAUPDATEFLAG_LiveviewImage) cameraserver_send_liveview(server, device);
    if (flags & CAMERAUPDATEFLAG_Photo)
      for (u64 i = 0; i < array_size(mtp.updated_objects); ++i) {
        mtpobject_t& object = **array_get(mtp.updated_objects, i);
        cameraserver_send_photo(server, object);
        // Reported, and no download thread has the device now: the object's texts
        // settle into one block until its next change.
        mtpobject_pack(object);
        trmanager_retake_object_key(*server.manager, &object);
      }
    if (flags & CAMERAUPDATEFLAG_TaskComplete)
      for (u64 i = 0; i < array_size(mtp.completed_tasks); ++i) {
        const mtptaskresult_t& r = *array_get(mtp.completed_tasks, i);
        cameraserver_complete_task(server, r.task_id, r.success);
      }
  }
  const array_t<u32>& completed = trdevice_completed_tasks(device);
  for (u64 i = 0; i < array_size(completed); ++i) cameraserver_complete_task(server, *array_get(completed, i), true);
  const array_t<u32>& failed = trdevice_failed_tasks(device);
  for (u64 i = 0; i < array_size(failed); ++i) cameraserver_complete_task(server, *array_get(failed, i), false);
  trdevice_end_poll(device);
}

}  // namespace zu
