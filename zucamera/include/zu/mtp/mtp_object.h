#pragma once
// mtpobject_t: one photo a camera reported: its ObjectInfo and the photo record the
// grid shows. Filled and named on the camera thread; saved, read, scanned and
// turned into a thumbnail pyramid on a transport download thread with that
// thread's PTP context, while the device is lent to it.
#include "zu/camera/camera_photo.h"
#include "zu/camera/camera_photofile.h"
#include "zu/core/core_file.h"
#include "zu/image/image_codec.h"
#include "zu/mtp/mtp_objectinfo.h"

namespace zu {

struct mtpdevice_t;

struct mtpreplaced_t {
  pathparts_t path;
  string_t name;
  string_t hash;
};

struct mtpobject_t {
  photo_t photo;  // first
  bool exists;           // present on the camera
  bool in_memory;        // held in the camera's memory until released
  bool is_saved;         // its file is complete on this computer
  bool is_acknowledged;  // an in-memory object released back to the camera
  // The last save wrote fewer bytes than the camera announced, or a JPEG without
  // its end: the file is kept but the photo does not count as downloaded, so the
  // card copy stays and the operator's failed-download count shows it.
  bool is_short;
  u64 owner_index;    // its place in the device's objects
  u64 capture_index;  // its place in its capture group, 0 = first
  mtpobjectinfo_t info;
  // A reshoot's earlier file, deleted only once the new photo is saved; a failed
  // reshoot gives the photo its earlier file back. Made only while a reshoot
  // waits: a camera keeps an object for every photo on its card.
  mtpreplaced_t* replaced;
};

// Objects are known by their photo's key.
inline const string_t& element_key(const mtpobject_t& obj) { return obj.photo.key; }

mtpobject_t* mtpobject_create();
void mtpobject_init(mtpobject_t& obj);
void mtpobject_destroy(mtpobject_t* obj);
// Gathers the object's texts into one block (a camera keeps an object for every
// photo on its card). Only while no download thread has the device.
void mtpobject_pack(mtpobject_t& obj);
const mtpobjectinfo_t& mtpobject_info(const mtpobject_t& obj);
void mtpobject_init_from_info(mtpobject_t& obj, mtpdevice_t& device, const mtpobjectinfo_t& info, bool in_memory,
                              bool reshoot, bool relink);
// Saves a photo downloaded into the buffer (its payload, used in place). True only
// when the photo is complete on disk.
bool mtpobject_save(mtpobject_t& obj, mtpdevice_t& device, const mtpbuffer_t& buffer);
// The file of a download straight to disk, which the caller writes the chunks into
// (`file.stream`); it takes the photo's name only when finished with success.
bool mtpobject_open_file(mtpobject_t& obj, photowrite_t& file);
void mtpobject_finish_file(mtpobject_t& obj, photowrite_t& file, bool success);
bool mtpobject_decode(const mtpobject_t& obj, decodedimage_t& decoded, const buffer_t& bytes);
// After a download that did not save the photo: a reshoot's earlier file becomes
// the photo's file again.
void mtpobject_restore_replaced(mtpobject_t& obj);

void mtpdevice_release_object(mtpdevice_t& device, mtpobject_t& object, bool success);

}  // namespace zu
