#pragma once
// What a download of a simulated camera does once the PTP layer runs it on a
// download thread: read the ObjectInfo and the photo of one handle through the
// device's transport and save the photo under the camera's key, with the size the
// camera announced, under `name`. Shared by the manager tests and the capture benchmark (header
// only, so the benchmark needs no test library).
#include "zu/camera/camera_photofile.h"
#include "zu/core/core_path.h"
#include "zu/mtp/mtp_buffer.h"
#include "zu/mtp/mtp_device.h"
#include "zu/mtp/mtp_names.h"
#include "zu/mtp/mtp_objectinfo.h"

namespace zu {

inline photosave_t simulated_download_save(mtpdevice_t& mtp, u32 handle, const string_t& folder,
                                           const string_t& name) {
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  mtpobjectinfo_t info;
  mtpobjectinfo_init(info);
  u64 cursor = 0;
  bool ok = mtp.io.read(MTPPROTOCOL_Nikon, MTPOP_GetObjectInfo, &handle, 1, buf, mtp.io.userctx) == MTPRESPONSE_OK &&
            mtpobjectinfo_parse(info, MTPPROTOCOL_Nikon, handle, buf, cursor) &&
            mtp.io.read(MTPPROTOCOL_Nikon, MTPOP_GetObject, &handle, 1, buf, mtp.io.userctx) == MTPRESPONSE_OK;
  photosave_t result = PHOTOSAVE_Failed;
  if (ok) {
    buffer_t data;
    buffer_init_const(data, mtpbuffer_payload(buf), mtpbuffer_payload_size(buf));
    string_t out_name, fallback;
    string_init(out_name);
    string_init(fallback);
    string_set(fallback, folder);
    string_append_cstr(fallback, "/fallback");
    pathparts_t out_path;
    pathparts_init(out_path);
    // Unique names: a camera's next photo goes beside its last one.
    result = photo_save(folder, fallback, name, ZU_STR("jpg"), true, out_name, out_path, data, info.num_bytes);
    pathparts_free(out_path);
    string_free(out_name);
    string_free(fallback);
    buffer_free(data);
  }
  mtpobjectinfo_free(info);
  mtpbuffer_free(buf);
  return result;
}

}  // namespace zu
