/*
 * Gives messages, the fields they carry and a few small enumerations their numbers, and pairs the
 * enumerations with texts. Messages and fields are numbered separately, so one value can be both:
 * 3100 is the field BarcodeFilename and the message ScanBarcode. The name lists go by position, so
 * a value inserted in the middle of an enumeration needs its text inserted at the same place. In
 * the plain enumerations Unknown comes last, after the usable values; the change bits are combined
 * instead.
 */
#pragma once
// The application's own message and field ids (3000-3403) beside the camera and
// grid vocabularies, with their registered names, and the small enumerations of
// the application core.
#include "zu/core/core_names.h"

namespace zu {

enum appfield_t : u16 {
  APPFIELD_ConfigKey = 3000,
  APPFIELD_ConfigValue = 3001,
  APPFIELD_BarcodeFilename = 3100,
  APPFIELD_BarcodeInfo = 3101,
  APPFIELD_BarcodeFrame = 3102,  // a live-view frame's packed pixel rows
  APPFIELD_BarcodeFrameWidth = 3103,
  APPFIELD_BarcodeFrameHeight = 3104,
  APPFIELD_BarcodeFrameFormat = 3105,
  APPFIELD_BarcodeFrameOrientation = 3106,
  APPFIELD_Filename = 3200,
  APPFIELD_FileResourceID = 3201,
  APPFIELD_ImageFilename = 3300,
  APPFIELD_ImageUUID = 3301,
  // Level n has the id 3302 + n, so level 8 is 3310 and the next id is already GenerateHistogram.
  // Only the first id of the run has an enumerator; TextureID0 starts a second run built the same
  // way.
  APPFIELD_LoadTexture0 = 3302,  // ... LoadTexture8 = 3310
  APPFIELD_GenerateHistogram = 3311,
  APPFIELD_TextureID0 = 3312,  // ... TextureID8 = 3320
  APPFIELD_HistogramID = 3321,
  APPFIELD_MaxTextureSize = 3322,
  APPFIELD_Script = 3400,
  APPFIELD_Argv = 3401,
  APPFIELD_Locals = 3402,
  APPFIELD_JSONContent = 3403,
};
// Both id runs are exactly this long. With 10 levels the last ids would be 3302 + 9 = 3311 and
// 3312 + 9 = 3321, which are GenerateHistogram and HistogramID, so those would have to move first.
constexpr u32 APP_NUM_TEXTURE_LEVELS = 9;

enum appmsg_t : u16 {
  APPMSG_SetConfig = 3000,
  APPMSG_Shutdown = 3003,
  APPMSG_ScanBarcode = 3100,
  APPMSG_LoadFile = 3200,
  APPMSG_DecodeImage = 3300,
  APPMSG_RunScript = 3400,
  APPMSG_APICommand = 3401,
  APPMSG_APIEvent = 3402,
};

// Each registers the names of its range; called once by the logic's start-up, in
// this order.
void appapi_register_fields();
void appapi_register_messages();
void appbarcode_register_fields();
void appbarcode_register_messages();
void appfile_register_fields();
void appfile_register_messages();
void appimage_register_fields();
void appimage_register_messages();
void appscript_register_fields();
void appscript_register_messages();
void appids_register_all();

enum discoverymode_t : u32 {
  DISCOVERYMODE_Manual = 0,
  DISCOVERYMODE_Broadcast,
  DISCOVERYMODE_Multicast,
  DISCOVERYMODE_Unknown,
};
// Option texts are matched exactly, case included.
inline constexpr string_t discoverymode_names_table[] = {ZU_STR("Manual"), ZU_STR("Broadcast"), ZU_STR("Multicast"),
                                                         ZU_STR("Unknown")};
inline constexpr enumnames_t discoverymode_names{discoverymode_names_table, DISCOVERYMODE_Unknown};
inline bool discoverymode_is_valid(u64 value) { return enumnames_is_valid(discoverymode_names, value); }
inline const string_t& discoverymode_name(u64 value) { return enumnames_name(discoverymode_names, value); }
discoverymode_t discoverymode_from_name(const string_t& name);

enum scenetype_t : u32 {
  SCENETYPE_Preview = 0,
  SCENETYPE_Filmstrip,
  SCENETYPE_Info,
  SCENETYPE_Loupe,
  SCENETYPE_LiveView,
  SCENETYPE_Cameras,
  SCENETYPE_Debug,
  SCENETYPE_Unknown,
};
ZU_ENUM_NAMES(scenetype, scenetype_t, ZU_STR("Preview"), ZU_STR("Filmstrip"), ZU_STR("Info"), ZU_STR("Loupe"),
              ZU_STR("Live View"), ZU_STR("Cameras"), ZU_STR("Debug"), ZU_STR("Unknown"))

enum gpufonttype_t : u32 {
  GPUFONTTYPE_Sans12 = 0,
  GPUFONTTYPE_Sans16,
  GPUFONTTYPE_Sans18,
  GPUFONTTYPE_Sans24,
  GPUFONTTYPE_Sans32,
  GPUFONTTYPE_Sans36,
  GPUFONTTYPE_Sans48,
  GPUFONTTYPE_Mono14,
  GPUFONTTYPE_Icons12,
  GPUFONTTYPE_Icons16,
  GPUFONTTYPE_Icons18,
  GPUFONTTYPE_Icons24,
  GPUFONTTYPE_Icons32,
  GPUFONTTYPE_Icons36,
  GPUFONTTYPE_Icons48,
  GPUFONTTYPE_Unknown,
};
// The texts are not the enumerator names: Sans12 is "Regular12", Mono14 is plain "Mono" and
// Icons12 is "Icon12".
ZU_ENUM_NAMES(gpufonttype, gpufonttype_t, ZU_STR("Regular12"), ZU_STR("Regular16"), ZU_STR("Regular18"),
              ZU_STR("Regular24"), ZU_STR("Regular32"), ZU_STR("Regular36"), ZU_STR("Regular48"), ZU_STR("Mono"),
              ZU_STR("Icon12"), ZU_STR("Icon16"), ZU_STR("Icon18"), ZU_STR("Icon24"), ZU_STR("Icon32"),
              ZU_STR("Icon36"), ZU_STR("Icon48"), ZU_STR("Unknown"))

enum netstatus_t : u32 {
  NETSTATUS_Down = 0,
  NETSTATUS_Up,
  NETSTATUS_Error,
  NETSTATUS_Unknown,
};
ZU_ENUM_NAMES(netstatus, netstatus_t, ZU_STR("Down"), ZU_STR("Up"), ZU_STR("Error"), ZU_STR("Unknown"))

// The change bits of one logic tick.
enum logicupdate_t : u32 {
  LOGICUPDATE_None = 0,
  LOGICUPDATE_ExitRequested = 0x1,
  LOGICUPDATE_FirstUpdate = 0x2,
  LOGICUPDATE_OptionsChanged = 0x20,
  LOGICUPDATE_NumberingChanged = 0x40,
  LOGICUPDATE_NetworkChanged = 0x80,
  LOGICUPDATE_BandwidthChanged = 0x100,
  LOGICUPDATE_CamerasChanged = 0x200,
  LOGICUPDATE_NodesChanged = 0x400,
  LOGICUPDATE_TransfersChanged = 0x800,
  LOGICUPDATE_CameraLost = 0x1000,
};
// Counting None as 0, text i belongs to the bit 1 << (i - 1): OptionsChanged is text 6, so 1 << 5
// = 0x20. The three Unknown texts hold the places of 0x4, 0x8 and 0x10, which have no enumerator;
// without them every later name would slip three bits down.
ZU_FLAG_NAMES(logicupdate, 1, ZU_STR("None"), ZU_STR("ExitRequested"), ZU_STR("FirstUpdate"), ZU_STR("Unknown"),
              ZU_STR("Unknown"), ZU_STR("Unknown"), ZU_STR("OptionsChanged"), ZU_STR("NumberingChanged"),
              ZU_STR("NetworkChanged"), ZU_STR("BandwidthChanged"), ZU_STR("CamerasChanged"),
              ZU_STR("NodesChanged"), ZU_STR("TransfersChanged"), ZU_STR("CameraLost"))

}  // namespace zu
