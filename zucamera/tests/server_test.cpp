// The camera server over simulated cameras: requests become camera work, every
// request is answered once, and camera changes leave as events.
#include <filesystem>

#include "server_fixture.h"
#include "zu/mtp/mtp_object.h"

namespace zu::test {
namespace {

int files_in(const std::string& dir) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file()) n++;
  return n;
}

class CameraServerTest : public ServerTest {
 protected:
  void connect_all(int cameras) {
    start(cameras);
    send_to(GRIDMSG_Connect, "All");
    ASSERT_TRUE(pump_answers(1)) << log.dump();
    ASSERT_TRUE(last_ok()) << log.dump();
    client.got.clear();
  }
};

TEST_F(CameraServerTest, ShootOnThreeCamerasIsAnsweredOnceAfterEveryPhotoIsSaved) {
  connect_all(3);
  send_to(GRIDMSG_Shoot, "All");
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_TRUE(last_ok()) << log.dump();
  EXPECT_EQ(msg_id(&client.got.back()), GRIDMSG_Shoot);
  EXPECT_TRUE(pump([&] { return files_in(folder + "/download") == 3; })) << log.dump();
  // No second answer follows.
  pump([&] { return answers() > 1 || clock_wall_us() > 1700000000000000 + 20000000; });
  EXPECT_EQ(answers(), 1u);
  EXPECT_TRUE(log.contains("camera response: Shoot - ok"));
}

TEST_F(CameraServerTest, OneCameraThatCannotFireMakesTheShootANack) {
  start(3);
  // Camera 2 is never connected, so its capture fails.
  send_to(GRIDMSG_Connect, "Multiple", {key(0), key(1)});
  ASSERT_TRUE(pump_answers(1));
  client.got.clear();
  send_to(GRIDMSG_Shoot, "All");
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_FALSE(last_ok());
  EXPECT_TRUE(log.contains("camera response: Shoot - failed"));
}

TEST_F(CameraServerTest, ACameraBusyDownloadingIsCountedAsNotFired) {
  connect_all(3);
  trdevice_t busy = device(1);
  trdevice_set_available(busy, false);
  send_to(GRIDMSG_Shoot, "All");
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_FALSE(last_ok());
  EXPECT_TRUE(log.contains("camera busy, not shooting: " + key(1), LOGLEVEL_Warning));
  trdevice_set_available(busy, true);
  trdevice_release(busy);
}

// Requests whose answer is known before any camera is touched.
TEST_F(CameraServerTest, RequestsAreAnsweredByTheirFieldsAndNames) {
  struct row_t {
    const char* name;
    u16 id;
    std::vector<std::pair<u16, std::string>> fields;
    bool ok;
  };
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
  start(2);
  for (const row_t& r : rows) {
    client.got.clear();
    begin(r.id);
    for (const auto& f : r.fields) str(f.first, f.second);
    send();
    ASSERT_TRUE(pump_answers(1)) << r.name;
    EXPECT_EQ(last_ok(), r.ok) << r.name;
  }
  EXPECT_TRUE(array_is_empty(server.tasks.tasks));
}

TEST_F(CameraServerTest, AShootNoCameraAnswersEndsAsFailedAtTheDeadline) {
  start(1);
  send_to(GRIDMSG_Connect, "All");
  ASSERT_TRUE(pump_answers(1));
  client.got.clear();
  server.task_timeout_us = 5 * 1000000;
  testtimings_t t = testtimings_get();
  t.capture_ms = 3600 * 1000;  // the camera never delivers in time
  testtimings_set(t);
  send_to(GRIDMSG_Shoot, "All");
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_FALSE(last_ok());
  EXPECT_TRUE(log.contains("timed out: Shoot", LOGLEVEL_Warning));
  EXPECT_TRUE(array_is_empty(server.tasks.tasks));
}

TEST_F(CameraServerTest, ACameraUnpluggedDuringShootAnswersItAsFailed) {
  start(1);
  send_to(GRIDMSG_Connect, "All");
  ASSERT_TRUE(pump_answers(1));
  client.got.clear();
  testtimings_t t = testtimings_get();
  t.capture_ms = 3600 * 1000;
  testtimings_set(t);
  send_to(GRIDMSG_Shoot, "All");
  ASSERT_TRUE(pump([&] { return log.contains("InitiateCapture"); }));
  EXPECT_EQ(answers(), 0u);
  set("zucamera.num_test_devices", "0");
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_FALSE(last_ok());
  EXPECT_FALSE(log.contains("timed out"));
  EXPECT_TRUE(array_is_empty(server.tasks.tasks));
}

TEST_F(CameraServerTest, StopWithAPendingTaskLogsAndNacksIt) {
  start(1);
  send_to(GRIDMSG_Connect, "All");
  ASSERT_TRUE(pump_answers(1));
  client.got.clear();
  testtimings_t t = testtimings_get();
  t.capture_ms = 3600 * 1000;
  testtimings_set(t);
  send_to(GRIDMSG_Shoot, "All");
  pump([&] { return !array_is_empty(server.tasks.tasks); });
  cameraserver_stop(server);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  EXPECT_TRUE(log.contains("discarding 1 camera tasks", LOGLEVEL_Warning));
  ASSERT_EQ(answers(), 1u);
  EXPECT_FALSE(last_ok());
}

// Events ------------------------------------------------------------------------------

struct events_t {
  msgnode_t node;
  std::vector<u16> ids;
};
void events_handler(msgnode_t*, const msg_t* msg, void* userctx) {
  if (msg_type(msg) == MSGTYPE_Event) static_cast<events_t*>(userctx)->ids.push_back(msg_id(msg));
}

TEST_F(CameraServerTest, OnlyRecordFlagsSendACameraUpdate) {
  struct row_t {
    u32 flags;
    size_t sent;
  } rows[] = {{CAMERAUPDATEFLAG_Photo, 0},
              {CAMERAUPDATEFLAG_Capture | CAMERAUPDATEFLAG_TaskComplete | CAMERAUPDATEFLAG_PendingDownload, 0},
              {CAMERAUPDATEFLAG_DeviceAttached | CAMERAUPDATEFLAG_LiveviewImage, 0},
              {CAMERAUPDATEFLAG_Status, 1},
              {CAMERAUPDATEFLAG_Photo | CAMERAUPDATEFLAG_PowerZoom, 1}};
  start(1);
  events_t ev;
  msgnode_init(ev.node);
  ASSERT_TRUE(msgnode_attach(ev.node, events_handler, &ev));
  ASSERT_TRUE(msgnode_subscribe(ev.node, node.id));
  trdevice_t d = device(0);
  for (const row_t& r : rows) {
    ev.ids.clear();
    cameraserver_publish_camera(server, d, r.flags, 0, 0);
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    EXPECT_EQ(ev.ids.size(), r.sent) << std::hex << r.flags;
  }
  trdevice_release(d);
  msgnode_unsubscribe(ev.node, node.id);
  msgnode_detach(ev.node);
  msgnode_free(ev.node);
}

TEST_F(CameraServerTest, ANewPhotoIsPublishedAsAPhotoUpdate) {
  connect_all(1);
  events_t ev;
  msgnode_init(ev.node);
  ASSERT_TRUE(msgnode_attach(ev.node, events_handler, &ev));
  ASSERT_TRUE(msgnode_subscribe(ev.node, node.id));
  send_to(GRIDMSG_Shoot, "All");
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_TRUE(pump([&] { return std::count(ev.ids.begin(), ev.ids.end(), u16(GRIDMSG_PhotoUpdated)) > 0; }));
  msgnode_unsubscribe(ev.node, node.id);
  msgnode_detach(ev.node);
  msgnode_free(ev.node);
}

}  // namespace
}  // namespace zu::test

namespace zu::test {
namespace {

class CameraServerPhotoTest : public ServerTest {
 protected:
  // One camera, connected, with one photo taken and saved.
  void SetUp() override {
    ServerTest::SetUp();
    start(1);
    send_to(GRIDMSG_Connect, "All");
    ASSERT_TRUE(pump_answers(1));
    send_to(GRIDMSG_Shoot, "All");
    ASSERT_TRUE(pump_answers(2));
    ASSERT_TRUE(last_ok()) << log.dump();
    hashtable_t<trobjectentry_t>& objects = trmanager_objects(m);
    for (u64 b = 0; b < array_size(objects.buckets); ++b) {
      array_t<trobjectentry_t>& bucket = *array_get(objects.buckets, b);
      for (u64 i = 0; i < array_size(bucket); ++i) photo_key = string_to_std(array_get(bucket, i)->key);
    }
    ASSERT_FALSE(photo_key.empty());
    // The object is read only while its camera is back from the download thread.
    trdevice_t d = device(0);
    EXPECT_TRUE(pump([&] { return trdevice_is_available(d) && mtp_object()->is_saved; })) << log.dump();
    trdevice_release(d);
    client.got.clear();
  }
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
  pump([&] { return answers() > 0 || clock_wall_us() > 1700000000000000 + 30000000; });
  EXPECT_EQ(answers(), 0u) << "answered while the camera was away";
  trdevice_set_available(d, true);
  trdevice_release(d);
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_TRUE(last_ok());
}

TEST_F(CameraServerPhotoTest, DeleteOfAPhotoOfACheckedOutCameraIsRefusedAndLeavesIt) {
  trdevice_t d = device(0);
  trdevice_set_available(d, false);
  send_photo(GRIDMSG_Delete);
  ASSERT_TRUE(pump_answers(1));
  EXPECT_FALSE(last_ok());
  trdevice_set_available(d, true);
  trdevice_release(d);
  trobject_t o;
  trobject_init(o);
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
  EXPECT_FALSE(cameraserver_select_photos(m, list, request, false));
  EXPECT_EQ(array_size(list), 0u);
  cameraserver_release_photos(list);
  msgwriter_unlock(w);
  send_photo(GRIDMSG_Delete);
  ASSERT_TRUE(pump_answers(1));
  EXPECT_FALSE(last_ok());
}

}  // namespace
}  // namespace zu::test
