// Camera property bindings: the binding record and its life cycle. No property is
// bound yet, so a device publishes no camera property.
#include "zu/mtp/mtp_cameraproperty.h"

namespace zu {

void cameraproperty_init(cameraproperty_t& prop, camerapropertyinfo_t& base, u32 type) {
  prop.base = &base;
  prop.type = type;
  version_init(prop.value_version);
  version_init(prop.desc_version);
  version_init(prop.value_version2);
  version_init(prop.desc_version2);
  cameraproperty_reset(prop);
}

void cameraproperty_free(cameraproperty_t& prop) { cameraproperty_reset(prop); }

void cameraproperty_reset(cameraproperty_t& prop) {
  prop.code = CAMERAPROPERTY_NoCode;
  prop.code2 = CAMERAPROPERTY_NoCode;
  prop.refresh = nullptr;
  prop.set_index = nullptr;
  prop.step = nullptr;
  prop.compute_str = nullptr;
  cameraproperty_invalidate(prop);
}

void cameraproperty_invalidate(cameraproperty_t& prop) {
  version_clear(prop.value_version);
  version_clear(prop.desc_version);
  version_clear(prop.value_version2);
  version_clear(prop.desc_version2);
}

bool cameraproperty_refresh(mtpdevice_t& device, cameraproperty_t& prop) {
  return prop.refresh && prop.refresh(device, prop);
}

bool cameraproperty_set_str(mtpdevice_t&, cameraproperty_t&, const string_t&) { return false; }

void cameraproperty_bind_standard(mtpdevice_t&, cameraproperty_t&) {}

}  // namespace zu
