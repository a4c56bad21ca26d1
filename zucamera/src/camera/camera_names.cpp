// The name tables of the camera and grid ids, in id order, and their registration.
#include <iterator>

#include "zu/camera/camera_ag.h"
#include "zu/core/core_msgregistry.h"

namespace zu {

namespace {

// One name a line, so that an id is its line and the gaps show.
// clang-format off
constexpr string_t kCameraFields[] = {
    ZU_STR("CameraInfo"),
    ZU_STR("CameraPropertyInfo"),
    ZU_STR("OptionsInfo"),
    ZU_STR("PhotoInfo"),
    ZU_STR("AutoConnect"),
    ZU_STR("AutoSynchroniseTime"),
    ZU_STR("FilenameExpression"),
    ZU_STR("PhotoSessionName"),
    ZU_STR("PhotoSessionNum"),
    ZU_STR("UniqueTag"),
    ZU_STR("Barcode"),
    ZU_STR("DefaultStorage"),
    ZU_STR("DefaultFocusMode"),
    ZU_STR("DownloadPath"),
    ZU_STR("FallbackPath"),
    ZU_STR("ApplicationName"),
    ZU_STR("CameraSelection"),
    ZU_STR("CameraKey"),
    ZU_STR("CameraKeys"),
    ZU_STR("CameraStatus"),
    ZU_STR("CameraName"),
    ZU_STR("CameraSerialNumber"),
    ZU_STR("CameraMake"),
    ZU_STR("CameraModel"),
    ZU_STR("CameraDateTimeOffset"),
    ZU_STR("CameraNumCards"),
    ZU_STR("CameraPropertyType"),
    ZU_STR("CameraPropertyValue"),
    ZU_STR("CameraPropertyRange"),
    ZU_STR("CameraPropertyIsWriteable"),
    ZU_STR("CameraAutofocusIsSupported"),
    ZU_STR("CameraIsFocused"),
    ZU_STR("CameraLiveviewIsSupported"),
    ZU_STR("CameraLiveviewZoomIsSupported"),
    ZU_STR("CameraLiveviewDOFIsSupported"),
    ZU_STR("CameraLiveviewIsEnabled"),
    ZU_STR("CameraLiveviewZoomIsEnabled"),
    ZU_STR("CameraLiveviewDOFIsEnabled"),
    ZU_STR("CameraLiveviewNumFrames"),
    ZU_STR("CameraLiveviewPositionX"),
    ZU_STR("CameraLiveviewPositionY"),
    ZU_STR("CameraLiveviewScaleX"),
    ZU_STR("CameraLiveviewScaleY"),
    ZU_STR("CameraLiveviewFocusStep"),
    ZU_STR("CameraLiveviewImage"),
    ZU_STR("CameraVideoIsSupported"),
    ZU_STR("CameraVideoIsEnabled"),
    ZU_STR("CameraVideoElapsedTime"),
    ZU_STR("CameraBulbIsSupported"),
    ZU_STR("CameraBulbIsEnabled"),
    ZU_STR("CameraMirrorLockupIsSupported"),
    ZU_STR("CameraMirrorLockupIsEnabled"),
    ZU_STR("CameraPowersource"),
    ZU_STR("CameraBatterylevel"),
    ZU_STR("CameraNumPhotosTaken"),
    ZU_STR("CameraNumPhotosFailed"),
    ZU_STR("CameraNumDownloadsComplete"),
    ZU_STR("CameraNumDownloadsFailed"),
    ZU_STR("CameraNumAutofocus"),
    ZU_STR("CameraPhotosPerCapture"),
    ZU_STR("CameraLiveviewFPS"),
    ZU_STR("CameraLiveviewVideoFPS"),
    ZU_STR("CameraShutterButton"),
    ZU_STR("CameraLiveviewSensorWidth"),
    ZU_STR("CameraLiveviewSensorHeight"),
    ZU_STR("CameraLiveviewSensorRegionLeft"),
    ZU_STR("CameraLiveviewSensorRegionBottom"),
    ZU_STR("CameraLiveviewSensorRegionRight"),
    ZU_STR("CameraLiveviewSensorRegionTop"),
    ZU_STR("CameraLiveviewAFRegionLeft"),
    ZU_STR("CameraLiveviewAFRegionBottom"),
    ZU_STR("CameraLiveviewAFRegionRight"),
    ZU_STR("CameraLiveviewAFRegionTop"),
    ZU_STR("CameraDownloadRate"),
    ZU_STR("CameraGroup"),
    ZU_STR("CameraOrientation"),
    ZU_STR("CameraTriggerIndex"),
    ZU_STR("CameraMetadataTimestamp"),
    ZU_STR("PhotoSelection"),
    ZU_STR("PhotoKey"),
    ZU_STR("PhotoKeys"),
    ZU_STR("PhotoLocation"),
    ZU_STR("PhotoName"),
    ZU_STR("PhotoFilename"),
    ZU_STR("PhotoOriginalName"),
    ZU_STR("PhotoComputedName"),
    ZU_STR("PhotoDateCaptured"),
    ZU_STR("PhotoFormat"),
    ZU_STR("PhotoOrientation"),
    ZU_STR("PhotoWidth"),
    ZU_STR("PhotoHeight"),
    ZU_STR("PhotoFilesize"),
    ZU_STR("PhotoIsImage"),
    ZU_STR("PhotoHash"),
    ZU_STR("PhotoBarcode"),
    ZU_STR("PhotoIsScanned"),
    ZU_STR("PhotoSequenceNum"),
    ZU_STR("PhotoBatchNum"),
    ZU_STR("PhotoAperture"),
    ZU_STR("PhotoShutterSpeed"),
    ZU_STR("PhotoISO"),
    ZU_STR("PhotoFocalLength"),
    ZU_STR("PhotoOrigin"),
    ZU_STR("InternalPinID"),
    ZU_STR("NodeTimeout"),
    ZU_STR("PhotoIsHidden"),
    ZU_STR("CameraPropertyStep"),
    ZU_STR("CameraLiveviewFocusIsSupported"),
    ZU_STR("CameraShutterButtonIsSupported"),
    ZU_STR("DefaultLiveviewFPS"),
    ZU_STR("DefaultVideoFPS"),
    ZU_STR("PhotoStorageID"),
    ZU_STR("PhotoPersistentID"),
    ZU_STR("PhotoOriginalPath"),
    ZU_STR("ResetSequenceNumOnEdit"),
    ZU_STR("ResetBatchNumOnEdit"),
    ZU_STR("AutoScanBarcode"),
    ZU_STR("FilterBarcodeScanning"),
    ZU_STR("BarcodeCameraFilter"),
    ZU_STR("CameraPowerZoomIsSupported"),
    ZU_STR("CameraPowerZoomPosition"),
    ZU_STR("CameraPowerZoomDirection"),
    ZU_STR("AddBarcodeToMetadata"),
    ZU_STR("CameraPowerZoomTarget"),
    ZU_STR("CameraLatchIndex"),
    ZU_STR("CameraTriggerInterval"),
    ZU_STR("Unknown"),
};

// These ids start at 1000 like the camera fields. The two sets do not collide, because messages
// are entered through msg_register_id and fields through msgdata_register_field.
constexpr string_t kTransportMessages[] = {
    ZU_STR("DownloadInternal"),
    ZU_STR("LatchInternal"),
    ZU_STR("Unknown"),
};

// Position fixes the id: NodeInfo is entry 21 and so 2021, and the four unassigned entries after
// it keep NodeDiskSpace at 2026. Taking one of them out would shift every later field down by one.
constexpr string_t kGridFields[] = {
    ZU_STR("NetworkTimestamp"),
    ZU_STR("NetworkPort"),
    ZU_STR("NetworkAddress"),
    ZU_STR("NetworkVersion"),
    ZU_STR("DateTime"),
    ZU_STR("Enable"),
    ZU_STR("NodeKey"),
    ZU_STR("NodeName"),
    ZU_STR("NodeVersion"),
    ZU_STR("NodeIsLiveviewConsumer"),
    ZU_STR("NodeDateTime"),
    ZU_STR("NodeUpTime"),
    ZU_STR("TransferData"),
    ZU_STR("TransferSize"),
    ZU_STR("TransferOffset"),
    ZU_STR("NetworkEndpoint"),
    ZU_STR("NodeEndpoint"),
    ZU_STR("NodeSyncVersion"),
    ZU_STR("NodeSyncLocal"),
    ZU_STR("BulbTimer"),
    ZU_STR("CustomText"),
    ZU_STR("NodeInfo"),
    ZU_STR("Unknown"),  // unassigned
    ZU_STR("Unknown"),  // unassigned
    ZU_STR("Unknown"),  // unassigned
    ZU_STR("Unknown"),  // unassigned
    ZU_STR("NodeDiskSpace"),
    ZU_STR("NodePlatform"),
    ZU_STR("NodeSelection"),
    ZU_STR("NodeKeys"),
    ZU_STR("NetworkMode"),
    ZU_STR("NodeNetworkMode"),
    ZU_STR("NodeMemoryUsage"),
    ZU_STR("DeleteFiles"),
    ZU_STR("Unknown"),
};

// A new message goes just before the closing Unknown, where it takes the next id, 2061; put
// further up, it would renumber the messages after it. The closing entry is no message itself: it
// is the text that idnames_is_assigned compares each entry with to find the gaps.
constexpr string_t kGridMessages[] = {
    ZU_STR("NetworkDiscovery"),
    ZU_STR("NetworkPing"),
    ZU_STR("SetOptions"),
    ZU_STR("SetSequenceNum"),
    ZU_STR("SetBatchNum"),
    ZU_STR("RenameCamera"),
    ZU_STR("RenameNode"),
    ZU_STR("RenamePhoto"),
    ZU_STR("DetectCameras"),
    ZU_STR("Connect"),
    ZU_STR("Disconnect"),
    ZU_STR("Shoot"),
    ZU_STR("Autofocus"),
    ZU_STR("Identify"),
    ZU_STR("LiveviewFocus"),
    ZU_STR("LiveviewPosition"),
    ZU_STR("EnableLiveview"),
    ZU_STR("EnableLiveviewZoom"),
    ZU_STR("EnableLiveviewDOF"),
    ZU_STR("EnableVideo"),
    ZU_STR("SetProperty"),
    ZU_STR("Download"),
    ZU_STR("Reshoot"),
    ZU_STR("Delete"),
    ZU_STR("Format"),
    ZU_STR("SyncClocks"),
    ZU_STR("CheckClocks"),
    ZU_STR("CameraUpdated"),
    ZU_STR("NodeUpdated"),
    ZU_STR("PhotoUpdated"),
    ZU_STR("LiveviewUpdated"),
    ZU_STR("PropertyUpdated"),
    ZU_STR("Synchronise"),
    ZU_STR("TransferPhoto"),
    ZU_STR("Unknown"),  // unassigned
    ZU_STR("LiveviewFPS"),
    ZU_STR("SetShutterButton"),
    ZU_STR("RemoveNode"),
    ZU_STR("SyncBatchNum"),
    ZU_STR("SetCameraGroup"),
    ZU_STR("SetCameraOrientation"),
    ZU_STR("SetCameraTriggerIndex"),
    ZU_STR("RelayCustomText"),
    ZU_STR("Unknown"),  // unassigned
    ZU_STR("IncrementProperty"),
    ZU_STR("SetNetworkMode"),
    ZU_STR("CleanNode"),
    ZU_STR("TransferLog"),
    ZU_STR("OptionsUpdated"),
    ZU_STR("RelinkPhoto"),
    ZU_STR("GetCamera"),
    ZU_STR("PowerZoomPosition"),
    ZU_STR("PowerZoomDirection"),
    ZU_STR("Transfer"),
    ZU_STR("PowerZoomStop"),
    ZU_STR("EngageLatch"),
    ZU_STR("ReleaseLatch"),
    ZU_STR("CancelLatch"),
    ZU_STR("EngageTrigger"),
    ZU_STR("ReleaseTrigger"),
    ZU_STR("CancelTrigger"),
    ZU_STR("Unknown"),
};
// clang-format on

template <size_t N>
constexpr idnames_t idnames_make(u32 first, const string_t (&names)[N]) {
  // The count leaves out the last entry, which stays readable at names[count]. For
  // kTransportMessages N is 3 and the count 2, so 1000 and 1001 are its ids. The table is referred
  // to and not copied, so it must live as long as the result.
  return idnames_t{first, enumnames_t{names, u32(N) - 1}};
}

using register_fn = void (*)(u16, const string_t&);
using lookup_fn = const string_t& (*)(u16);

// Skips gaps, and ids that already carry this name: the core registry reports a
// second registration even of the same name.
void idnames_register(const idnames_t& t, register_fn enter, lookup_fn current) {
  for (u32 i = 0; i < t.names.count; ++i) {
    const u32 id = t.first + i;
    // A gap holds the text Unknown, and entering it would register that text as the name of ids
    // such as 2022.
    if (!idnames_is_assigned(t, id)) continue;
    // Lets a register function be called again, since an id that already answers with its own name
    // is passed over. An id that carries a different name still goes to enter, so the core
    // registry sees the clash.
    if (string_eq(current(u16(id)), t.names.names[i])) continue;
    // The cast to u16 loses nothing with these tables, whose highest id is 2060. An id past 65535
    // would wrap round to a low one.
    enter(u16(id), t.names.names[i]);
  }
}

}  // namespace

// The first id given here has to agree with the CAMERAFIELD constants, since the tables hold no
// numbers. CameraInfo becomes 1000, and CameraTriggerInterval, entry 125, becomes 1125.
const idnames_t camerafield_names = idnames_make(1000, kCameraFields);
const idnames_t transportmsg_names = idnames_make(1000, kTransportMessages);
const idnames_t gridfield_names = idnames_make(2000, kGridFields);
// Shares its numbers with gridfield_names: 2000 is NetworkDiscovery as a message and
// NetworkTimestamp as a field. An id therefore means something only together with its table.
const idnames_t gridmsg_names = idnames_make(2000, kGridMessages);

// The + 1 is the closing Unknown. These checks stop the build when a name is added or dropped
// without a new count, but two swapped names pass, as the count stays the same.
static_assert(std::size(kCameraFields) == 126 + 1);
static_assert(std::size(kTransportMessages) == 2 + 1);
static_assert(std::size(kGridFields) == 34 + 1);  // 2000-2033, 2022-2025 unassigned
static_assert(std::size(kGridMessages) == 61 + 1);  // 2000-2060, 2034 and 2043 unassigned

// Id 2026 in gridfield_names becomes index 26, NodeDiskSpace, while a gap such as 2022 leads to an
// entry that reads Unknown. The range is not checked here; an index past the end is left to
// enumnames_name.
const string_t& idnames_name(const idnames_t& t, u64 id) {
  return enumnames_name(t.names, id - t.first);  // below `first` wraps past the end
}

bool idnames_is_assigned(const idnames_t& t, u64 id) {
  // Unsigned subtraction lets one comparison cover both ends. In gridfield_names 1999 becomes the
  // largest u64 and 2034 becomes 34, and both fail the test against a count of 34.
  const u64 index = id - t.first;
  // The range test must come first, as it guards the array access. A gap is known by its text
  // alone, so a real id must not be named Unknown: it would count as unassigned and never be
  // registered.
  return index < t.names.count && string_ne(t.names.names[index], t.names.names[t.names.count]);
}

u32 idnames_num_assigned(const idnames_t& t) {
  u32 n = 0;
  // Walks the whole table, so the result can be lower than the count: gridfield_names has 34
  // entries and 30 assigned ids, gridmsg_names 61 and 59.
  for (u32 i = 0; i < t.names.count; ++i) n += idnames_is_assigned(t, u64(t.first) + i) ? 1 : 0;
  return n;
}

// Each lookup passed here and below must read the registry that its register function fills,
// because idnames_register relies on it to see what is already entered.
void camerafield_register() { idnames_register(camerafield_names, msgdata_register_field, msgdata_field_name); }
void gridfield_register() { idnames_register(gridfield_names, msgdata_register_field, msgdata_field_name); }
void gridmsg_register() { idnames_register(gridmsg_names, msg_register_id, msg_id_name); }
void transportmsg_register() { idnames_register(transportmsg_names, msg_register_id, msg_id_name); }

}  // namespace zu
