#pragma once
// The camera context: the one process-wide object through which the camera thread
// and the download threads read the operator's options and share the photo
// numbering. Every call holds the context's mutex from start to end, so two photos
// never take the same sequence number and a name is never computed from
// half-updated options.
#include "zu/camera/camera.h"
#include "zu/camera/camera_options.h"
#include "zu/camera/camera_photo.h"

namespace zu {

struct cameracontextimpl_t;

struct cameracontext_t {
  cameracontextimpl_t* impl;
};

// The process-wide context, made on first use and freed when the core stops.
// False only when it cannot be made.
bool cameracontext_init(cameracontext_t& ctx);

bool cameracontext_auto_connect(cameracontext_t& ctx);
bool cameracontext_auto_synchronise_time(cameracontext_t& ctx);
bool cameracontext_add_barcode_to_metadata(cameracontext_t& ctx);
u32 cameracontext_default_liveview_fps(cameracontext_t& ctx);
u32 cameracontext_default_video_fps(cameracontext_t& ctx);
void cameracontext_barcode(cameracontext_t& ctx, string_t& out);
void cameracontext_download_path(cameracontext_t& ctx, string_t& out);
void cameracontext_fallback_path(cameracontext_t& ctx, string_t& out);
// The value a newly connected camera's property is set to: the default focus mode
// or storage, empty for every other type.
void cameracontext_default_property(cameracontext_t& ctx, u32 type, string_t& out);

// The next batch number; setting the next batch or sequence number.
u32 cameracontext_batch_num(cameracontext_t& ctx);
void cameracontext_set_batch_num(cameracontext_t& ctx, u32 value);
void cameracontext_set_sequence_num(cameracontext_t& ctx, u32 value);

// The OptionsInfo fields of a message; true when anything changed.
bool cameracontext_read_options(cameracontext_t& ctx, const msgdata_t* fields);
void cameracontext_set_options(cameracontext_t& ctx, const cameraoptions_t& options);

// Numbers and names a new photo. A previous photo (of the same shutter release)
// gives its numbers; otherwise the photo takes the next sequence number.
void cameracontext_name_photo(cameracontext_t& ctx, camera_t& camera, const photo_t* previous, photo_t& photo);
// Makes a scanned photo's barcode the current barcode and names the photo again,
// with the new barcode's vCard.
void cameracontext_apply_barcode(cameracontext_t& ctx, camera_t& camera, photo_t& photo);
// Whether photos of this camera are scanned for barcodes: the barcode camera
// filter (POSIX extended syntax) must match the camera's whole name.
bool cameracontext_should_scan_barcode(cameracontext_t& ctx, camera_t& camera);
// A copy of a camera's metadata, read under the lock the download threads name
// photos under (they read the same camera's metadata meanwhile).
void cameracontext_camera_metadata(cameracontext_t& ctx, camera_t& camera, camerametadata_t& out);

}  // namespace zu
