/*
 * Drives the application logic from the calling thread: the fixture starts it, each test ticks it
 * by hand and reads the returned LOGICUPDATE_ bits, the log, the options and the saved files. A
 * tick gathers figures, compares them with the last ones it kept and turns each difference into a
 * bit, so most exact expectations need the start-up bits to be used up first. Tests of a restart
 * stop the logic, prepare files or arguments, then start it again and set the started flag
 * themselves. The script tests use a real interpreter thread, and shutdown has to wait for it.
 */
#include <signal.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app_support.h"
#include "zu/app/app_logic.h"
#include "zu/app/app_python.h"
#include "zu/app/app_scriptparams.h"
#include "zu/core/core_clock.h"

namespace zu::test {
namespace {

// The logic without any event loop: start-up, ticks by hand, shutdown.
class LogicTest : public AppTest {
 protected:
  // The flag is set only after applogic_init, so that TearDown pairs one shutdown with one start.
  // A test that starts the logic again by hand must set it too, or that run is never shut down.
  void SetUp() override {
    AppTest::SetUp();
    applogic_init(logic());
    started = true;
  }
  void TearDown() override {
    stop();
    applogic_restore_signals();
    AppTest::TearDown();
  }
  // Can be called repeatedly: the first call shuts the logic down and later ones do nothing. Tests
  // call it early to inspect what shutdown leaves behind, and TearDown calls it again.
  void stop() {
    if (started) applogic_shutdown(logic());
    started = false;
  }
  // Passes a zero timeout, so a test decides when time passes, by moving the clock override or by
  // waiting itself.
  u32 tick() { return applogic_update(logic(), 0, TIMEUNIT_Zero); }
  bool started = false;
};

TEST_F(LogicTest, TheFirstTickStartsTheCameraThreadOnceAndTheSecondSeesThePushedOptions) {
  // The local node, linked to the camera thread now, counts as a connected node;
  // the network link is seen (down, port 0) for the first time.
  EXPECT_EQ(tick(), u32(LOGICUPDATE_FirstUpdate | LOGICUPDATE_OptionsChanged | LOGICUPDATE_NodesChanged |
                        LOGICUPDATE_NetworkChanged));
  EXPECT_TRUE(applogic_thread_is_running(logic(), APPTHREAD_Camera));
  // The first tick writes into the options, which this tick reports as a change. From the third
  // tick on nothing is pending, so a test that needs a bare result afterwards ticks twice first.
  EXPECT_EQ(tick(), u32(LOGICUPDATE_OptionsChanged));
  EXPECT_EQ(tick(), 0u);
  EXPECT_EQ(tick(), 0u);
  EXPECT_EQ(log.count("starting camera thread"), 1u);
  EXPECT_TRUE(log.contains("identified OS: Linux"));
  appversion_t* version = appcontext_version(app);
  EXPECT_EQ(version->major, 4);
  EXPECT_EQ(version->minor, 28);
  EXPECT_EQ(version->beta, 0);
  // Stopped here and not left to TearDown, because the thread state and the options file below are
  // results of the shutdown.
  stop();
  EXPECT_FALSE(applogic_thread_is_running(logic(), APPTHREAD_Camera));
  EXPECT_TRUE(std::filesystem::exists(options_path()));
}

TEST_F(LogicTest, ASignalMakesEveryLaterTickReportExitAlone) {
  tick();
  // raise() returns only after the handler has run on this thread, so the flag is already set when
  // the next tick begins.
  raise(SIGTERM);  // handled: sets the flag
  // This is the second tick, which would otherwise report LOGICUPDATE_OptionsChanged as in the
  // test above. The exact comparison shows that the exit bit replaces the others and is not added
  // to them.
  EXPECT_EQ(tick(), u32(LOGICUPDATE_ExitRequested));
  EXPECT_EQ(tick(), u32(LOGICUPDATE_ExitRequested));
  // The line is logged per tick and not per signal: one raise and two ticks give two lines.
  EXPECT_EQ(log.count("exit due to signal interrupt"), 2u);
  // The default action is back, so a second signal would end the process.
  struct sigaction now {};
  // With a null new action sigaction only reads the current one and changes nothing.
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  // The shutdown that follows saves every store.
  stop();
  EXPECT_TRUE(log.contains("options saved to: " + options_path()));
  EXPECT_TRUE(log.contains("camera database saved to: " + data_home() + "/tavrix4_db.json"));
  EXPECT_TRUE(std::filesystem::exists(data_home() + "/tavrix4_db.json"));
}

// What other threads sent before the signal reaches its handler before the exit is
// reported, so the state saved at shutdown holds it.
TEST_F(LogicTest, TheTickThatTakesTheSignalFirstHandlesWhatWasSentBeforeIt) {
  tick();
  int handled = 0;
  msgnode_t node{};
  msgnode_init(node);
  ASSERT_TRUE(msgnode_attach(node, [](msgnode_t*, const msg_t*, void* ctx) { ++*static_cast<int*>(ctx); }, &handled));
  // The join completes the send before the signal is raised, so the event is certain to be waiting
  // when the tick finds the flag. One tick must then do both: run the handler and report the exit.
  std::thread([&] {
    msg_t event;
    msg_init_header(&event);
    event.num_bytes = sizeof(msg_t);
    event.msg_id = 1;
    event.msg_type = MSGTYPE_Event;
    EXPECT_TRUE(msg_send(node.id, &event));
  }).join();
  raise(SIGTERM);
  EXPECT_EQ(tick(), u32(LOGICUPDATE_ExitRequested));
  EXPECT_EQ(handled, 1);
  // Detached before the test returns, because the node was given the address of the local counter.
  msgnode_detach(node);
  msgnode_free(node);
}

TEST_F(LogicTest, SigintAndSighupSetTheFlagAndOtherSignalsDoNot) {
  // Called directly and not raised: the default action of SIGUSR1 ends the process.
  applogic_on_signal(SIGUSR1);
  EXPECT_FALSE(applogic_exit_requested());
  raise(SIGHUP);
  EXPECT_TRUE(applogic_exit_requested());
  // Without this the flag left by SIGHUP would satisfy the check for SIGINT.
  applogic_clear_exit();
  raise(SIGINT);
  EXPECT_TRUE(applogic_exit_requested());
}

// applogic_compare reports how the given figures differ from those of the previous call and keeps
// them as the new baseline. The test feeds it edited figures, so no real camera, node or transfer
// is needed.
TEST_F(LogicTest, ChangeBitsFollowTheFigures) {
  tick();  // the grid takes the options' numbering with the camera thread
  logicfigures_t f;
  applogic_figures(logic(), f);
  EXPECT_EQ(applogic_compare(logic(), f), 0u);

  // Each row edits the same figures, so its expected bits are relative to the state the row before
  // it left. The lambdas capture nothing, which lets them convert to plain function pointers.
  struct step_t {
    void (*change)(logicfigures_t&);
    u32 bits;
  } steps[] = {
      {[](logicfigures_t& x) { x.camera_lost = true; }, LOGICUPDATE_CameraLost},
      {[](logicfigures_t&) {}, 0},  // still lost: once per edge
      {[](logicfigures_t& x) { x.camera_lost = false; }, 0},
      {[](logicfigures_t& x) { x.camera_lost = true; }, LOGICUPDATE_CameraLost},
      {[](logicfigures_t& x) { x.cameras[2] = 1; }, LOGICUPDATE_CamerasChanged},
      {[](logicfigures_t& x) { x.nodes[1] = 3; }, LOGICUPDATE_NodesChanged},
      {[](logicfigures_t& x) { x.transfers[2] = 0.5; }, LOGICUPDATE_TransfersChanged},
      {[](logicfigures_t& x) { x.rates[0] = NAN; }, LOGICUPDATE_BandwidthChanged},
      {[](logicfigures_t&) {}, LOGICUPDATE_BandwidthChanged},  // not a number never equals
      {[](logicfigures_t& x) { x.rates[0] = 10; }, LOGICUPDATE_BandwidthChanged},
      {[](logicfigures_t&) {}, 0},
      {[](logicfigures_t& x) { x.network_port = 54442; }, LOGICUPDATE_NetworkChanged},
      {[](logicfigures_t& x) { x.network_address = "10.0.0.2"; }, LOGICUPDATE_NetworkChanged},
  };
  int i = 0;
  // camera_lost goes true, true, false, true and gives the bit, 0, 0 and the bit again: only the
  // change to lost is news. rates[0] set to NAN reports in its own row and again in the next,
  // where nothing is edited, because NAN compares unequal to itself. Setting 10 reports once more,
  // and then the figures are quiet.
  for (const step_t& s : steps) {
    s.change(f);
    EXPECT_EQ(applogic_compare(logic(), f), s.bits) << "step " << i;
    ++i;
  }
  // A new reason for a link that stays down is news for the node panel too.
  applogic_figures(logic(), f);
  // Replaces the invented figures from the table with the real ones as baseline. The result is
  // ignored, since it would only list the differences between the two sets.
  applogic_compare(logic(), f);
  appnetwork_t& link = *appcontext_network(app);
  string_set(link.reason, text_t("no IPv4 address on an interface that is up"));
  applogic_figures(logic(), f);
  EXPECT_EQ(applogic_compare(logic(), f), u32(LOGICUPDATE_NetworkChanged));
  EXPECT_EQ(applogic_compare(logic(), f), 0u);
  string_clear(link.reason);
}

TEST_F(LogicTest, ALinkedNodeWhoseAnswersAreOverdueCountsAsUnresponsive) {
  // With the clock overridden, the 20-second timeout below can expire without the test waiting for
  // it.
  clock_override_set(1700000000000000, 1000000000);
  tick();
  grid_t& grid = *appcontext_grid(app);
  gridnode_t* node = grid_find_node(grid, text_t("10.0.0.9"), true);
  ASSERT_NE(node, nullptr);
  node->is_network = true;
  node->status = GRIDNODESTATUS_Ready;
  // The clock later moves by 21000000 microseconds, which is 21 seconds and so one second past
  // this timeout. Before the move the node is linked but not overdue, and f.nodes[2] stays 0.
  timer_start(node->timeout_timer, 20, TIMEUNIT_Seconds);
  logicfigures_t f;
  applogic_figures(logic(), f);
  EXPECT_EQ(f.nodes[2], 0u);
  // Makes the figures with the node in place the baseline, so that the later comparison shows only
  // its move to unresponsive.
  applogic_compare(logic(), f);
  clock_override_advance_us(21000000);
  applogic_figures(logic(), f);
  EXPECT_EQ(f.nodes[2], 1u);
  EXPECT_EQ(applogic_compare(logic(), f), u32(LOGICUPDATE_NodesChanged));
  node->status = GRIDNODESTATUS_Removed;
  clock_override_clear();
}

// The comparison itself copies the number into the options. It leaves change.counter alone because
// a moved counter means that something has to be reconfigured, which a new photo number does not
// call for.
TEST_F(LogicTest, NewNumberingIsCopiedIntoTheOptionsWithoutMovingTheirCounter) {
  logicfigures_t f;
  applogic_figures(logic(), f);
  applogic_compare(logic(), f);  // the network link is seen for the first time
  f.sequence_num = 42;
  const s32 counter = options().change.counter;
  EXPECT_EQ(applogic_compare(logic(), f), u32(LOGICUPDATE_NumberingChanged));
  EXPECT_EQ(options().sequenceNum, 42);
  EXPECT_EQ(options().change.counter, counter);
  EXPECT_EQ(applogic_compare(logic(), f), 0u);
}

// A node killed without its shutdown (power cut, out-of-memory killer) must not
// number its next photos from an old file. The file is removed after each save,
// so its return shows the next one.
TEST_F(LogicTest, NewNumbersReachTheOptionsFileAtMostOnceASecondWithoutMovingTheCounter) {
  clock_override_set(s64(1700000000) * 1000000, 1000000000ull);
  // Two ticks use up the start-up bits, so the first new number is reported by
  // LOGICUPDATE_NumberingChanged alone.
  tick();
  tick();
  grid_t& grid = *appcontext_grid(app);
  const std::string path = options_path();
  auto saved = [&] { return std::filesystem::exists(path); };
  auto holds = [&](const std::string& what) { return read_file(path).find(what) != std::string::npos; };
  std::filesystem::remove(path);
  const s32 counter = options().change.counter;

  grid.sequence_num = 5;
  EXPECT_EQ(tick(), u32(LOGICUPDATE_NumberingChanged));
  ASSERT_TRUE(saved()) << "the first change is saved at once";
  EXPECT_TRUE(holds("\"sequenceNum\": 5"));
  std::filesystem::remove(path);
  // Three more changes within the second: one save once it has passed.
  grid.sequence_num = 6;
  // The save for number 5 has just happened, so the changes at 0 s (6, then batch 3) and at 0.5 s
  // (7) are held back. The tick at 1.0 s writes once, with the latest values 7 and 3; number 6
  // never reaches the file.
  tick();
  grid.batch_num = 3;
  tick();
  clock_override_advance_us(500000);
  grid.sequence_num = 7;
  tick();
  EXPECT_FALSE(saved());
  clock_override_advance_us(500000);
  // That tick has no new number of its own, so the save comes from the change still pending.
  // Saving must not show up as an option change.
  EXPECT_EQ(tick() & LOGICUPDATE_OptionsChanged, 0u);
  ASSERT_TRUE(saved());
  EXPECT_TRUE(holds("\"sequenceNum\": 7") && holds("\"batchNum\": 3")) << read_file(path);
  std::filesystem::remove(path);
  clock_override_advance_us(3000000);
  EXPECT_EQ(tick() & (LOGICUPDATE_OptionsChanged | LOGICUPDATE_NumberingChanged), 0u);
  EXPECT_FALSE(saved()) << "nothing new, nothing saved";
  EXPECT_EQ(options().change.counter, counter) << "nothing to reconfigure";

  // A disk that refuses is reported once, and tried again at the next change.
  {
    // The obstacle lasts for this block only; the closing brace lifts it before number 11 is
    // tried.
    UnwritableOptionsFile blocked(options());
    // The three numbers come one second apart, so the once-a-second limit does not hold them back.
    // A single error line for all of them shows that repeated failures stay quiet.
    for (u32 n = 8; n < 11; ++n) {
      grid.sequence_num = n;
      tick();
      clock_override_advance_us(1000000);
    }
    EXPECT_EQ(log.count("failed to save options", LOGLEVEL_Error), 1u);
  }
  grid.sequence_num = 11;
  tick();
  EXPECT_TRUE(holds("\"sequenceNum\": 11"));
  clock_override_clear();
}

// Stands in for the system clipboard: the test sets the text, and reads counts how often the logic
// asked for it.
struct clipboard_t {
  std::string text;
  int reads = 0;
};

// Returns true even for empty text, so the test covers a successful read of nothing and not a
// failed read. userctx is the clipboard_t given to applogic_set_clipboard.
bool read_clipboard(string_t& out, void* userctx) {
  clipboard_t& c = *static_cast<clipboard_t*>(userctx);
  c.reads++;
  string_set_std(out, c.text);
  return true;
}

TEST_F(LogicTest, ClipboardAutofillTakesNewTextOnceAndIgnoresEmptyText) {
  clipboard_t clipboard;
  applogic_set_clipboard(logic(), read_clipboard, &clipboard);
  tick();
  tick();
  EXPECT_EQ(clipboard.reads, 0);  // both switches off

  options().autofillSessionName = true;
  options().autofillUniqueTag = true;
  tick();
  EXPECT_EQ(string_to_std(options().sessionName), "");  // empty clipboard changes nothing
  EXPECT_EQ(string_to_std(options().uniqueTag), "CustomTag");

  clipboard.text = "Shoot 17";
  // Taken after the switches were set, so the difference below comes from the clipboard text
  // alone. Two fields change but the counter moves by one, which means one reconfiguration instead
  // of two.
  const s32 counter = options().change.counter;
  tick();
  EXPECT_EQ(string_to_std(options().sessionName), "Shoot 17");
  EXPECT_EQ(string_to_std(options().uniqueTag), "Shoot 17");
  EXPECT_EQ(options().change.counter, counter + 1);  // applied once for both fields
  // The text is unchanged for these two ticks, so the counts below stay at one line per field.
  tick();
  tick();
  EXPECT_EQ(log.count("updating Session Name from clipboard: Shoot 17"), 1u);
  EXPECT_EQ(log.count("updating Unique Tag from clipboard: Shoot 17"), 1u);
  // Four ticks ran with the switches on. The lower bound leaves open how many reads a tick makes,
  // while the zero above fixes that there are none with both switches off.
  EXPECT_GE(clipboard.reads, 3);
}

// One row of the table below: whether validation is on, the expression, the photo name, and
// whether that name is accepted.
struct validationcase_t {
  bool on;
  const char* expression;
  const char* name;
  bool passes;
};

// A name passes only if the match covers it from the first to the last character. For "a|ab"
// against "ab", taking the first alternative would stop after "a" and reject the name; the longest
// match covers both characters. Validation that is off, empty or not compilable accepts every name
// here.
TEST_F(LogicTest, SavedPhotoNamesAreCheckedWholeAgainstTheExpression) {
  const validationcase_t cases[] = {
      {true, "PXM_[0-9]+\\.jpg", "PXM_0042.jpg", true},
      {true, "PXM_[0-9]+\\.jpg", "xPXM_0042.jpg", false},     // not at the start
      {true, "PXM_[0-9]+\\.jpg", "PXM_0042.jpg.bak", false},  // not to the end
      {true, "a|ab", "ab", true},                             // the longest match counts
      {true, "[", "anything", true},                          // fails to compile: off
      {false, "PXM_.*", "IMG_1.jpg", true},
      {true, "", "IMG_1.jpg", true},
  };
  photo_t photo;
  photo_init(photo);
  text_t file("/photos/IMG.jpg");
  pathparts_set(photo.file_path, file);
  for (const validationcase_t& c : cases) {
    // Cleared for each row; otherwise a warning from an earlier row would satisfy or break the
    // checks of a later one.
    log.clear();
    options().validateFilenames = c.on;
    text_t expression(c.expression), name(c.name);
    string_set(options().filenameValidation, expression);
    string_set(photo.name, name);
    // Compiled by hand because no tick runs in this test. Without the call the check would still
    // use the previous row's expression.
    applogic_compile_filename_validation(logic());
    EXPECT_EQ(applogic_on_photo_saved(logic(), photo), c.passes) << c.expression << " " << c.name;
    // The match uses photo.name, but the warning gives the file path, which is the same in every
    // row.
    EXPECT_EQ(log.contains("photo filename validation failed for: /photos/IMG.jpg", LOGLEVEL_Warning), !c.passes);
    EXPECT_EQ(log.contains("failed to compile filename validation regex: [", LOGLEVEL_Warning),
              std::string(c.expression) == "[");
  }
  photo_free(photo);
}

// Unlike the test above, nothing here compiles the expression directly: the tick has to notice the
// options and do it before a photo is checked.
TEST_F(LogicTest, TheTickCompilesTheExpressionWhenTheOptionsChange) {
  options().validateFilenames = true;
  text_t expression("PXM_.*");
  string_set(options().filenameValidation, expression);
  tick();
  photo_t photo;
  photo_init(photo);
  text_t name("IMG_1.jpg");
  string_set(photo.name, name);
  EXPECT_FALSE(applogic_on_photo_saved(logic(), photo));
  photo_free(photo);
}

// The window hears photos through the logic's listener: a saved photo first, then
// its failed name; taken and changed photos; nothing once it has gone.
TEST_F(LogicTest, FrontEndHooksHearSavedPhotosBeforeTheirFailedNames) {
  // Static because the hooks are plain function pointers, so their lambdas cannot capture a local.
  // It outlives the test, hence the clear.
  static std::vector<std::string> heard;
  heard.clear();
  applogicfrontend_t hooks{};
  hooks.photo_taken = [](void*, gridphoto_t*) { heard.push_back("taken"); };
  hooks.photo_updated = [](void*, gridphoto_t*) { heard.push_back("updated"); };
  hooks.photo_saved = [](void*, gridphoto_t*) { heard.push_back("saved"); };
  hooks.filename_invalid = [](void*, gridphoto_t*) { heard.push_back("invalid"); };
  applogic_set_frontend(logic(), &hooks);
  options().validateFilenames = true;
  text_t expression("PXM_.*");
  string_set(options().filenameValidation, expression);
  applogic_compile_filename_validation(logic());
  gridphoto_t photo{};
  photo_init(photo.photo);
  const gridlistener_t& l = logic().listener;
  // The first name matches and gives "saved" alone; the second gives "saved" and then "invalid".
  // With "taken" and "updated" that makes the five entries expected below.
  for (const char* name : {"PXM_1", "IMG_1"}) {
    text_t text(name);
    string_set(photo.photo.name, text);
    l.on_photo_saved(l.userctx, &photo);
  }
  l.on_photo_taken(l.userctx, &photo);
  l.on_photo_updated(l.userctx, &photo);
  EXPECT_EQ(heard, (std::vector<std::string>{"saved", "saved", "invalid", "taken", "updated"}));
  // The listener itself stays callable without a front end; its calls then add nothing to the
  // list.
  applogic_set_frontend(logic(), nullptr);
  l.on_photo_saved(l.userctx, &photo);
  l.on_photo_taken(l.userctx, &photo);
  EXPECT_EQ(heard.size(), 5u);
  photo_free(photo.photo);
}

// What the grid hands its listeners when another node distributed options.
TEST_F(LogicTest, OptionsFromAnotherNodeAreTakenWithinBoundsAndSaved) {
  gridoptions_t peer;
  gridoptions_init(peer);
  text_t evil("/etc"), session("From master");
  string_set(peer.camera.download_path, evil);
  string_set(peer.camera.session_name, session);
  peer.transfer_request_size = 0xffffffffu;  // would read as a negative size
  peer.max_transfers = -5;
  peer.persist_photos = true;
  peer.network_mode = GRIDNETWORKMODE_Slave;
  logic().listener.on_options_updated(logic().listener.userctx, &peer);
  // Freed before the checks, so what they read has to be the options' own copies.
  gridoptions_free(peer);
  EXPECT_EQ(string_to_std(options().sessionName), "From master");
  EXPECT_NE(string_to_std(path_string(options().photoPath)), "/etc");
  // 0xffffffff would be -1 as a signed 32-bit value. It is treated as 4294967295 and clamped to
  // the upper bound 1073741824, while -5 transfers are raised to the lower bound 1.
  EXPECT_EQ(options().networkTransferSize, 1073741824);
  EXPECT_EQ(options().networkMaxTransfers, 1);
  EXPECT_TRUE(options().persistPhotos);
  EXPECT_EQ(options().networkMode, s32(GRIDNETWORKMODE_Slave));
  EXPECT_TRUE(log.contains("option networkTransferSize out of range: 4294967295, clamped to 1073741824"));
  const std::string saved = read_file(options_path());
  EXPECT_NE(saved.find("\"sessionName\": \"From master\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"persistPhotos\": true"), std::string::npos);
}

// The second call returns the node of the thread already running, so callers need not track
// whether it was started.
TEST_F(LogicTest, StartingTheImageThreadTwiceStartsOneThread) {
  msgnode_t* first = applogic_start_image_thread(logic());
  msgnode_t* second = applogic_start_image_thread(logic());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(msgnode_id_is_attached(first->id));
  EXPECT_EQ(log.count("starting image thread"), 1u);
}

TEST_F(LogicTest, ACommandLineSwitchIsOnForTheRunAndNotSaved) {
  // SetUp already started the logic without the switch, so that run has to end before the
  // arguments are parsed and the logic starts again.
  stop();
  parse_args({"--grid"});
  applogic_init(logic());
  started = true;
  EXPECT_TRUE(options().enableNetwork);
  EXPECT_TRUE(log.contains("enabling option: GRID networking"));
  stop();
  // The option is true in memory for this run, but the file keeps false, so the next start without
  // the switch has networking off.
  EXPECT_NE(read_file(options_path()).find("\"enableNetwork\": false"), std::string::npos);
}

// The one camera the grid knows, by its record; the caller checks there is one.
const camerametadata_t& only_camera(grid_t& grid) {
  return camerametadatarecord_get((*array_get(grid_camera_list(grid), 0))->camera.metadata);
}

// Builds a database file with one camera. The serial number stays fixed, so different names and
// timestamps describe the same camera.
std::string camera_db(const char* name, s64 timestamp) {
  return std::string("{ \"cameras\": [ { \"serial_number\": \"123\", \"make\": \"Canon Inc.\", \"model\": ") +
         "\"EOS R5\", \"name\": \"" + name + "\", \"timestamp\": " + std::to_string(timestamp) + " } ] }";
}

TEST_F(LogicTest, TheCameraDatabaseSavedAtShutdownIsReadAtTheNextStart) {
  stop();
  const std::string db = data_home() + "/tavrix4_db.json";
  write_file(db, camera_db("Front", 5));
  applogic_init(logic());
  started = true;
  grid_t& grid = *appcontext_grid(app);
  ASSERT_EQ(array_size(grid_camera_list(grid)), 1u);
  EXPECT_EQ(string_to_std(only_camera(grid).name), "Front");
  EXPECT_TRUE(log.contains("camera database loaded from: " + db));

  // A name edited in this run: the tick saves it, the shutdown saves any later one.
  gridcamera_t* camera = *array_get(grid_camera_list(grid), 0);
  // Edits a copy and merges it back with a higher timestamp each time (5 from the file, then 6,
  // then 7), since the newer entry is the one that wins a merge.
  auto rename = [&](const char* name, s64 timestamp) {
    camerametadata_t m;
    camerametadata_init(m);
    camerametadata_copy(m, only_camera(grid));
    string_set(m.name, text_t(name));
    m.timestamp = timestamp;
    EXPECT_TRUE(camerametadatarecord_merge(camera->camera.metadata, m));
    camerametadata_free(m);
  };
  rename("Back", 6);
  // Tells the grid about the edit, which is what makes the tick save. The later rename to "Side"
  // is neither announced nor followed by a tick, so only the shutdown can have written it.
  grid_camera_changed(grid, camera, CAMERAUPDATEFLAG_Metadata, 0, 0, false);
  tick();
  EXPECT_TRUE(log.contains("camera database saved to: " + db));
  EXPECT_NE(read_file(db).find("\"Back\""), std::string::npos) << read_file(db);
  rename("Side", 7);
  stop();
  EXPECT_NE(read_file(db).find("\"Side\""), std::string::npos) << read_file(db);

  context_destroy();  // a new process: nothing kept in memory
  EXPECT_EQ(log.count("memory leak:"), 0u) << log.dump();
  context_create();
  context_init(get_appinfo()->display_name, get_appinfo()->version, 0);
  // The old application state went with the destroyed context, so it is acquired anew before the
  // logic starts on it.
  appcontext_acquire(app);
  applogic_init(logic());
  started = true;
  ASSERT_EQ(array_size(grid_camera_list(*appcontext_grid(app))), 1u);
  EXPECT_EQ(string_to_std(only_camera(*appcontext_grid(app)).name), "Side");
  EXPECT_EQ(only_camera(*appcontext_grid(app)).timestamp, 7);
}

// The old file carries timestamp 0. Migration has to replace it with the current time, and it
// happens only while the new database file is absent.
TEST_F(LogicTest, ADatabaseTakenFromTheEarlierProgramCountsAsEditedNow) {
  stop();
  const std::string earlier = std::string(std::getenv("XDG_DATA_HOME")) + "/Pexmora 3";
  std::error_code ec;
  std::filesystem::remove_all(earlier, ec);
  write_file(earlier + "/pexmora3_db.json", camera_db("Left", 0));
  std::filesystem::remove(data_home() + "/tavrix4_db.json");  // the stop above saved one
  applogic_init(logic());
  started = true;
  EXPECT_TRUE(log.contains("migrated camera DB from: "));
  ASSERT_EQ(array_size(grid_camera_list(*appcontext_grid(app))), 1u);
  EXPECT_EQ(string_to_std(only_camera(*appcontext_grid(app)).name), "Left");
  EXPECT_GT(only_camera(*appcontext_grid(app)).timestamp, 0);  // unstamped names would lose to any peer's
  std::filesystem::remove_all(earlier, ec);
}

TEST_F(LogicTest, ABarcodeKeptInTheOptionsIsABarcodeRecordAgain) {
  stop();
  write_file(options_path(), "{ \"barcode\": \"ORDER-77\" }");
  applogic_init(logic());
  started = true;
  const array_t<gridbarcode_t*>& barcodes = grid_barcode_list(*appcontext_grid(app));
  ASSERT_EQ(array_size(barcodes), 1u);
  EXPECT_EQ(string_to_std((*array_get(barcodes, 0))->text), "ORDER-77");
  // The options hold just the text, so the restored record belongs to no camera.
  EXPECT_EQ((*array_get(barcodes, 0))->camera, nullptr);
}

// applogic_run does its own start and shutdown, so the fixture's run is stopped first and the
// started flag stays false afterwards.
TEST_F(LogicTest, TheRunReportsAMissingFrontEndAndStillShutsDown) {
  stop();
  parse_args({"--cli"});
  EXPECT_EQ(applogic_run(logic()), 1);
  EXPECT_TRUE(log.contains("the tray application is not part of this build", LOGLEVEL_Error));
  EXPECT_TRUE(std::filesystem::exists(options_path()));
}

TEST_F(LogicTest, ShutdownEndsAScriptThatNeverAsksWhetherToGoOnAndSavesItsParameters) {
  const std::string script = make_temp_dir("logic_script") + "/spin.py";
  write_file(script, "while True:\n    pass\n");
  EXPECT_FALSE(applogic_run_script(logic(), text_t(script + ".absent"), nullptr));
  EXPECT_TRUE(log.contains("script file does not exist: " + script + ".absent", LOGLEVEL_Error));
  EXPECT_FALSE(log.contains("looked in"));
  // A relative path is taken from the current folder, and the line says which.
  EXPECT_FALSE(applogic_run_script(logic(), text_t("spin.py"), nullptr));
  EXPECT_TRUE(log.contains("script file does not exist: spin.py (looked in " +
                               std::filesystem::current_path().string() + ")",
                           LOGLEVEL_Error))
      << log.dump();
  ASSERT_TRUE(applogic_run_script(logic(), text_t(script), nullptr));
  EXPECT_EQ(log.count("starting python thread"), 1u);
  pythoninterp_t interp;
  ASSERT_TRUE(pythoninterp_acquire(interp));
  // Shutdown must meet a script that is really running; stopped any earlier, it would have nothing
  // to interrupt and no KeyboardInterrupt would be logged.
  ASSERT_TRUE(wait_until([&] { return pythoninterp_is_running(interp); }));
  pathparts_t file;
  pathparts_init(file);
  pathparts_set(file, text_t(script));
  // Set while the script runs and saved by the shutdown. The saved key joins the script's file
  // name and the parameter name: "spin.py|count".
  scriptparameters_set(*appcontext_scriptparameters(app), file, text_t("count"), true, text_t("3"));
  pathparts_free(file);
  // This script never calls check_status, so waiting for it to end by itself is lost time. 50 ms
  // brings the interrupt on quickly.
  logic().script_grace_ms = 50;
  stop();  // returns only once the script thread has ended
  EXPECT_FALSE(pythoninterp_is_running(interp));
  EXPECT_TRUE(log.contains("KeyboardInterrupt", LOGLEVEL_Error));
  // False means the shutdown saw the script thread end and did not give up on it.
  EXPECT_FALSE(logic().abandoned);
  EXPECT_NE(read_file(data_home() + "/tavrix4_scriptparameters.json").find("\"key\": \"spin.py|count\""),
            std::string::npos);
}

// Interrupted at once, the script would skip its clean-up (here: the mark it leaves).
TEST_F(LogicTest, AtShutdownAScriptThatAsksWhetherToGoOnEndsByItselfAndCleansUp) {
  const std::string folder = make_temp_dir("logic_script");
  const std::string script = folder + "/poll.py", mark = folder + "/mark.txt";
  // The loop ends when check_status turns false at shutdown. The 0.2-second sleep then keeps the
  // script busy before it writes the mark, so an interrupt sent without a grace period would land
  // there and the mark would be missing.
  write_file(script, "import apphooks, time\n"
                     "while apphooks.check_status():\n"
                     "    time.sleep(0.01)\n"
                     "time.sleep(0.2)\n"
                     "open(r'" + mark + "', 'w').write('cleaned up')\n");
  ASSERT_TRUE(applogic_run_script(logic(), text_t(script), nullptr));
  // Waits until the script is being started, so that the stop below does not overtake it. The
  // grace period keeps its default here, unlike in the test above.
  ASSERT_TRUE(log.wait_for("starting script: " + script));
  stop();
  EXPECT_EQ(read_file(mark), "cleaned up");
  EXPECT_FALSE(log.contains("KeyboardInterrupt")) << log.dump();
  EXPECT_TRUE(log.contains("script completed", LOGLEVEL_Info));
}

}  // namespace
}  // namespace zu::test
