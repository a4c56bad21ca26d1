#pragma once
// cameraproperty_t: one abstract camera property (aperture, ISO, ...) bound to the
// PTP properties that carry it on a camera, with the hooks that read and write it.
#include "zu/camera/camera.h"
#include "zu/core/inline/core_array.h"
#include "zu/mtp/mtp_value.h"

namespace zu {

struct mtpdevice_t;
struct cameraproperty_t;

using cameraproperty_refresh_fn = bool (*)(mtpdevice_t& device, cameraproperty_t& prop);
using cameraproperty_set_index_fn = bool (*)(mtpdevice_t& device, cameraproperty_t& prop, u32 index);
using cameraproperty_step_fn = bool (*)(mtpdevice_t& device, cameraproperty_t& prop, s32 delta);
using mtp_compute_str_fn = void (*)(mtpdevice_t& device, string_t& out, const mtpvalue_t& value, u32 code);

// The PTP code of a binding that has no PTP property.
constexpr u32 CAMERAPROPERTY_NoCode = 0x5000;

struct cameraproperty_t {
  camerapropertyinfo_t* base;  // the camera record's entry of the same type
  u32 type;
  u32 code;
  u32 code2;
  // Per range entry, its index in the bound property's enumeration, for bindings
  // whose texts do not map one to one onto it; empty otherwise.
  array_t<s32> raw_values;
  cameraproperty_refresh_fn refresh;
  cameraproperty_set_index_fn set_index;
  cameraproperty_step_fn step;
  mtp_compute_str_fn compute_str;
  version_t value_version;  // copies of the property infos' stamps last published
  version_t desc_version;
  version_t value_version2;
  version_t desc_version2;
};

void cameraproperty_init(cameraproperty_t& prop, camerapropertyinfo_t& base, u32 type);
void cameraproperty_free(cameraproperty_t& prop);
// Unbound: no codes, no hooks, no stamps.
void cameraproperty_reset(cameraproperty_t& prop);
// Forgets the stamps so that the next refresh publishes the property again.
void cameraproperty_invalidate(cameraproperty_t& prop);
// The binding's refresh hook; false when it has none.
bool cameraproperty_refresh(mtpdevice_t& device, cameraproperty_t& prop);
// Refreshes, then moves the value `delta` entries along its range.
bool cameraproperty_step(mtpdevice_t& device, cameraproperty_t& prop, s32 delta);
// Refreshes, then sets the property to the entry of its range with that text
// (exact bytes, first match). False when not found or not writeable.
bool cameraproperty_set_str(mtpdevice_t& device, cameraproperty_t& prop, const string_t& text);
// Binds the property of the PTP standard that carries the binding's type.
void cameraproperty_bind_standard(mtpdevice_t& device, cameraproperty_t& prop);

// The only ways a hook changes what the operator sees; each marks the type for
// publishing when something changed.
// New range texts empty the value; equal texts keep everything but take the raw
// values, since the camera may have renumbered the same texts.
void cameraproperty_set_range(mtpdevice_t& device, cameraproperty_t& prop, const stringarray_t& texts,
                              const array_t<s32>& raw_values);
bool cameraproperty_set_value(mtpdevice_t& device, cameraproperty_t& prop, u64 index, bool writeable);
void cameraproperty_clear_value(mtpdevice_t& device, cameraproperty_t& prop, bool writeable);

}  // namespace zu
