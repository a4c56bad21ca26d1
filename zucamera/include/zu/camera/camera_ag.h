/*
 * Ties the numbers that camera and grid code pass around to exact texts, in two ways. Field and
 * message ids have explicit numbers starting at 1000 or 2000 and are named through idnames_t
 * tables, which may have gaps; the small enumerations count from 0 and get their tables from
 * ZU_ENUM_NAMES at the end. Both kinds pair number and text by position alone, so an enumerator
 * and its text have to be changed together. The core's registries learn the id names only through
 * the four register functions. Update flags are single bits, while property types are plain
 * numbers that also serve as bit positions in a mask.
 */
#pragma once
// The camera side's vocabularies: the camera and grid field ids, the transport and
// grid message ids, and the enumerations of the camera and grid model, each with
// its table of names. The names travel: a field stands in JSON under its name and
// most enumerated values cross the wire as their names, so every text is exact.
#include "zu/core/core_names.h"

namespace zu {

// A vocabulary of ids numbered from `first`: the name of id is names[id - first].
// An id that was never assigned (a gap) holds "Unknown" like any id past the end,
// and is never registered, so the name "Unknown" never turns into an id.
struct idnames_t {
  // The id at position 0. With a base of 1000, id 1009 (CAMERAFIELD_UniqueTag) is read at
  // names[9].
  u32 first;
  enumnames_t names;  // count: every position from `first`, gaps included
};

// Takes the id as 64 bits so that a wide number is not cut to a valid one on the way in:
// 4294968296 would become 1000 as a u32 and pass for CAMERAFIELD_CameraInfo.
const string_t& idnames_name(const idnames_t& t, u64 id);
// Separates a real id from a gap, which idnames_name can't do by position alone, since both lie
// inside the table.
bool idnames_is_assigned(const idnames_t& t, u64 id);
// Smaller than the table's own count when there are gaps: the grid messages run from 2000 to 2060,
// which is 61 positions, but only 59 are assigned.
u32 idnames_num_assigned(const idnames_t& t);

// These four tables have to follow the enumerations below position by position, with a placeholder
// for each number left out. A text missing in the middle shifts the name of every later id without
// any compile error.
extern const idnames_t camerafield_names;
extern const idnames_t transportmsg_names;
extern const idnames_t gridfield_names;
extern const idnames_t gridmsg_names;

// The numbers run from 1000 to 1125 without a gap, so the table has 126 positions. Fields on one
// subject are not always neighbours: PhotoIsHidden is 1105, between NodeTimeout and
// CameraPropertyStep, so a range test can't tell photo fields from camera fields. Grid fields
// begin at 2000 and share the field registry, so ids here have to stay below that.
enum camerafield_t : u32 {
  CAMERAFIELD_CameraInfo = 1000,
  CAMERAFIELD_CameraPropertyInfo = 1001,
  CAMERAFIELD_OptionsInfo = 1002,
  CAMERAFIELD_PhotoInfo = 1003,
  CAMERAFIELD_AutoConnect = 1004,
  CAMERAFIELD_AutoSynchroniseTime = 1005,
  CAMERAFIELD_FilenameExpression = 1006,
  CAMERAFIELD_PhotoSessionName = 1007,
  CAMERAFIELD_PhotoSessionNum = 1008,
  CAMERAFIELD_UniqueTag = 1009,
  CAMERAFIELD_Barcode = 1010,
  CAMERAFIELD_DefaultStorage = 1011,
  CAMERAFIELD_DefaultFocusMode = 1012,
  CAMERAFIELD_DownloadPath = 1013,
  CAMERAFIELD_FallbackPath = 1014,
  CAMERAFIELD_ApplicationName = 1015,
  CAMERAFIELD_CameraSelection = 1016,
  CAMERAFIELD_CameraKey = 1017,
  CAMERAFIELD_CameraKeys = 1018,
  CAMERAFIELD_CameraStatus = 1019,
  CAMERAFIELD_CameraName = 1020,
  CAMERAFIELD_CameraSerialNumber = 1021,
  CAMERAFIELD_CameraMake = 1022,
  CAMERAFIELD_CameraModel = 1023,
  CAMERAFIELD_CameraDateTimeOffset = 1024,
  CAMERAFIELD_CameraNumCards = 1025,
  CAMERAFIELD_CameraPropertyType = 1026,
  CAMERAFIELD_CameraPropertyValue = 1027,
  CAMERAFIELD_CameraPropertyRange = 1028,
  CAMERAFIELD_CameraPropertyIsWriteable = 1029,
  CAMERAFIELD_CameraAutofocusIsSupported = 1030,
  CAMERAFIELD_CameraIsFocused = 1031,
  CAMERAFIELD_CameraLiveviewIsSupported = 1032,
  CAMERAFIELD_CameraLiveviewZoomIsSupported = 1033,
  CAMERAFIELD_CameraLiveviewDOFIsSupported = 1034,
  CAMERAFIELD_CameraLiveviewIsEnabled = 1035,
  CAMERAFIELD_CameraLiveviewZoomIsEnabled = 1036,
  CAMERAFIELD_CameraLiveviewDOFIsEnabled = 1037,
  CAMERAFIELD_CameraLiveviewNumFrames = 1038,
  CAMERAFIELD_CameraLiveviewPositionX = 1039,
  CAMERAFIELD_CameraLiveviewPositionY = 1040,
  CAMERAFIELD_CameraLiveviewScaleX = 1041,
  CAMERAFIELD_CameraLiveviewScaleY = 1042,
  CAMERAFIELD_CameraLiveviewFocusStep = 1043,
  CAMERAFIELD_CameraLiveviewImage = 1044,
  CAMERAFIELD_CameraVideoIsSupported = 1045,
  CAMERAFIELD_CameraVideoIsEnabled = 1046,
  CAMERAFIELD_CameraVideoElapsedTime = 1047,
  CAMERAFIELD_CameraBulbIsSupported = 1048,
  CAMERAFIELD_CameraBulbIsEnabled = 1049,
  CAMERAFIELD_CameraMirrorLockupIsSupported = 1050,
  CAMERAFIELD_CameraMirrorLockupIsEnabled = 1051,
  CAMERAFIELD_CameraPowersource = 1052,
  CAMERAFIELD_CameraBatterylevel = 1053,
  CAMERAFIELD_CameraNumPhotosTaken = 1054,
  CAMERAFIELD_CameraNumPhotosFailed = 1055,
  CAMERAFIELD_CameraNumDownloadsComplete = 1056,
  CAMERAFIELD_CameraNumDownloadsFailed = 1057,
  CAMERAFIELD_CameraNumAutofocus = 1058,
  CAMERAFIELD_CameraPhotosPerCapture = 1059,
  CAMERAFIELD_CameraLiveviewFPS = 1060,
  CAMERAFIELD_CameraLiveviewVideoFPS = 1061,
  CAMERAFIELD_CameraShutterButton = 1062,
  CAMERAFIELD_CameraLiveviewSensorWidth = 1063,
  CAMERAFIELD_CameraLiveviewSensorHeight = 1064,
  // The four edges run left, bottom, right, top, and the autofocus region at 1069 to 1072 keeps
  // the same order. Code that takes them as a run must not assume that right follows left.
  CAMERAFIELD_CameraLiveviewSensorRegionLeft = 1065,
  CAMERAFIELD_CameraLiveviewSensorRegionBottom = 1066,
  CAMERAFIELD_CameraLiveviewSensorRegionRight = 1067,
  CAMERAFIELD_CameraLiveviewSensorRegionTop = 1068,
  CAMERAFIELD_CameraLiveviewAFRegionLeft = 1069,
  CAMERAFIELD_CameraLiveviewAFRegionBottom = 1070,
  CAMERAFIELD_CameraLiveviewAFRegionRight = 1071,
  CAMERAFIELD_CameraLiveviewAFRegionTop = 1072,
  CAMERAFIELD_CameraDownloadRate = 1073,
  CAMERAFIELD_CameraGroup = 1074,
  CAMERAFIELD_CameraOrientation = 1075,
  CAMERAFIELD_CameraTriggerIndex = 1076,
  CAMERAFIELD_CameraMetadataTimestamp = 1077,
  CAMERAFIELD_PhotoSelection = 1078,
  CAMERAFIELD_PhotoKey = 1079,
  CAMERAFIELD_PhotoKeys = 1080,
  CAMERAFIELD_PhotoLocation = 1081,
  CAMERAFIELD_PhotoName = 1082,
  CAMERAFIELD_PhotoFilename = 1083,
  CAMERAFIELD_PhotoOriginalName = 1084,
  CAMERAFIELD_PhotoComputedName = 1085,
  CAMERAFIELD_PhotoDateCaptured = 1086,
  CAMERAFIELD_PhotoFormat = 1087,
  CAMERAFIELD_PhotoOrientation = 1088,
  CAMERAFIELD_PhotoWidth = 1089,
  CAMERAFIELD_PhotoHeight = 1090,
  CAMERAFIELD_PhotoFilesize = 1091,
  CAMERAFIELD_PhotoIsImage = 1092,
  CAMERAFIELD_PhotoHash = 1093,
  CAMERAFIELD_PhotoBarcode = 1094,
  CAMERAFIELD_PhotoIsScanned = 1095,
  CAMERAFIELD_PhotoSequenceNum = 1096,
  CAMERAFIELD_PhotoBatchNum = 1097,
  CAMERAFIELD_PhotoAperture = 1098,
  CAMERAFIELD_PhotoShutterSpeed = 1099,
  CAMERAFIELD_PhotoISO = 1100,
  CAMERAFIELD_PhotoFocalLength = 1101,
  CAMERAFIELD_PhotoOrigin = 1102,
  CAMERAFIELD_InternalPinID = 1103,
  CAMERAFIELD_NodeTimeout = 1104,
  CAMERAFIELD_PhotoIsHidden = 1105,
  CAMERAFIELD_CameraPropertyStep = 1106,
  CAMERAFIELD_CameraLiveviewFocusIsSupported = 1107,
  CAMERAFIELD_CameraShutterButtonIsSupported = 1108,
  CAMERAFIELD_DefaultLiveviewFPS = 1109,
  CAMERAFIELD_DefaultVideoFPS = 1110,
  CAMERAFIELD_PhotoStorageID = 1111,
  CAMERAFIELD_PhotoPersistentID = 1112,
  CAMERAFIELD_PhotoOriginalPath = 1113,
  CAMERAFIELD_ResetSequenceNumOnEdit = 1114,
  CAMERAFIELD_ResetBatchNumOnEdit = 1115,
  CAMERAFIELD_AutoScanBarcode = 1116,
  CAMERAFIELD_FilterBarcodeScanning = 1117,
  CAMERAFIELD_BarcodeCameraFilter = 1118,
  CAMERAFIELD_CameraPowerZoomIsSupported = 1119,
  CAMERAFIELD_CameraPowerZoomPosition = 1120,
  CAMERAFIELD_CameraPowerZoomDirection = 1121,
  CAMERAFIELD_AddBarcodeToMetadata = 1122,
  CAMERAFIELD_CameraPowerZoomTarget = 1123,
  CAMERAFIELD_CameraLatchIndex = 1124,
  // The last position of the table, 125. A new field takes 1126 here and its text goes at the end
  // of camerafield_names; reusing or shifting a number would change what existing ids mean.
  CAMERAFIELD_CameraTriggerInterval = 1125,
};

// These numbers are also field ids: 1000 is DownloadInternal as a message but CameraInfo as a
// field. The two don't collide because fields and messages are registered separately, so a lookup
// has to use the function of the right family.
enum transportmsg_t : u32 {
  TRANSPORTMSG_DownloadInternal = 1000,
  TRANSPORTMSG_LatchInternal = 1001,
};

// Fields from 2000 on, clear of the camera fields in the same registry. The same numbers recur as
// grid messages, so an id means nothing until it is known which of the two it is.
enum gridfield_t : u32 {
  GRIDFIELD_NetworkTimestamp = 2000,
  GRIDFIELD_NetworkPort = 2001,
  GRIDFIELD_NetworkAddress = 2002,
  GRIDFIELD_NetworkVersion = 2003,
  GRIDFIELD_DateTime = 2004,
  GRIDFIELD_Enable = 2005,
  GRIDFIELD_NodeKey = 2006,
  GRIDFIELD_NodeName = 2007,
  GRIDFIELD_NodeVersion = 2008,
  GRIDFIELD_NodeIsLiveviewConsumer = 2009,
  GRIDFIELD_NodeDateTime = 2010,
  GRIDFIELD_NodeUpTime = 2011,
  GRIDFIELD_TransferData = 2012,
  GRIDFIELD_TransferSize = 2013,
  GRIDFIELD_TransferOffset = 2014,
  GRIDFIELD_NetworkEndpoint = 2015,
  GRIDFIELD_NodeEndpoint = 2016,
  GRIDFIELD_NodeSyncVersion = 2017,
  GRIDFIELD_NodeSyncLocal = 2018,
  GRIDFIELD_BulbTimer = 2019,
  GRIDFIELD_CustomText = 2020,
  GRIDFIELD_NodeInfo = 2021,
  // Numbers 2022 to 2025 are unassigned, so the table needs four "Unknown" placeholders before
  // this name. Without them position 26 would hold NetworkMode's text, and 2026 would be reported
  // under the wrong name.
  GRIDFIELD_NodeDiskSpace = 2026,
  GRIDFIELD_NodePlatform = 2027,
  GRIDFIELD_NodeSelection = 2028,
  GRIDFIELD_NodeKeys = 2029,
  GRIDFIELD_NetworkMode = 2030,
  GRIDFIELD_NodeNetworkMode = 2031,
  GRIDFIELD_NodeMemoryUsage = 2032,
  GRIDFIELD_DeleteFiles = 2033,
};

// Messages from 2000 to 2060, with 2034 and 2043 unassigned. Both gaps need a placeholder in
// gridmsg_names to keep the later names in place.
enum gridmsg_t : u32 {
  GRIDMSG_NetworkDiscovery = 2000,
  GRIDMSG_NetworkPing = 2001,
  GRIDMSG_SetOptions = 2002,
  GRIDMSG_SetSequenceNum = 2003,
  GRIDMSG_SetBatchNum = 2004,
  GRIDMSG_RenameCamera = 2005,
  GRIDMSG_RenameNode = 2006,
  GRIDMSG_RenamePhoto = 2007,
  GRIDMSG_DetectCameras = 2008,
  GRIDMSG_Connect = 2009,
  GRIDMSG_Disconnect = 2010,
  GRIDMSG_Shoot = 2011,
  GRIDMSG_Autofocus = 2012,
  GRIDMSG_Identify = 2013,
  GRIDMSG_LiveviewFocus = 2014,
  GRIDMSG_LiveviewPosition = 2015,
  GRIDMSG_EnableLiveview = 2016,
  GRIDMSG_EnableLiveviewZoom = 2017,
  GRIDMSG_EnableLiveviewDOF = 2018,
  GRIDMSG_EnableVideo = 2019,
  GRIDMSG_SetProperty = 2020,
  GRIDMSG_Download = 2021,
  GRIDMSG_Reshoot = 2022,
  GRIDMSG_Delete = 2023,
  GRIDMSG_Format = 2024,
  GRIDMSG_SyncClocks = 2025,
  GRIDMSG_CheckClocks = 2026,
  GRIDMSG_CameraUpdated = 2027,
  GRIDMSG_NodeUpdated = 2028,
  GRIDMSG_PhotoUpdated = 2029,
  GRIDMSG_LiveviewUpdated = 2030,
  GRIDMSG_PropertyUpdated = 2031,
  GRIDMSG_Synchronise = 2032,
  GRIDMSG_TransferPhoto = 2033,
  // Position 35, not 34, because 2034 is a gap.
  GRIDMSG_LiveviewFPS = 2035,
  GRIDMSG_SetShutterButton = 2036,
  GRIDMSG_RemoveNode = 2037,
  GRIDMSG_SyncBatchNum = 2038,
  GRIDMSG_SetCameraGroup = 2039,
  GRIDMSG_SetCameraOrientation = 2040,
  GRIDMSG_SetCameraTriggerIndex = 2041,
  GRIDMSG_RelayCustomText = 2042,
  // Position 44, after the second gap at 2043.
  GRIDMSG_IncrementProperty = 2044,
  GRIDMSG_SetNetworkMode = 2045,
  GRIDMSG_CleanNode = 2046,
  GRIDMSG_TransferLog = 2047,
  GRIDMSG_OptionsUpdated = 2048,
  GRIDMSG_RelinkPhoto = 2049,
  GRIDMSG_GetCamera = 2050,
  GRIDMSG_PowerZoomPosition = 2051,
  GRIDMSG_PowerZoomDirection = 2052,
  // Distinct from TransferPhoto (2033) and TransferLog (2047); the three share a word but not an
  // id.
  GRIDMSG_Transfer = 2053,
  GRIDMSG_PowerZoomStop = 2054,
  // Latch and trigger each have engage, release and cancel in the same order, so a trigger message
  // is its latch counterpart plus 3: EngageLatch 2055, EngageTrigger 2058.
  GRIDMSG_EngageLatch = 2055,
  GRIDMSG_ReleaseLatch = 2056,
  GRIDMSG_CancelLatch = 2057,
  GRIDMSG_EngageTrigger = 2058,
  GRIDMSG_ReleaseTrigger = 2059,
  GRIDMSG_CancelTrigger = 2060,
};

// These four wrappers bind an id family to its table. An id from the wrong family still gives a
// plausible name when the numbers overlap, since the parameter is a plain u64 and the compiler
// can't object.
inline const string_t& camerafield_name(u64 id) { return idnames_name(camerafield_names, id); }
inline const string_t& transportmsg_name(u64 id) { return idnames_name(transportmsg_names, id); }
inline const string_t& gridfield_name(u64 id) { return idnames_name(gridfield_names, id); }
inline const string_t& gridmsg_name(u64 id) { return idnames_name(gridmsg_names, id); }

// Enter every assigned name into the core's field- or message-name registry, in
// ascending id order. An id already registered under the same name is left alone,
// so a second run (grid and camera thread both starting up) reports nothing.
void camerafield_register();
// Enters 30 names out of 34 positions, as the four gaps are skipped.
void gridfield_register();
// Enters 59 names out of 61 positions, into the message registry.
void gridmsg_register();
void transportmsg_register();

// Group makes the later values differ from the photo and node selections: Multiple is 3 here and 2
// there, All is 4 here and 3 there. Convert between them by meaning, not by a cast.
enum cameraselectionmode_t : u32 {
  CAMERASELECTION_None = 0,
  CAMERASELECTION_Single,
  CAMERASELECTION_Group,
  CAMERASELECTION_Multiple,
  CAMERASELECTION_All,
  // Equals the number of real values before it, here 5, as in the other enumerations that count
  // from 0. A new value goes before Unknown, with its text at the same place in the name table.
  CAMERASELECTION_Unknown,
};
enum photoselectionmode_t : u32 {
  PHOTOSELECTION_None = 0,
  PHOTOSELECTION_Single,
  PHOTOSELECTION_Multiple,
  PHOTOSELECTION_All,
  PHOTOSELECTION_Unknown,
};
enum nodeselectionmode_t : u32 {
  NODESELECTION_None = 0,
  NODESELECTION_Single,
  NODESELECTION_Multiple,
  NODESELECTION_All,
  NODESELECTION_Unknown,
};
// A zeroed status reads as Absent, not as Unknown, which is 6.
enum camerastatus_t : u32 {
  CAMERASTATUS_Absent = 0,
  CAMERASTATUS_Lost,
  CAMERASTATUS_Disconnected,
  CAMERASTATUS_Ready,
  CAMERASTATUS_Busy,
  CAMERASTATUS_Error,
  CAMERASTATUS_Unknown,
};
enum photolocation_t : u32 {
  PHOTOLOCATION_Orphaned = 0,
  PHOTOLOCATION_Deleted,
  PHOTOLOCATION_Camera,
  // Its text is "Local Disk" with a space, unlike the enumerator, so the name can't be built from
  // the identifier.
  PHOTOLOCATION_LocalDisk,
  PHOTOLOCATION_Unknown,
};
// The value is also the position of the type's bit in a property mask, so reordering these changes
// the meaning of masks as well as names. Zero is a real type, Aperture, so a zeroed variable does
// not mean "no property".
enum camerapropertytype_t : u32 {
  CAMERAPROPERTYTYPE_Aperture = 0,
  CAMERAPROPERTYTYPE_ShutterSpeed,
  CAMERAPROPERTYTYPE_ISO,
  CAMERAPROPERTYTYPE_Exposure,
  CAMERAPROPERTYTYPE_Quality,
  CAMERAPROPERTYTYPE_ProgramMode,
  CAMERAPROPERTYTYPE_MeteringMode,
  // One of the two types, with Storage, for which cameracontext_default_property gives a text; the
  // others get an empty one.
  CAMERAPROPERTYTYPE_FocusMode,
  CAMERAPROPERTYTYPE_DriveMode,
  CAMERAPROPERTYTYPE_WhiteBalance,
  CAMERAPROPERTYTYPE_ColourTemperature,
  CAMERAPROPERTYTYPE_Storage,
  CAMERAPROPERTYTYPE_MirrorLockup,
  CAMERAPROPERTYTYPE_PixelShiftMode,
  CAMERAPROPERTYTYPE_Unknown,
};
// Direction and size share one number: 0 to 2 are near, 3 to 5 are far. The values are not a
// scale, since Near3 (2) and Far1 (3) are neighbours but point opposite ways, and zero is a real
// step, not "no movement".
enum liveviewfocusstep_t : u32 {
  LIVEVIEWFOCUSSTEP_Near1 = 0,
  LIVEVIEWFOCUSSTEP_Near2,
  LIVEVIEWFOCUSSTEP_Near3,
  LIVEVIEWFOCUSSTEP_Far1,
  LIVEVIEWFOCUSSTEP_Far2,
  LIVEVIEWFOCUSSTEP_Far3,
  LIVEVIEWFOCUSSTEP_Unknown,
};
enum camerapowersource_t : u32 { CAMERAPOWERSOURCE_AC = 0, CAMERAPOWERSOURCE_Battery, CAMERAPOWERSOURCE_Unknown };
// Laid out like the focus steps, with tele at 0 to 2 and wide at 3 to 5. There is no value for
// standing still; stopping has its own message, GRIDMSG_PowerZoomStop.
enum camerapowerzoomdirection_t : u32 {
  CAMERAPOWERZOOMDIRECTION_Tele1 = 0,
  CAMERAPOWERZOOMDIRECTION_Tele2,
  CAMERAPOWERZOOMDIRECTION_Tele3,
  CAMERAPOWERZOOMDIRECTION_Wide1,
  CAMERAPOWERZOOMDIRECTION_Wide2,
  CAMERAPOWERZOOMDIRECTION_Wide3,
  CAMERAPOWERZOOMDIRECTION_Unknown,
};
// The real states rise from Off to Full, but Unknown is 3, so a test such as "at least Half" also
// accepts Unknown.
enum camerashutterbuttonstate_t : u32 {
  CAMERASHUTTERBUTTONSTATE_Off = 0,
  CAMERASHUTTERBUTTONSTATE_Half,
  CAMERASHUTTERBUTTONSTATE_Full,
  CAMERASHUTTERBUTTONSTATE_Unknown,
};
// Plain numbers, not bits: Card | Disk is 0 | 1, which is Disk, while Both is 2.
enum camerastorage_t : u32 { CAMERASTORAGE_Card = 0, CAMERASTORAGE_Disk, CAMERASTORAGE_Both, CAMERASTORAGE_Unknown };
enum gridnetworkmode_t : u32 {
  GRIDNETWORKMODE_P2P = 0,
  GRIDNETWORKMODE_Master,
  GRIDNETWORKMODE_Slave,
  GRIDNETWORKMODE_Unknown,
};
// Shares words with camerastatus_t but not numbers: Ready is 2 here and 3 there, Disconnected is 0
// here and 2 there.
enum gridnodestatus_t : u32 {
  GRIDNODESTATUS_Disconnected = 0,
  GRIDNODESTATUS_Pending,
  GRIDNODESTATUS_Ready,
  GRIDNODESTATUS_Busy,
  GRIDNODESTATUS_Error,
  GRIDNODESTATUS_Removed,
  GRIDNODESTATUS_Unknown,
};
// All stands before JPEG, so a larger number does not mean that more is transferred.
enum gridtransfermode_t : u32 {
  GRIDTRANSFERMODE_None = 0,
  GRIDTRANSFERMODE_All,
  GRIDTRANSFERMODE_JPEG,
  GRIDTRANSFERMODE_Unknown,
};
// The texts keep the enumerators' spelling, so the waiting state is "IsPending" here but "Pending"
// for a grid node.
enum gridtransferstatus_t : u32 {
  GRIDTRANSFERSTATUS_None = 0,
  GRIDTRANSFERSTATUS_IsPending,
  GRIDTRANSFERSTATUS_InProgress,
  GRIDTRANSFERSTATUS_Complete,
  GRIDTRANSFERSTATUS_Unknown,
};
// Zero is USB, so a transport that was never set looks like a USB one unless it is set to Unknown
// explicitly.
enum transporttype_t : u32 { TRANSPORTTYPE_USB = 0, TRANSPORTTYPE_WPD, TRANSPORTTYPE_Test, TRANSPORTTYPE_Unknown };

// Which parts of a camera record changed.
enum cameraupdateflag_t : u32 {
  // Each flag is one bit, so several changes combine with OR: Status and Power together are 0x8 |
  // 0x100 = 0x108. The name list at the end starts with "None" and then follows the bits upwards,
  // which puts bit n at position n + 1.
  CAMERAUPDATEFLAG_DeviceAttached = 0x1,
  CAMERAUPDATEFLAG_DeviceDetached = 0x2,
  CAMERAUPDATEFLAG_DeviceFailed = 0x4,
  CAMERAUPDATEFLAG_Status = 0x8,
  CAMERAUPDATEFLAG_Metadata = 0x10,
  CAMERAUPDATEFLAG_DeviceInfo = 0x20,
  CAMERAUPDATEFLAG_PropertyValue = 0x40,
  CAMERAUPDATEFLAG_PropertyRange = 0x80,
  CAMERAUPDATEFLAG_Power = 0x100,
  CAMERAUPDATEFLAG_DateTime = 0x200,
  CAMERAUPDATEFLAG_Capture = 0x400,
  CAMERAUPDATEFLAG_Autofocus = 0x800,
  CAMERAUPDATEFLAG_LiveviewImage = 0x1000,
  CAMERAUPDATEFLAG_LiveviewStatus = 0x2000,
  CAMERAUPDATEFLAG_Video = 0x4000,
  CAMERAUPDATEFLAG_Bulb = 0x8000,
  CAMERAUPDATEFLAG_MirrorLockup = 0x10000,
  CAMERAUPDATEFLAG_MemoryCard = 0x20000,
  CAMERAUPDATEFLAG_PendingEvent = 0x40000,
  CAMERAUPDATEFLAG_PendingDownload = 0x80000,
  CAMERAUPDATEFLAG_Photo = 0x100000,
  CAMERAUPDATEFLAG_TaskComplete = 0x200000,
  CAMERAUPDATEFLAG_ShutterButton = 0x400000,
  // Bit 23, the highest in use, with its name at position 24. A new flag takes 0x1000000 and adds
  // its text at the end of the list.
  CAMERAUPDATEFLAG_PowerZoom = 0x800000,
};
// Sets all 32 bits, not just the 24 named ones, whose union is 0xFFFFFF. It therefore covers flags
// added later, but comparing a union of the named flags with it for equality fails.
constexpr u32 CAMERAUPDATEFLAG_All = 0xFFFFFFFF;

// The texts stand in enumerator order with "Unknown" last, in this table and the other
// ZU_ENUM_NAMES tables below. Swapping two texts still compiles but makes both values travel under
// each other's name.
ZU_ENUM_NAMES(cameraselectionmode, cameraselectionmode_t, ZU_STR("None"), ZU_STR("Single"), ZU_STR("Group"),
              ZU_STR("Multiple"), ZU_STR("All"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(photoselectionmode, photoselectionmode_t, ZU_STR("None"), ZU_STR("Single"), ZU_STR("Multiple"),
              ZU_STR("All"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(nodeselectionmode, nodeselectionmode_t, ZU_STR("None"), ZU_STR("Single"), ZU_STR("Multiple"),
              ZU_STR("All"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(camerastatus, camerastatus_t, ZU_STR("Absent"), ZU_STR("Lost"), ZU_STR("Disconnected"), ZU_STR("Ready"),
              ZU_STR("Busy"), ZU_STR("Error"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(photolocation, photolocation_t, ZU_STR("Orphaned"), ZU_STR("Deleted"), ZU_STR("Camera"),
              ZU_STR("Local Disk"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(camerapropertytype, camerapropertytype_t, ZU_STR("Aperture"), ZU_STR("ShutterSpeed"), ZU_STR("ISO"),
              ZU_STR("Exposure"), ZU_STR("Quality"), ZU_STR("ProgramMode"), ZU_STR("MeteringMode"), ZU_STR("FocusMode"),
              ZU_STR("DriveMode"), ZU_STR("WhiteBalance"), ZU_STR("ColourTemperature"), ZU_STR("Storage"),
              ZU_STR("MirrorLockup"), ZU_STR("PixelShiftMode"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(liveviewfocusstep, liveviewfocusstep_t, ZU_STR("Near1"), ZU_STR("Near2"), ZU_STR("Near3"), ZU_STR("Far1"),
              ZU_STR("Far2"), ZU_STR("Far3"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(camerapowersource, camerapowersource_t, ZU_STR("AC"), ZU_STR("Battery"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(camerapowerzoomdirection, camerapowerzoomdirection_t, ZU_STR("Tele1"), ZU_STR("Tele2"), ZU_STR("Tele3"),
              ZU_STR("Wide1"), ZU_STR("Wide2"), ZU_STR("Wide3"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(camerashutterbuttonstate, camerashutterbuttonstate_t, ZU_STR("Off"), ZU_STR("Half"), ZU_STR("Full"),
              ZU_STR("Unknown"))
ZU_ENUM_NAMES(camerastorage, camerastorage_t, ZU_STR("Card"), ZU_STR("Disk"), ZU_STR("Both"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(gridnetworkmode, gridnetworkmode_t, ZU_STR("P2P"), ZU_STR("Master"), ZU_STR("Slave"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(gridnodestatus, gridnodestatus_t, ZU_STR("Disconnected"), ZU_STR("Pending"), ZU_STR("Ready"),
              ZU_STR("Busy"), ZU_STR("Error"), ZU_STR("Removed"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(gridtransfermode, gridtransfermode_t, ZU_STR("None"), ZU_STR("All"), ZU_STR("JPEG"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(gridtransferstatus, gridtransferstatus_t, ZU_STR("None"), ZU_STR("IsPending"), ZU_STR("InProgress"),
              ZU_STR("Complete"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(transporttype, transporttype_t, ZU_STR("USB"), ZU_STR("WPD"), ZU_STR("Test"), ZU_STR("Unknown"))
ZU_FLAG_NAMES(cameraupdateflag, 1, ZU_STR("None"), ZU_STR("DeviceAttached"), ZU_STR("DeviceDetached"),
              ZU_STR("DeviceFailed"), ZU_STR("Status"), ZU_STR("Metadata"), ZU_STR("DeviceInfo"),
              ZU_STR("PropertyValue"), ZU_STR("PropertyRange"), ZU_STR("Power"), ZU_STR("DateTime"), ZU_STR("Capture"),
              ZU_STR("Autofocus"), ZU_STR("LiveviewImage"), ZU_STR("LiveviewStatus"), ZU_STR("Video"), ZU_STR("Bulb"),
              ZU_STR("MirrorLockup"), ZU_STR("MemoryCard"), ZU_STR("PendingEvent"), ZU_STR("PendingDownload"),
              ZU_STR("Photo"), ZU_STR("TaskComplete"), ZU_STR("ShutterButton"), ZU_STR("PowerZoom"))

// A camera record holds one property entry per type; a mask has bit 1 << type.
constexpr u32 CAMERAPROPERTYTYPE_Count = CAMERAPROPERTYTYPE_Unknown;
// With 14 types this is (1 << 14) - 1 = 0x3FFF, bits 0 to 13, and Unknown (14) has no bit in it.
// The mask grows by itself when a type is added before Unknown, up to 31 types; at 32 the shift
// would be as wide as the u32 and undefined.
constexpr u32 CAMERAPROPERTYMASK_All = (1u << CAMERAPROPERTYTYPE_Count) - 1;

}  // namespace zu
