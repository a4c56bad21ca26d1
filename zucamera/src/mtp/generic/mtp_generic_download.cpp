// Downloading a photo with standard operations: whole into memory, or in chunks
// straight to its file, so that the transfer buffer never holds more than one
// chunk of a large object.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zu/core/core_context.h"
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_object.h"

namespace zu {
namespace {

// The ObjectInfo's 32-bit size field holds this for an object of 4 GiB or more.
constexpr u32 SIZE_UNKNOWN = 0xFFFFFFFF;
constexpr u64 MAX_OFFSET32 = 0xFFFFFFFF;

// The 64-bit size of an object too large for its ObjectInfo, where the camera
// offers it; false when it does not.
bool read_object_size(mtpdevice_t& obj, mtpbuffer_t& buf, const mtpobjectinfo_t& info, u64& size) {
  if (!mtpdeviceinfo_supports_object_property(obj.deviceinfo, info.format, MTPOBJPROP_ObjectSize)) return false;
  const u32 params[2] = {info.handle, MTPOBJPROP_ObjectSize};
  u64 cursor = 0;
  return mtpdevice_read(obj, buf, MTPOP_GetObjectPropValue, params, 2) &&
         mtpbuffer_read_uint64(buf, cursor, size);
}

// Reads the object chunk by chunk into the open file; true when all of it is there.
bool copy_chunks(mtpdevice_t& obj, mtpobject_t& object, FILE* fp, u64& done) {
  const mtpobjectinfo_t& info = mtpobject_info(object);
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  if (!buf || !fp) return false;
  // An object of 4 GiB or more has its size in its 64-bit ObjectSize property, or
  // else ends where the camera first answers with no bytes.
  u64 total = info.num_bytes;
  const bool size_known = info.num_bytes != SIZE_UNKNOWN || read_object_size(obj, *buf, info, total);
  // The file is judged against the real size once it is known.
  if (size_known) object.photo.file_size = total;
  const u64 chunk = obj.chunk_size < MAX_OFFSET32 ? obj.chunk_size : MAX_OFFSET32;
  done = 0;
  while (!size_known || done < total) {
    const u64 size = size_known && total - done < chunk ? total - done : chunk;
    // Without a size the object ends where the camera first answers empty.
    obj.empty_read_expected = !size_known;
    const bool read = mtpgeneric_read_partial(obj, *buf, info.handle, done, u32(size));
    obj.empty_read_expected = false;
    if (!read) return false;
    u64 got = mtpbuffer_payload_size(*buf);
    if (got == 0) {
      // Without a size the end is the first request answered empty: a short
      // chunk may come on the way too.
      if (!size_known) return true;
      // The same request again would bring nothing again.
      mtpdevice_log(obj, LOGLEVEL_Error, "PTP download made no progress at offset %llu", (unsigned long long)done);
      return false;
    }
    if (got != size && size_known)
      mtpdevice_log(obj, LOGLEVEL_Error, "PTP buffer fill mismatch: %llu (expected %llu)", (unsigned long long)got,
                    (unsigned long long)size);
    // Bytes beyond what was asked for belong to later offsets: the next request
    // brings them where they belong.
    if (got > size) got = size;
    u64 written = fwrite(mtpbuffer_payload(*buf), 1, got, fp);
    done += written;
    if (written < got) {
      char text[128];
      mtpdevice_log(obj, LOGLEVEL_Error, "file size write mismatch: %llu (expected %llu) - %s",
                    (unsigned long long)written, (unsigned long long)got, strerror_r(errno, text, sizeof text));
      return false;
    }
  }
  return true;
}

}  // namespace

bool mtpgeneric_read_partial(mtpdevice_t& obj, mtpbuffer_t& buffer, u32 handle, u64 offset, u32 size) {
  if (offset <= MAX_OFFSET32) {
    const u32 params[] = {handle, u32(offset), size};
    return mtpdevice_read(obj, buffer, MTPOP_GetPartialObject, params, 3);
  }
  if (!mtpdeviceinfo_supports_operation(obj.deviceinfo, MTPOP_GetPartialObject64)) {
    mtpdevice_log(obj, LOGLEVEL_Error, "object too large to download in parts: offset %llu",
                  (unsigned long long)offset);
    return false;
  }
  const u32 params[] = {handle, u32(offset), u32(offset >> 32), size};
  return mtpdevice_read(obj, buffer, MTPOP_GetPartialObject64, params, 4);
}

bool mtpgeneric_download_object(mtpdevice_t& obj, mtpobject_t& object, mtpbuffer_t& buffer) {
  timer_t watch;
  timer_init(watch);
  timer_start(watch, 0, TIMEUNIT_Infinite);
  u32 handle = mtpobject_info(object).handle;
  if (!mtpdevice_read(obj, buffer, MTPOP_GetObject, &handle, 1)) return false;
  u64 size = mtpbuffer_payload_size(buffer);
  if (size == 0) return false;
  timer_stop(watch);
  camera_update_download_rate(obj.camera, watch, size);
  return true;
}

bool mtpgeneric_download_object_to_file(mtpdevice_t& obj, mtpobject_t& object) {
  photowrite_t file;
  photowrite_init(file);
  if (!mtpobject_open_file(object, file)) {
    photowrite_free(file);
    return false;
  }
  timer_t watch;
  timer_init(watch);
  timer_start(watch, 0, TIMEUNIT_Infinite);
  u64 done = 0;
  bool ok = copy_chunks(obj, object, filestream_fp(file.stream), done);
  timer_stop(watch);
  // A failed file is removed: the failure line names the photo.
  mtpobject_finish_file(object, file, ok);
  if (ok) camera_update_download_rate(obj.camera, watch, done);
  if (!ok) mtpdevice_log(obj, LOGLEVEL_Error, "failed to save file: %s", string_cstr(object.photo.computed_name));
  photowrite_free(file);
  return ok;
}

}  // namespace zu
