/*
 * Keeps one working record per thread slot, holding a transfer buffer, a barcode scanner, the
 * cache folder and two settings. mtpcontext_get fills a handle from the slot, and the accessors
 * then read through that handle, so it has to be called first. The two settings are cached as
 * parsed values and parsed again only when their string record reports a change.
 */
#include "zu/mtp/mtp_context.h"

#include "zu/core/core_context.h"

namespace zu {
namespace {

void* record_alloc() {
  void* mem = memory_alloc(sizeof(mtpcontextrecord_t), alignof(mtpcontextrecord_t), tag_make("mtp"),
                           MEMORYFLAG_ZeroClear);
  if (!mem) return nullptr;
  mtpcontextrecord_t* r = static_cast<mtpcontextrecord_t*>(mem);
  mtpbuffer_init(r->buffer);
  barcodescanner_init(r->scanner);
  path_init(r->cache_folder);
  stringrecord_init(r->cache_images_setting);
  stringrecord_init(r->max_texture_size_setting);
  // These two values match the default strings given below, so the getters answer correctly even
  // before a record reports its first change.
  r->cache_images = false;
  r->max_texture_size = 8192;
  path_join(r->cache_folder, context_data_folder(), ZU_STR("cache"));
  stringrecord_open_default(r->cache_images_setting, ZU_STR("zucamera.cache_images"), ZU_STR("false"));
  stringrecord_open_default(r->max_texture_size_setting, ZU_STR("zuimage.max_texture_size"), ZU_STR("8192"));
  return r;
}

void record_free(void* obj) {
  mtpcontextrecord_t* r = static_cast<mtpcontextrecord_t*>(obj);
  mtpbuffer_free(r->buffer);
  barcodescanner_free(r->scanner);
  path_free(r->cache_folder);
  stringrecord_free(r->cache_images_setting);
  stringrecord_free(r->max_texture_size_setting);
  memory_free(r);
}

// Leading decimal digits; none gives 0, and a number too large for u32 saturates.
u32 parse_leading_uint(const string_t& text) {
  u64 n = 0;
  for (const char* p = string_cstr(text); *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + u64(*p - '0');
    // Testing after each digit keeps n far below the u64 limit, however long the text is. "8192px"
    // gives 8192, and "4294967296" gives 4294967295.
    if (n > UINT32_MAX) return UINT32_MAX;
  }
  return u32(n);
}

bool filled(const mtpcontext_t& obj) { return zu_ASSERT_TEXT(obj.tls != nullptr, "obj.tls != nullptr"); }

// The accessors that hand out a reference fill a handle that was never filled
// (after the report) rather than hand out a null one.
mtpcontextrecord_t& record_of(mtpcontext_t& obj) {
  if (!filled(obj)) mtpcontext_get(obj);
  return *obj.tls;
}

}  // namespace

void mtpcontext_get(mtpcontext_t& obj) {
  obj.tls = static_cast<mtpcontextrecord_t*>(get_usertls(TLSSLOT_Slot0, record_alloc, record_free));
}

mtpbuffer_t& mtpcontext_buffer(mtpcontext_t& obj) { return record_of(obj).buffer; }

barcodescanner_t& mtpcontext_scanner(mtpcontext_t& obj) { return record_of(obj).scanner; }

const path_t& mtpcontext_cache_folder(mtpcontext_t& obj) { return record_of(obj).cache_folder; }

// An unfilled handle is reported and answered with false instead of being filled, unlike the
// accessors that return references. Just the exact text "true" turns the setting on.
bool mtpcontext_cache_images(mtpcontext_t& obj) {
  if (!filled(obj)) return false;
  mtpcontextrecord_t& r = *obj.tls;
  if (stringrecord_changed(r.cache_images_setting))
    r.cache_images = string_eq(stringrecord_get(r.cache_images_setting), ZU_STR("true"));
  return r.cache_images;
}

u32 mtpcontext_max_texture_size(mtpcontext_t& obj) {
  if (!filled(obj)) return 0;
  mtpcontextrecord_t& r = *obj.tls;
  if (stringrecord_changed(r.max_texture_size_setting))
    r.max_texture_size = parse_leading_uint(stringrecord_get(r.max_texture_size_setting));
  return r.max_texture_size;
}

// Gives null when the record could not be allocated, so callers test it. Each read on the thread
// reuses this one buffer and overwrites what the last one left there.
mtpbuffer_t* mtpcontext_thread_buffer() {
  mtpcontext_t ctx;
  mtpcontext_get(ctx);
  return ctx.tls ? &ctx.tls->buffer : nullptr;
}

}  // namespace zu
