#pragma once
// The bodies of two of the logic's worker threads: the image thread, which
// decodes photos into pinned texture levels and histograms and clears the last
// run's thumbnail cache, and the camera thread, home of the camera server.
#include "zu/core/core_msgnode.h"
#include "zu/core/core_path.h"

namespace zu {

struct appthreadarg_t {
  msgnode_t* node;
  u32 hub_id;  // the script thread's: where its scripts' requests go
};

// The image thread's state, owned by its body for its whole life.
struct imagethread_t {
  msgnode_t* node;
  msgwriter_t writer;  // builds replies
  path_t cache_folder;  // "<data folder>/cache", where the thumbnail levels live
};

void imagethread_init(imagethread_t& t, msgnode_t* node);
void imagethread_free(imagethread_t& t);
// The node's handler (userctx: the state): DecodeImage requests get one reply or
// a Nack; a reply that cannot be sent gives back every id it pinned.
void imagethread_handle(msgnode_t* node, const msg_t* msg, void* userctx);
// Deletes the files the cache held when it starts, serving requests between two
// deletions; stops early at the end-of-messages marker.
void imagethread_clear_cache(imagethread_t& t);

void thread_image_main(void* arg);
void thread_camera_main(void* arg);

}  // namespace zu
