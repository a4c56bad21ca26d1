#pragma once
// The bodies of two of the logic's worker threads: the image thread, which
// decodes photos into pinned texture levels and histograms and clears the last
// run's thumbnail cache, and the camera thread, home of the camera server.
#include "zu/core/core_msgnode.h"

namespace zu {

struct appthreadarg_t {
  msgnode_t* node;
};

void thread_image_main(void* arg);
void thread_camera_main(void* arg);

}  // namespace zu
