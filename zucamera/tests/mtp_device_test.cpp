/*
 * Drives an MTP device object against a scripted fake camera and checks what it does from setup
 * through connection, polling, events, tasks, errors and property access to value texts. A test
 * scripts the camera's answers or queues events, calls the device functions, then compares the
 * device state, the raised update flags, the operations the camera received and the log lines.
 * Setup has to come before connect, and connect before tasks and polls that should reach the
 * camera. Time moves when a test advances the overridden clock, so intervals and rates are checked
 * exactly. Tests that loop over whole device lifetimes clear the updates, free the device and
 * initialise it again before each round.
 */
#include "zu/mtp/mtp_device.h"

#include <cstdio>
#include <ctime>
#include <thread>

#include "ptp_device_fixture.h"
#include "zu/camera/camera_context.h"
#include "zu/core/core_clock.h"
#include "zu/mtp/mtp_generic.h"
#include "zu_test.h"

namespace zu::test {
namespace {

class MtpDeviceTest : public PtpDeviceTest {};

// Uses a make the device layer has no protocol for. The log calls it Unknown, yet the camera key
// is still built from the reported make, model and serial number, joined by bars.
TEST_F(MtpDeviceTest, SetupIdentifiesAnUnknownMakeAsAStandardCameraAndLeavesItDisconnected) {
  ASSERT_TRUE(setup()) << log.dump();
  EXPECT_TRUE(log.contains("identified camera as: Unknown Unknown (Standard)")) << log.dump();
  EXPECT_EQ(dev.protocol, MTPPROTOCOL_Standard);
  EXPECT_EQ(dev.camera.status, CAMERASTATUS_Disconnected);
  EXPECT_FALSE(dev.is_connected);
  EXPECT_EQ(string_to_std(dev.camera.key), "Acme Optical|Acme One|123456");
  EXPECT_EQ(string_to_std(camerametadatarecord_get(dev.camera.metadata).name), "123456");
  // Compares the whole mask instead of testing single bits, so a setup step that starts raising
  // one more flag, or one fewer, fails here.
  EXPECT_EQ(dev.updates, 0xC3FFE8u);
  EXPECT_EQ(dev.hooks.read_devicepropdesc, &mtpgeneric_read_devicepropdesc);
  EXPECT_EQ(dev.hooks.handle_event, &mtpgeneric_handle_event);
  EXPECT_EQ(dev.hooks.read_power, &mtpgeneric_read_power);  // BatteryLevel is listed
  // A null connect hook is a normal state: a device set up this way still connects successfully in
  // the tests below.
  EXPECT_EQ(dev.hooks.connect, nullptr);
  // One property info per listed property, still unread.
  ASSERT_NE(mtpdevice_find_property(dev, MTPPROP_FNumber), nullptr);
  // The info entry exists after setup but its descriptor has not been fetched. The dirty mark is
  // what makes the first lookup through mtpdevice_property go to the camera.
  EXPECT_TRUE(mtpdevice_find_property(dev, MTPPROP_FNumber)->desc_dirty);
  // The search reports a code the camera does not list as null and does not add an entry for it.
  EXPECT_EQ(mtpdevice_find_property(dev, 0x5003), nullptr);
  EXPECT_TRUE(camera.unanswered.empty());
}

TEST_F(MtpDeviceTest, SetupFailsWhenTheCameraCannotBeIdentified) {
  camera.answer(0x1001, 0x2002);
  EXPECT_FALSE(setup());
  EXPECT_TRUE(log.contains("failed to query PTP device info", LOGLEVEL_Error));
  // The status stays Absent, not Disconnected, so a camera that could not be queried is not
  // presented as one that is ready to be connected.
  EXPECT_EQ(dev.camera.status, CAMERASTATUS_Absent);
}

// Make and serial number are still present here. An empty model alone is enough for the key to be
// refused.
TEST_F(MtpDeviceTest, AnEmptyCameraKeyFailsSetupWithAReason) {
  DeviceInfoFixture info = standard_deviceinfo();
  info.model = "";
  camera.set_deviceinfo(info);
  EXPECT_FALSE(setup());
  EXPECT_TRUE(log.contains("failed to make camera key", LOGLEVEL_Error)) << log.dump();
  // Rules out just the status that a successful setup ends in; the test does not fix which other
  // status is left.
  EXPECT_NE(dev.camera.status, CAMERASTATUS_Disconnected);
}

TEST_F(MtpDeviceTest, ConnectMakesTheDeviceReadyWithTheExactUpdates) {
  ASSERT_TRUE(setup());
  // Drops the flags raised by setup, so the exact mask compared at the end holds what connect
  // alone raised.
  mtpdevice_clear_updates(dev);
  ASSERT_TRUE(mtpdevice_connect(dev));
  EXPECT_TRUE(dev.is_connected);
  EXPECT_EQ(dev.camera.status, CAMERASTATUS_Ready);
  EXPECT_EQ(dev.camera.num_cards, 1u);
  EXPECT_EQ(dev.camera.power.source, CAMERAPOWERSOURCE_Battery);
  EXPECT_EQ(dev.camera.power.battery_level, 50);
  // The camera clock runs 5 s ahead (the computer's time holds still).
  EXPECT_EQ(dev.camera.datetime_offset, 5000);
  // Status (Ready, batch number), MemoryCard (one card), LiveviewStatus (fps), DateTime, Power.
  EXPECT_EQ(dev.updates, u32(CAMERAUPDATEFLAG_Status | CAMERAUPDATEFLAG_MemoryCard | CAMERAUPDATEFLAG_LiveviewStatus |
                             CAMERAUPDATEFLAG_DateTime | CAMERAUPDATEFLAG_Power));
  EXPECT_TRUE(log.contains("memory card(s) detected in camera: 1 card(s)"));
  // Every property is queued for the first poll.
  EXPECT_EQ(array_size(dev.changed_properties), 3u);
}

TEST_F(MtpDeviceTest, AutoConnectConnectsAtSetupWithTheOperatorsOptions) {
  cameracontext_t ctx;
  ASSERT_TRUE(cameracontext_init(ctx));
  cameraoptions_t options;
  cameraoptions_init(options);
  options.auto_connect = true;
  options.default_liveview_fps = 12;
  cameracontext_set_options(ctx, options);
  cameraoptions_free(options);
  cameracontext_set_batch_num(ctx, 7);
  // The connection is made inside setup, so the options and the batch number must be in the
  // context before this call. Values set afterwards would come too late for the status, batch 7
  // and 12 fps checked below.
  ASSERT_TRUE(setup());
  EXPECT_TRUE(dev.is_connected);
  EXPECT_EQ(dev.camera.status, CAMERASTATUS_Ready);
  EXPECT_EQ(dev.camera.batch_num, 7u);
  EXPECT_EQ(dev.camera.liveview.fps, 12u);
}

TEST_F(MtpDeviceTest, TheClockIsReadAgainEachTimeAndAnUnreadableOneIsRefused) {
  connect();
  // Connecting left an offset of +5000 ms. A camera clock two seconds behind must replace it with
  // -2000, which shows that the sign is kept and that the earlier reading is not reused.
  camera.set_property(str_propdesc(MTPPROP_DateTime, camera_time(-2)));
  EXPECT_TRUE(mtpdevice_read_clock(dev));
  EXPECT_EQ(dev.camera.datetime_offset, -2000);
  EXPECT_TRUE(dev.updates & CAMERAUPDATEFLAG_DateTime);
  // The successful read raised the DateTime flag; without clearing it, the check that a refused
  // read raises nothing could not hold.
  mtpdevice_clear_updates(dev);
  camera.set_property(str_propdesc(MTPPROP_DateTime, "soon"));
  EXPECT_FALSE(mtpdevice_read_clock(dev));
  // An unparsable time keeps the last good offset instead of resetting it to zero.
  EXPECT_EQ(dev.camera.datetime_offset, -2000);
  EXPECT_FALSE(dev.updates & CAMERAUPDATEFLAG_DateTime);
  // Both reads reached the camera, the refused one included. The read made while connecting is not
  // in this count.
  EXPECT_EQ(camera.count(MTPOP_GetDevicePropDesc, MTPPROP_DateTime), 2u);
}

// The fixture's connect leaves the call list and the update flags empty, so anything found in them
// afterwards would come from the second connect. That call still reports success.
TEST_F(MtpDeviceTest, ASecondConnectDoesNothing) {
  connect();
  EXPECT_TRUE(mtpdevice_connect(dev));
  EXPECT_TRUE(camera.calls.empty());
  EXPECT_EQ(dev.updates, 0u);
}

// Stands in for a protocol's own connection step that goes wrong; the device must treat false as a
// failed connect.
bool failing_connect(mtpdevice_t&) { return false; }

TEST_F(MtpDeviceTest, AFailedConnectHookLeavesTheDeviceNotConnected) {
  ASSERT_TRUE(setup());
  // The hook is installed after setup, because setup fills the hook table and leaves this entry
  // null.
  dev.hooks.connect = failing_connect;
  EXPECT_FALSE(mtpdevice_connect(dev));
  EXPECT_TRUE(log.contains("failed to connect PTP device", LOGLEVEL_Error));
  EXPECT_FALSE(dev.is_connected);
  EXPECT_EQ(dev.camera.status, CAMERASTATUS_Disconnected);
  EXPECT_FALSE(camera_is_connected(dev.camera));  // so the operator may connect it again
  EXPECT_FALSE(mtpdevice_is_idle(dev));
  // The next connect tries again instead of reporting the failed one as done.
  EXPECT_FALSE(mtpdevice_connect(dev));
  EXPECT_EQ(log.count("failed to connect PTP device"), 2u);
  // A failed device is not polled.
  camera.clear_calls();
  // The waiting event gives the poll a reason to talk to the camera, so an empty call list shows
  // that the poll stopped before any transaction.
  camera.queue_event(0x4004, 0);
  mtpdevice_poll(dev);
  EXPECT_TRUE(camera.calls.empty());
}

// The interval is chosen from two facts: whether a task runs and whether the power is plentiful.
// Plentiful power gives 100 ms when idle and 20 ms during a task; otherwise it is 1000 ms and 100
// ms.
TEST_F(MtpDeviceTest, PollIntervalFollowsTheTaskAndThePower) {
  struct row_t {
    bool lists_battery;
    int64_t level;  // above 100: mains power
    bool task;
    s64 interval;
  };
  // Levels 91 and 90 pin the boundary: above 90 a battery is polled as fast as mains power. A
  // camera that lists no battery property gets the slow pair, the same as a battery at 90.
  const row_t rows[] = {
      {true, 101, false, 100}, {true, 101, true, 20},  {true, 91, false, 100}, {true, 91, true, 20},
      {true, 90, false, 1000}, {true, 90, true, 100},  {false, 0, false, 1000}, {false, 0, true, 100},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::Message() << "battery " << r.lists_battery << " level " << r.level << " task " << r.task);
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    // The device info is scripted before connecting because setup decides from the listed
    // properties whether a battery level can be read.
    DeviceInfoFixture info = standard_deviceinfo();
    if (!r.lists_battery) info.properties = {MTPPROP_FNumber};
    camera.set_deviceinfo(info);
    set_battery(r.level);
    connect();
    if (r.task) {
      ASSERT_TRUE(mtpdevice_begin_task(dev, 1, string_empty()));
    }
    mtpdevice_poll(dev);
    EXPECT_EQ(dev.poll_interval, r.interval);
    // The clock holds still, so a timer restarted by this poll still has its full interval left.
    EXPECT_EQ(timer_remaining(dev.poll_timer, TIMEUNIT_Milliseconds), r.interval);
    EXPECT_TRUE(log.contains("camera poll timer updated to: " + std::to_string(r.interval)));
    if (r.task) mtpdevice_end_task(dev, true);
  }
}

TEST_F(MtpDeviceTest, EventsArePolledWhenTheTimerRunsOutOrTheCameraHasOne) {
  connect();
  mtpdevice_poll(dev);  // first poll: interval 100 ms (battery 50 %: 1000 ms)
  // Makes sure a one-second timer is running before the events arrive. The clock is not advanced
  // in this test, so the later polls cannot owe their event handling to an expired timer.
  ASSERT_EQ(dev.poll_interval, 1000);
  // A card put in or taken out: the event is taken at once although the timer
  // runs, and the memory-card refresh it requests reads the storage ids.
  for (const auto& [code, name] : {std::pair<u32, const char*>{0x4004, "StoreAdded"}, {0x4005, "StoreRemoved"}}) {
    // Forgets the calls of the previous round, so that one storage query per event can be counted.
    camera.clear_calls();
    camera.queue_event(code, 0x00020001);
    mtpdevice_poll(dev);
    EXPECT_TRUE(log.contains(std::string("PTP event: ") + name + " - 20001", LOGLEVEL_Info)) << log.dump();
    EXPECT_EQ(camera.count(MTPOP_GetStorageIDs), 1u) << name;
  }
}

// The hook is a plain function pointer and its lambda captures nothing, so the count has to live
// outside the test body.
u32 g_frames_read = 0;

// Frames are fetched at the live-view rate, and at the video rate while recording.
TEST_F(MtpDeviceTest, LiveViewFramesAreReadAtTheirRate) {
  connect();
  g_frames_read = 0;
  dev.hooks.read_liveview_image = [](mtpdevice_t&) { g_frames_read++; };
  mtpdevice_set_liveview_enabled(dev, true);
  // Ten frames per second gives a frame every 100 ms, and the video rate of four gives one every
  // 250 ms.
  mtpdevice_set_liveview_fps(dev, 10, 4);
  struct row_t {
    bool recording;
    s64 step_ms;
    u32 frames;  // after the step
  };
  // The first poll fetches a frame at once. At 60 ms the next is not due; 40 ms more completes the
  // 100 ms and gives frame 2. Recording starts while a 100 ms wait is running, so frame 4 still
  // comes after 100 ms. The wait after it is 250 ms: nothing at 200, frame 5 at 250.
  const row_t rows[] = {{false, 0, 1},   {false, 60, 1},  {false, 40, 2}, {false, 100, 3},
                        {true, 100, 4},  {true, 200, 4},  {true, 50, 5}};
  for (const row_t& r : rows) {
    dev.camera.video.is_enabled = r.recording;
    clock_override_advance_us(r.step_ms * 1000);
    // Runs the timer part of polling directly, without the event polling of mtpdevice_poll.
    mtpdevice_poll_timers(dev);
    EXPECT_EQ(g_frames_read, r.frames) << r.step_ms << (r.recording ? " recording" : "");
  }
}

// The recording time runs from the moment the camera reports the recording started.
TEST_F(MtpDeviceTest, VideoTimeRunsFromTheStartOfTheRecording) {
  connect();
  // The test camera gets its video support by hand: the flag says recording is possible and the
  // hook accepts each request.
  dev.camera.video.is_supported = true;
  dev.hooks.enable_video = [](mtpdevice_t&, bool) { return true; };
  ASSERT_TRUE(mtpdevice_enable_video(dev, true, 8));
  clock_override_advance_us(700000);  // the camera takes a while to start
  // Confirms that the recording has started and sets the zero point of the elapsed time. The 700
  // ms before it are left out, so the result below is 1500 and not 2200.
  mtpdevice_end_video(dev, true, true);
  clock_override_advance_us(1500000);
  EXPECT_EQ(mtpdevice_set_video_status(dev, true, true), 1500);
  EXPECT_EQ(dev.camera.video.elapsed_time, 1500);
  // Reporting the recording as stopped returns zero and also clears the stored time, so the last
  // duration does not linger.
  EXPECT_EQ(mtpdevice_set_video_status(dev, true, false), 0);
  EXPECT_EQ(dev.camera.video.elapsed_time, 0);
}

TEST_F(MtpDeviceTest, AFloodOfEventsIsTakenInBoundedPolls) {
  connect();
  // Queues 44 events more than one poll may take. The limit keeps a chattering camera from holding
  // the camera thread in a single poll, and the second poll must deliver exactly the remaining 44.
  for (u32 i = 0; i < MTP_MAX_EVENTS_PER_POLL + 44; ++i) camera.queue_event(0xC001, i);
  log.clear();
  mtpdevice_poll(dev);
  EXPECT_EQ(log.count("PTP event: "), size_t(MTP_MAX_EVENTS_PER_POLL));
  // The rest is still queued, so the next poll takes it without waiting for the timer.
  mtpdevice_poll(dev);
  EXPECT_EQ(log.count("PTP event: "), size_t(MTP_MAX_EVENTS_PER_POLL + 44));
}

TEST_F(MtpDeviceTest, BeginTaskWhileBusyFailsTheNewTaskAtOnce) {
  connect();
  ASSERT_TRUE(mtpdevice_begin_task(dev, 7, string_empty()));
  EXPECT_EQ(dev.camera.status, CAMERASTATUS_Busy);
  // The refused task gets its failed result straight away, so whoever waits for task 8 is not left
  // without an answer.
  EXPECT_FALSE(mtpdevice_begin_task(dev, 8, string_empty()));
  // Task id 0 is refused as well but produces no result, which is why a single completion, the one
  // for task 8, is expected.
  EXPECT_FALSE(mtpdevice_begin_task(dev, 0, string_empty()));
  std::vector<mtptaskresult_t> done = completed();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].task_id, 8u);
  EXPECT_FALSE(done[0].success);
  EXPECT_TRUE(dev.updates & CAMERAUPDATEFLAG_TaskComplete);
  // The running task is untouched and ends normally.
  EXPECT_EQ(dev.task_id, 7u);
  mtpdevice_end_task(dev, true);
  EXPECT_EQ(completed().back().task_id, 7u);
  EXPECT_TRUE(completed().back().success);
  EXPECT_EQ(dev.camera.status, CAMERASTATUS_Ready);
}

// Two counters feed the verdict. A fatal error is counted as minor too, and one of them condemns
// the connection, while three minor ones do not. Successful reads that carry no data are judged
// separately: five in a row pass and the sixth does not.
TEST_F(MtpDeviceTest, ErrorCountsAndTheCommunicationVerdict) {
  struct row_t {
    const char* name;
    u32 operation;
    u32 response;
    bool read;
    int repeat;
    s32 minor, fatal;
    bool issues;
    bool logged;
  };
  // The response alone does not decide the count. The same general error is fatal for an ordinary
  // operation but ignored for a capture, and code 0x0001 is ignored when an operation is executed
  // but is a minor error when it answers a read.
  const row_t rows[] = {
      {"busy is minor", 0x1002, 0x2019, false, 3, 3, 0, false, true},
      {"general error is fatal", 0x1002, 0x2002, false, 1, 1, 1, true, true},
      {"session not open is fatal", 0x1002, 0x2003, false, 1, 1, 1, true, true},
      {"general error to a capture is not counted", MTPOP_InitiateCapture, 0x2002, false, 1, 0, 0, false, false},
      {"a called-off latch is not a fault", 0x1002, 0x0001, false, 1, 0, 0, false, false},
      {"a read answered with the latch code is", 0x1004, 0x0001, true, 1, 1, 0, false, true},
      {"five empty reads are tolerated", 0x1004, FakeCamera::OK, true, 5, 0, 0, false, false},
      {"the sixth empty read is not", 0x1004, FakeCamera::OK, true, 6, 0, 0, true, false},
  };
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    configure_camera();
    connect();
    // Cleared after connecting, so the message counts below belong to the repeated operation
    // alone.
    log.clear();
    // Scripted once the device is connected, so that the failure hits the repeated operation and
    // not the connection itself.
    camera.answer(r.operation, r.response);
    for (int i = 0; i < r.repeat; ++i) {
      bool ok = r.read ? mtpdevice_read(dev, buf, r.operation, nullptr, 0)
                       : mtpdevice_execute(dev, r.operation, nullptr, 0);
      // An empty read still returns true, because success follows the response code; the missing
      // data shows up as a warning in the log.
      EXPECT_EQ(ok, r.response == FakeCamera::OK);
    }
    EXPECT_EQ(dev.num_minor_errors, r.minor);
    EXPECT_EQ(dev.num_fatal_errors, r.fatal);
    EXPECT_EQ(log.contains("failed to execute PTP", LOGLEVEL_Error), r.logged) << log.dump();
    bool empty_reads = r.read && r.response == FakeCamera::OK;
    EXPECT_EQ(log.count("zero sized PTP read from device: GetStorageIDs()", LOGLEVEL_Warning),
              empty_reads ? size_t(r.repeat) : 0u);
    // Asked twice on purpose: the verdict must stay the same, while the message about it is logged
    // once and not on each query.
    EXPECT_EQ(mtpdevice_has_comm_issues(dev), r.issues);
    EXPECT_EQ(mtpdevice_has_comm_issues(dev), r.issues);
    EXPECT_EQ(log.count("communication issues detected for camera"), r.issues ? 1u : 0u);
    if (r.issues) {
      // Such a device is neither polled nor driven.
      camera.clear_calls();
      camera.queue_event(0x4004, 0);
      mtpdevice_poll(dev);
      EXPECT_TRUE(camera.calls.empty());
      // A condemned device also counts as not idle, which keeps new tasks away from it.
      EXPECT_FALSE(mtpdevice_is_idle(dev));
      EXPECT_FALSE(mtpdevice_begin_task(dev, 3, string_empty()));
    }
  }
  mtpbuffer_free(buf);
}

// The read delivers 100 bytes, but the hex dump stops at 64 so that large transfers do not flood
// the log.
TEST_F(MtpDeviceTest, TraceShowsAtMost64BytesOfARead) {
  connect();
  bytes_t data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = u8(i);
  camera.answer(0x9999, FakeCamera::OK, data);
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  // Parameters are logged in hexadecimal without a prefix, so these two appear as 10,ab. The
  // operation code has no name and is shown as Unknown.
  const u32 params[] = {0x10, 0xAB};
  EXPECT_TRUE(mtpdevice_read(dev, buf, 0x9999, params, 2));
  EXPECT_FALSE(log.contains("PTP output transfer data"));  // Trace is off by default
  // Trace is switched on around the second read only; the first read has already shown that
  // nothing is dumped by default.
  log_set_enabled(LOGLEVEL_Trace, LOGCATEGORY_Camera, true);
  EXPECT_TRUE(mtpdevice_read(dev, buf, 0x9999, params, 2));
  log_set_enabled(LOGLEVEL_Trace, LOGCATEGORY_Camera, false);
  EXPECT_TRUE(log.contains("read PTP data from device: Unknown(10,ab)", LOGLEVEL_Trace)) << log.dump();
  std::string dump;
  for (const logline_t& l : log.lines())
    if (l.text.find("PTP output transfer data: Unknown(10,ab)") != std::string::npos) dump = l.text;
  EXPECT_NE(dump.find("100 bytes (showing max 64)"), std::string::npos) << dump;
  // With 16 bytes to a row, offset 30 hex starts the fourth and last row, bytes 48 to 63. Offset
  // 40 hex would start with byte 64, the first one beyond the limit.
  EXPECT_NE(dump.find("00000030"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("00000040"), std::string::npos) << dump;
  mtpbuffer_free(buf);
}

TEST_F(MtpDeviceTest, FailedReadsNameThePropertyAndTheResponse) {
  connect();
  // The failure is scripted for one answer. The lookup must return null instead of the unread
  // entry, and the log line must carry the serial number, the operation, the property name and the
  // response name.
  camera.answer_once(MTPOP_GetDevicePropDesc, 0x200A);
  EXPECT_EQ(mtpdevice_property(dev, MTPPROP_FNumber, false), nullptr);
  EXPECT_TRUE(log.contains("123456] failed to execute PTP read: GetDevicePropDesc(5007) - FNumber - "
                           "DeviceProp_Not_Supported (",
                           LOGLEVEL_Error))
      << log.dump();
}

TEST_F(MtpDeviceTest, PropertiesAreReadOnceAndAgainWhenForced) {
  connect();
  const mtppropertyinfo_t* info = mtpdevice_property(dev, MTPPROP_FNumber, false);
  ASSERT_NE(info, nullptr);
  // The aperture is stored in hundredths, so 560 is logged as 5.6.
  EXPECT_EQ(mtpvalue_to_int(info->current_value), 560);
  EXPECT_EQ(camera.count(MTPOP_GetDevicePropDesc, MTPPROP_FNumber), 1u);
  EXPECT_EQ(log.count("PTP property value: FNumber - 5.6"), 1u) << log.dump();

  // Clean: returned as it is, without a transaction.
  EXPECT_EQ(mtpdevice_property(dev, MTPPROP_FNumber, false), info);
  // The single call is the first read; the second lookup added none.
  EXPECT_EQ(camera.calls.size(), 1u);

  // Forced: read again, and the new value is logged once.
  camera.set_property_value(MTPPROP_FNumber, ptp_int(UINT16, 800));
  mtpdevice_clear_updates(dev);
  info = mtpdevice_property(dev, MTPPROP_FNumber, true);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(camera.count(MTPOP_GetDevicePropDesc, MTPPROP_FNumber), 2u);
  EXPECT_EQ(mtpvalue_to_int(info->current_value), 800);
  EXPECT_TRUE(log.contains("PTP property value: FNumber - 8"));
  // Masked to the two bits of interest, since other refresh requests may be pending. A forced read
  // must ask for both the value and its range to be refreshed.
  EXPECT_EQ(dev.refresh & (CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange),
            u32(CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange));

  // A code the camera does not list: nothing, and no traffic.
  camera.clear_calls();
  // Even a forced lookup stays silent for an unlisted code, because there is no entry to refresh.
  EXPECT_EQ(mtpdevice_property(dev, 0x5003, true), nullptr);
  EXPECT_FALSE(mtpdevice_write_property_index(dev, 0x5003, 0));
  EXPECT_TRUE(camera.calls.empty());
}

TEST_F(MtpDeviceTest, WritingByIndexSendsTheEnumerationEntryAndRereadsTheValue) {
  connect();
  // An index has a meaning only within the enumeration from the descriptor, so the descriptor is
  // read before writing.
  ASSERT_NE(mtpdevice_property(dev, MTPPROP_FNumber, false), nullptr);
  camera.answer(0x1016);
  EXPECT_FALSE(mtpdevice_write_property_index(dev, MTPPROP_FNumber, 3));  // beyond the three values
  EXPECT_TRUE(camera.written.empty());
  // Index 2 is the last of the three values and stands for 800. What goes out is that entry
  // encoded in the property's own data type, not the index.
  EXPECT_TRUE(mtpdevice_write_property_index(dev, MTPPROP_FNumber, 2));
  ASSERT_EQ(camera.written.size(), 1u);
  EXPECT_EQ(camera.written[0], ptp_int(UINT16, 800));
  EXPECT_TRUE(log.contains("sent PTP property to device: FNumber"));
  camera.set_property_value(MTPPROP_FNumber, ptp_int(UINT16, 800));
  camera.clear_calls();
  // Not forced, yet it causes a transaction, because the write left the stored value out of date.
  // The value alone is fetched; the descriptor with its enumeration is still good.
  const mtppropertyinfo_t* info = mtpdevice_property(dev, MTPPROP_FNumber, false);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(camera.count(MTPOP_GetDevicePropValue, MTPPROP_FNumber), 1u);
  EXPECT_EQ(mtpvalue_to_int(info->current_value), 800);
}

// Calls the event handler directly on a device that was not set up, so the protocol can be chosen
// freely for each row.
TEST_F(MtpDeviceTest, EventLogLevels) {
  struct row_t {
    mtpprotocol_t protocol;
    u32 code;
    std::vector<u32> params;
    u32 level;
    const char* text;
  };
  // The level depends on the protocol as well as the code. An unnamed property change is demoted
  // to Verbose for Nikon but stays at Info for a standard camera, and Sony's change event is
  // demoted when its parameter is zero. A named property is logged at Info in each case.
  const row_t rows[] = {
      {MTPPROTOCOL_Nikon, 0x4006, {0xD1B1}, LOGLEVEL_Verbose, "PTP event: DevicePropChanged - d1b1 - "},
      {MTPPROTOCOL_Standard, 0x4006, {0xD1B1}, LOGLEVEL_Info, "PTP event: DevicePropChanged - d1b1 - Unknown"},
      {MTPPROTOCOL_Nikon, 0x4006, {0x5007}, LOGLEVEL_Info, "PTP event: DevicePropChanged - 5007 - FNumber"},
      {MTPPROTOCOL_SonyAlpha, 0xC203, {0}, LOGLEVEL_Verbose, " - 0000 - "},
      {MTPPROTOCOL_SonyAlpha, 0xC203, {0x5007}, LOGLEVEL_Info, " - 5007 - FNumber"},
      {MTPPROTOCOL_Standard, 0x4002, {0x42}, LOGLEVEL_Info, "PTP event: ObjectAdded - 0042"},
      {MTPPROTOCOL_Standard, 0x400D, {}, LOGLEVEL_Info, "PTP event: CaptureComplete"},
  };
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_Camera, true);
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.text);
    log.clear();
    dev.protocol = r.protocol;
    // The last row has no parameters, so the handler gets a count of zero and must not read
    // through the pointer.
    mtpdevice_handle_event(dev, r.code, r.params.data(), r.params.size());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << log.dump();
    EXPECT_EQ(lines[0].level, r.level);
    EXPECT_NE(lines[0].text.find(r.text), std::string::npos) << lines[0].text;
  }
  // No poll follows that would take what these events queued, so both lists are emptied by hand.
  array_clear(dev.changed_properties);
  array_clear(dev.pending_events);
}

TEST_F(MtpDeviceTest, DevicePropChangedWithoutAParameterRereadsTheBoundProperties) {
  connect();
  // Connecting queued each listed property. Without emptying the list, the one entry added by the
  // event could not be told apart.
  array_clear(dev.changed_properties);
  // Binds the aperture by hand, since connecting a standard camera binds no property. A change
  // event that names nothing falls back to the bound properties.
  dev.cameraproperties[CAMERAPROPERTYTYPE_Aperture].code = MTPPROP_FNumber;
  const u32 stray = 0x5011;  // what a read past the missing parameter might find
  mtpdevice_handle_event(dev, 0x4006, &stray, 0);
  ASSERT_EQ(array_size(dev.changed_properties), 1u);
  EXPECT_EQ(*array_get(dev.changed_properties, 0), MTPPROP_FNumber);
  EXPECT_TRUE(dev.refresh & CAMERAUPDATEFLAG_PropertyValue);
  EXPECT_TRUE(array_is_empty(dev.pending_events));
  EXPECT_TRUE(log.contains("PTP event: DevicePropChanged"));
  // With its parameter, only that property is queued.
  const u32 iso = 0x500F;
  // The code is appended behind the aperture already waiting in the list, hence index 1 below.
  mtpdevice_handle_event(dev, 0x4006, &iso, 1);
  EXPECT_EQ(*array_get(dev.changed_properties, 1), iso);
}

TEST_F(MtpDeviceTest, PolledPropertyChangesAreReadAgain) {
  connect();
  mtpdevice_poll(dev);  // the first poll reads nothing on its own: no property is bound
  // Reads the property beforehand so that it is clean. Otherwise the descriptor read counted at
  // the end could simply be its first one, whether or not the event worked.
  ASSERT_NE(mtpdevice_property(dev, MTPPROP_FNumber, false), nullptr);
  camera.clear_calls();
  camera.set_property_value(MTPPROP_FNumber, ptp_int(UINT16, 400));
  camera.queue_event(0x4006, MTPPROP_FNumber);
  mtpdevice_poll(dev);
  // This lookup is not forced. The single descriptor read counted below covers it and the poll
  // together, so the event must cause one new read and not two.
  const mtppropertyinfo_t* info = mtpdevice_property(dev, MTPPROP_FNumber, false);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(camera.count(MTPOP_GetDevicePropDesc, MTPPROP_FNumber), 1u);
  EXPECT_EQ(mtpvalue_to_int(info->current_value), 400);
}

TEST_F(MtpDeviceTest, CaptureEndsOnCaptureCompleteOrOnTheFirstObjectWithoutIt) {
  for (bool lists_complete : {true, false}) {
    SCOPED_TRACE(lists_complete);
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    DeviceInfoFixture info = standard_deviceinfo();
    // Drops CaptureComplete from the listed events. A camera that does not announce it would leave
    // the capture pending forever, so there the first added object has to end it.
    if (!lists_complete) info.events = {0x4002, 0x4004};
    camera.set_deviceinfo(info);
    connect();
    ASSERT_TRUE(mtpdevice_begin_task(dev, 4, string_empty()));
    // Marks the capture as running by hand; no capture command is sent.
    dev.camera.capture.is_pending = true;
    camera.queue_event(0x4002, 0x42);
    mtpdevice_poll(dev);
    EXPECT_EQ(dev.camera.capture.is_pending, lists_complete);
    // Sent in both rounds. Where the object already ended the capture, this late event must not
    // finish the task or count the photo again.
    camera.queue_event(0x400D, 0);
    mtpdevice_poll(dev);
    EXPECT_FALSE(dev.camera.capture.is_pending);
    ASSERT_EQ(completed().size(), 1u);
    EXPECT_TRUE(completed()[0].success);
    EXPECT_EQ(dev.camera.num_photos_taken, 1u);
  }
}

// Reidentification and disconnection end what runs: each task exactly once.
TEST_F(MtpDeviceTest, ReidentificationAndDisconnectEndTheRunningTaskOnce) {
  // The kinds of work that may be open when the device is pulled away; TaskOnly has a running task
  // with none of the three pending marks set.
  enum pending_t { Capture, Bulb, Autofocus, TaskOnly };
  struct row_t {
    pending_t pending;
    bool reidentify;  // else disconnect
  };
  const row_t rows[] = {{Capture, true},  {Bulb, true},  {Autofocus, true},  {TaskOnly, true},
                        {Capture, false}, {Bulb, false}, {Autofocus, false}, {TaskOnly, false}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::Message() << "pending " << r.pending << " reidentify " << r.reidentify);
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    connect();
    ASSERT_TRUE(mtpdevice_begin_task(dev, 9, string_empty()));
    camera_t& c = dev.camera;
    if (r.pending == Capture) c.capture.is_pending = true;
    if (r.pending == Bulb) c.bulb.is_pending = true;
    if (r.pending == Autofocus) c.autofocus.is_pending = true;
    if (r.reidentify) {
      // The camera reports that its device info has changed. The device must read that info again
      // once and come back connected and Ready, with the old task ended as failed.
      camera.queue_event(0x4008, 0);
      mtpdevice_poll(dev);
      EXPECT_TRUE(dev.is_connected);
      EXPECT_EQ(c.status, CAMERASTATUS_Ready);
      EXPECT_EQ(camera.count(0x1001), 1u);
    } else {
      mtpdevice_disconnect(dev);
      EXPECT_EQ(c.status, CAMERASTATUS_Disconnected);
    }
    std::vector<mtptaskresult_t> done = completed();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].task_id, 9u);
    EXPECT_FALSE(done[0].success);
    EXPECT_FALSE(dev.task_pending);
    EXPECT_FALSE(c.capture.is_pending || c.bulb.is_pending || c.autofocus.is_pending);
    // Of these kinds, only an interrupted capture is counted as a failed photo.
    EXPECT_EQ(c.num_photos_failed, r.pending == Capture ? 1u : 0u);
    // Nothing is left to end a second time.
    mtpdevice_poll(dev);
    mtpdevice_disconnect(dev);
    EXPECT_EQ(completed().size(), 1u);
  }
}

TEST_F(MtpDeviceTest, ALostCameraStaysLost) {
  connect();
  // Losing the camera also forgets its power source, which connecting had set to Battery.
  mtpdevice_set_lost(dev);
  EXPECT_EQ(dev.camera.status, CAMERASTATUS_Lost);
  EXPECT_FALSE(dev.is_connected);
  EXPECT_EQ(dev.camera.power.source, CAMERAPOWERSOURCE_Unknown);
}

TEST_F(MtpDeviceTest, ALentDeviceDrivenByASecondThreadIsCaught) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check runs in debug builds";
#endif
  // The assertion raised further down is the expected result, so it must not fail the test by
  // itself.
  allow_asserts();
  connect();
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  camera.answer(MTPOP_GetStorageIDs, FakeCamera::OK, PtpBytes().array32({0x00010001}).bytes());
  bool borrower_ok = false;
  std::thread borrower([&] {
    // Lending binds the device to the thread that makes this call, so it has to be made by the
    // borrower and not by the thread that gives the device away.
    mtpdevice_lend(dev);
    borrower_ok = mtpdevice_read(dev, buf, MTPOP_GetStorageIDs, nullptr, 0);
  });
  // Joined before the main thread polls, so the two do not really overlap. The check is about
  // which thread owns the device, not about timing, and the outcome is the same on each run.
  borrower.join();
  EXPECT_TRUE(borrower_ok);
  EXPECT_EQ(asserts(), 0u);
  mtpdevice_poll(dev);  // the camera thread, while the device is lent
  u64 caught = asserts();
  // A lower bound, since one poll may pass the ownership check several times. The exact number is
  // kept to show that polling after the return adds none.
  EXPECT_GE(caught, 1u);
  EXPECT_NE(last_assert().find("device used by a second thread while it is lent"), std::string::npos);
  mtpdevice_return(dev);
  mtpdevice_poll(dev);
  EXPECT_EQ(asserts(), caught);
  mtpbuffer_free(buf);
}

// Each setter runs twice with the flags cleared before each call. The first call must raise
// exactly its own flags; the second, with the same values, raises them again only in rows marked
// as always.
TEST_F(MtpDeviceTest, SettersRaiseTheirUpdateOnlyOnAChange) {
  struct row_t {
    const char* name;
    void (*set)(mtpdevice_t&);
    u32 flags;
    bool always;
  };
  const row_t rows[] = {
      {"status", [](mtpdevice_t& d) { mtpdevice_set_status(d, CAMERASTATUS_Ready); }, CAMERAUPDATEFLAG_Status, false},
      {"batch", [](mtpdevice_t& d) { mtpdevice_set_batchnum(d, 4); }, CAMERAUPDATEFLAG_Status, true},
      {"power", [](mtpdevice_t& d) { mtpdevice_set_power(d, CAMERAPOWERSOURCE_AC, 101); }, CAMERAUPDATEFLAG_Power,
       false},
      {"bulb", [](mtpdevice_t& d) { mtpdevice_set_bulb_enabled(d, true); }, CAMERAUPDATEFLAG_Bulb, false},
      {"mirror", [](mtpdevice_t& d) { mtpdevice_set_mirrorlockup(d, true, false, false); },
       CAMERAUPDATEFLAG_MirrorLockup, false},
      {"shutter", [](mtpdevice_t& d) { mtpdevice_set_shutterbutton(d, true, CAMERASHUTTERBUTTONSTATE_Off); },
       CAMERAUPDATEFLAG_ShutterButton, false},
      {"zoom", [](mtpdevice_t& d) { mtpdevice_set_powerzoom_position(d, 10, 20); }, CAMERAUPDATEFLAG_PowerZoom,
       false},
      {"video", [](mtpdevice_t& d) { mtpdevice_set_video_status(d, true, false); }, CAMERAUPDATEFLAG_Video, false},
      {"liveview", [](mtpdevice_t& d) { mtpdevice_set_liveview_status(d, true, false, true); },
       CAMERAUPDATEFLAG_LiveviewStatus, false},
      {"geometry",
       [](mtpdevice_t& d) {
         const rect_t sensor{{0, 0}, {6000, 4000}};
         mtpdevice_set_liveview_geometry(d, 6000, 4000, sensor, sensor);
       },
       CAMERAUPDATEFLAG_LiveviewStatus, false},
      {"fps", [](mtpdevice_t& d) { mtpdevice_set_liveview_fps(d, 10, -1); }, CAMERAUPDATEFLAG_LiveviewStatus, true},
      {"frame", [](mtpdevice_t& d) { mtpdevice_add_liveview_frame(d); },
       CAMERAUPDATEFLAG_LiveviewStatus | CAMERAUPDATEFLAG_LiveviewImage, true},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    mtpdevice_clear_updates(dev);
    r.set(dev);
    EXPECT_EQ(dev.updates, r.flags);
    mtpdevice_clear_updates(dev);
    r.set(dev);
    EXPECT_EQ(dev.updates, r.always ? r.flags : 0u);
  }
  // These values are left over from the rows above. The frame row ran twice, hence two frames.
  EXPECT_EQ(dev.camera.liveview.fps, 10u);
  EXPECT_EQ(dev.camera.liveview.video_fps, 20u);  // -1 leaves it
  EXPECT_EQ(dev.camera.liveview.num_frames, 2u);
  EXPECT_TRUE(log.contains("liveview status changed: enabled"));
  EXPECT_TRUE(log.contains("powerzoom position: 10 (target 20)"));
}

// Covers the scaling and rounding of each kind of value, including where a fraction is shortened.
TEST_F(MtpDeviceTest, StandardValueTexts) {
  struct row_t {
    u32 code;
    u32 type;
    s64 value;
    const char* text;
  };
  // Apertures are in hundredths and lose a trailing zero: 1100 gives 11. Exposure times are in
  // tenths of a millisecond: 25000 is 2.5 s, and below one second the text is 1 over 10000 divided
  // by the value, so 125 gives 1/80. 3500 is shown as 1/3, while 3501 falls back to one decimal,
  // 1/2.9. Exposure bias is in thousandths with one decimal kept.
  const row_t rows[] = {
      {MTPPROP_FNumber, UINT16, 350, "3.5"},
      {MTPPROP_FNumber, UINT16, 1100, "11"},
      {MTPPROP_FNumber, UINT16, 800, "8"},
      {MTPPROP_ExposureTime, MTPDATATYPE_UINT32, 10000, "1"},
      {MTPPROP_ExposureTime, MTPDATATYPE_UINT32, 20000, "2"},
      {MTPPROP_ExposureTime, MTPDATATYPE_UINT32, 25000, "2.5"},
      {MTPPROP_ExposureTime, MTPDATATYPE_UINT32, 3500, "1/3"},
      {MTPPROP_ExposureTime, MTPDATATYPE_UINT32, 3501, "1/2.9"},
      {MTPPROP_ExposureTime, MTPDATATYPE_UINT32, 333, "1/30"},
      {MTPPROP_ExposureTime, MTPDATATYPE_UINT32, 125, "1/80"},
      {MTPPROP_ExposureTime, MTPDATATYPE_UINT32, 4000, "1/2.5"},
      {MTPPROP_ExposureTime, MTPDATATYPE_UINT32, 5000, "1/2"},
      {MTPPROP_ExposureBiasCompensation, MTPDATATYPE_INT16, 0, "0.0"},
      {MTPPROP_ExposureBiasCompensation, MTPDATATYPE_INT16, -333, "-0.3"},
      {MTPPROP_CompressionSetting, UINT8, 3, "C3"},
      {MTPPROP_BatteryLevel, UINT8, 75, "75"},
      {MTPPROP_ExposureIndex, UINT16, 1600, "1600"},
  };
  string_t out;
  string_init(out);
  mtpvalue_t v;
  mtpvalue_init(v);
  for (const row_t& r : rows) {
    mtpvalue_set_int(v, r.type, r.value);
    // The same output string serves all rows, so the function must replace its content and not
    // append to it.
    mtpgeneric_compute_str(dev, out, v, r.code);
    EXPECT_EQ(string_to_std(out), r.text) << std::hex << r.code << std::dec << " " << r.value;
  }
  text_t own("f/5.6 custom");
  // A value that is already text is passed through unchanged, even for a property whose numbers
  // would be scaled.
  mtpvalue_set_str(v, own);
  mtpgeneric_compute_str(dev, out, v, MTPPROP_FNumber);
  EXPECT_EQ(string_to_std(out), "f/5.6 custom");
  mtpvalue_free(v);
  string_free(out);
}

}  // namespace
}  // namespace zu::test
