#pragma once
// Camera presets: named sets of exposure property values the operator applies
// to the selected cameras in one step, kept in creation order, announced to
// listeners on every addition, change and removal, and kept in
// "%s_presets.json". Main thread only.
#include <cstdint>

#include "zu/core/core_string.h"
#include "zu/core/core_version.h"
#include "zu/core/inline/core_array.h"

namespace zu {

// The properties of a preset, in the order they are applied.
enum camerapresetproperty_t : u32 {
  CAMERAPRESETPROPERTY_Aperture = 0,
  CAMERAPRESETPROPERTY_ShutterSpeed,
  CAMERAPRESETPROPERTY_ISO,
  CAMERAPRESETPROPERTY_Exposure,
  CAMERAPRESETPROPERTY_Quality,
  CAMERAPRESETPROPERTY_MeteringMode,
  CAMERAPRESETPROPERTY_WhiteBalance,
  CAMERAPRESETPROPERTY_ColourTemp,
  CAMERAPRESETPROPERTY_FocusMode,
  CAMERAPRESETPROPERTY_DriveMode,
  CAMERAPRESETPROPERTY_Storage,
  CAMERAPRESETPROPERTY_MirrorLockup,
  CAMERAPRESETPROPERTY_PixelShift,
  CAMERAPRESETPROPERTY_Count,
};

// Each property holds the text the user command of that property takes; an
// empty text leaves the property of the cameras as it is.
struct camerapreset_t {
  u64 index;  // position in the store
  string_t name;
  string_t aperture;
  string_t shutter_speed;
  string_t iso;
  string_t exposure;
  string_t quality;
  string_t metering_mode;
  string_t white_balance;
  string_t colour_temp;
  string_t focus_mode;
  string_t drive_mode;
  string_t storage;
  string_t mirror_lockup;
  string_t pixel_shift;
};

inline const string_t &element_key(const camerapreset_t &p) { return p.name; }

// The property's text in a preset.
string_t &camerapreset_property(camerapreset_t &preset, camerapresetproperty_t property);

// `removed` comes while the preset is still in the list, `dropped` once it has
// left it (before it is freed): a table model announces the removal between the
// two, as Qt's model rules require.
struct camerapresetslistener_t {
  void *userctx;
  void (*added)(void *userctx, camerapreset_t *preset);
  void (*changed)(void *userctx, camerapreset_t *preset);
  void (*removed)(void *userctx, camerapreset_t *preset);
  void (*dropped)(void *userctx, camerapreset_t *preset);
};

// Listeners are told apart by their records' addresses.
inline u64 element_key(const camerapresetslistener_t &l) { return u64(reinterpret_cast<uintptr_t>(&l)); }

struct camerapresets_t {
  string_t path;
  version_t change;
  array_t<camerapresetslistener_t *> listeners;
  array_t<camerapreset_t *> presets;
};

// The user commands a preset is applied through (the window's Actions): `set`
// takes one property's text and acts on the current camera selection.
struct camerapresetactions_t {
  void *userctx;
  void (*set)(void *userctx, camerapresetproperty_t property, const string_t &text);
};

void camerapresets_init(camerapresets_t &store);
void camerapresets_free(camerapresets_t &store);
void camerapresets_load(camerapresets_t &store, const string_t &path);
void camerapresets_save(camerapresets_t &store, const string_t &path);
u64 camerapresets_size(const camerapresets_t &store);
camerapreset_t *camerapresets_get(camerapresets_t &store, u64 index);
bool camerapresets_contains(const camerapresets_t &store, const string_t &name);
// The preset of that name, made (empty) when there is none; null for an empty
// name.
camerapreset_t *camerapresets_add(camerapresets_t &store, const string_t &name);
// The caller edited the preset's fields.
void camerapresets_changed(camerapresets_t &store, camerapreset_t *preset);
// Frees the preset: whoever kept a pointer to it drops it in its removed
// callback.
void camerapresets_remove(camerapresets_t &store, camerapreset_t *preset);
void camerapresets_add_listener(camerapresets_t &store, camerapresetslistener_t *listener);
void camerapresets_remove_listener(camerapresets_t &store, camerapresetslistener_t *listener);
void camerapreset_apply(camerapreset_t *preset, const camerapresetactions_t &actions);

}  // namespace zu
