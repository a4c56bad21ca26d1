// The camera server over simulated cameras: requests become camera work, every
// request is answered once, and camera changes leave as events.
#include <filesystem>

#include "server_fixture.h"
#include "zu/mtp/mtp_object.h"

namespace zu::test {
namespace {

// Adds one shared set-up to the server fixture: a Shoot that stays pending, for the tests on
// deadline, unplugging and stop. Answers pile up in client.got until a test clears it, so each
// test clears between two requests to make pump_answers(1) wait for the new answer.
class CameraServerTest : public ServerTest {
 protected:
  // One connected camera is told to shoot, and its capture takes an hour.
  bool shoot_one_camera_that_never_delivers() {
    start(1);
    send_to(GRIDMSG_Connect, "All");
    if (!pump_answers(1)) return false;
    // Drops the Connect answer, so that answers() counts only what the Shoot brings; callers go on
    // to expect exactly 0 or 1.
    client.got.clear();
    testtimings_t t = testtimings_get();
    // 3600 * 1000 ms is one hour. It is set after the connection is answered and before Shoot is
    // sent, so only the capture is slowed.
    t.capture_ms = 3600 * 1000;
    testtimings_set(t);
    send_to(GRIDMSG_Shoot, "All");
    return true;
  }
};

TEST_F(CameraServerTest, ShootOnThreeCamerasIsAnsweredOnceAfterEveryPhotoIsSaved) {
  connect_all(3);
  send_to(GRIDMSG_Shoot, "All");
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_TRUE(last_ok()) << log.dump();
  EXPECT_EQ(msg_id(&client.got.back()), GRIDMSG_Shoot);
  // The files are waited for apart from the answer, one per camera.
  EXPECT_TRUE(pump([&] { return files_in(folder + "/download") == 3; })) << log.dump();
  // No second answer follows.
  pump([&] { return answers() > 1 || clock_wall_us() > 1700000000000000 + 20000000; });
  // The pump above stops at a second answer or once the wall clock passes 1700000000 s + 20 s, an
  // absolute time and not 20 s from the call. Its result is dropped because both ends are
  // possible; this count decides.
  EXPECT_EQ(answers(), 1u);
  EXPECT_TRUE(log.contains("camera response: Shoot - ok"));
}

TEST_F(CameraServerTest, OneCameraThatCannotFireMakesTheShootANack) {
  // start is used in place of connect_all, since the test must choose which cameras get connected.
  start(3);
  // Camera 2 is never connected, so its capture fails.
  send_to(GRIDMSG_Connect, "Multiple", {key(0), key(1)});
  ASSERT_TRUE(pump_answers(1));
  client.got.clear();
  // "All" also takes in the camera that was left out of Connect, and its failure alone turns the
  // single answer into a nack.
  send_to(GRIDMSG_Shoot, "All");
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_FALSE(last_ok());
  EXPECT_TRUE(log.contains("camera response: Shoot - failed"));
}

TEST_F(CameraServerTest, ACameraBusyDownloadingIsCountedAsNotFired) {
  connect_all(3);
  trdevice_t busy = device(1);
  // Marks the camera as away, the state it has while a download thread holds it. The server must
  // pass over it with a warning instead of waiting, and the answer then fails even though two
  // cameras could fire.
  trdevice_set_available(busy, false);
  send_to(GRIDMSG_Shoot, "All");
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_FALSE(last_ok());
  EXPECT_TRUE(log.contains("camera busy, not shooting: " + key(1), LOGLEVEL_Warning));
  // The flag goes back before the reference from device(1) is released, so the fixture is torn
  // down with every camera present.
  trdevice_set_available(busy, true);
  trdevice_release(busy);
}

// Requests whose answer is known before any camera is touched.
TEST_F(CameraServerTest, RequestsAreAnsweredByTheirFieldsAndNames) {
  // fields are sent in the order given, ok is the expected answer, and name only labels a failure.
  struct row_t {
    const char* name;
    u16 id;
    std::vector<std::pair<u16, std::string>> fields;
    bool ok;
  };
  // An explicit "None" succeeds with nothing to do, while a missing or unknown selection fails.
  // Delete and rename of a key this node does not hold are acked, but a download of the same key
  // is nacked.
  const row_t rows[] = {
      {"selection None", GRIDMSG_Connect, {{CAMERAFIELD_CameraSelection, "None"}}, true},
      {"unknown selection", GRIDMSG_Connect, {{CAMERAFIELD_CameraSelection, "Some"}}, false},
      {"no selection", GRIDMSG_Connect, {}, false},
      {"unknown property type",
       GRIDMSG_SetProperty,
       {{CAMERAFIELD_CameraSelection, "All"}, {CAMERAFIELD_CameraPropertyType, "Loudness"},
        {CAMERAFIELD_CameraPropertyValue, "11"}},
       false},
      {"property value missing",
       GRIDMSG_SetProperty,
       {{CAMERAFIELD_CameraSelection, "All"}, {CAMERAFIELD_CameraPropertyType, "ISO"}},
       false},
      {"unknown focus step",
       GRIDMSG_LiveviewFocus,
       {{CAMERAFIELD_CameraSelection, "All"}, {CAMERAFIELD_CameraLiveviewFocusStep, "Sideways"}},
       false},
      {"unknown shutter button state",
       GRIDMSG_SetShutterButton,
       {{CAMERAFIELD_CameraSelection, "All"}, {CAMERAFIELD_CameraShutterButton, "Quarter"}},
       false},
      {"unknown zoom direction",
       GRIDMSG_PowerZoomDirection,
       {{CAMERAFIELD_CameraSelection, "All"}, {CAMERAFIELD_CameraPowerZoomDirection, "Diagonal"}},
       false},
      {"live-view rates both missing", GRIDMSG_LiveviewFPS, {{CAMERAFIELD_CameraSelection, "All"}}, false},
      {"clock offset missing", GRIDMSG_SyncClocks, {{CAMERAFIELD_CameraSelection, "All"}}, false},
      {"delete of a photo held elsewhere",
       GRIDMSG_Delete,
       {{CAMERAFIELD_PhotoSelection, "Single"}, {CAMERAFIELD_PhotoKey, "other-node-photo"}},
       true},
      {"rename of a photo held elsewhere",
       GRIDMSG_RenamePhoto,
       {{CAMERAFIELD_PhotoSelection, "Single"}, {CAMERAFIELD_PhotoKey, "other-node-photo"},
        {CAMERAFIELD_PhotoComputedName, "x.jpg"}},
       true},
      {"download of an unknown photo",
       GRIDMSG_Download,
       {{CAMERAFIELD_PhotoSelection, "Single"}, {CAMERAFIELD_PhotoKey, "other-node-photo"}},
       false},
  };
  // The cameras are started but not connected, so no row can lean on a working session.
  start(2);
  for (const row_t& r : rows) {
    client.got.clear();
    begin(r.id);
    for (const auto& f : r.fields) str(f.first, f.second);
    send();
    ASSERT_TRUE(pump_answers(1)) << r.name;
    EXPECT_EQ(last_ok(), r.ok) << r.name;
  }
  // No request of the table may leave a task waiting after its answer.
  EXPECT_TRUE(array_is_empty(server.tasks.tasks));
}

TEST_F(CameraServerTest, ARequestWithoutRoomForItsTaskIsNackedAndTouchesNoCamera) {
  connect_all(1);
  // Makes the allocation for the task fail, so the request has to be refused at its very first
  // step.
  memory_fail_inject(tag_make("tsk"), 0, 1);
  send_to(GRIDMSG_Shoot, "All");
  ASSERT_TRUE(pump_answers(1));
  // Cleared before the checks, so that the Connect below can get its task.
  memory_fail_clear();
  EXPECT_FALSE(last_ok());
  EXPECT_TRUE(log.contains("no task for camera request: Shoot", LOGLEVEL_Error));
  // A task must exist before any camera is commanded; otherwise a photo would be taken with nobody
  // left to report it.
  EXPECT_FALSE(log.contains("InitiateCapture"));
  // The next request has its task again.
  client.got.clear();
  send_to(GRIDMSG_Connect, "All");
  ASSERT_TRUE(pump_answers(1));
  EXPECT_TRUE(last_ok());
}

TEST_F(CameraServerTest, AShootNoCameraAnswersEndsAsFailedAtTheDeadline) {
  // 5 * 1000000 us is 5 s, far below the one-hour capture, so the deadline is what ends the task.
  server.task_timeout_us = 5 * 1000000;
  ASSERT_TRUE(shoot_one_camera_that_never_delivers());
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_FALSE(last_ok());
  EXPECT_TRUE(log.contains("timed out: Shoot", LOGLEVEL_Warning));
  // A timed-out task must leave the list together with its answer, or it could be answered again.
  EXPECT_TRUE(array_is_empty(server.tasks.tasks));
}

TEST_F(CameraServerTest, ACameraUnpluggedDuringShootAnswersItAsFailed) {
  ASSERT_TRUE(shoot_one_camera_that_never_delivers());
  // Waits until the capture command has gone out. Unplugging earlier would test a camera that
  // never began to shoot.
  ASSERT_TRUE(pump([&] { return log.contains("InitiateCapture"); }));
  EXPECT_EQ(answers(), 0u);
  set("zucamera.num_test_devices", "0");
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_FALSE(last_ok());
  // Shows that the nack came from the removal of the camera and not from the deadline, which would
  // also have failed the Shoot.
  EXPECT_FALSE(log.contains("timed out"));
  EXPECT_TRUE(array_is_empty(server.tasks.tasks));
}

TEST_F(CameraServerTest, StopWithAPendingTaskLogsAndNacksIt) {
  ASSERT_TRUE(shoot_one_camera_that_never_delivers());
  // Stopping before the request has become a task would leave nothing to discard. The result is
  // not checked here, as the log line "discarding 1 camera tasks" below fails in that case.
  pump([&] { return !array_is_empty(server.tasks.tasks); });
  cameraserver_stop(server);
  // The nack made during the stop reaches the client only when the channel is dispatched.
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  EXPECT_TRUE(log.contains("discarding 1 camera tasks", LOGLEVEL_Warning));
  ASSERT_EQ(answers(), 1u);
  EXPECT_FALSE(last_ok());
}

// Events ------------------------------------------------------------------------------

TEST_F(CameraServerTest, OnlyRecordFlagsSendACameraUpdate) {
  // sent is the number of events for one publish call. Flags outside the camera record give 0 even
  // when three are combined; one record flag is enough for an event, so Photo | PowerZoom gives 1.
  struct row_t {
    u32 flags;
    size_t sent;
  } rows[] = {{CAMERAUPDATEFLAG_Photo, 0},
              {CAMERAUPDATEFLAG_Capture | CAMERAUPDATEFLAG_TaskComplete | CAMERAUPDATEFLAG_PendingDownload, 0},
              {CAMERAUPDATEFLAG_DeviceAttached | CAMERAUPDATEFLAG_LiveviewImage, 0},
              {CAMERAUPDATEFLAG_Status, 1},
              {CAMERAUPDATEFLAG_Photo | CAMERAUPDATEFLAG_PowerZoom, 1}};
  start(1);
  eventlog_t ev(node.id);
  trdevice_t d = device(0);
  for (const row_t& r : rows) {
    // Each row starts with an empty log, so its count does not include earlier rows.
    ev.clear();
    cameraserver_publish_camera(server, d, r.flags, 0, 0);
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    EXPECT_EQ(ev.ids.size(), r.sent) << std::hex << r.flags;
  }
  trdevice_release(d);
}

TEST_F(CameraServerTest, ANewPhotoIsPublishedAsAPhotoUpdate) {
  connect_all(1);
  // The event log is opened after the connection, so it holds what the shoot causes. Any count
  // above 0 passes, because one photo may be reported more than once.
  eventlog_t ev(node.id);
  send_to(GRIDMSG_Shoot, "All");
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_TRUE(pump([&] { return ev.count(GRIDMSG_PhotoUpdated) > 0; }));
}

}  // namespace
}  // namespace zu::test

namespace zu::test {
namespace {

// Starts each test with one connected camera, one saved photo, its key in photo_key and no counted
// answers. The tests then send requests for that key and check the photo store, the files and the
// log.
class CameraServerPhotoTest : public ServerTest {
 protected:
  // One camera, connected, with one photo taken and saved.
  void SetUp() override {
    ServerTest::SetUp();
    start(1);
    send_to(GRIDMSG_Connect, "All");
    ASSERT_TRUE(pump_answers(1));
    send_to(GRIDMSG_Shoot, "All");
    // The Connect answer has not been cleared, so the Shoot answer is the second one.
    ASSERT_TRUE(pump_answers(2));
    ASSERT_TRUE(last_ok()) << log.dump();
    std::vector<std::string> keys = photo_keys();
    // Must be fatal, as the next line reads keys[0]. A fatal failure in SetUp also keeps the test
    // body from running.
    ASSERT_EQ(keys.size(), 1u);
    photo_key = keys[0];
    // The object is read only while its camera is back from the download thread.
    trdevice_t d = device(0);
    // The order inside the && matters: is_saved is not read until the device is back, because the
    // download thread may be writing the object before that.
    EXPECT_TRUE(pump([&] { return trdevice_is_available(d) && mtp_object()->is_saved; })) << log.dump();
    trdevice_release(d);
    client.got.clear();
  }
  // The reference is released before the return, so the pointer owns nothing and is good only
  // while the photo store keeps the object. Look it up again after a request instead of keeping
  // it.
  mtpobject_t* mtp_object() {
    trobject_t o;
    trobject_init(o);
    EXPECT_TRUE(trmanager_find_object(m, text_t(photo_key), o));
    mtpobject_t* p = trobject_mtp(o);
    trobject_release(o);
    return p;
  }
  void send_photo(u16 id) {
    begin(id);
    str(CAMERAFIELD_PhotoSelection, "Single");
    str(CAMERAFIELD_PhotoKey, photo_key);
    send();
  }
  std::string photo_key;
};

TEST_F(CameraServerPhotoTest, DownloadForACheckedOutCameraIsAnsweredAfterItReturns) {
  trdevice_t d = device(0);
  trdevice_set_available(d, false);
  send_photo(GRIDMSG_Download);
  // Gives the server until 30 s past the fixed start time to answer too early; an answer ends the
  // wait at once and fails the check below.
  pump([&] { return answers() > 0 || clock_wall_us() > 1700000000000000 + 30000000; });
  EXPECT_EQ(answers(), 0u) << "answered while the camera was away";
  // Bringing the camera back is the only change made here, so the one answer that follows is due
  // to it.
  trdevice_set_available(d, true);
  trdevice_release(d);
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_TRUE(last_ok());
}

TEST_F(CameraServerPhotoTest, DeleteOfAPhotoOfACheckedOutCameraIsRefusedAndLeavesIt) {
  trdevice_t d = device(0);
  trdevice_set_available(d, false);
  // Unlike Download, Delete does not wait for the camera to return: it is nacked while the camera
  // is still away.
  send_photo(GRIDMSG_Delete);
  ASSERT_TRUE(pump_answers(1));
  EXPECT_FALSE(last_ok());
  trdevice_set_available(d, true);
  trdevice_release(d);
  trobject_t o;
  trobject_init(o);
  // The refusal must leave the photo in the store and valid, not half removed.
  EXPECT_TRUE(trmanager_find_object(m, text_t(photo_key), o));
  EXPECT_TRUE(trobject_is_valid(o));
  trobject_release(o);
  EXPECT_FALSE(log.contains("deleted"));
}

TEST_F(CameraServerPhotoTest, AnOrphanedPhotoFailsItsSelection) {
  trobject_t o;
  trobject_init(o);
  ASSERT_TRUE(trmanager_find_object(m, text_t(photo_key), o));
  trobject_orphan(o);
  trobject_release(o);
  begin(GRIDMSG_Delete);
  str(CAMERAFIELD_PhotoSelection, "Single");
  str(CAMERAFIELD_PhotoKey, photo_key);
  msg_t* request = finish();
  array_t<trobject_t> list;
  array_init(list);
  // The selection is called directly to see both results: false, and a list with nothing in it.
  EXPECT_FALSE(cameraserver_select_photos(m, list, request, false));
  EXPECT_EQ(array_size(list), 0u);
  cameraserver_release_photos(list);
  // The request is last read by the selection above, so the writer is unlocked here, before
  // send_photo builds the next message.
  msgwriter_unlock(w);
  // An unknown key is acked for Delete, as it may belong to another node; an orphaned photo is
  // known here, so the same request fails.
  send_photo(GRIDMSG_Delete);
  ASSERT_TRUE(pump_answers(1));
  EXPECT_FALSE(last_ok());
}

TEST_F(CameraServerPhotoTest, AReshotPhotoKeepsItsKeyAndTakesTheNewShot) {
  // The handle is copied as a number, because the object may change during the reshoot. Afterwards
  // a new handle under the old key proves that the shot was exchanged, and the file count of 1
  // that no second file was added.
  const u32 first = mtp_object()->info.handle;
  send_photo(GRIDMSG_Reshoot);
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_TRUE(last_ok());
  trdevice_t d = device(0);
  EXPECT_TRUE(pump([&] { return trdevice_is_available(d) && mtp_object()->is_saved; })) << log.dump();
  trdevice_release(d);
  EXPECT_EQ(photo_keys(), std::vector<std::string>{photo_key});
  EXPECT_NE(mtp_object()->info.handle, first);
  EXPECT_EQ(files_in(folder + "/download"), 1);
}

TEST_F(CameraServerPhotoTest, CleanNodeEmptiesThePhotoStore) {
  begin(GRIDMSG_CleanNode);
  send();
  ASSERT_TRUE(pump_answers(1));
  EXPECT_TRUE(last_ok());
  EXPECT_TRUE(photo_keys().empty());
  EXPECT_EQ(files_in(folder + "/download"), 1) << "the saved file stays";
  client.got.clear();
  // photo_key now names nothing in the store, so the download fails although its file is still on
  // disk.
  send_photo(GRIDMSG_Download);
  ASSERT_TRUE(pump_answers(1));
  EXPECT_FALSE(last_ok());
}

TEST_F(CameraServerPhotoTest, RelinkIsAnsweredByWhetherThePhotoIsFoundAgain) {
  struct row_t {
    const char* name;
    std::string mode, photo, camera;
    bool checked_out;
    bool ok;
  };
  const std::string cam = key(0);
  // The held photo is acked with the same DSC_9999.JPG path that fails in the last row, so its key
  // decides. The last two rows differ only in checked_out.
  const row_t rows[] = {
      {"photo still held", "Single", photo_key, cam, false, true},
      {"not a single photo", "Multiple", "relinked", cam, false, false},
      {"camera of another node", "Single", "relinked", "Canon|EOS R5|REMOTE", false, false},
      {"camera checked out", "Single", "relinked", cam, true, false},
      {"not on the camera's cards", "Single", "relinked", cam, false, false},
  };
  trdevice_t d = device(0);
  for (const row_t& r : rows) {
    if (r.checked_out) trdevice_set_available(d, false);
    client.got.clear();
    begin(GRIDMSG_RelinkPhoto);
    str(CAMERAFIELD_PhotoSelection, r.mode);
    str(CAMERAFIELD_PhotoKey, r.photo);
    str(CAMERAFIELD_CameraKey, r.camera);
    str(CAMERAFIELD_PhotoOriginalPath, "DSC_9999.JPG");
    str(CAMERAFIELD_PhotoPersistentID, "");
    add_u32(CAMERAFIELD_PhotoStorageID, 1);
    str(CAMERAFIELD_PhotoComputedName, "relinked.jpg");
    str(CAMERAFIELD_PhotoSessionName, "s");
    add_u32(CAMERAFIELD_PhotoSessionNum, 1);
    add_u32(CAMERAFIELD_PhotoBatchNum, 1);
    add_u32(CAMERAFIELD_PhotoSequenceNum, 1);
    send();
    ASSERT_TRUE(pump_answers(1)) << r.name;
    EXPECT_EQ(last_ok(), r.ok) << r.name;
    // Undone per row, since all rows share d and the next one needs the camera present.
    if (r.checked_out) trdevice_set_available(d, true);
  }
  trdevice_release(d);
  // Failed relinks must leave no "relinked" entry behind.
  EXPECT_EQ(photo_keys(), std::vector<std::string>{photo_key});
  EXPECT_TRUE(log.contains("failed to relink camera object: DSC_9999.JPG", LOGLEVEL_Error));
}

// A poll that reports only a new photo sends the photo, not the camera.
TEST_F(CameraServerPhotoTest, APollThatOnlyReportsAPhotoSendsAPhotoUpdateAlone) {
  eventlog_t ev(node.id);
  trdevice_t d = device(0);
  mtpdevice_t& mtp = trdevice_mtp(d);
  // Removes what the set-up left, so that only the object and flag added below are published.
  mtpdevice_clear_updates(mtp);
  ASSERT_TRUE(array_append(mtp.updated_objects, mtp_object()));
  mtpdevice_raise_update(mtp, CAMERAUPDATEFLAG_Photo);
  cameraserver_publish(server, d);
  trdevice_release(d);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  // Compares the whole list, so an additional camera update would fail the test.
  EXPECT_EQ(ev.ids, std::vector<u16>{GRIDMSG_PhotoUpdated});
}

TEST_F(CameraServerPhotoTest, ARenameThatLeavesThePhotoFolderIsRefused) {
  const std::string before = string_to_std(mtp_object()->photo.computed_name);
  struct row_t {
    const char* name;
    // "sub/../../outside" goes into sub, back to the photo folder with the first "..", and out of
    // it with the second, so checking only the start of the name would miss it. The valid name has
    // to stay last: the refused rows compare with before, which no longer holds once a rename
    // succeeds.
    bool ok;
  } rows[] = {{"../outside", false}, {"sub/../../outside", false}, {"renamed_0001", true}};
  for (const row_t& r : rows) {
    client.got.clear();
    begin(GRIDMSG_RenamePhoto);
    str(CAMERAFIELD_PhotoSelection, "Single");
    str(CAMERAFIELD_PhotoKey, photo_key);
    str(CAMERAFIELD_PhotoComputedName, r.name);
    send();
    ASSERT_TRUE(pump_answers(1)) << r.name;
    EXPECT_EQ(last_ok(), r.ok) << r.name;
    EXPECT_EQ(string_to_std(mtp_object()->photo.computed_name), r.ok ? std::string(r.name) : before) << r.name;
  }
}

}  // namespace
}  // namespace zu::test
