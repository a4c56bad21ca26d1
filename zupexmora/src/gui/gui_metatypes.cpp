#include "gui/gui_metatypes.h"

#include <mutex>

namespace zu {

void gui_register_metatypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    qRegisterMetaType<gridnode_t*>("zu::gridnode_t *");
    qRegisterMetaType<gridcamera_t*>("zu::gridcamera_t *");
    qRegisterMetaType<gridphoto_t*>("zu::gridphoto_t *");
    qRegisterMetaType<gridbarcode_t*>("zu::gridbarcode_t *");
    // The presets model names its records without the namespace.
    qRegisterMetaType<camerapreset_t*>("camerapreset_t *");
    qRegisterMetaType<orientation_t>("zu::orientation_t");
    qRegisterMetaType<gridnetworkmode_t>("zu::gridnetworkmode_t");
    // The discovery modes are the application's own, named as such.
    qRegisterMetaType<discoverymode_t>("discoverymode_t");
  });
}

}  // namespace zu
