// Names of the Sony UMC codes, sorted by code.
#include "mtp/mtp_vocabulary.h"

namespace zu {

namespace {

// 6 operations
constexpr codename_t kSonyUmcOperationNames[] = {
    {0x96F1, ZU_STR("SonyUMC_SDIO_ExtDeviceDeleteObject")},
    {0x96F6, ZU_STR("SonyUMC_SDIO_GetAllExtDevicePropInfo")},
    {0x96F8, ZU_STR("SonyUMC_SDIO_ControlDevice")},
    {0x96FA, ZU_STR("SonyUMC_SDIO_SetExtDevicePropValue")},
    {0x96FD, ZU_STR("SonyUMC_SDIO_GetExtDeviceInfo")},
    {0x96FE, ZU_STR("SonyUMC_SDIO_Connect")},
};

// 1 events
constexpr codename_t kSonyUmcEventNames[] = {
    {0xC204, ZU_STR("SonyUMC_CaptureComplete")},
};

// 2 objectformats
constexpr codename_t kSonyUmcObjectformatNames[] = {
    {0xB101, ZU_STR("SonyUMC_ARW")},
    {0xB301, ZU_STR("SonyUMC_MPO")},
};

// 47 properties
constexpr codename_t kSonyUmcPropertyNames[] = {
    {0xD60F, ZU_STR("SonyUMC_MovieRecording")},
    {0xD613, ZU_STR("SonyUMC_ZoomControlWideOneShot")},
    {0xD614, ZU_STR("SonyUMC_ZoomControlTeleOneShot")},
    {0xD617, ZU_STR("SonyUMC_S2Button")},
    {0xD61D, ZU_STR("SonyUMC_S1Button")},
    {0xD630, ZU_STR("SonyUMC_IntervalStillRecording")},
    {0xD631, ZU_STR("SonyUMC_IntervalTime")},
    {0xD632, ZU_STR("SonyUMC_IntervalStillRecordingState")},
    {0xD633, ZU_STR("SonyUMC_CaptureCount")},
    {0xD637, ZU_STR("SonyUMC_PowerOff")},
    {0xD63A, ZU_STR("SonyUMC_ZoomMagnificationInfo")},
    {0xD63C, ZU_STR("SonyUMC_ZoomControlTele")},
    {0xD63E, ZU_STR("SonyUMC_ZoomControlWide")},
    {0xD6A1, ZU_STR("SonyUMC_FocusNearOneShot")},
    {0xD6A2, ZU_STR("SonyUMC_FocusFarOneShot")},
    {0xD6A3, ZU_STR("SonyUMC_FocusNearContinuous")},
    {0xD6A4, ZU_STR("SonyUMC_FocusFarContinuous")},
    {0xD6AA, ZU_STR("SonyUMC_LiveviewResolution")},
    {0xD6B0, ZU_STR("SonyUMC_DriveMode")},
    {0xD6B1, ZU_STR("SonyUMC_DateTime")},
    {0xD6B3, ZU_STR("SonyUMC_AspectRatio")},
    {0xD6B7, ZU_STR("SonyUMC_ImageSize")},
    {0xD6B8, ZU_STR("SonyUMC_WhiteBalance")},
    {0xD6B9, ZU_STR("SonyUMC_CompressionSetting")},
    {0xD6BA, ZU_STR("SonyUMC_ErrorInfo")},
    {0xD6BB, ZU_STR("SonyUMC_StorageInfo")},
    {0xD6BC, ZU_STR("SonyUMC_MovieQuality")},
    {0xD6BD, ZU_STR("SonyUMC_MovieFormat")},
    {0xD6BF, ZU_STR("SonyUMC_ZoomInfo")},
    {0xD6C3, ZU_STR("SonyUMC_ExposureCompensation")},
    {0xD6C5, ZU_STR("SonyUMC_FNumber")},
    {0xD6C6, ZU_STR("SonyUMC_ShootingFileInfo")},
    {0xD6C9, ZU_STR("SonyUMC_ZoomMode")},
    {0xD6CB, ZU_STR("SonyUMC_FocusMode")},
    {0xD6CC, ZU_STR("SonyUMC_ExposureMode")},
    {0xD6CD, ZU_STR("SonyUMC_MovieRecordingState")},
    {0xD6CF, ZU_STR("SonyUMC_SaveMedia")},
    {0xD6D0, ZU_STR("SonyUMC_StillSteadyMode")},
    {0xD6D1, ZU_STR("SonyUMC_MovieSteadyMode")},
    {0xD6DE, ZU_STR("SonyUMC_LiveviewStatus")},
    {0xD6E2, ZU_STR("SonyUMC_OperatingMode")},
    {0xD6E7, ZU_STR("SonyUMC_BatteryRemaining")},
    {0xD6EA, ZU_STR("SonyUMC_ShutterSpeed")},
    {0xD6EC, ZU_STR("SonyUMC_FocusIndicator")},
    {0xD6F0, ZU_STR("SonyUMC_ColourTemperature")},
    {0xD6F1, ZU_STR("SonyUMC_BatteryLevelIndicator")},
    {0xD6F2, ZU_STR("SonyUMC_ISO")},
};

}  // namespace

// The tables are positional: operations, responses, events, object formats, properties. Responses
// are empty, so those codes rely on the standard vocabulary. This set is separate from the Sony
// Alpha one and is reached through MTPPROTOCOL_SonyUMC: both list object formats 0xB101 and
// 0xB301, yet under their own names, while their operation, event and property codes do not
// overlap. A name therefore comes out as "Unknown" when the wrong one of the two protocols is
// passed, for example 0xD6F2 with Sony Alpha. Insert a new code in order, such as 0xD6C4 between
// 0xD6C3 and 0xD6C5.
constinit const mtpvocabulary_t mtpvocabulary_sonyumc{
    codenames_make(kSonyUmcOperationNames),
    codenames_t{nullptr, 0},
    codenames_make(kSonyUmcEventNames),
    codenames_make(kSonyUmcObjectformatNames),
    codenames_make(kSonyUmcPropertyNames),
};

}  // namespace zu
