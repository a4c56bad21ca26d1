// Names of the Sony Alpha codes, sorted by code.
#include "mtp/mtp_vocabulary.h"

namespace zu {

namespace {

// 7 operations
constexpr codename_t kSonyAlphaOperationNames[] = {
    {0x9201, ZU_STR("SonyAlpha_SetPCMode")},
    {0x9202, ZU_STR("SonyAlpha_GetDeviceInfoEx")},
    {0x9203, ZU_STR("SonyAlpha_GetDevicePropDescEx")},
    {0x9204, ZU_STR("SonyAlpha_GetDevicePropValueEx")},
    {0x9205, ZU_STR("SonyAlpha_SetDevicePropValueEx")},
    {0x9207, ZU_STR("SonyAlpha_SendDeviceCommand")},
    {0x9209, ZU_STR("SonyAlpha_GetDevicePropValues")},
};

// 4 events
constexpr codename_t kSonyAlphaEventNames[] = {
    {0xC201, ZU_STR("SonyAlpha_ObjectAdded")},
    {0xC202, ZU_STR("SonyAlpha_ObjectRemoved")},
    {0xC203, ZU_STR("SonyAlpha_DevicePropChanged")},
    {0xC206, ZU_STR("SonyAlpha_RequestObjectTransfer")},
};

// 2 objectformats
constexpr codename_t kSonyAlphaObjectformatNames[] = {
    {0xB101, ZU_STR("SonyAlpha_ARW")},
    {0xB301, ZU_STR("SonyAlpha_MPO")},
};

// 19 properties
constexpr codename_t kSonyAlphaPropertyNames[] = {
    {0xD203, ZU_STR("SonyAlpha_ImageSize")},
    {0xD20D, ZU_STR("SonyAlpha_ShutterSpeed")},
    {0xD20E, ZU_STR("SonyAlpha_BatteryIndicator")},
    {0xD20F, ZU_STR("SonyAlpha_ColourTemperature")},
    {0xD213, ZU_STR("SonyAlpha_FocusResult")},
    {0xD215, ZU_STR("SonyAlpha_PendingTransfers")},
    {0xD218, ZU_STR("SonyAlpha_BatteryLevel")},
    {0xD21D, ZU_STR("SonyAlpha_ExposureStatus")},
    {0xD21E, ZU_STR("SonyAlpha_ISO")},
    {0xD222, ZU_STR("SonyAlpha_StorageMode")},
    {0xD239, ZU_STR("SonyAlpha_PXShootStatus")},
    {0xD23A, ZU_STR("SonyAlpha_PXPhotos")},
    {0xD23B, ZU_STR("SonyAlpha_PXShootingInterval")},
    {0xD252, ZU_STR("SonyAlpha_JPEGQuality")},
    {0xD253, ZU_STR("SonyAlpha_FileFormat")},
    {0xD254, ZU_STR("SonyAlpha_LiveviewZoom")},
    {0xD25C, ZU_STR("SonyAlpha_ZoomScale")},
    {0xD25D, ZU_STR("SonyAlpha_ZoomInfo")},
    {0xD26A, ZU_STR("SonyAlpha_LiveviewQuality")},
};

}  // namespace

// The tables are positional: operations, responses, events, object formats, properties. The second
// one is empty, so a response code is named by the standard vocabulary or not at all. Codes have a
// meaning only together with the protocol: 0xD218 is the battery level here but the aperture in
// the Fujifilm table, and 0xD213 is the focus result here but the AE lock there. A new code must
// go in at its sorted place, for example 0xD210 between 0xD20F and 0xD213. constinit has the
// structure filled in before any dynamic initialisation runs, so other globals may use it at
// start-up.
constinit const mtpvocabulary_t mtpvocabulary_sonyalpha{
    codenames_make(kSonyAlphaOperationNames),
    codenames_t{nullptr, 0},
    codenames_make(kSonyAlphaEventNames),
    codenames_make(kSonyAlphaObjectformatNames),
    codenames_make(kSonyAlphaPropertyNames),
};

}  // namespace zu
