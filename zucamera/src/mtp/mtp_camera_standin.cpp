// STAND-IN bodies for mtp_camera_standin.h; deleted with it.
#include "zu/mtp/mtp_camera_standin.h"

#include <cstring>

namespace zu {
namespace {
cameracontextoptions_t g_options = {false, false, 0, 20, 20};
}

// Meant for raw storage: the zeroing comes first and would wipe the handles of a camera already in
// use without freeing them.
void camera_init(camera_t& camera) {
  std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
  string_init(camera.key);
  string_init(camera.serial_number);
  string_init(camera.model);
  string_init(camera.make);
  camera.status = CAMERASTATUS_Absent;
  camera.photos_per_capture = 1;
  camera.power_source = CAMERAPOWERSOURCE_Unknown;
  camera.liveview.fps = 20;
  camera.liveview.video_fps = 20;
  camera.shutterbutton.state = 3;
  camera.powerzoom.target = -1;
  for (u32 i = 0; i < CAMERAPROPERTYTYPE_Count; ++i) {
    camerapropertyinfo_t& p = camera.properties[i];
    p.type = i;
    // An index of -1 means that no entry of the range is selected; the zero from the memset would
    // point to the first one.
    p.index = -1;
    string_init(p.value);
    stringarray_init(p.range);
    version_new(p.value_version);
    version_new(p.range_version);
  }
}

// Releases what camera_init set up, so the camera needs another init before it is used again.
void camera_free(camera_t& camera) {
  string_free(camera.key);
  string_free(camera.serial_number);
  string_free(camera.model);
  string_free(camera.make);
  for (camerapropertyinfo_t& p : camera.properties) {
    string_free(p.value);
    stringarray_free(p.range);
    version_free(p.value_version);
    version_free(p.range_version);
  }
}

// Builds make, model and serial in that order, for example "Canon|EOS R5|123". If one of them is
// empty, key is left as it was.
bool camera_make_key(string_t& key, const string_t& serial, const string_t& make, const string_t& model) {
  if (string_is_empty(serial) || string_is_empty(make) || string_is_empty(model)) return false;
  string_printf(key, "%s|%s|%s", string_cstr(make), string_cstr(model), string_cstr(serial));
  return true;
}

const cameracontextoptions_t& cameracontext_standin() { return g_options; }
// Both accessors return the same object, so a change made here shows through references handed out
// earlier.
cameracontextoptions_t& cameracontext_standin_mutable() { return g_options; }

}  // namespace zu
