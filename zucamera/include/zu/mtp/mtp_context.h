#pragma once
// mtpcontext_t: the PTP context of the calling thread, made on its first use and
// kept for the thread's life: the transfer buffer of its data phases, its barcode
// scanner, the thumbnail cache folder and two settings. The camera thread and the
// transport's download threads each have their own, so transactions take no lock.
#include "zu/core/core_path.h"
#include "zu/core/core_record.h"
#include "zu/image/image_barcode.h"
#include "zu/mtp/mtp_buffer.h"

namespace zu {

struct mtpcontextrecord_t {
  mtpbuffer_t buffer;
  barcodescanner_t scanner;
  path_t cache_folder;
  stringrecord_t cache_images_setting;
  stringrecord_t max_texture_size_setting;
  bool cache_images;
  u32 max_texture_size;
};

struct mtpcontext_t {
  mtpcontextrecord_t* tls;  // the calling thread's record, null before mtpcontext_get
};

void mtpcontext_get(mtpcontext_t& obj);
mtpbuffer_t& mtpcontext_buffer(mtpcontext_t& obj);
barcodescanner_t& mtpcontext_scanner(mtpcontext_t& obj);
const path_t& mtpcontext_cache_folder(mtpcontext_t& obj);
// The current settings: a change made on any thread is seen at the next call.
bool mtpcontext_cache_images(mtpcontext_t& obj);
u32 mtpcontext_max_texture_size(mtpcontext_t& obj);

// The calling thread's transfer buffer (null only when the record cannot be made).
mtpbuffer_t* mtpcontext_thread_buffer();

}  // namespace zu
