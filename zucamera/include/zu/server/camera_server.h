#pragma once
// The camera server: the only code that drives the local cameras. It runs on the
// camera thread, owns the message node "cameraserver", turns every camera request
// of the grid into work on the transport devices and answers the request once
// every camera involved has answered; camera, photo and live-view changes leave it
// as events. Everything here runs on the camera thread.
#include "zu/core/inline/core_task.h"
#include "zu/transport/transport_manager.h"

namespace zu {

// A task no camera answers within this ends as failed (a setting, in seconds).
constexpr s64 CAMERASERVER_TaskTimeoutDefaultS = 600;
constexpr u32 CAMERASERVER_PublishMask = 0x83ebf8;
constexpr s64 CAMERASERVER_DispatchMs = 16;

struct cameraservertaskdata_t {
  msg_t request;   // the request's header: all a reply needs
  s64 started_us;  // when the request arrived (clock time)
};
using cameraservertask_t = task_t<cameraservertaskdata_t>;

// The hot-plug source the loop polls once per step without waiting; none until a
// USB transport provides one.
struct camerahotplug_t {
  void* ctx;
  void (*poll)(void* ctx);
};

struct cameraserver_t {
  msgwriter_t writer;
  taskmap_t<cameraservertaskdata_t> tasks;
  trmanager_t* manager;
  msgnode_t* node;  // while running
  s64 task_timeout_us;
  camerahotplug_t hotplug;
};

void cameraserver_init(cameraserver_t& server);
void cameraserver_free(cameraserver_t& server);
// The camera thread's body: until the thread's channel ends.
void cameraserver_run(cameraserver_t& server, msgnode_t& node);
// Pieces of the run loop, for a thread that drives them itself.
void cameraserver_start(cameraserver_t& server, msgnode_t& node);
void cameraserver_step(cameraserver_t& server, s64 dispatch_ms);
void cameraserver_stop(cameraserver_t& server);

void cameraserver_handle_message(msgnode_t* node, const msg_t* msg, void* userctx);
void cameraserver_dispatch(cameraserver_t& server, const msg_t* request);
void cameraserver_tick(cameraserver_t& server);
void cameraserver_publish(cameraserver_t& server, trdevice_t& device);
void cameraserver_publish_camera(cameraserver_t& server, trdevice_t& device, u32 flags, u32 value_mask,
                                 u32 range_mask);
void cameraserver_complete_task(cameraserver_t& server, u32 task_id, bool ok);
// Ends every task older than the timeout as failed.
void cameraserver_expire_tasks(cameraserver_t& server);

// Selections of a request: cameras sorted by trigger index, photos in the order
// found. Each entry holds a reference; the release functions drop them all.
bool cameraserver_select_cameras(trmanager_t& manager, array_t<trdevice_t>& list, const msg_t* request,
                                 bool available_only);
bool cameraserver_select_photos(trmanager_t& manager, array_t<trobject_t>& list, const msg_t* request,
                                bool available_only);
void cameraserver_release_cameras(array_t<trdevice_t>& list);
void cameraserver_release_photos(array_t<trobject_t>& list);

}  // namespace zu
