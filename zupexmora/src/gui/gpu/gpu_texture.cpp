// GPU textures: creation by reference from a pinned decoded image, whole-frame
// updates, and the rules that keep a texture in use from being replaced.
#include "gui/gpu/gpu_texture.h"

#include "gui/gpu/gpu_context.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

// Null when there is no global device; callers then skip the counting and still do their work.
gputexturestats_t* stats() {
  gpu_t* gpu = gpu_global();
  return gpu ? &gpu_texture_stats(*gpu) : nullptr;
}

// Only packed RGB and RGBA reach the device; anything else would be uploaded as a
// format the device does not know.
bool format_of(const imageinfo_t& info, gfxformat_t& out) {
  switch (info.format) {
    case PIXELFORMAT_RGB_888:
      out = GFXFORMAT_RGB8;
      return true;
    case PIXELFORMAT_RGBA_8888:
      out = GFXFORMAT_RGBA8;
      return true;
    default:
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Graphics, "texture pixel format not supported: %s",
                 string_cstr(pixelformat_name(info.format)));
      return false;
  }
}

// Does nothing for an invalid handle, so a texture is not subtracted from the totals twice. The
// byte count recorded at creation is taken off before it is cleared. `loaded` is left as it is:
// callers set it themselves.
void handle_destroy(gputexture_t& t) {
  if (!gfx_is_valid(t.handle)) return;
  gfx_destroy(t.handle);
  if (gputexturestats_t* s = stats()) {
    s->num_textures--;
    s->num_bytes -= t.num_bytes;
  }
  t.handle = gfx_invalid<gfxtexture_t>();
  t.last_use = 0;
  t.num_bytes = 0;
}

// Called by the device when it is done with the pixels. It gets the texture's address, so a
// gputexture_t must neither move nor go away while its count is above zero.
void on_release(void* ptr, void* userdata) {
  (void)ptr;
  auto* t = static_cast<gputexture_t*>(userdata);
  zu_ASSERT_TEXT(t->resource_refcount.load() > 0, "obj.resource_refcount.load() > 0");
  t->resource_refcount.fetch_sub(1);
}

// The held image as pixel bytes of the packed size; false when it has none.
bool image_bytes(const image_t& image, gfxformat_t& format, const u8*& pixels, u64& size) {
  if (!format_of(image.info, format)) return false;
  const u32 bpp = pixelformat_bpp(image.info.format);
  // The device gets one block without a row pitch, so rows must follow each other unpadded: 640 x
  // 480 in RGB means a stride of 1920 and 921600 bytes in all.
  if (!zu_ASSERT_TEXT(image_stride(image) == image.info.width * bpp, "stride == width * bpp")) return false;
  pixels = image_data(image, nullptr);
  size = u64(image.info.width) * image.info.height * bpp;
  // Callers cast the sides to 16 bits and the size to 32 bits; a larger image is refused here
  // instead of being cut short there.
  return pixels != nullptr && image.info.width <= 0xFFFF && image.info.height <= 0xFFFF && size <= 0xFFFFFFFFull;
}

bool create_from_image(gputexture_t& t) {
  handle_destroy(t);
  const image_t& image = imageresource_get(t.image)->decoded.image;
  imageinfo_copy(t.info, image.info);
  gfxformat_t format;
  const u8* pixels = nullptr;
  u64 size = 0;
  if (!image_bytes(image, format, pixels, size)) return false;
  // Counted before the reference is handed out, since the device may release the pixels from its
  // own thread as soon as it has them. When no reference was made, no release will come and the
  // count is taken back.
  t.resource_refcount.fetch_add(1);
  const gfxmemory_t* mem = gfx_make_ref(pixels, u32(size), on_release, &t);
  if (!mem) {
    t.resource_refcount.fetch_sub(1);
    return false;
  }
  t.handle = gfx_create_texture_2d(u16(t.info.width), u16(t.info.height), false, 1, format,
                                   GPUTEXTURE_SamplerFlags, mem);
  if (!gfx_is_valid(t.handle)) return false;
  t.num_bytes = size;
  if (gputexturestats_t* s = stats()) {
    s->num_textures++;
    s->num_bytes += size;
    s->num_uploads++;
    s->upload_bytes += size;
  }
  return true;
}

}  // namespace

// Must run before any other call: the invalid handle is what lets handle_destroy pass over a
// texture that was not created yet.
void gputexture_init(gputexture_t& t) {
  t.loaded = false;
  imageinfo_init(t.info);
  typedresource_init(t.image);
  t.resource_refcount.store(0);
  t.view_refcount = 0;
  t.handle = gfx_invalid<gfxtexture_t>();
  t.last_use = 0;
  t.num_bytes = 0;
  t.contents = 0;
  t.opaque = false;
}

// Both counts must be back at zero: a later release would write into the freed texture, and a view
// would lower the count of one that is gone.
void gputexture_free(gputexture_t& t) {
  zu_ASSERT_TEXT(t.resource_refcount.load() == 0, "obj.resource_refcount.load() == 0");
  zu_ASSERT_TEXT(t.view_refcount == 0, "obj.view_refcount == 0");
  handle_destroy(t);
  imageresource_free(t.image);
  t.loaded = false;
}

bool gputexture_is_loaded(const gputexture_t& t) { return t.loaded && gfx_is_valid(t.handle); }

const imageinfo_t* gputexture_info(gputexture_t& t) {
  t.last_use = clock_wall_us();
  return &t.info;
}

// The source image is closed on the first call that finds the device's count at zero; until then
// its pixels are still being read and must stay.
gfxtexture_t gputexture_handle(gputexture_t& t) {
  zu_ASSERT_TEXT(gputexture_is_loaded(t), "gputexture_is_loaded(obj)");
  if (t.resource_refcount.load() == 0 && imageresource_is_valid(t.image)) imageresource_close(t.image);
  return t.handle;
}

// Takes over the pinned image, then creates the device texture from it. It is refused while the
// device still reads the previous image.
bool gputexture_load(gputexture_t& t, u64 pinned_id) {
  zu_ASSERT_TEXT(t.view_refcount == 0, "obj.view_refcount == 0");
  if (t.resource_refcount.load() != 0) {
    // The device still reads the old pixels: never replaced under it.
    if (!gputexture_is_loaded(t)) zu_ASSERT_TEXT(false, "gputexture_is_loaded(obj)");
    zu_ASSERT(false);
    return false;
  }
  // Cleared first, so that a failure in either step below leaves the texture unloaded.
  t.loaded = false;
  if (!imageresource_unpin(t.image, pinned_id)) return false;
  if (!create_from_image(t)) return false;
  t.loaded = true;
  t.contents++;
  return true;
}

// Copies a frame into the texture and keeps the same device texture from frame to frame. It is
// destroyed and made again when the image info changes, such as a new frame size.
bool gputexture_update(gputexture_t& t, const image_t& image) {
  if (gfx_is_valid(t.handle) && imageinfo_differs(t.info, image.info)) {
    handle_destroy(t);
    t.loaded = false;
  }
  imageinfo_copy(t.info, image.info);
  gfxformat_t format;
  const u8* pixels = nullptr;
  u64 size = 0;
  if (!image_bytes(image, format, pixels, size)) return false;
  if (!gfx_is_valid(t.handle)) {
    // Created without pixels, as storage for the update below to fill. Creation is counted here
    // and each upload further down, so a reused texture adds to the uploads but not to the number
    // of textures.
    t.handle = gfx_create_texture_2d(u16(t.info.width), u16(t.info.height), false, 1, format,
                                     GPUTEXTURE_SamplerFlags, nullptr);
    if (!gfx_is_valid(t.handle)) return false;
    t.num_bytes = size;
    if (gputexturestats_t* s = stats()) {
      s->num_textures++;
      s->num_bytes += size;
    }
  }
  // The device reads the pixels within the call: the source buffer, which the next
  // frame reuses, is handed over by reference rather than copied.
  gfx_update_texture_2d(t.handle, 0, 0, 0, 0, u16(t.info.width), u16(t.info.height),
                        gfx_make_ref(pixels, u32(size), nullptr, nullptr), UINT16_MAX);
  t.loaded = true;
  t.contents++;
  if (gputexturestats_t* s = stats()) {
    s->num_uploads++;
    s->upload_bytes += size;
  }
  return gfx_is_valid(t.handle);
}

// Callers make sure that no view and no device reference is left; gputexture_purge tests both
// before it calls this.
void gputexture_unload(gputexture_t& t) {
  zu_ASSERT_TEXT(t.view_refcount == 0, "obj.view_refcount == 0");
  zu_ASSERT_TEXT(t.resource_refcount.load() == 0, "obj.resource_refcount.load() == 0");
  imageresource_close(t.image);
  handle_destroy(t);
  t.loaded = false;
}

bool gputexture_purge(gputexture_t& t, s64 cutoff) {
  // A last use equal to the cutoff keeps the texture. A texture that was loaded but not asked for
  // since has a last use of 0 and goes at the first purge with nothing pinning it.
  if (!gputexture_is_loaded(t) || t.last_use >= cutoff || t.view_refcount != 0 || t.resource_refcount.load() != 0)
    return false;
  gputexture_unload(t);
  return true;
}

}  // namespace zu
