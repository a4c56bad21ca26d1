// Camera operations on a device: capture-like tasks, the photo-object path from
// ObjectAdded to the saved file, reshoot, delete and relink.
#include "ptp_photo_fixture.h"

namespace zu::test {
namespace {

// Splits a capture into its two halves, so that a test can look at the device between the arrival
// of the photos and the end of the capture.
class MtpDevicePhotoTest : public PtpPhotoTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since it prepares the camera that the next line scripts. The
    // reply to InitiateCapture is a standing one, as some tests capture more than once.
    PtpPhotoTest::SetUp();
    camera.answer(MTPOP_InitiateCapture);
  }
  // The camera delivers a photo: ObjectAdded, then CaptureComplete.
  void deliver(u32 handle, ObjectInfoFixture info, const bytes_t& bytes) {
    // The replies are scripted before the event, because the device asks for the object info while
    // it handles ObjectAdded. Nothing is handled until the next poll. Empty bytes leave GetObject
    // without a reply, for photos that are not meant to be downloaded.
    camera.answer_once(MTPOP_GetObjectInfo, FakeCamera::OK, info.bytes());
    if (!bytes.empty()) camera.answer_once(MTPOP_GetObject, FakeCamera::OK, bytes);
    camera.queue_event(MTPEVENT_ObjectAdded, handle);
  }
  // The single poll also handles any ObjectAdded still waiting, so a test may skip its own poll
  // when it has nothing to check in between.
  void complete() {
    camera.queue_event(MTPEVENT_CaptureComplete, 0);
    mtpdevice_poll(dev);
  }
  // Returns a copy, so it stays valid when the device's list changes. Results pile up in that list
  // until mtpdevice_clear_updates, and tests that count them depend on when it was last called.
  std::vector<mtptaskresult_t> completed() const {
    return std::vector<mtptaskresult_t>(array_cbegin(dev.completed_tasks), array_cend(dev.completed_tasks));
  }
};

// Each refused mode must report task 7 as failed straight away, without a poll and without sending
// InitiateCapture. Only the plain mode waits for CaptureComplete.
TEST_F(MtpDevicePhotoTest, CaptureFailsAtOnceInBulbOrMirrorLockupModeOrWithoutAHook) {
  enum mode_t { Plain, Bulb, MirrorLockup, NoHook, Busy };
  const mode_t modes[] = {Plain, Bulb, MirrorLockup, NoHook, Busy};
  for (mode_t m : modes) {
    SCOPED_TRACE(m);
    // Drops the result of the previous mode, so that exactly one result is expected in each pass.
    mtpdevice_clear_updates(dev);
    camera.clear_calls();
    dev.camera.bulb.is_enabled = m == Bulb;
    dev.camera.mirrorlockup.is_enabled = m == MirrorLockup;
    dev.hooks.capture = m == NoHook ? nullptr : mtpgeneric_capture;
    if (m == Busy) {
      // Task 1 occupies the device, so the capture with task 7 is turned down while task 1 goes on
      // running.
      ASSERT_TRUE(mtpdevice_begin_task(dev, 1, string_empty()));
    }
    mtpdevice_capture(dev, text_t("remote"), 7);
    if (m == Plain) {
      EXPECT_TRUE(dev.camera.capture.is_pending);
      EXPECT_EQ(camera.count(MTPOP_InitiateCapture), 1u);
      EXPECT_EQ(text(dev.task_origin), "remote");
      complete();
    } else {
      EXPECT_EQ(camera.count(MTPOP_InitiateCapture), 0u);
      EXPECT_FALSE(dev.camera.capture.is_pending);
    }
    // Taken before the busy case ends task 1 below, so the list holds the result of task 7 alone.
    std::vector<mtptaskresult_t> done = completed();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].task_id, 7u);
    EXPECT_EQ(done[0].success, m == Plain);
    if (m == Busy) mtpdevice_end_task(dev, true);
    EXPECT_FALSE(dev.task_pending);
  }
}

TEST_F(MtpDevicePhotoTest, TwoPhotosACaptureShareTheirNumbersAndRaiseTheBatchOncePerPair) {
  set_storage(CAMERASTORAGE_Card);
  dev.camera.photos_per_capture = 2;
  const u32 batch = dev.camera.batch_num;
  // Shot 0 uses handles 0x100 and 0x101, shot 1 uses 0x102 and 0x103. Within a shot the RAW file
  // is announced first and the JPEG second.
  for (u32 shot = 0; shot < 2; ++shot) {
    mtpdevice_capture(dev, text_t("remote"), 10 + shot);
    deliver(0x100 + shot * 2, objectinfo("IMG_000" + std::to_string(shot) + ".CR2", 100, 0x3000), {});
    deliver(0x101 + shot * 2, objectinfo("IMG_000" + std::to_string(shot) + ".JPG", 100), {});
    // Both photos are recorded while the capture is still pending. The batch number goes up
    // afterwards, so the pair carries the number from before the rise.
    mtpdevice_poll(dev);
    complete();
    EXPECT_EQ(dev.camera.batch_num, batch + shot + 1);
  }
  ASSERT_EQ(array_size(dev.objects), 4u);
  // Objects 0 and 1 come from the first shot, 2 and 3 from the second, so i % 2 is the place in
  // the pair and i / 2 is the shot. The photos carry batch, batch, batch + 1, batch + 1, while the
  // device itself has moved on to batch + 2.
  for (u64 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(object(i).owner_index, i);
    EXPECT_EQ(object(i).capture_index, i % 2);
    EXPECT_EQ(object(i).photo.batch_num, batch + i / 2);
    EXPECT_EQ(text(object(i).photo.origin), "remote");
  }
  EXPECT_EQ(object(1).photo.sequence_num, object(0).photo.sequence_num);
  EXPECT_EQ(object(2).photo.sequence_num, object(0).photo.sequence_num + 1);
  EXPECT_EQ(camera.count(MTPOP_GetObject), 0u);  // Card: recorded, not downloaded
  EXPECT_EQ(array_size(dev.pending_downloads), 0u);
}

// The operator reshoots the JPEG of a RAW+JPEG pair: the new pair refills both
// objects, and each earlier file goes only once its successor is saved.
TEST_F(MtpDevicePhotoTest, AReshootOfTheJpegRefillsItsPairAndReplacesTheFilesOnlyOnceSaved) {
  dev.camera.photos_per_capture = 2;
  const bytes_t raw = jpeg(), jpg = jpeg();
  mtpdevice_capture(dev, text_t("remote"), 1);
  deliver(0x100, objectinfo("IMG_0001.CR2", raw.size(), 0x3000), raw);
  deliver(0x101, objectinfo("IMG_0001.JPG", jpg.size()), jpg);
  mtpdevice_poll(dev);
  complete();
  download_all();
  ASSERT_TRUE(object(0).is_saved && object(1).is_saved) << log.dump();
  // Copied now because the reshoot refills these same objects, and the keys must come through
  // unchanged.
  const std::string key0 = text(object(0).photo.key), key1 = text(object(1).photo.key);
  const u32 batch = dev.camera.batch_num;

  // Asking for the second photo of the pair moves the reshoot back to the first, object(0). The
  // incoming CR2 then refills object 0 and the JPG refills object 1. Starting at object 1 would
  // put the CR2 in the JPEG's place.
  mtpdevice_reshoot(dev, &object(1), 2);
  EXPECT_EQ(dev.reshoot_object, &object(0));
  deliver(0x200, objectinfo("IMG_0002.CR2", raw.size(), 0x3000), raw);
  deliver(0x201, objectinfo("IMG_0002.JPG", jpg.size()), jpg);
  mtpdevice_poll(dev);
  complete();
  // Still two objects, not four. The handle now points at the new shot, but the key and the name
  // stem are those of the first one.
  ASSERT_EQ(array_size(dev.objects), 2u);
  EXPECT_EQ(text(object(0).photo.key), key0);
  EXPECT_EQ(text(object(1).photo.key), key1);
  EXPECT_EQ(object(1).info.handle, 0x201u);
  EXPECT_EQ(text(object(0).photo.computed_name), "IMG_0001.CR2");  // the stem stays
  EXPECT_EQ(dev.camera.batch_num, batch);  // a reshoot is no new batch
  // Until the new photos are saved the earlier files stay.
  EXPECT_TRUE(exists(photos() + "IMG_0001.JPG"));
  download_all();
  EXPECT_TRUE(object(1).is_saved);
  EXPECT_EQ(text(object(1).photo.name), "IMG_0001.JPG");
  EXPECT_TRUE(exists(photos() + "IMG_0001.JPG"));
  // The new file takes over the old name and is not put beside it under a numbered one.
  EXPECT_FALSE(exists(photos() + "IMG_0001_1.JPG"));
  // One result for the capture and one for the reshoot, as the updates were not cleared in
  // between.
  ASSERT_EQ(completed().size(), 2u);
  EXPECT_TRUE(completed()[1].success);
}

// The reshoot has already refilled the object with a new handle when its download fails. The
// object must then still describe the file on disk, with the earlier path, hash and location, or
// the saved photo would be lost to the caller.
TEST_F(MtpDevicePhotoTest, AReshootWhoseDownloadFailsKeepsTheEarlierPhoto) {
  const bytes_t bytes = jpeg();
  deliver(0x100, objectinfo("IMG_0001.JPG", bytes.size()), bytes);
  mtpdevice_poll(dev);
  download_all();
  ASSERT_TRUE(object(0).is_saved);
  const std::string hash = text(object(0).photo.hash);
  mtpdevice_reshoot(dev, &object(0), 2);
  camera.answer_once(MTPOP_GetObjectInfo, FakeCamera::OK, objectinfo("IMG_0002.JPG", bytes.size()).bytes());
  // The failing reply carries no photo data. The info before it succeeds, so the failure falls in
  // the download and not in the announcement.
  camera.answer_once(MTPOP_GetObject, 0x2019);  // DeviceBusy
  camera.queue_event(MTPEVENT_ObjectAdded, 0x101);
  complete();
  download_all();
  // The message gives IMG_0001.JPG although the camera called the new shot IMG_0002.JPG, since a
  // reshoot keeps the stem of the photo it replaces.
  EXPECT_TRUE(log.contains("123456] failed to download: IMG_0001.JPG", LOGLEVEL_Error)) << log.dump();
  const mtpobject_t& o = object(0);
  EXPECT_TRUE(o.is_saved);
  EXPECT_EQ(text(o.photo.file_path.path), photos() + "IMG_0001.JPG");
  EXPECT_EQ(text(o.photo.hash), hash);
  EXPECT_EQ(o.photo.location, PHOTOLOCATION_LocalDisk);
  EXPECT_TRUE(exists(photos() + "IMG_0001.JPG"));
}

// Card leaves the photo on the camera, Disk moves it to the computer, and Both copies it. An
// unknown mode acts like Both, so nothing is deleted from the card when the setting can't be read.
TEST_F(MtpDevicePhotoTest, StorageModeDecidesDownloadAndDeletion) {
  struct row_t {
    s32 storage;
    bool downloaded, deleted;
  };
  const row_t rows[] = {{CAMERASTORAGE_Card, false, false},
                        {CAMERASTORAGE_Disk, true, true},
                        {CAMERASTORAGE_Both, true, false},
                        {CAMERASTORAGE_Unknown, true, false}};
  const bytes_t bytes = jpeg();
  u32 handle = 0x100;
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.storage);
    camera.clear_calls();
    dev.storage = r.storage;
    // Index the next photo will get. The list isn't emptied between rows, so it runs from 0 to 3.
    const u64 i = array_size(dev.objects);
    deliver(handle, objectinfo("IMG_" + std::to_string(handle) + ".JPG", bytes.size()), bytes);
    mtpdevice_poll(dev);
    // A queued download alone makes the camera busy, before any byte is transferred. In Card mode
    // nothing is queued and the status stays ready.
    EXPECT_EQ(dev.camera.status, r.downloaded ? CAMERASTATUS_Busy : CAMERASTATUS_Ready);
    download_all();
    EXPECT_EQ(dev.camera.status, CAMERASTATUS_Ready);
    EXPECT_EQ(camera.count(MTPOP_GetObject, handle), r.downloaded ? 1u : 0u);
    EXPECT_EQ(camera.count(MTPOP_DeleteObject, handle), r.deleted ? 1u : 0u);
    EXPECT_EQ(object(i).is_saved, r.downloaded);
    // The exists flag is about the copy on the camera. After a Disk download the photo is
    // therefore saved and no longer existing at once.
    EXPECT_EQ(object(i).exists, !r.deleted);
    EXPECT_EQ(object(i).photo.location, r.downloaded ? PHOTOLOCATION_LocalDisk : PHOTOLOCATION_Camera);
    ++handle;
  }
}

// Notes which download hook the device picked. The two hooks below only set their flag and return
// false, so no photo data is needed and mtpdevice_download_object reports failure for every row.
struct route_t {
  const char* name;
  bool memory;
  bool file;
};
route_t g_route;
bool route_memory(mtpdevice_t&, mtpobject_t&, mtpbuffer_t&) {
  g_route.memory = true;
  return false;
}
bool route_file(mtpdevice_t&, mtpobject_t&) {
  g_route.file = true;
  return false;
}

TEST_F(MtpDevicePhotoTest, ImagesUpTo200MiBComeDownIntoMemoryLargerOnesAndVideosToAFile) {
  struct row_t {
    u32 size;
    uint16_t format;
    bool in_memory, has_file_hook;
    bool to_memory;
  };
  // 200 << 20 is 209715200 bytes. The limit is inclusive: an image of exactly that size goes to
  // memory and one byte more sends it to a file.
  const u32 limit = 200u << 20;
  // The size counts only when there is a choice. A photo held in camera memory goes to memory at
  // any size, and so does a large one when no file hook is installed. The video goes to a file
  // although it has only 1000 bytes.
  const row_t rows[] = {
      {limit, 0x3801, false, true, true},       {limit + 1, 0x3801, false, true, false},
      {limit + 1, 0x3801, true, true, true},    {limit + 1, 0x3801, false, false, true},
      {1000, 0x300D /* MPEG */, false, true, false},
  };
  dev.hooks.download_object = route_memory;
  // In Card mode a new object isn't queued for download, so the direct call below is the only one
  // that reaches the hooks.
  set_storage(CAMERASTORAGE_Card);
  u32 handle = 0x100;
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::Message() << r.size << " memory " << r.in_memory << " file hook " << r.has_file_hook);
    g_route = route_t{};
    dev.hooks.download_object_to_file = r.has_file_hook ? route_file : nullptr;
    set_storage(CAMERASTORAGE_Card);
    mtpobjectinfo_t info;
    mtpobjectinfo_init(info);
    info.handle = handle++;
    info.format = r.format;
    info.num_bytes = r.size;
    string_set_const(info.filename, "IMG.JPG");
    mtpobject_t* o = mtpdevice_add_object(dev, info, r.in_memory, false);
    ASSERT_NE(o, nullptr);
    mtpdownload_t d{0, o, false};
    EXPECT_FALSE(mtpdevice_download_object(dev, d));
    EXPECT_EQ(g_route.memory, r.to_memory);
    EXPECT_EQ(g_route.file, !r.to_memory);
    mtpobjectinfo_free(info);
  }
}

TEST_F(MtpDevicePhotoTest, TheSameFileReportedTwiceWithinTheGroupWindowIsIgnored) {
  // The message is logged at verbose level. Without this the count at the end of each row would be
  // 0 whatever the device did.
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_Camera, true);
  struct row_t {
    u32 per_capture;
    std::vector<std::string> names;
    size_t objects;
  };
  // With one photo per capture only the last object is compared, so in A, B, A the second A meets
  // B and is recorded. With two per capture the window reaches back over both, and the second A is
  // dropped.
  const row_t rows[] = {
      {1, {"A.JPG", "A.JPG"}, 1},
      {1, {"A.JPG", "B.JPG", "A.JPG"}, 3},  // outside a window of 1
      {2, {"A.JPG", "B.JPG", "A.JPG"}, 2},  // inside a window of 3
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.names.size());
    // Each row starts with an empty list. Photos left from the row before could otherwise fall
    // inside the window and be taken for duplicates.
    mtpdevice_clean_objects(dev);
    set_storage(CAMERASTORAGE_Card);
    dev.camera.photos_per_capture = r.per_capture;
    log.clear();
    u32 handle = 0x100;
    for (const std::string& n : r.names) announce(handle++, objectinfo(n, 500), {});
    EXPECT_EQ(array_size(dev.objects), r.objects);
    // Every name that made no object must have logged one line, which gives 1, 0 and 1 for the
    // three rows.
    EXPECT_EQ(log.count("123456] ignoring duplcate PTP pbject: A.JPG", LOGLEVEL_Verbose),
              r.names.size() - r.objects);
  }
}

// A shot taken to identify the camera is thrown away by the route that fits where it lies. One on
// the card is deleted with DeleteObject, one in camera memory is released through the hook, and
// neither enters the object list.
TEST_F(MtpDevicePhotoTest, IdentifyShotsNeverBecomePhotos) {
  for (bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory);
    released.clear();
    camera.clear_calls();
    mtpdevice_identify(dev, 5);
    EXPECT_TRUE(dev.identify_pending);
    EXPECT_EQ(camera.count(MTPOP_InitiateCapture), 1u);
    camera.answer_once(MTPOP_GetObjectInfo, FakeCamera::OK, objectinfo("IMG_0009.JPG", 500).bytes());
    // Called directly instead of through an event, because the test has to choose the in_memory
    // flag itself.
    ASSERT_TRUE(mtpdevice_object_added(dev, 0x99, in_memory));
    EXPECT_EQ(array_size(dev.objects), 0u);
    EXPECT_EQ(camera.count(MTPOP_DeleteObject, 0x99), in_memory ? 0u : 1u);
    EXPECT_EQ(released.size(), in_memory ? 1u : 0u);
    mtpdevice_end_capture(dev, true);
    EXPECT_FALSE(dev.identify_pending);
  }
}

// Photos in camera memory are fetched ahead of those on the card, even when they arrive later.
// Within each kind the order of arrival is kept.
TEST_F(MtpDevicePhotoTest, CameraMemoryPhotosQueueBeforeCardPhotosAndDeleteWithoutTheHook) {
  set_storage(CAMERASTORAGE_Both);
  const bytes_t bytes = jpeg();
  announce(0x1, objectinfo("CARD1.JPG", bytes.size()), bytes);
  announce(0x2, objectinfo("CARD2.JPG", bytes.size()), bytes);
  announce(0xFFFF0001, objectinfo("MEM1.JPG", bytes.size()), {}, true);
  announce(0xFFFF0002, objectinfo("MEM2.JPG", bytes.size()), {}, true);
  std::vector<std::string> order;
  for (u64 i = 0; i < array_size(dev.pending_downloads); ++i)
    order.push_back(text(array_get(dev.pending_downloads, i)->object->photo.original_name));
  EXPECT_EQ(order, (std::vector<std::string>{"MEM1.JPG", "MEM2.JPG", "CARD1.JPG", "CARD2.JPG"}));
  EXPECT_TRUE(mtpdevice_needs_download(dev));
  // Deleting a photo the camera holds is releasing it: the card hook is not used.
  dev.hooks.remove_photo = nullptr;
  // Objects stay in order of arrival, unlike the queue, so object(3) is MEM2 and object(0) is
  // CARD1.
  EXPECT_TRUE(mtpdevice_delete_photo(dev, &object(3)));
  EXPECT_FALSE(mtpdevice_delete_photo(dev, &object(0)));  // no hook for a card photo
  // Dropping the queue releases, as failed, what the camera still holds.
  mtpdevice_cancel_downloads(dev);
  EXPECT_EQ(dev.camera.status, CAMERASTATUS_Ready);
  // MEM2 was released by the delete and MEM1 by the cancel. Two entries in all means that the
  // cancel did not release MEM2 a second time. The card photos are only taken off the queue and
  // remain on the camera.
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].handle, 0xFFFF0002u);
  EXPECT_EQ(released[1].handle, 0xFFFF0001u);
  EXPECT_FALSE(released[0].success || released[1].success);
  EXPECT_TRUE(object(0).exists);
}

TEST_F(MtpDevicePhotoTest, ASessionEndingWithDownloadsQueuedCompletesTheirTasksAsFailed) {
  // Card mode keeps the announcements from queueing anything, so the queue holds just the two
  // downloads added by hand.
  set_storage(CAMERASTORAGE_Card);
  announce(0x1, objectinfo("A.JPG", 500), {});
  announce(0x2, objectinfo("B.JPG", 500), {});
  // Task id 0 means that no task hangs on this download, so its loss at disconnect reports
  // nothing. The second download carries task 12, which must be reported as failed.
  ASSERT_TRUE(mtpdevice_queue_download(dev, &object(0), 0));
  EXPECT_TRUE(mtpdevice_needs_download(dev));
  ASSERT_TRUE(mtpdevice_queue_download(dev, &object(1), 12));
  // While a task runs, a download that completes a task of its own waits.
  ASSERT_TRUE(mtpdevice_begin_task(dev, 13, string_empty()));
  EXPECT_FALSE(mtpdevice_needs_download(dev));
  mtpdevice_end_task(dev, true);
  EXPECT_TRUE(mtpdevice_needs_download(dev));
  // Removes the result of task 13, leaving only what the disconnect itself reports.
  mtpdevice_clear_updates(dev);
  mtpdevice_disconnect(dev);
  EXPECT_TRUE(log.contains("123456] PTP device has pending downloads: 2", LOGLEVEL_Warning)) << log.dump();
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_EQ(completed()[0].task_id, 12u);
  EXPECT_FALSE(completed()[0].success);
  EXPECT_TRUE(array_is_empty(dev.pending_downloads));
  EXPECT_EQ(dev.camera.status, CAMERASTATUS_Disconnected);
}

// Whether the photo is already there is decided by the file on disk and not by is_saved alone.
// Task 21 succeeds without a transfer, and task 22 fetches the photo again after the file has been
// removed.
TEST_F(MtpDevicePhotoTest, ASavedPhotoIsNotDownloadedAgainWhileItsFileIsThere) {
  const bytes_t bytes = jpeg();
  announce(0x10, objectinfo("IMG_0001.JPG", bytes.size()), bytes);
  download_all();
  ASSERT_TRUE(object(0).is_saved);
  camera.clear_calls();
  ASSERT_TRUE(mtpdevice_queue_download(dev, &object(0), 21));
  download_all();
  EXPECT_TRUE(log.contains("123456] photo already downloaded: " + photos() + "IMG_0001.JPG", LOGLEVEL_Warning));
  EXPECT_EQ(camera.count(MTPOP_GetObject), 0u);
  // Its file gone, the photo comes down again.
  std::filesystem::remove(photos() + "IMG_0001.JPG");
  // The bytes scripted by announce were used up by the first download, so the repeat needs a reply
  // of its own.
  camera.answer_once(MTPOP_GetObject, FakeCamera::OK, bytes);
  ASSERT_TRUE(mtpdevice_queue_download(dev, &object(0), 22));
  download_all();
  EXPECT_EQ(camera.count(MTPOP_GetObject), 1u);
  EXPECT_TRUE(exists(photos() + "IMG_0001.JPG"));
  ASSERT_EQ(completed().size(), 2u);
  EXPECT_TRUE(completed()[0].success && completed()[1].success);
}

TEST_F(MtpDevicePhotoTest, APhotoRemovedFromTheCardBeforeItWasSavedIsMarkedDeleted) {
  set_storage(CAMERASTORAGE_Card);
  announce(0x10, objectinfo("IMG_0001.JPG", 500), {});
  // From here on the updates come from the deletion alone, so the checks below can't be met by the
  // announcement.
  mtpdevice_clear_updates(dev);
  ASSERT_TRUE(mtpdevice_delete_photo(dev, &object(0)));
  EXPECT_EQ(camera.count(MTPOP_DeleteObject, 0x10), 1u);
  EXPECT_FALSE(object(0).exists);
  // No copy is left anywhere, since the photo was never saved. A photo saved before its removal
  // from the card keeps the LocalDisk location instead.
  EXPECT_EQ(object(0).photo.location, PHOTOLOCATION_Deleted);
  EXPECT_EQ(array_size(dev.updated_objects), 1u);
  EXPECT_TRUE(dev.updates & CAMERAUPDATEFLAG_Photo);
  // Deleting twice still counts as success, but the second call sends nothing to the camera.
  EXPECT_TRUE(mtpdevice_delete_photo(dev, &object(0)));  // already gone
  EXPECT_EQ(camera.count(MTPOP_DeleteObject, 0x10), 1u);
}

// The queue finds an object by its owner index, as delete does; its place in its
// capture group says nothing about where it is in the list.
TEST_F(MtpDevicePhotoTest, QueueingChecksOwnershipByTheOwnerIndex) {
  set_storage(CAMERASTORAGE_Card);
  announce(0x1, objectinfo("A.JPG", 500), {});
  // The list holds one object, so a lookup by this value would miss it, while owner_index is still
  // 0.
  object(0).capture_index = 3;  // a later photo of a group whose first went before
  EXPECT_TRUE(mtpdevice_queue_download(dev, &object(0), 0));
  mtpdevice_cancel_downloads(dev);
  EXPECT_EQ(asserts(), 0u);
  // An object of another list is refused with the assertion.
  allow_asserts();
  mtpobject_t* stranger = mtpobject_create();
  // The owner key matches, the object exists and index 0 is in range. Only comparing the pointer
  // with the entry at that index can tell the stranger apart.
  string_set(stranger->photo.owner, dev.camera.key);
  stranger->owner_index = 0;
  stranger->exists = true;
  EXPECT_FALSE(mtpdevice_queue_download(dev, stranger, 0));
  EXPECT_NE(last_assert().find("object == array_get(obj.objects, object->owner_index)"), std::string::npos)
      << last_assert();
  // The device refused the object and did not take it over, so the test destroys it.
  mtpobject_destroy(stranger);
}

TEST_F(MtpDevicePhotoTest, RelinkFindsAPhotoByNameSkippingFoldersAndReadsEachObjectOnce) {
  // The camera lists four objects: a folder, two photos, and one it cannot describe.
  camera.answer(MTPOP_GetObjectHandles, FakeCamera::OK, PtpBytes().array32({1, 2, 3, 4}).bytes());
  // The three answers serve handles 1 to 3 in that order and are given once each, and handle 4 has
  // none. A second read of a handle would find no answer, so the later rows work only if the
  // device keeps what it has read.
  camera.answer_once(MTPOP_GetObjectInfo, FakeCamera::OK, objectinfo("DCIM", 0, 0x3001).bytes());
  camera.answer_once(MTPOP_GetObjectInfo, FakeCamera::OK, objectinfo("IMG_0001.JPG", 500).bytes());
  camera.answer_once(MTPOP_GetObjectInfo, FakeCamera::OK, objectinfo("IMG_0002.JPG", 500).bytes());
  struct row_t {
    const char* path;
    bool found;
  };
  const row_t rows[] = {{"IMG_0002.JPG", true}, {"IMG_0001.JPG", true}, {"NOPE.JPG", false}, {"DCIM", false}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.path);
    // Empties the photo list but not what earlier rows learned about the camera's objects, which
    // is why the handles are requested only once over all rows.
    ASSERT_TRUE(mtpdevice_clean_objects(dev));
    log.clear();
    // The last three arguments come back as the session, batch and sequence numbers, 3, 4 and 7.
    const bool found = mtpdevice_relink_photo(dev, text_t("6f1c0f8e-2f54-4b59-9d3b-6a5f3c7d2e10"), text_t(r.path),
                                              string_empty(), 0x00010001, text_t("Cam_0007.JPG"), text_t("Day1"), 3,
                                              4, 7);
    EXPECT_EQ(found, r.found) << log.dump();
    if (r.found) {
      ASSERT_EQ(array_size(dev.objects), 1u);
      const photo_t& p = object(0).photo;
      EXPECT_EQ(text(object(0).info.filename), r.path);
      EXPECT_EQ(text(p.key), "6f1c0f8e-2f54-4b59-9d3b-6a5f3c7d2e10");
      EXPECT_EQ(text(p.computed_name), "Cam_0007.JPG");
      EXPECT_EQ(text(p.session_name), "Day1");
      EXPECT_EQ(p.session_num, 3u);
      EXPECT_EQ(p.batch_num, 4u);
      EXPECT_EQ(p.sequence_num, 7u);
      EXPECT_TRUE(object(0).exists);
      EXPECT_TRUE(log.contains(std::string("123456] relinked camera object: ") + r.path));
    } else {
      EXPECT_EQ(array_size(dev.objects), 0u);
      EXPECT_TRUE(log.contains(std::string("123456] failed to relink camera object: ") + r.path));
    }
  }
  EXPECT_EQ(camera.count(MTPOP_GetObjectHandles), 1u);
  EXPECT_EQ(camera.count(MTPOP_GetObjectInfo, 3), 1u);  // kept from the first walk
}

TEST_F(MtpDevicePhotoTest, RelinkFindsAPhotoByItsPersistentId) {
  // A camera whose photos carry the persistent unique object id.
  mtpdevice_clear_updates(dev);
  // The set of supported operations has to be in place before connecting, so the device from the
  // fixture is freed and a new one is connected with the extended list. Its hooks have to be
  // installed again too.
  mtpdevice_free(dev);
  mtpdevice_init(dev);
  DeviceInfoFixture info = standard_deviceinfo();
  info.operations.push_back(0x1007);
  info.operations.push_back(0x9801);
  info.operations.push_back(0x9803);
  camera.set_deviceinfo(info);
  camera.answer(0x9801, FakeCamera::OK, PtpBytes().array16({0xDC41}).bytes());
  connect();
  install_hooks();
  // Builds a 16-byte id as the camera sends it. The text form is written highest byte first, so
  // puoid(0x02) reads as 31 zeros followed by a 2.
  auto puoid = [](uint8_t last) {
    bytes_t b(16, 0);
    b[0] = last;  // little-endian: the lowest byte first
    return b;
  };
  camera.answer(MTPOP_GetObjectHandles, FakeCamera::OK, PtpBytes().array32({1, 2}).bytes());
  camera.answer_once(MTPOP_GetObjectInfo, FakeCamera::OK, objectinfo("IMG_0001.JPG", 500).bytes());
  camera.answer_once(MTPOP_GetObjectPropValue, FakeCamera::OK, puoid(0x01));
  camera.answer_once(MTPOP_GetObjectInfo, FakeCamera::OK, objectinfo("IMG_0002.JPG", 500).bytes());
  camera.answer_once(MTPOP_GetObjectPropValue, FakeCamera::OK, puoid(0x02));
  // The path on the camera changed (another card reader renamed it): the id still finds it.
  ASSERT_TRUE(mtpdevice_relink_photo(dev, text_t("6f1c0f8e-2f54-4b59-9d3b-6a5f3c7d2e10"), text_t("RENAMED.JPG"),
                                     text_t("00000000000000000000000000000002"), 0, text_t("Cam_0001.JPG"),
                                     string_empty(), 0, 0, 0))
      << log.dump();
  EXPECT_EQ(object(0).info.handle, 2u);
  EXPECT_EQ(text(object(0).photo.persistent_id), "00000000000000000000000000000002");
  EXPECT_EQ(camera.count(MTPOP_GetObjectPropValue, 2), 1u);
}

TEST_F(MtpDevicePhotoTest, ARelinkNameThatWouldLeaveThePhotoFolderIsRefused) {
  camera.answer(MTPOP_GetObjectHandles, FakeCamera::OK, PtpBytes().array32({1}).bytes());
  camera.answer(MTPOP_GetObjectInfo, FakeCamera::OK, objectinfo("IMG_0001.JPG", 500).bytes());
  // The photo itself is on the camera and its path matches, so the refusal can only come from the
  // computed name. It has to happen before an object is added, as the list must stay empty.
  EXPECT_FALSE(mtpdevice_relink_photo(dev, text_t("6f1c0f8e-2f54-4b59-9d3b-6a5f3c7d2e10"), text_t("IMG_0001.JPG"),
                                      string_empty(), 0, text_t("../../outside.JPG"), string_empty(), 0, 0, 0));
  EXPECT_TRUE(log.contains("photo path leaves the photo folder", LOGLEVEL_Error)) << log.dump();
  EXPECT_EQ(array_size(dev.objects), 0u);
}

TEST_F(MtpDevicePhotoTest, ImmediateOperationsNeedAnIdleDevice) {
  // Static because the hooks are lambdas without captures. It counts the live view and format
  // hooks together.
  static int calls = 0;
  dev.hooks.enable_liveview = [](mtpdevice_t&, bool) {
    ++calls;
    return true;
  };
  dev.hooks.format_cards = [](mtpdevice_t&) {
    ++calls;
    return true;
  };
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy);
    calls = 0;
    if (busy) {
      ASSERT_TRUE(mtpdevice_begin_task(dev, 3, string_empty()));
    }
    EXPECT_EQ(mtpdevice_enable_liveview(dev, true), !busy);
    EXPECT_EQ(dev.liveview_requested, true);  // stays from the first pass when busy
    EXPECT_EQ(mtpdevice_step_property(dev, CAMERAPROPERTYTYPE_Aperture, 1), !busy);
    EXPECT_TRUE(mtpdevice_format_cards(dev));  // needs no idleness
    // When idle both hooks run, which makes 2. When busy only the format hook runs, which makes 1.
    EXPECT_EQ(calls, busy ? 1 : 2);
    if (busy) mtpdevice_end_task(dev, true);
  }
}

TEST_F(MtpDevicePhotoTest, ABulbExposureEndsWhenItsTimeIsUpAndCompletesWithItsPhoto) {
  static int starts = 0, ends = 0;
  // Statics outlive the test body, so they are reset here in case the test runs again in the same
  // process.
  starts = ends = 0;
  dev.hooks.start_bulb = [](mtpdevice_t&) { return ++starts > 0; };
  dev.hooks.end_bulb = [](mtpdevice_t&) { return ++ends > 0; };
  // Not in bulb mode: refused at once.
  mtpdevice_capture_bulb(dev, text_t("remote"), 2, TIMEUNIT_Seconds, 1);
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_FALSE(completed()[0].success);
  EXPECT_EQ(starts, 0);
  mtpdevice_clear_updates(dev);

  dev.camera.bulb.is_enabled = true;
  mtpdevice_capture_bulb(dev, text_t("remote"), 2, TIMEUNIT_Seconds, 2);
  EXPECT_TRUE(dev.camera.bulb.is_pending);
  // The exposure lasts 2 seconds. The poll at 1.9 seconds must leave it running and the one at 2.1
  // seconds must end it. The end is noticed only in a poll, so advancing the clock does nothing by
  // itself.
  clock_override_advance_us(1900000);
  mtpdevice_poll(dev);
  EXPECT_EQ(ends, 0);
  clock_override_advance_us(200000);
  mtpdevice_poll(dev);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(dev.camera.bulb.is_pending);
  EXPECT_TRUE(dev.camera.capture.is_pending);  // the photo that follows ends the task
  EXPECT_TRUE(completed().empty());
  complete();
  ASSERT_EQ(completed().size(), 1u);
  EXPECT_EQ(completed()[0].task_id, 2u);
  EXPECT_TRUE(completed()[0].success);
}

TEST_F(MtpDevicePhotoTest, ALatchCaptureHandsItsLatchToTheCaptureAndReportsNoTask) {
  // Starts at a value that is neither the idle -1 nor the latch 3, so a hook that was not called
  // would show up.
  static s32 seen = -2;
  dev.hooks.capture = [](mtpdevice_t& d) {
    seen = d.latch_index;
    return true;
  };
  mtpdevice_latch_capture(dev, 3);
  EXPECT_EQ(seen, 3);
  // The index is valid only during the hook and is back at -1 afterwards, so a later ordinary
  // capture does not inherit the latch.
  EXPECT_EQ(dev.latch_index, -1);
  EXPECT_TRUE(dev.camera.capture.is_pending);
  complete();
  EXPECT_TRUE(completed().empty());
  // The photo is counted when the capture completes, even though no ObjectAdded arrived.
  EXPECT_EQ(dev.camera.num_photos_taken, 1u);
}

TEST_F(MtpDevicePhotoTest, TasksWhoseHookFailsOrIsMissingEndAsFailed) {
  enum op_t { Autofocus, Video, PowerZoom, Capture };
  struct row_t {
    op_t op;
    bool hook_result;
  };
  static bool result = false;
  // A hook that returns false ends the task at once as failed, with nothing left pending. One that
  // returns true leaves the task open until the matching end call. Capture has only the failing
  // row, as the end calls below don't cover it.
  const row_t rows[] = {{Autofocus, false}, {Autofocus, true}, {Video, false},  {Video, true},
                        {PowerZoom, false}, {PowerZoom, true}, {Capture, false}};
  dev.camera.autofocus.is_supported = true;
  dev.camera.video.is_supported = true;
  dev.hooks.autofocus = [](mtpdevice_t&) { return result; };
  dev.hooks.enable_video = [](mtpdevice_t&, bool) { return result; };
  dev.hooks.set_powerzoom_position = [](mtpdevice_t&, s32) { return result; };
  dev.hooks.capture = [](mtpdevice_t&) { return result; };
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::Message() << r.op << " " << r.hook_result);
    mtpdevice_clear_updates(dev);
    result = r.hook_result;
    if (r.op == Autofocus) mtpdevice_autofocus(dev, 8);
    if (r.op == Video) mtpdevice_enable_video(dev, true, 8);
    if (r.op == PowerZoom) mtpdevice_powerzoom_position(dev, 40, 8);
    if (r.op == Capture) mtpdevice_capture(dev, string_empty(), 8);
    const camera_t& c = dev.camera;
    const bool pending = c.autofocus.is_pending || c.video.is_pending || c.powerzoom.is_pending || c.capture.is_pending;
    EXPECT_EQ(pending, r.hook_result);
    EXPECT_EQ(completed().size(), r.hook_result ? 0u : 1u);
    if (!r.hook_result) {
      EXPECT_FALSE(completed()[0].success);
      EXPECT_EQ(c.status, CAMERASTATUS_Ready);
      continue;
    }
    // The vendor reports the end.
    if (r.op == Autofocus) mtpdevice_end_autofocus(dev, true);
    if (r.op == Video) mtpdevice_end_video(dev, true, true);
    if (r.op == PowerZoom) mtpdevice_end_powerzoom(dev, true);
    ASSERT_EQ(completed().size(), 1u);
    EXPECT_TRUE(completed()[0].success);
  }
  // The video row that succeeded left recording on. Autofocus was tried twice, but only the run
  // that completed is counted.
  EXPECT_TRUE(dev.camera.video.is_enabled);
  EXPECT_EQ(dev.camera.autofocus.count, 1u);
  // Stopping the recording without a task.
  result = true;
  // With task id 0 the change takes effect in the call itself, with no mtpdevice_end_video to wait
  // for.
  EXPECT_TRUE(mtpdevice_enable_video(dev, false, 0));
  EXPECT_FALSE(dev.camera.video.is_enabled);
  EXPECT_TRUE(dev.updates & CAMERAUPDATEFLAG_Video);
}

// Straight to a file: the vendor's hook writes the chunks into the file the
// object opens; the object judges the result.
struct filewrite_t {
  // What the hook below should write and report. The bytes may be fewer than the size the camera
  // announced, which lets a test imitate a short or broken transfer.
  bytes_t bytes;
  bool transfer_ok;
};
filewrite_t g_write;
bool write_to_file(mtpdevice_t&, mtpobject_t& object) {
  photowrite_t file;
  photowrite_init(file);
  // If the file can't be opened nothing is written or finished, but the record is still freed
  // below, so init and free stay paired on both paths.
  const bool opened = mtpobject_open_file(object, file);
  if (opened) {
    fwrite(g_write.bytes.data(), 1, g_write.bytes.size(), filestream_fp(file.stream));
    mtpobject_finish_file(object, file, g_write.transfer_ok);
  }
  photowrite_free(file);
  return opened && g_write.transfer_ok;
}

TEST_F(MtpDevicePhotoTest, DownloadsStraightToAFileAreJudgedByTheFileTheyLeave) {
  struct row_t {
    size_t written;
    bool transfer_ok;
    bool saved, kept, deleted_from_card;
    const char* log;
  };
  const size_t size = 4000;
  // A full transfer is saved and removed from the card. With 3990 of 4000 bytes the file is kept,
  // but the photo counts as not saved and stays on the card although the mode is Disk. After a
  // failed transfer the 100 bytes are removed as well.
  const row_t rows[] = {
      {size, true, true, true, true, nullptr},
      {size - 10, true, false, true, false, "PTP download size mismatch: 3990 (expected 4000)"},
      {100, false, false, false, false, "PTP download failed, removing partial file (100 bytes): "},
  };
  dev.hooks.download_object_to_file = write_to_file;
  set_storage(CAMERASTORAGE_Disk);
  u32 handle = 0x100;
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.written);
    log.clear();
    camera.clear_calls();
    g_write = filewrite_t{bytes_t(r.written, 0x5A), r.transfer_ok};
    const std::string name = "MVI_" + std::to_string(handle) + ".MOV";
    announce(handle, objectinfo(name, size, 0x300D), {});
    download_all();
    const mtpobject_t& o = object(array_size(dev.objects) - 1);
    EXPECT_EQ(o.is_saved, r.saved) << log.dump();
    EXPECT_EQ(exists(photos() + name), r.kept);
    EXPECT_EQ(camera.count(MTPOP_DeleteObject, handle), r.deleted_from_card ? 1u : 0u);
    EXPECT_EQ(o.photo.location, r.saved ? PHOTOLOCATION_LocalDisk : PHOTOLOCATION_Camera);
    EXPECT_TRUE(!r.log || log.contains(r.log, LOGLEVEL_Warning)) << log.dump();
    EXPECT_EQ(log.contains("123456] failed to download: " + name, LOGLEVEL_Error), !r.saved);
    ++handle;
  }
}

TEST_F(MtpDevicePhotoTest, AFileDownloadGoesToTheFallbackFolderWhenTheDownloadFolderIsUnwritable) {
  // A plain file occupies the path, so no folder can be made there.
  std::ofstream(folder + "/blocked") << "a file where the folder should be";
  string_set_std(options.download_path, folder + "/blocked");
  push_options();
  dev.hooks.download_object_to_file = write_to_file;
  // As many bytes as announced, so the size check passes and only the choice of folder is tested.
  g_write = filewrite_t{bytes_t(4000, 1), true};
  announce(0x100, objectinfo("MVI_0001.MOV", 4000, 0x300D), {});
  download_all();
  EXPECT_TRUE(log.contains("saving file to fallback location", LOGLEVEL_Warning)) << log.dump();
  EXPECT_TRUE(object(0).is_saved);
  EXPECT_TRUE(exists(folder + "/fallback/MVI_0001.MOV"));
}

}  // namespace
}  // namespace zu::test
