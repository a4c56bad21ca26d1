/*
 * Ties each option's key in the JSON file to a member of appoptions_t through a member pointer, so
 * that generic loops can initialise, default, read, write and free the record. There is one table
 * per value type, and the number table also carries the range that holds for loaded values and for
 * those pulled from another node. A new option of these types needs its member and a row here, and
 * for strings, switches and numbers a higher count in the checks at the end. Two further tables
 * name the log levels and categories. Paths, modes, colours and scene layouts have no row and are
 * handled by hand.
 */
#pragma once
// The keys of the options file, in the order they are written, each with its
// member and default. Tables here, the walks over them in app_options.cpp.
#include "zu/app/app_options.h"

namespace zu::optionkeys {

// The member pointer names a field without an object; o.*k.member reaches that field in a given
// record.
struct stringkey_t {
  // The key is the file format: after renaming one, the value in existing files is no longer found
  // and the default stays.
  string_t key;
  string_t appoptions_t::*member;
  string_t fallback;  // the default; applicationName's comes from the host name
};

// There is no fallback because defaults simply empty these buffers. In the file they are base64
// text.
struct bufferkey_t {
  string_t key;
  buffer_t appoptions_t::*member;
};

// The fallback is what a switch keeps when the file lacks its key, so changing one also changes
// the behaviour for existing files without that key.
struct boolkey_t {
  string_t key;
  bool appoptions_t::*member;
  bool fallback;
};

// Loaded values outside [min, max] are clamped with a log line.
struct intkey_t {
  // The fallback is assigned without a range check, so it has to lie within min and max itself.
  // Both limits are s32, which is why a clamped 64-bit value always fits the member.
  string_t key;
  s32 appoptions_t::*member;
  s32 fallback;
  s32 min;
  s32 max;
};

using O = appoptions_t;
// The upper limit for counters that have no smaller one of their own; a larger number in the file
// stops here instead of wrapping to a negative one.
constexpr s32 S32_MAX = 0x7fffffff;

// clang-format off
inline constexpr stringkey_t kStrings[] = {
    {ZU_STR("applicationName"), &O::applicationName, ZU_STR("")},
    {ZU_STR("sessionName"), &O::sessionName, ZU_STR("")},
    {ZU_STR("uniqueTag"), &O::uniqueTag, ZU_STR("CustomTag")},
    {ZU_STR("barcode"), &O::barcode, ZU_STR("")},
    {ZU_STR("barcodeCameraFilter"), &O::barcodeCameraFilter, ZU_STR("")},
    {ZU_STR("customEditor"), &O::customEditor, ZU_STR("")},
    {ZU_STR("filenameExpression"), &O::filenameExpression, ZU_STR("PXM_[S]")},
    {ZU_STR("filenameValidation"), &O::filenameValidation, ZU_STR("")},
    {ZU_STR("lastVersion"), &O::lastVersion, ZU_STR("")},
    {ZU_STR("defaultStorage"), &O::defaultStorage, ZU_STR("Disk")},
    {ZU_STR("defaultFocusMode"), &O::defaultFocusMode, ZU_STR("Not set")},
    {ZU_STR("networkAddress"), &O::networkAddress, ZU_STR("")},
    {ZU_STR("networkMACAddress"), &O::networkMACAddress, ZU_STR("")},
    {ZU_STR("networkDiscoveryMode"), &O::networkDiscoveryMode, ZU_STR("Broadcast")},
    {ZU_STR("networkMulticastGroup"), &O::networkMulticastGroup, ZU_STR("239.4.6.8")},
    {ZU_STR("apiServerEndpoint"), &O::apiServerEndpoint, ZU_STR("tcp://127.0.0.1:54544")},
    {ZU_STR("apiPublisherEndpoint"), &O::apiPublisherEndpoint, ZU_STR("tcp://127.0.0.1:54543")},
    {ZU_STR("lightroomServerEndpoint"), &O::lightroomServerEndpoint, ZU_STR("tcp://127.0.0.1:54546")},
    {ZU_STR("lightroomPublisherEndpoint"), &O::lightroomPublisherEndpoint, ZU_STR("tcp://127.0.0.1:54545")},
    {ZU_STR("cameraSelectionMode"), &O::cameraSelectionMode, ZU_STR("Single")},
    {ZU_STR("cameraSelectionGroup"), &O::cameraSelectionGroup, ZU_STR("")},
};

// Unlike the tables with defaults, this one has no count check below. A row here is enough for
// init, free, defaults, read and write.
inline constexpr bufferkey_t kBuffers[] = {
    {ZU_STR("barcodedbState"), &O::barcodedbState},
    {ZU_STR("cameradbState"), &O::cameradbState},
    {ZU_STR("nodedbState"), &O::nodedbState},
    {ZU_STR("photodbState"), &O::photodbState},
};

// Two kinds of rows need care: networkDistributeOptions also decides the network mode for files
// without a networkMode key, and resetSequenceNum and resetBatchNum act while the file is being
// read. Switches outside this table are neither loaded nor saved by the loops.
inline constexpr boolkey_t kBools[] = {
    {ZU_STR("useCustomEditor"), &O::useCustomEditor, false},
    {ZU_STR("wakeScreenSaver"), &O::wakeScreenSaver, true},
    {ZU_STR("checkForUpdates"), &O::checkForUpdates, true},
    {ZU_STR("autoConnect"), &O::autoConnect, true},
    {ZU_STR("autoLoadScript"), &O::autoLoadScript, false},
    {ZU_STR("autoSynchroniseTime"), &O::autoSynchroniseTime, false},
    {ZU_STR("autoScanBarcode"), &O::autoScanBarcode, false},
    {ZU_STR("filterBarcodeScanning"), &O::filterBarcodeScanning, false},
    {ZU_STR("resetSequenceNum"), &O::resetSequenceNum, false},
    {ZU_STR("resetSequenceNumOnEdit"), &O::resetSequenceNumOnEdit, false},
    {ZU_STR("resetBatchNum"), &O::resetBatchNum, false},
    {ZU_STR("resetBatchNumOnEdit"), &O::resetBatchNumOnEdit, false},
    {ZU_STR("autofillSessionName"), &O::autofillSessionName, false},
    {ZU_STR("autofillUniqueTag"), &O::autofillUniqueTag, false},
    {ZU_STR("enableAPI"), &O::enableAPI, false},
    {ZU_STR("enableLightroomPlugin"), &O::enableLightroomPlugin, false},
    {ZU_STR("enableNetwork"), &O::enableNetwork, false},
    {ZU_STR("apiLiveviewConsumer"), &O::apiLiveviewConsumer, false},
    {ZU_STR("networkSendDiscovery"), &O::networkSendDiscovery, true},
    {ZU_STR("networkDistributeOptions"), &O::networkDistributeOptions, false},
    {ZU_STR("networkLiveviewConsumer"), &O::networkLiveviewConsumer, false},
    {ZU_STR("networkPriorityMode"), &O::networkPriorityMode, false},
    {ZU_STR("showGrid"), &O::showGrid, false},
    {ZU_STR("showHistogram"), &O::showHistogram, true},
    {ZU_STR("showHighlights"), &O::showHighlights, false},
    {ZU_STR("showQuickLoupe"), &O::showQuickLoupe, true},
    {ZU_STR("showLiveviewQuickLoupe"), &O::showLiveviewQuickLoupe, false},
    {ZU_STR("showLiveviewIndicator"), &O::showLiveviewIndicator, true},
    {ZU_STR("showPhotosOnCard"), &O::showPhotosOnCard, true},
    {ZU_STR("showMismatchWarning"), &O::showMismatchWarning, true},
    {ZU_STR("showCameraLostPopup"), &O::showCameraLostPopup, true},
    {ZU_STR("showFilmstripPanel"), &O::showFilmstripPanel, true},
    {ZU_STR("showToolPanels"), &O::showToolPanels, true},
    {ZU_STR("applyPhotoRotation"), &O::applyPhotoRotation, true},
    {ZU_STR("applyCameraRotation"), &O::applyCameraRotation, false},
    {ZU_STR("mouseWheelFocus"), &O::mouseWheelFocus, true},
    {ZU_STR("enablePhotoDisplay"), &O::enablePhotoDisplay, true},
    {ZU_STR("persistPhotos"), &O::persistPhotos, false},
    {ZU_STR("startMinimised"), &O::startMinimised, false},
    {ZU_STR("allowShutdownFromLightroom"), &O::allowShutdownFromLightroom, true},
    {ZU_STR("validateFilenames"), &O::validateFilenames, false},
    {ZU_STR("confirmDeleteOperations"), &O::confirmDeleteOperations, true},
};

// Columns are key, member, default, minimum, maximum. Ports end at 65535, the largest 16-bit
// number. The minimum also matters to code that casts to u32, so do not lower one below 0.
// networkTransferSize defaults to 50 * 1024 * 1024 and may go from 64 * 1024 up to 1024 * 1024 *
// 1024.
inline constexpr intkey_t kInts[] = {
    {ZU_STR("triggerPort"), &O::triggerPort, 54443, 0, 65535},
    {ZU_STR("networkPort"), &O::networkPort, 54442, 0, 65535},
    {ZU_STR("networkMaxTransfers"), &O::networkMaxTransfers, 4, 1, 64},
    {ZU_STR("networkTransferSize"), &O::networkTransferSize, 52428800, 65536, 1073741824},
    {ZU_STR("triggerInterval"), &O::triggerInterval, 0, 0, 3600000},
    {ZU_STR("nodeTimeout"), &O::nodeTimeout, 20, 1, 86400},
    {ZU_STR("sessionNum"), &O::sessionNum, 1, 0, S32_MAX},
    {ZU_STR("sequenceNum"), &O::sequenceNum, 1, 0, S32_MAX},
    {ZU_STR("batchNum"), &O::batchNum, 1, 0, S32_MAX},
    {ZU_STR("defaultLiveviewFPS"), &O::defaultLiveviewFPS, 20, 1, 120},
    {ZU_STR("defaultVideoFPS"), &O::defaultVideoFPS, 20, 1, 120},
    {ZU_STR("reviewTime"), &O::reviewTime, 4, 0, 3600},
    {ZU_STR("lineHistory"), &O::lineHistory, 4000, 0, 10000000},
    {ZU_STR("fontSize"), &O::fontSize, 16, 4, 256},
    {ZU_STR("gridRows"), &O::gridRows, 10, 1, 1000},
    {ZU_STR("gridColumns"), &O::gridColumns, 10, 1, 1000},
    {ZU_STR("photoSpacing"), &O::photoSpacing, 8, 0, 1000},
    {ZU_STR("quickLoupeSize"), &O::quickLoupeSize, 20, 1, 100},
};

// Log levels in the file, by name; every one read is written back.
struct levelkey_t {
  // The name stands in the file and the number goes to the log, so the rows may be in any order.
  string_t key;
  u32 level;
};
// A level missing here would be neither loaded nor saved, and its switches would start from the
// log's own settings on each run.
inline constexpr levelkey_t kLevels[] = {
    {ZU_STR("Info"), LOGLEVEL_Info}, {ZU_STR("Debug"), LOGLEVEL_Debug}, {ZU_STR("Error"), LOGLEVEL_Error},
    {ZU_STR("Trace"), LOGLEVEL_Trace}, {ZU_STR("Warning"), LOGLEVEL_Warning}, {ZU_STR("Verbose"), LOGLEVEL_Verbose},
};
// The position is the category's number in the log, so the names must follow the order of the
// LOGCATEGORY values; two swapped names would swap their switches in the file. A name too many
// fails to compile, but one too few leaves an empty key at the end.
inline constexpr string_t kCategories[LOGCATEGORY_Count] = {
    ZU_STR("App"), ZU_STR("Camera"), ZU_STR("Database"), ZU_STR("Example"), ZU_STR("Font"), ZU_STR("General"),
    ZU_STR("Graphics"), ZU_STR("Image"), ZU_STR("Message"), ZU_STR("Network"), ZU_STR("Script"), ZU_STR("Test"),
};
// clang-format on

static_assert(std::size(kStrings) == 21);
// The counts make adding or dropping a row a deliberate act: the build stops until the number is
// changed too.
static_assert(std::size(kBools) == 42);
static_assert(std::size(kInts) == 18);

}  // namespace zu::optionkeys
