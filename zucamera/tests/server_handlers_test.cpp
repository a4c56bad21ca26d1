// The camera server's request handlers over simulated cameras, judged by what
// they leave behind: numbers on the next photo, cameras connected or not, photos
// taken or not, latches holding the shutter, events sent, and the answer.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "server_fixture.h"
#include "zu/mtp/mtp_object.h"

namespace zu::test {
namespace {

// Tests build a request with begin or begin_to, add fields, and let answered_ok send it and judge
// the answer. The three writers are made public because the tables' lambdas reach the fixture
// through a CameraHandlerTest reference, which gives them no access to protected members.
class CameraHandlerTest : public ServerTest {
 public:
  // The field writers, for the tables' field lambdas.
  using ServerTest::add_bool;
  using ServerTest::add_s32;
  using ServerTest::str;

 protected:
  void TearDown() override {
    // A camera a test left checked out would keep the manager from stopping.
    trmanager_cancel_all_latches(m);
    ServerTest::TearDown();
  }
  // Sends the request begun by the caller and waits for its one answer.
  bool answered_ok() {
    // pump_answers counts whatever has been recorded so far, so an answer left from an earlier
    // request would end the wait at once. Clearing first makes the count of 1 mean this request.
    client.got.clear();
    send();
    // The wait is bounded, and after a timeout nothing is recorded, so last_ok returns false as it
    // would for a nack. The failed expectation here is what tells the two apart.
    EXPECT_TRUE(pump_answers(1)) << log.dump();
    return last_ok();
  }
  // Checks cameras 0 to cameras - 1. The handle is released before the early return, so no path
  // leaves one held.
  bool all_available(int cameras) {
    for (int i = 0; i < cameras; ++i) {
      trdevice_t d = device(i);
      bool available = trdevice_is_available(d);
      trdevice_release(d);
      if (!available) return false;
    }
    return true;
  }
  // A checked-out camera reads as Absent without its MTP record being looked at. Waiting for Ready
  // therefore also waits for the camera to be back.
  camerastatus_t status(int i) {
    trdevice_t d = device(i);
    camerastatus_t s = trdevice_is_available(d) ? trdevice_mtp(d).camera.status : CAMERASTATUS_Absent;
    trdevice_release(d);
    return s;
  }
  // Waits until every photo the manager holds is complete on disk.
  bool photos_saved(size_t n) {
    // The count n is a minimum, while the saved check covers every key found: with n = 1 and two
    // photos held, both must be saved. The keys are read anew on each pass because photos appear
    // while the loop steps run.
    return pump([&] {
      std::vector<std::string> keys = photo_keys();
      if (keys.size() < n) return false;
      for (const std::string& k : keys) {
        trobject_t o;
        trobject_init(o);
        // The order of the conditions matters: the object must be found and its device available
        // before is_saved is read. An object of a checked-out camera counts as not saved yet, and
        // the pump tries again.
        bool saved = trmanager_find_object(m, text_t(k), o) && trdevice_is_available(trobject_device(o)) &&
                     trobject_mtp(o)->is_saved;
        trobject_release(o);
        if (!saved) return false;
      }
      return true;
    });
  }
  std::string download() const { return folder + "/download"; }
};

using handlerfields_fn = std::function<void(CameraHandlerTest&)>;

// A required field missing, of another type or out of range: refused before any
// camera is touched.
TEST_F(CameraHandlerTest, RequestsWithoutTheirFieldsAreNackedBeforeAnyCameraIsTouched) {
  // Each row leaves out or spoils something the request needs. Latch indices run from 0 to
  // TRLATCH_Count - 1, so the rows try the first value past the end and -1, just below the start.
  struct row_t {
    const char* name;
    u16 id;
    handlerfields_fn fields;
  } rows[] = {
      {"sequence number missing", GRIDMSG_SetSequenceNum, [](CameraHandlerTest&) {}},
      {"sequence number as text", GRIDMSG_SetSequenceNum,
       [](CameraHandlerTest& t) { t.str(CAMERAFIELD_PhotoSequenceNum, "42"); }},
      {"batch number missing", GRIDMSG_SetBatchNum, [](CameraHandlerTest&) {}},
      {"live-view position without y", GRIDMSG_LiveviewPosition,
       [](CameraHandlerTest& t) { t.add_s32(CAMERAFIELD_CameraLiveviewPositionX, 1); }},
      {"live view without Enable", GRIDMSG_EnableLiveview, [](CameraHandlerTest&) {}},
      {"live-view zoom without Enable", GRIDMSG_EnableLiveviewZoom, [](CameraHandlerTest&) {}},
      {"live-view depth of field without Enable", GRIDMSG_EnableLiveviewDOF, [](CameraHandlerTest&) {}},
      {"video without Enable", GRIDMSG_EnableVideo, [](CameraHandlerTest&) {}},
      {"property step missing", GRIDMSG_IncrementProperty,
       [](CameraHandlerTest& t) { t.str(CAMERAFIELD_CameraPropertyType, "ISO"); }},
      {"unknown property type to step", GRIDMSG_IncrementProperty,
       [](CameraHandlerTest& t) {
         // The step is present here, so it is the name of the property type that has to cause the
         // refusal.
         t.str(CAMERAFIELD_CameraPropertyType, "Loudness");
         t.add_s32(CAMERAFIELD_CameraPropertyStep, 1);
       }},
      {"zoom position missing", GRIDMSG_PowerZoomPosition, [](CameraHandlerTest&) {}},
      {"latch index missing", GRIDMSG_EngageLatch, [](CameraHandlerTest&) {}},
      {"latch index out of range", GRIDMSG_EngageLatch,
       [](CameraHandlerTest& t) { t.add_s32(CAMERAFIELD_CameraLatchIndex, TRLATCH_Count); }},
      {"release of a negative latch", GRIDMSG_ReleaseLatch,
       [](CameraHandlerTest& t) { t.add_s32(CAMERAFIELD_CameraLatchIndex, -1); }},
      {"cancel without a latch", GRIDMSG_CancelLatch, [](CameraHandlerTest&) {}},
      {"trigger interval missing", GRIDMSG_ReleaseTrigger, [](CameraHandlerTest&) {}},
      {"relink without its photo's fields", GRIDMSG_RelinkPhoto,
       [](CameraHandlerTest& t) {
         // The photo and its camera are both named, but nothing else about the photo follows, and
         // that alone must be enough to refuse.
         t.str(CAMERAFIELD_PhotoSelection, "Single");
         t.str(CAMERAFIELD_PhotoKey, "k");
         t.str(CAMERAFIELD_CameraKey, key(0));
       }},
  };
  // The cameras are connected first so that a nack cannot be put down to a missing connection, and
  // so that Ready is the status to compare with after each row.
  connect_all(2);
  for (const row_t& r : rows) {
    // Every row selects all cameras, so a handler that skipped its field check would have cameras
    // to act on and the checks below could notice it.
    begin_to(r.id, "All");
    r.fields(*this);
    EXPECT_FALSE(answered_ok()) << r.name;
    EXPECT_TRUE(all_available(2)) << r.name;
    EXPECT_EQ(status(0), CAMERASTATUS_Ready) << r.name;
  }
  // Checked once after the loop, since a task queued or a latch engaged by one of the rows would
  // still show here.
  EXPECT_TRUE(array_is_empty(server.tasks.tasks));
  EXPECT_FALSE(log.contains("engaging trigger latch"));
}

TEST_F(CameraHandlerTest, OptionsNamingANewPhotoFolderRemoveTheFilesAKilledRunLeftUnfinished) {
  // This differs from the folder SetUp configured, so the request really changes the download
  // folder. The unfinished file lies one level down, which makes the cleanup prove that it enters
  // subfolders, while the finished photo beside it must survive.
  const std::string next = folder + "/next";
  std::filesystem::create_directories(next + "/Left");
  std::ofstream(next + "/Left/.pxm-0123456789abcdef.part") << "torn";
  std::ofstream(next + "/PXM_1.JPG") << "photo";
  start(1);
  begin(GRIDMSG_SetOptions);
  str(CAMERAFIELD_DownloadPath, next);
  EXPECT_TRUE(answered_ok()) << log.dump();
  // Looked at right after the answer with no further pumping, so the cleanup has to be finished by
  // the time the request is answered.
  EXPECT_FALSE(std::filesystem::exists(next + "/Left/.pxm-0123456789abcdef.part"));
  EXPECT_TRUE(std::filesystem::exists(next + "/PXM_1.JPG"));
}

// Numbering ---------------------------------------------------------------------------

TEST_F(CameraHandlerTest, SequenceAndBatchNumbersSetByRequestNameTheNextPhoto) {
  // The traced numbers: the photo must carry sequence 42 and batch 7, and the shot then moves the
  // batch number on to 8.
  connect_all(1);
  begin(GRIDMSG_SetSequenceNum);
  add_u32(CAMERAFIELD_PhotoSequenceNum, 42);
  EXPECT_TRUE(answered_ok());
  begin(GRIDMSG_SetBatchNum);
  add_u32(CAMERAFIELD_PhotoBatchNum, 7);
  EXPECT_TRUE(answered_ok());
  trdevice_t d = device(0);
  EXPECT_EQ(trdevice_mtp(d).camera.batch_num, 7u);
  send_to(GRIDMSG_Shoot, "All");
  ASSERT_TRUE(pump_answers(1));
  // The photo's record is looked up by key below, so the test first waits until the manager holds
  // the photo and it is saved.
  ASSERT_TRUE(photos_saved(1)) << log.dump();
  trobject_t o;
  trobject_init(o);
  ASSERT_TRUE(trmanager_find_object(m, text_t(photo_keys().at(0)), o));
  EXPECT_EQ(trobject_mtp(o)->photo.sequence_num, 42u);
  EXPECT_EQ(trobject_mtp(o)->photo.batch_num, 7u);
  trobject_release(o);
  // The handle was taken before the shot and still shows the new value, because it refers to the
  // camera's live record.
  EXPECT_EQ(trdevice_mtp(d).camera.batch_num, 8u);  // the next shutter release
  // A newly opened context must see 8 as well, so the advance is not confined to this one camera's
  // record.
  cameracontext_t ctx;
  ASSERT_TRUE(cameracontext_init(ctx));
  EXPECT_EQ(cameracontext_batch_num(ctx), 8u);
  trdevice_release(d);
}

TEST_F(CameraHandlerTest, ABatchNumberReachesACheckedOutCameraWhenItIsBack) {
  connect_all(2);
  trdevice_t away = device(1);
  // Clearing the flag by hand stands in for a camera busy elsewhere, without needing a real task
  // to keep it away.
  trdevice_set_available(away, false);
  begin(GRIDMSG_SetBatchNum);
  add_u32(CAMERAFIELD_PhotoBatchNum, 12);
  // The answer does not wait for the absent camera, unlike Disconnect, which stays unanswered
  // until the camera returns.
  EXPECT_TRUE(answered_ok());
  trdevice_t here = device(0);
  EXPECT_EQ(trdevice_mtp(here).camera.batch_num, 12u);
  trdevice_release(here);
  // Read straight from the record, since the camera is still checked out at this point.
  EXPECT_NE(away.record->mtp.camera.batch_num, 12u);  // not touched while out
  trdevice_set_available(away, true);
  cameraserver_step(server, 1);  // the tick that polls it
  EXPECT_EQ(trdevice_mtp(away).camera.batch_num, 12u);
  trdevice_release(away);
}

// Cameras --------------------------------------------------------------------------------

TEST_F(CameraHandlerTest, DetectCamerasPublishesEveryAvailableCameraOnce) {
  start(3);
  // Subscribed only after start has returned, so that the events of the cameras first being
  // tracked are not counted as the request's.
  eventlog_t ev(node.id);
  trdevice_t away = device(2);
  trdevice_set_available(away, false);
  begin(GRIDMSG_DetectCameras);
  // Plain send is used because answered_ok would pump server steps, and a step could publish
  // camera events of its own.
  send();
  // Only message passes: no tick publishes anything meanwhile.
  for (int i = 0; i < 4 && answers() == 0; ++i) msgchannel_dispatch(0, TIMEUNIT_Zero);
  // One more pass after the answer lets events still queued arrive, so a duplicate would be seen.
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(answers(), 1u);
  EXPECT_TRUE(last_ok());
  // Both counts agree only if every event heard was a CameraUpdated.
  EXPECT_EQ(ev.count(GRIDMSG_CameraUpdated), ev.ids.size());
  // Sorting drops any dependence on publishing order. The comparison still checks the number: a
  // camera published twice would leave three keys instead of two.
  std::sort(ev.keys.begin(), ev.keys.end());
  EXPECT_EQ(ev.keys, (std::vector<std::string>{key(0), key(1)}));
  trdevice_set_available(away, true);
  trdevice_release(away);
}

TEST_F(CameraHandlerTest, DisconnectIsAnsweredOnceTheCameraHasLetGo) {
  connect_all(2);
  send_to(GRIDMSG_Disconnect, "Single", {key(0)});
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_TRUE(last_ok());
  // No step runs between the answer and these reads, so the disconnect must already be complete
  // when it is answered.
  trdevice_t d0 = device(0), d1 = device(1);
  EXPECT_FALSE(trdevice_mtp(d0).is_connected);
  EXPECT_EQ(trdevice_mtp(d0).camera.status, CAMERASTATUS_Disconnected);
  EXPECT_TRUE(trdevice_mtp(d1).is_connected);
  trdevice_release(d0);
  trdevice_release(d1);
  // A disconnected camera does not fire.
  client.got.clear();
  send_to(GRIDMSG_Shoot, "Single", {key(0)});
  ASSERT_TRUE(pump_answers(1));
  EXPECT_FALSE(last_ok());
}

TEST_F(CameraHandlerTest, ACameraInBulbModeWithoutABulbTimeRefusesToShoot) {
  connect_all(1);
  trdevice_t d = device(0);
  // Set directly in the record to put the simulated camera into bulb mode.
  trdevice_mtp(d).camera.bulb.is_enabled = true;
  // Covers a negative time, zero and a missing field. Each must be refused with one error line,
  // which gives the 3 counted after the loop.
  for (s64 bulb : {s64(-1), s64(0), s64(-2)}) {
    SCOPED_TRACE(bulb);
    client.got.clear();
    begin_to(GRIDMSG_Shoot, "All");
    if (bulb != -2) {  // -2: no field at all
      ASSERT_TRUE(msgwriter_add_s64(w, GRIDFIELD_BulbTimer, bulb));
    }
    send();
    ASSERT_TRUE(pump_answers(1));
    EXPECT_FALSE(last_ok());
  }
  EXPECT_EQ(log.count("camera is in bulb mode but no bulb time is set, not shooting: " + key(0), LOGLEVEL_Error), 3u);
  EXPECT_TRUE(photo_keys().empty());
  trdevice_mtp(d).camera.bulb.is_enabled = false;
  trdevice_release(d);
}

TEST_F(CameraHandlerTest, DisconnectOfACheckedOutCameraWaitsForItsReturn) {
  connect_all(1);
  trdevice_t d = device(0);
  trdevice_set_available(d, false);
  send_to(GRIDMSG_Disconnect, "All");
  // Gives the server 30 simulated seconds, about 3000 steps of 10 ms, to answer too early. The
  // result of pump is ignored because reaching the time limit is the expected end; the next line
  // decides.
  pump([&] { return answers() > 0 || clock_wall_us() > 1700000000000000 + 30000000; });
  EXPECT_EQ(answers(), 0u) << "answered while the camera was away";
  trdevice_set_available(d, true);
  ASSERT_TRUE(pump_answers(1)) << log.dump();
  EXPECT_TRUE(last_ok());
  EXPECT_FALSE(trdevice_mtp(d).is_connected);
  trdevice_release(d);
}

// Tasks the camera answers later: the answer is the camera's outcome, and the
// camera is ready again afterwards.
TEST_F(CameraHandlerTest, CameraTasksAreAnsweredWithTheCamerasOutcome) {
  connect_all(2);
  struct row_t {
    const char* name;
    u16 id;
    bool ok;
  } rows[] = {
      {"autofocus", GRIDMSG_Autofocus, true},
      {"identify", GRIDMSG_Identify, true},
      {"video on a camera without video", GRIDMSG_EnableVideo, false},
      {"power zoom on a camera without one", GRIDMSG_PowerZoomPosition, false},
  };
  for (const row_t& r : rows) {
    begin_to(r.id, "All");
    if (r.id == GRIDMSG_EnableVideo) add_bool(GRIDFIELD_Enable, true);
    if (r.id == GRIDMSG_PowerZoomPosition) add_s32(CAMERAFIELD_CameraPowerZoomPosition, 40);
    EXPECT_EQ(answered_ok(), r.ok) << r.name << log.dump();
    // The answer may come before a camera has settled, so readiness is waited for instead of
    // checked once.
    EXPECT_TRUE(pump([&] { return status(0) == CAMERASTATUS_Ready && status(1) == CAMERASTATUS_Ready; })) << r.name;
    EXPECT_TRUE(array_is_empty(server.tasks.tasks)) << r.name;
  }
  // One line for each of the two cameras. The autofocus count of 1 below is read after all four
  // rows, so the later tasks must not have focused again.
  EXPECT_EQ(log.count("ms autofocus"), 2u);
  trdevice_t d = device(0);
  EXPECT_EQ(trdevice_mtp(d).camera.autofocus.count, 1u);
  EXPECT_TRUE(trdevice_mtp(d).camera.autofocus.is_focused);
  trdevice_release(d);
  // The identification shots fired and left no photo behind.
  EXPECT_GE(log.count("InitiateCapture"), 2u);
  // Neither the manager nor the folder may keep anything, so a shot fired to identify a camera
  // never turns into a photo.
  EXPECT_TRUE(photo_keys().empty());
  EXPECT_EQ(files_in(download()), 0);
}

// Commands answered at once: refused by cameras that cannot carry them out, and
// answered ok when no camera is asked, so the refusal is the camera's.
TEST_F(CameraHandlerTest, CommandsTheCamerasCannotCarryOutAreNackedAndLeaveThemReady) {
  connect_all(2);
  struct row_t {
    const char* name;
    u16 id;
    handlerfields_fn fields;
    bool ok;
  } rows[] = {
      {"live view", GRIDMSG_EnableLiveview, [](CameraHandlerTest& t) { t.add_bool(GRIDFIELD_Enable, true); }, false},
      {"live-view zoom", GRIDMSG_EnableLiveviewZoom, [](CameraHandlerTest& t) { t.add_bool(GRIDFIELD_Enable, true); },
       false},
      {"live-view depth of field", GRIDMSG_EnableLiveviewDOF,
       [](CameraHandlerTest& t) { t.add_bool(GRIDFIELD_Enable, true); }, false},
      {"live-view position", GRIDMSG_LiveviewPosition,
       [](CameraHandlerTest& t) {
         t.add_s32(CAMERAFIELD_CameraLiveviewPositionX, 10);
         t.add_s32(CAMERAFIELD_CameraLiveviewPositionY, 20);
       },
       false},
      {"format", GRIDMSG_Format, [](CameraHandlerTest&) {}, false},
      {"check clocks", GRIDMSG_CheckClocks, [](CameraHandlerTest&) {}, false},
      {"step a property the camera lacks", GRIDMSG_IncrementProperty,
       [](CameraHandlerTest& t) {
         t.str(CAMERAFIELD_CameraPropertyType, "ISO");
         t.add_s32(CAMERAFIELD_CameraPropertyStep, 1);
       },
       false},
      {"power-zoom direction", GRIDMSG_PowerZoomDirection,
       [](CameraHandlerTest& t) { t.str(CAMERAFIELD_CameraPowerZoomDirection, "Tele1"); }, false},
      // No zoom is moving: nothing to stop.
      {"power-zoom stop", GRIDMSG_PowerZoomStop, [](CameraHandlerTest&) {}, true},
  };
  for (const row_t& r : rows) {
    for (const char* mode : {"All", "None"}) {
      begin_to(r.id, mode);
      r.fields(*this);
      // For example, live view wants a nack with All and ok with None, while the zoom stop wants
      // ok with both.
      bool want = r.ok || std::string(mode) == "None";
      EXPECT_EQ(answered_ok(), want) << r.name << " / " << mode;
    }
    EXPECT_EQ(status(0), CAMERASTATUS_Ready) << r.name;
    EXPECT_EQ(status(1), CAMERASTATUS_Ready) << r.name;
  }
  EXPECT_TRUE(array_is_empty(server.tasks.tasks));
}

// Latches -------------------------------------------------------------------------------

TEST_F(CameraHandlerTest, AnEngagedLatchHoldsTheShutterUntilItIsReleased) {
  connect_all(2);
  begin_to(GRIDMSG_EngageLatch, "All");
  add_s32(CAMERAFIELD_CameraLatchIndex, 3);
  EXPECT_TRUE(answered_ok());
  EXPECT_FALSE(all_available(2)) << "the cameras wait on their latch threads";
  // Runs the clock to 2 s past its starting value, time enough for a latch that did not hold to
  // fire.
  pump([&] { return clock_wall_us() > 1700000000000000 + 2000000; });
  EXPECT_FALSE(log.contains("InitiateCapture"));
  EXPECT_EQ(files_in(download()), 0);
  // No camera selection is sent: the index alone says which latch to let go, so it must match the
  // one engaged.
  begin(GRIDMSG_ReleaseLatch);
  add_s32(CAMERAFIELD_CameraLatchIndex, 3);
  EXPECT_TRUE(answered_ok());
  EXPECT_TRUE(pump([&] { return files_in(download()) == 2; })) << log.dump();
  EXPECT_EQ(log.count("latch released at"), 2u);
}

TEST_F(CameraHandlerTest, ACancelledLatchTakesNoPhotoAndGivesTheCamerasBack) {
  connect_all(2);
  begin_to(GRIDMSG_EngageLatch, "All");
  add_s32(CAMERAFIELD_CameraLatchIndex, 5);
  EXPECT_TRUE(answered_ok());
  begin(GRIDMSG_CancelLatch);
  add_s32(CAMERAFIELD_CameraLatchIndex, 5);
  EXPECT_TRUE(answered_ok());
  // The cameras come back from their latch threads after the cancel is answered, hence the wait.
  EXPECT_TRUE(pump([&] { return all_available(2); })) << log.dump();
  EXPECT_FALSE(log.contains("InitiateCapture"));
  EXPECT_FALSE(log.contains("latch released at"));
  EXPECT_EQ(files_in(download()), 0);
}

TEST_F(CameraHandlerTest, TheTriggerFiresOnlyCamerasWithATriggerIndex) {
  connect_all(2);
  trdevice_t d0 = device(0);
  // Index 1 makes camera 0 take part in the trigger, and -1 leaves camera 1 out, so one file and
  // one released latch are expected.
  ASSERT_TRUE(camerametadatarecord_set_trigger_index(trdevice_mtp(d0).camera.metadata, 1));
  trdevice_release(d0);
  trdevice_t d1 = device(1);
  ASSERT_TRUE(camerametadatarecord_set_trigger_index(trdevice_mtp(d1).camera.metadata, -1));
  send_to(GRIDMSG_EngageTrigger, "All");
  ASSERT_TRUE(pump_answers(1));
  EXPECT_TRUE(last_ok());
  EXPECT_TRUE(trdevice_is_available(d1)) << "a camera without a trigger index is not held";
  begin(GRIDMSG_ReleaseTrigger);
  add_s32(CAMERAFIELD_CameraTriggerInterval, 0);
  EXPECT_TRUE(answered_ok());
  EXPECT_TRUE(pump([&] { return files_in(download()) == 1; })) << log.dump();
  EXPECT_EQ(log.count("latch released at"), 1u);
  trdevice_release(d1);
  // Engaged again and called off: nothing more is taken.
  send_to(GRIDMSG_EngageTrigger, "All");
  ASSERT_TRUE(pump_answers(1));
  begin(GRIDMSG_CancelTrigger);
  EXPECT_TRUE(answered_ok());
  EXPECT_TRUE(pump([&] { return all_available(2); }));
  // The 40 s count from the clock value set in SetUp, not from this line. Both totals must still
  // be 1, left from the first firing.
  pump([&] { return clock_wall_us() > 1700000000000000 + 40000000; });
  EXPECT_EQ(files_in(download()), 1);
  EXPECT_EQ(log.count("latch released at"), 1u);
}

}  // namespace
}  // namespace zu::test
