// The camera presets store and its file.
#include "zu/app/app_presets.h"

#include <new>

#include "app_storefile.h"
#include "zu/core/core_memory.h"

namespace zu {
namespace {

// The properties with their file keys, in the order of the file and of
// applying.
struct propertykey_t {
  // Each row joins the enum value given to the camera side, the key in the file and the field of
  // the preset. The table drives allocation, freeing, loading, writing and applying, so a new
  // property needs only its row and its field.
  camerapresetproperty_t property;
  string_t key;
  string_t camerapreset_t::*member;
};

// The drive mode's key is "drives_mode", as files of earlier versions have it.
const propertykey_t PROPERTIES[CAMERAPRESETPROPERTY_Count] = {
    {CAMERAPRESETPROPERTY_Aperture, ZU_STR("aperture"), &camerapreset_t::aperture},
    {CAMERAPRESETPROPERTY_ShutterSpeed, ZU_STR("shutter_speed"), &camerapreset_t::shutter_speed},
    {CAMERAPRESETPROPERTY_ISO, ZU_STR("iso"), &camerapreset_t::iso},
    {CAMERAPRESETPROPERTY_Exposure, ZU_STR("exposure"), &camerapreset_t::exposure},
    {CAMERAPRESETPROPERTY_Quality, ZU_STR("quality"), &camerapreset_t::quality},
    {CAMERAPRESETPROPERTY_MeteringMode, ZU_STR("metering_mode"), &camerapreset_t::metering_mode},
    {CAMERAPRESETPROPERTY_WhiteBalance, ZU_STR("white_balance"), &camerapreset_t::white_balance},
    {CAMERAPRESETPROPERTY_ColourTemp, ZU_STR("colour_temp"), &camerapreset_t::colour_temp},
    {CAMERAPRESETPROPERTY_FocusMode, ZU_STR("focus_mode"), &camerapreset_t::focus_mode},
    {CAMERAPRESETPROPERTY_DriveMode, ZU_STR("drives_mode"), &camerapreset_t::drive_mode},
    {CAMERAPRESETPROPERTY_Storage, ZU_STR("storage"), &camerapreset_t::storage},
    {CAMERAPRESETPROPERTY_MirrorLockup, ZU_STR("mirror_lockup"), &camerapreset_t::mirror_lockup},
    {CAMERAPRESETPROPERTY_PixelShift, ZU_STR("pixel_shift"), &camerapreset_t::pixel_shift},
};

// The texts are matched by position. The third and fifth contain a %s and the others none, so
// their order must not change.
const storefiletexts_t kPresetTexts = {"unable to load camera presets",   "unable to read camera presets",
                                       "camera presets file deleted: %s", "failed to write camera presets",
                                       "camera presets saved to: %s",     "failed to save camera presets"};

// The memory comes from the program's allocator and the object is constructed in place, so it must
// be released by preset_free and not by delete. Null means no memory was available.
camerapreset_t *preset_alloc() {
  void *mem = memory_alloc(sizeof(camerapreset_t), alignof(camerapreset_t), tag_make("prt"), 0);
  if (!mem) return nullptr;
  camerapreset_t *p = new (mem) camerapreset_t();
  string_init(p->name);
  for (const propertykey_t &k : PROPERTIES) string_init(p->*k.member);
  return p;
}

// Undoes preset_alloc in reverse: strings, destructor, then the raw memory. The pointer must not
// be null.
void preset_free(camerapreset_t *p) {
  string_free(p->name);
  for (const propertykey_t &k : PROPERTIES) string_free(p->*k.member);
  p->~camerapreset_t();
  memory_free(p);
}

// A linear search by name; `at` is written only when true is returned. Names stay unique because
// camerapresets_add looks here before it appends.
bool find(const camerapresets_t &store, const string_t &name, u64 &at) {
  for (u64 i = 0; i < array_size(store.presets); ++i) {
    if (!string_eq((*array_get(store.presets, i))->name, name)) continue;
    at = i;
    return true;
  }
  return false;
}

// Each preset carries its own position, so this has to run after every insertion or removal.
void renumber(camerapresets_t &store) {
  for (u64 i = 0; i < array_size(store.presets); ++i) (*array_get(store.presets, i))->index = i;
}

// `pick` chooses which callback of a listener to call; one that is not set is skipped. Callbacks
// run at once, inside the store's call, with the listener's own context.
template <class Pick>
void tell(camerapresets_t &store, camerapreset_t *preset, Pick pick) {
  for (u64 i = 0; i < array_size(store.listeners); ++i) {
    camerapresetslistener_t *l = *array_get(store.listeners, i);
    if (auto fn = pick(*l)) fn(l->userctx, preset);
  }
}

// Elements without a name are skipped; a name met twice updates the same
// preset.
// False when anything in the file was left behind (no list, an element without a
// name, a value that is not a text).
bool load_presets(camerapresets_t &store, const jsonnode_t *root) {
  // Adds to what the store already holds and does not empty it first.
  const jsonnode_t *list =
      jsonnode_type(root) == JSONTYPE_Object ? jsonnode_find(root, ZU_STR("camerapresets")) : nullptr;
  if (!list || jsonnode_type(list) != JSONTYPE_Array) return false;
  bool whole = true;
  for (const jsonnode_t *item = jsonnode_next(list, nullptr); item; item = jsonnode_next(list, item)) {
    const jsonnode_t *name = jsonnode_type(item) == JSONTYPE_Object ? jsonnode_find(item, ZU_STR("name")) : nullptr;
    // Since this goes through camerapresets_add, listeners hear of a new preset before its
    // properties below are filled in.
    camerapreset_t *p =
        name && jsonnode_type(name) == JSONTYPE_String ? camerapresets_add(store, jsonnode_string(name)) : nullptr;
    if (!p) {
      whole = false;
      continue;
    }
    // Only keys that are present are taken. If "A" comes first with iso "100" and aperture "8",
    // then again with just iso "400", one preset remains with "400" and "8".
    for (const propertykey_t &k : PROPERTIES) {
      const jsonnode_t *value = jsonnode_find(item, k.key);
      // A missing property is normal and does not count as something left behind.
      if (!value) continue;
      // A value of another type ("iso": 400) is left behind like a nameless preset.
      if (jsonnode_type(value) == JSONTYPE_String)
        string_set(p->*k.member, jsonnode_string(value));
      else
        whole = false;
    }
  }
  return whole;
}

// Presets are written in store order, with unset properties as empty texts, which
// camerapreset_apply skips after the next load.
bool write_presets(const camerapresets_t &store, jsonwriter_t &w) {
  jsonblock_t root, list;
  if (!jsonwriter_begin(w, JSONTYPE_Object, root, true)) return false;
  if (!jsonwriter_begin_named(w, JSONTYPE_Array, list, ZU_STR("camerapresets"), true)) return false;
  for (u64 i = 0; i < array_size(store.presets); ++i) {
    const camerapreset_t *p = *array_get(store.presets, i);
    jsonblock_t item;
    if (!jsonwriter_begin(w, JSONTYPE_Object, item, true)) return false;
    jsonwriter_add_string(w, ZU_STR("name"), p->name);
    for (const propertykey_t &k : PROPERTIES) jsonwriter_add_string(w, k.key, p->*k.member);
    jsonwriter_end(w);
  }
  jsonwriter_end(w);
  jsonwriter_end(w);
  return true;
}

}  // namespace

string_t &camerapreset_property(camerapreset_t &preset, camerapresetproperty_t property) {
  // Indexing by the enum value requires the rows of PROPERTIES to stand in enum order. A value out
  // of range gets the first row, aperture, instead of reading past the table.
  return preset.*PROPERTIES[property < CAMERAPRESETPROPERTY_Count ? u32(property) : 0u].member;
}

void camerapresets_init(camerapresets_t &store) {
  string_init(store.path);
  version_init(store.change);
  version_new(store.change);
  array_init(store.listeners);
  array_init(store.presets);
}

// The store owns its presets but not its listeners, so only the listener array is freed. No
// callbacks are sent.
void camerapresets_free(camerapresets_t &store) {
  for (u64 i = 0; i < array_size(store.presets); ++i) preset_free(*array_get(store.presets, i));
  array_free(store.presets);
  array_free(store.listeners);
  version_free(store.change);
  string_free(store.path);
}

void camerapresets_load(camerapresets_t &store, const string_t &path) {
  storefile_load(
      path, kPresetTexts,
      [](const string_t &p, const string_t &text) {
        logquote_t quote;
        log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "camera presets loaded from: %s\n%s", string_cstr(p),
                   log_quote(quote, text));
      },
      [&store](const jsonnode_t *root) { return load_presets(store, root); });
}

void camerapresets_save(camerapresets_t &store, const string_t &path) {
  // The first argument reports an empty store, and the writer runs through the lambda. The change
  // counter moves only when storefile_save returns true.
  if (storefile_save(array_is_empty(store.presets), path, kPresetTexts,
                     [&store](jsonwriter_t &w) { return write_presets(store, w); }))
    version_increment(store.change);
}

u64 camerapresets_size(const camerapresets_t &store) { return array_size(store.presets); }

// The array holds pointers, so a preset stays at its address when the store grows; the result is
// good until that preset is removed.
camerapreset_t *camerapresets_get(camerapresets_t &store, u64 index) {
  if (!zu_ASSERT(index < array_size(store.presets))) return nullptr;
  return *array_get(store.presets, index);
}

bool camerapresets_contains(const camerapresets_t &store, const string_t &name) {
  u64 at = 0;
  return find(store, name, at);
}

// A name already present returns the existing preset, with no callback and no change count. Null
// means an empty name or no memory.
camerapreset_t *camerapresets_add(camerapresets_t &store, const string_t &name) {
  if (string_is_empty(name)) return nullptr;
  u64 at = 0;
  if (find(store, name, at)) return *array_get(store.presets, at);
  camerapreset_t *p = preset_alloc();
  if (!p) return nullptr;
  string_set(p->name, name);
  // Until the append succeeds the store does not own the preset, so it is freed here on failure.
  if (!array_append(store.presets, p)) {
    preset_free(p);
    return nullptr;
  }
  // Index and change counter are settled before the listeners run, so they see the store in its
  // new state.
  renumber(store);
  version_increment(store.change);
  tell(store, p, [](const camerapresetslistener_t &l) { return l.added; });
  return p;
}

// To be called by whoever edited a preset's fields directly, as such edits do not announce
// themselves.
void camerapresets_changed(camerapresets_t &store, camerapreset_t *preset) {
  if (!preset) return;
  version_increment(store.change);
  tell(store, preset, [](const camerapresetslistener_t &l) { return l.changed; });
}

void camerapresets_remove(camerapresets_t &store, camerapreset_t *preset) {
  u64 at = 0;
  // The pointer is compared as well as the name, so a preset of another store with the same name
  // removes nothing here.
  if (!preset || !find(store, preset->name, at) || *array_get(store.presets, at) != preset) return;
  // The first of two notices: here the preset is still in the store with its index valid. After
  // "dropped" below it is out of the array but still readable, and that is the last moment to let
  // go of the pointer.
  tell(store, preset, [](const camerapresetslistener_t &l) { return l.removed; });
  array_remove(store.presets, at);
  tell(store, preset, [](const camerapresetslistener_t &l) { return l.dropped; });
  // Later presets move up: after removing index 1 of three, the last goes from 2 to 1. This runs
  // after both callbacks, so they still see the old index fields.
  renumber(store);
  version_increment(store.change);
  preset_free(preset);
}

// Only the pointer is kept, so the listener must outlive its registration. Duplicates are not
// checked: one added twice is called twice and has to be removed twice.
void camerapresets_add_listener(camerapresets_t &store, camerapresetslistener_t *listener) {
  if (listener) array_append(store.listeners, listener);
}

void camerapresets_remove_listener(camerapresets_t &store, camerapresetslistener_t *listener) {
  for (u64 i = 0; i < array_size(store.listeners); ++i) {
    if (*array_get(store.listeners, i) != listener) continue;
    array_remove(store.listeners, i);
    return;
  }
}

// An empty property means "leave the camera's setting alone", so a preset may cover only some of
// them. The rest are sent in table order.
void camerapreset_apply(camerapreset_t *preset, const camerapresetactions_t &actions) {
  if (!preset || !actions.set) return;
  for (const propertykey_t &k : PROPERTIES)
    if (string_not_empty(preset->*k.member)) actions.set(actions.userctx, k.property, preset->*k.member);
}

}  // namespace zu
