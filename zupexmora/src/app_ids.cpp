// The application's id names, registered range by range.
#include "zu/app/app_ids.h"

#include "zu/core/core_msgregistry.h"

namespace zu {
namespace {

// Gives the application's numeric field and message ids their readable names in the core's
// registry. Each subject has a constant table of fields and one of messages, and thin public
// functions feed them through one shared template that enters only names not yet present.
// appids_register_all runs the lot, and repeating it is harmless because of that check. A lookup
// from text to discovery mode sits here as well.
struct idname_t {
  u16 id;
  string_t name;
};

// clang-format off
constexpr idname_t kApiFields[] = {{3000, ZU_STR("ConfigKey")}, {3001, ZU_STR("ConfigValue")}};
// Fields and messages are separate number spaces: 3000 is ConfigKey as a field and SetConfig as a
// message, and the two go to different registry functions. Ids need not be contiguous, since each
// entry carries its own.
constexpr idname_t kApiMessages[] = {{3000, ZU_STR("SetConfig")}, {3003, ZU_STR("Shutdown")}};
constexpr idname_t kBarcodeFields[] = {
    {3100, ZU_STR("BarcodeFilename")}, {3101, ZU_STR("BarcodeInfo")}, {3102, ZU_STR("BarcodeFrame")},
    {3103, ZU_STR("BarcodeFrameWidth")}, {3104, ZU_STR("BarcodeFrameHeight")}, {3105, ZU_STR("BarcodeFrameFormat")},
    {3106, ZU_STR("BarcodeFrameOrientation")}};
constexpr idname_t kBarcodeMessages[] = {{3100, ZU_STR("ScanBarcode")}};
constexpr idname_t kFileFields[] = {{3200, ZU_STR("Filename")}, {3201, ZU_STR("FileResourceID")}};
constexpr idname_t kFileMessages[] = {{3200, ZU_STR("LoadFile")}};
// The texture entries run in step: LoadTexture n is 3302 + n and TextureID n is 3312 + n, for n
// from 0 to 8. Texture 4 is therefore 3306 and 3316. Keep both runs aligned when changing one.
constexpr idname_t kImageFields[] = {
    {3300, ZU_STR("ImageFilename")}, {3301, ZU_STR("ImageUUID")},
    {3302, ZU_STR("LoadTexture0")}, {3303, ZU_STR("LoadTexture1")}, {3304, ZU_STR("LoadTexture2")},
    {3305, ZU_STR("LoadTexture3")}, {3306, ZU_STR("LoadTexture4")}, {3307, ZU_STR("LoadTexture5")},
    {3308, ZU_STR("LoadTexture6")}, {3309, ZU_STR("LoadTexture7")}, {3310, ZU_STR("LoadTexture8")},
    {3311, ZU_STR("GenerateHistogram")},
    {3312, ZU_STR("TextureID0")}, {3313, ZU_STR("TextureID1")}, {3314, ZU_STR("TextureID2")},
    {3315, ZU_STR("TextureID3")}, {3316, ZU_STR("TextureID4")}, {3317, ZU_STR("TextureID5")},
    {3318, ZU_STR("TextureID6")}, {3319, ZU_STR("TextureID7")}, {3320, ZU_STR("TextureID8")},
    {3321, ZU_STR("HistogramID")}, {3322, ZU_STR("MaxTextureSize")}};
constexpr idname_t kImageMessages[] = {{3300, ZU_STR("DecodeImage")}};
// Each subject starts at its own hundred, from 3000 for the API to 3400 for scripts, so a new id
// belongs in its subject's hundred.
constexpr idname_t kScriptFields[] = {
    {3400, ZU_STR("Script")}, {3401, ZU_STR("Argv")}, {3402, ZU_STR("Locals")}, {3403, ZU_STR("JSONContent")}};
constexpr idname_t kScriptMessages[] = {
    {3400, ZU_STR("RunScript")}, {3401, ZU_STR("APICommand")}, {3402, ZU_STR("APIEvent")}};
// clang-format on

using register_fn = void (*)(u16, const string_t&);
using lookup_fn = const string_t& (*)(u16);

// Ids that already carry their name are skipped: the registry reports a second
// registration even of the same name, and tests bring the core up many times.
template <size_t N>
void register_names(const idname_t (&table)[N], register_fn enter, lookup_fn current) {
  // An id whose current name differs, whether unset or taken by something else, is passed on to
  // the registry, so a real clash is still reported there.
  for (const idname_t& entry : table)
    if (string_ne(current(entry.id), entry.name)) enter(entry.id, entry.name);
}

template <size_t N>
void register_fields(const idname_t (&table)[N]) {
  // The enter and lookup functions must come from the same registry; mixing the field pair with
  // the message pair would compare against the wrong names.
  register_names(table, msgdata_register_field, msgdata_field_name);
}
template <size_t N>
void register_messages(const idname_t (&table)[N]) {
  register_names(table, msg_register_id, msg_id_name);
}

}  // namespace

void appapi_register_fields() { register_fields(kApiFields); }
void appapi_register_messages() { register_messages(kApiMessages); }
void appbarcode_register_fields() { register_fields(kBarcodeFields); }
void appbarcode_register_messages() { register_messages(kBarcodeMessages); }
void appfile_register_fields() { register_fields(kFileFields); }
void appfile_register_messages() { register_messages(kFileMessages); }
void appimage_register_fields() { register_fields(kImageFields); }
void appimage_register_messages() { register_messages(kImageMessages); }
void appscript_register_fields() { register_fields(kScriptFields); }
void appscript_register_messages() { register_messages(kScriptMessages); }

// DISCOVERYMODE_Unknown serves both as the end of the search and as the answer for a name not
// found. A new mode must go before it in the enum and have its name at the same index in the
// table.
discoverymode_t discoverymode_from_name(const string_t& name) {
  for (u32 i = 0; i < DISCOVERYMODE_Unknown; ++i)
    if (string_eq(discoverymode_names_table[i], name)) return discoverymode_t(i);
  return DISCOVERYMODE_Unknown;
}

// A new subject needs its two calls added here, or its ids keep no name after a full registration.
void appids_register_all() {
  appapi_register_fields();
  appapi_register_messages();
  appbarcode_register_fields();
  appbarcode_register_messages();
  appfile_register_fields();
  appfile_register_messages();
  appimage_register_fields();
  appimage_register_messages();
  appscript_register_fields();
  appscript_register_messages();
}

}  // namespace zu
