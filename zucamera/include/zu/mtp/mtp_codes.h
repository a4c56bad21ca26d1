#pragma once
// The standard PTP codes that the device session and the standard hooks use by
// value. Names and the codes of the vendors are in the vocabularies (mtp_names.h).
#include "zu/core/core_types.h"

namespace zu {

enum mtpop_t : u32 {
  MTPOP_GetDeviceInfo = 0x1001,
  MTPOP_OpenSession = 0x1002,
  MTPOP_GetStorageIDs = 0x1004,
  MTPOP_GetObjectHandles = 0x1007,
  MTPOP_GetObjectInfo = 0x1008,
  MTPOP_GetObject = 0x1009,
  MTPOP_DeleteObject = 0x100B,
  MTPOP_InitiateCapture = 0x100E,
  MTPOP_FormatStore = 0x100F,
  MTPOP_GetDevicePropDesc = 0x1014,
  MTPOP_GetDevicePropValue = 0x1015,
  MTPOP_SetDevicePropValue = 0x1016,
  MTPOP_GetPartialObject = 0x101B,
  MTPOP_GetPartialObject64 = 0x95C1,  // MTP: handle, offset low and high halves, size
  MTPOP_GetObjectPropsSupported = 0x9801,
  MTPOP_GetObjectPropValue = 0x9803,
};

enum mtpformat_t : u32 {
  MTPFORMAT_Undefined = 0x3000,
  MTPFORMAT_Association = 0x3001,  // a folder
};

// Object properties: the 64-bit size, and the 16-byte persistent unique object id.
constexpr u32 MTPOBJPROP_ObjectSize = 0xDC04;
constexpr u32 MTPOBJPROP_PersistentUniqueObjectIdentifier = 0xDC41;

enum mtpresponse_t : u32 {
  MTPRESPONSE_TriggerLatchCancelled = 0x0001,  // the transport's own: an armed latch was called off
  MTPRESPONSE_OK = 0x2001,
  MTPRESPONSE_GeneralError = 0x2002,
  MTPRESPONSE_SessionNotOpen = 0x2003,
  MTPRESPONSE_OperationNotSupported = 0x2005,
};

enum mtpeventcode_t : u32 {
  MTPEVENT_ObjectAdded = 0x4002,
  MTPEVENT_StoreAdded = 0x4004,
  MTPEVENT_StoreRemoved = 0x4005,
  MTPEVENT_DevicePropChanged = 0x4006,
  MTPEVENT_DeviceInfoChanged = 0x4008,
  MTPEVENT_CaptureComplete = 0x400D,
  MTPEVENT_SonyAlphaDevicePropChanged = 0xC203,
};

enum mtpprop_t : u32 {
  MTPPROP_BatteryLevel = 0x5001,
  MTPPROP_ImageSize = 0x5003,
  MTPPROP_CompressionSetting = 0x5004,
  MTPPROP_WhiteBalance = 0x5005,
  MTPPROP_FNumber = 0x5007,
  MTPPROP_FocusMode = 0x500A,
  MTPPROP_ExposureMeteringMode = 0x500B,
  MTPPROP_ExposureTime = 0x500D,
  MTPPROP_ExposureProgramMode = 0x500E,
  MTPPROP_ExposureIndex = 0x500F,
  MTPPROP_ExposureBiasCompensation = 0x5010,
  MTPPROP_DateTime = 0x5011,
  MTPPROP_StillCaptureMode = 0x5013,
  MTPPROP_NikonExposureIndicateStatus = 0xD1B1,
};

}  // namespace zu
