/*
 * Exercises how application options travel between memory, the JSON options file, a peer node and
 * the camera side. The tests share one options object and one file on disk: a helper saves and
 * hands back the bytes, another writes a text and loads it, and the checks then look at fields,
 * file text and captured log lines. Each test starts from defaults with the machine-dependent
 * values pinned, so whole files can be compared as text. Log switches outlive a test and are put
 * back on the way out. Where a test loads several files in a row, it resets options or log itself
 * if earlier loads would disturb the result.
 */
#include <filesystem>
#include <regex>

#include "app_support.h"
#include "zu/app/app_options_kept.h"
#include "zu/core/core_log.h"

namespace zu::test {
namespace {

class OptionsTest : public AppTest {
 protected:
  // The base fixture is set up before options() is touched and torn down after the log switches
  // are restored, so both steps run while it still stands. No options file is written here; the
  // test for a missing file depends on that.
  void SetUp() override {
    AppTest::SetUp();
    appoptions_defaults(options());
    // Machine-dependent defaults made fixed for the golden text.
    text_t photos("/photos/Tavrix 4"), host("studio-1");
    path_set(options().photoPath, photos);
    string_set(options().applicationName, host);
  }
  void TearDown() override {
    // Log switches are process-wide: put the core's defaults back.
    for (u32 c = 0; c < LOGCATEGORY_Count; ++c) {
      // Levels are switched off first because the second call only turns on those in
      // LOGLEVEL_DefaultMask; a Debug switch turned on by a test would otherwise leak into the
      // next one.
      log_set_enabled(0x7f, c, false);
      log_set_enabled(LOGLEVEL_DefaultMask, c, true);
    }
    AppTest::TearDown();
  }
  // Leaves the file on disk, so a later appoptions_load reads back exactly the text returned here.
  std::string saved() {
    appoptions_save(options());
    return read_file(options_path());
  }
  // Loads over whatever options() holds and does not reset it first. A test that needs a fresh
  // start between two loads calls appoptions_defaults itself.
  void load_text(const std::string& text) {
    write_file(options_path(), text);
    appoptions_load(options());
  }
  // The keys of the root object, in file order.
  static std::vector<std::string> root_keys(const std::string& text) {
    std::vector<std::string> keys;
    // Nesting is told apart by indent alone: a root key follows a newline and exactly two spaces.
    // Keys inside logLevels sit deeper, and the colour components share their parent's line, so
    // neither matches. A root key with a digit or underscore would be missed.
    std::regex key("\n  \"([A-Za-z]+)\":");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it)
      keys.push_back((*it)[1]);
    return keys;
  }
};

// Compared as a whole vector, so adding, dropping or moving a saved option fails the test until
// this list follows.
const std::vector<std::string> kKeyOrder = {
    "photoPath", "scriptFile", "applicationName", "sessionName", "uniqueTag", "barcode", "barcodeCameraFilter",
    "customEditor", "filenameExpression", "filenameValidation", "lastVersion", "defaultStorage", "defaultFocusMode",
    "networkAddress", "networkMACAddress", "networkDiscoveryMode", "networkMulticastGroup", "apiServerEndpoint",
    "apiPublisherEndpoint", "lightroomServerEndpoint", "lightroomPublisherEndpoint", "cameraSelectionMode",
    "cameraSelectionGroup", "barcodedbState", "cameradbState", "nodedbState", "photodbState", "useCustomEditor",
    "wakeScreenSaver", "checkForUpdates", "autoConnect", "autoLoadScript", "autoSynchroniseTime", "autoScanBarcode",
    "filterBarcodeScanning", "resetSequenceNum", "resetSequenceNumOnEdit", "resetBatchNum", "resetBatchNumOnEdit",
    "autofillSessionName", "autofillUniqueTag", "enableAPI", "enableLightroomPlugin", "enableNetwork",
    "apiLiveviewConsumer", "networkSendDiscovery", "networkDistributeOptions", "networkLiveviewConsumer",
    "networkPriorityMode", "showGrid", "showHistogram", "showHighlights", "showQuickLoupe", "showLiveviewQuickLoupe",
    "showLiveviewIndicator", "showPhotosOnCard", "showMismatchWarning", "showCameraLostPopup", "showFilmstripPanel",
    "showToolPanels", "applyPhotoRotation", "applyCameraRotation", "mouseWheelFocus", "enablePhotoDisplay",
    "persistPhotos", "startMinimised", "allowShutdownFromLightroom", "validateFilenames", "confirmDeleteOperations",
    "triggerPort", "networkPort", "networkMaxTransfers", "networkTransferSize", "triggerInterval", "nodeTimeout",
    "sessionNum", "sequenceNum", "batchNum", "defaultLiveviewFPS", "defaultVideoFPS", "reviewTime", "lineHistory",
    "fontSize", "gridRows", "gridColumns", "photoSpacing", "quickLoupeSize", "networkMode", "networkTransferMode",
    "cardPreviewMode", "backgroundColour", "gridColour", "logLevels", "sceneLayouts"};

TEST_F(OptionsTest, SavedFileHasBomTwoSpaceIndentKeyOrderAndOneLineColours) {
  const std::string text = saved();
  ASSERT_GE(text.size(), 3u);
  // Seven bytes: three of UTF-8 byte order mark, the brace, the newline and the two spaces of
  // indent.
  EXPECT_EQ(text.substr(0, 7), "\xEF\xBB\xBF{\n  ");
  EXPECT_EQ(root_keys(text), kKeyOrder);
  // Each piece begins with its newline and indent, so a match also proves the nesting depth. The
  // last one shows that Test closes its level without a trailing comma before Verbose opens.
  const char* lines[] = {
      "\n  \"photoPath\": \"/photos/Tavrix 4\",\n",
      "\n  \"applicationName\": \"studio-1\",\n",
      "\n  \"uniqueTag\": \"CustomTag\",\n",
      "\n  \"filenameExpression\": \"PXM_[S]\",\n",
      "\n  \"networkTransferSize\": 52428800,\n",
      "\n  \"showHistogram\": true,\n",
      "\n  \"networkMode\": \"P2P\",\n",
      "\n  \"backgroundColour\": { \"red\": 0.100000, \"green\": 0.100000, \"blue\": 0.100000, \"alpha\": 1.000000 },\n",
      "\n  \"gridColour\": { \"red\": 1.000000, \"green\": 1.000000, \"blue\": 1.000000, \"alpha\": 1.000000 },\n",
      "\n  \"logLevels\": {\n    \"Info\": {\n      \"App\": true,\n      \"Camera\": true,\n",
      "\n      \"Test\": true\n    },\n    \"Verbose\": {\n",
  };
  for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  // These two options must stay out of the file. They are missing from kKeyOrder too, but this
  // search would also find them at a deeper level.
  EXPECT_EQ(text.find("addBarcodeToMetadata"), std::string::npos);
  EXPECT_EQ(text.find("backupPath"), std::string::npos);
  EXPECT_TRUE(log.contains("options saved to: " + options_path()));
}

TEST_F(OptionsTest, AFileWithOneKeyGivesEveryOtherOptionItsDefault) {
  const std::string defaults = saved();
  load_text("{ \"enableNetwork\": true }");
  EXPECT_TRUE(options().enableNetwork);
  // The expected text is the default file with two edits, so any other option that changed on load
  // shows up as a difference.
  std::string expected = defaults;
  const std::string off = "\"enableNetwork\": false", on = "\"enableNetwork\": true";
  // The length replaced is that of the old text, as false and true differ in size. If the old text
  // is absent, find gives npos and replace throws, which fails the test.
  expected.replace(expected.find(off), off.size(), on);
  // Loading a file records the running version.
  const std::string empty = "\"lastVersion\": \"\"";
  expected.replace(expected.find(empty), empty.size(), "\"lastVersion\": \"v4.28\"");
  EXPECT_EQ(saved(), expected);
}

// Saves, wipes the options in memory, loads and saves again. The fields are checked one by one,
// then the second text against the first, which also covers options not named here.
TEST_F(OptionsTest, EverySavedValueLoadsBack) {
  appoptions_t& o = options();
  // The quotes and the backslash have to be escaped in JSON and come back unescaped.
  text_t session("Day 2 \"studio\""), tag("Tag\\1"), group("Rig A");
  string_set(o.sessionName, session);
  string_set(o.uniqueTag, tag);
  string_set(o.cameraSelectionGroup, group);
  // Holds a zero byte and bytes above 0x7f, so the state cannot survive if it is handled as plain
  // zero-terminated text.
  const u8 state[] = {0, 1, 2, 0xff, 0x80};
  buffer_t bytes;
  buffer_init_const(bytes, state, sizeof state);
  buffer_set(o.cameradbState, bytes);
  o.confirmDeleteOperations = false;
  o.showGrid = true;
  o.sequenceNum = 1234;
  o.networkTransferMode = GRIDTRANSFERMODE_JPEG;
  o.networkMode = GRIDNETWORKMODE_Slave;
  o.gridColour = colour_make(0.25f, 0.5f, 0.75f, 0.125f);
  text_t layout("ABG");
  // Setting index 1 of an empty list also creates index 0 as an empty text, hence the two entries
  // expected after loading.
  appoptions_set_scene_layout(o, 1, layout);
  const std::string first = saved();

  // Without this reset the checks below would pass on the values still in memory, even if the load
  // did nothing.
  appoptions_defaults(o);
  appoptions_load(o);
  EXPECT_EQ(string_to_std(o.sessionName), "Day 2 \"studio\"");
  EXPECT_EQ(string_to_std(o.uniqueTag), "Tag\\1");
  // Must stop the test on a mismatch, since memcmp below reads sizeof state bytes from the loaded
  // buffer.
  ASSERT_EQ(o.cameradbState.num_bytes, sizeof state);
  EXPECT_EQ(memcmp(o.cameradbState.data, state, sizeof state), 0);
  EXPECT_FALSE(o.confirmDeleteOperations);
  EXPECT_TRUE(o.showGrid);
  EXPECT_EQ(o.sequenceNum, 1234);
  EXPECT_EQ(o.networkTransferMode, GRIDTRANSFERMODE_JPEG);
  EXPECT_EQ(o.networkMode, GRIDNETWORKMODE_Slave);
  EXPECT_FLOAT_EQ(o.gridColour.blue, 0.75f);
  EXPECT_FLOAT_EQ(o.gridColour.alpha, 0.125f);
  ASSERT_EQ(o.sceneLayouts.size(), 2u);
  EXPECT_EQ(o.sceneLayouts[0], "");
  EXPECT_EQ(o.sceneLayouts[1], "ABG");
  // The version differs in the first text only (the file had none yet).
  std::string expected = first;
  const std::string empty = "\"lastVersion\": \"\"";
  expected.replace(expected.find(empty), empty.size(), "\"lastVersion\": \"v4.28\"");
  EXPECT_EQ(saved(), expected);
}

TEST_F(OptionsTest, LegacyFilesLoadAsTheirOwnersMeantThem) {
  // With no networkMode in the file, the older networkDistributeOptions switch decides and gives
  // Master. The empty expression falls back to the default one.
  load_text("{ \"networkDistributeOptions\": true, \"filenameExpression\": \"\", \"lastVersion\": \"v4.10\" }");
  EXPECT_EQ(options().networkMode, GRIDNETWORKMODE_Master);
  EXPECT_EQ(string_to_std(options().filenameExpression), "PXM_[S]");
  EXPECT_EQ(log.count("detected upgrade from version: v4.10"), 1u);
  EXPECT_EQ(string_to_std(options().lastVersion), "v4.28");

  // An explicit networkMode wins over the older switch.
  load_text("{ \"networkDistributeOptions\": true, \"networkMode\": \"Slave\", \"lastVersion\": \"v4.28\" }");
  EXPECT_EQ(options().networkMode, GRIDNETWORKMODE_Slave);
  // The log is not cleared in between, so a count still at one shows that a file carrying the
  // running version logs no upgrade.
  EXPECT_EQ(log.count("detected upgrade"), 1u);
  // An unknown name and a number in place of a name both end as Unknown instead of failing the
  // load.
  load_text("{ \"networkMode\": \"Peer\", \"cardPreviewMode\": 3 }");
  EXPECT_EQ(options().networkMode, GRIDNETWORKMODE_Unknown);
  EXPECT_EQ(options().cardPreviewMode, GRIDTRANSFERMODE_Unknown);
}

TEST_F(OptionsTest, ColourComponentsStayBetweenZeroAndOne) {
  // Takes one route per component: 2 is held to 1, the text leaves the default 0.1, -1 is held to
  // 0, and 1e999, too large for a double, ends at 1.
  load_text("{ \"backgroundColour\": { \"red\": 2, \"green\": \"x\", \"blue\": -1, \"alpha\": 1e999 } }");
  const colour_t& c = options().backgroundColour;
  EXPECT_EQ(c.red, 1.0f);
  EXPECT_FLOAT_EQ(c.green, 0.1f);  // not a number: kept
  EXPECT_EQ(c.blue, 0.0f);
  EXPECT_EQ(c.alpha, 1.0f);
  EXPECT_NE(saved().find("\"backgroundColour\": { \"red\": 1.000000, \"green\": 0.100000, \"blue\": 0.000000, "
                         "\"alpha\": 1.000000 }"),
            std::string::npos);
}

TEST_F(OptionsTest, ResetSwitchesStartNumberingAtOne) {
  load_text("{ \"resetSequenceNum\": true, \"sequenceNum\": 77, \"batchNum\": 9 }");
  EXPECT_EQ(options().sequenceNum, 1);
  EXPECT_EQ(options().batchNum, 9);
  // Clears the resetSequenceNum left on by the first load, which could otherwise turn the second
  // file's 77 into 1 as well.
  appoptions_defaults(options());
  load_text("{ \"resetBatchNum\": true, \"sequenceNum\": 77, \"batchNum\": 9 }");
  EXPECT_EQ(options().sequenceNum, 77);
  EXPECT_EQ(options().batchNum, 1);
}

// The member pointer lets one loop check different s32 options.
struct clampcase_t {
  const char* json;
  s32 appoptions_t::*member;
  s32 expected;
  const char* logged;  // the Warning's telling words, or none
};

TEST_F(OptionsTest, OutOfRangeOrWrongTypedNumbersAreHeldWithALogLine) {
  // Covers both ends of the ranges, wrong types and plain good values. 4294967297 is 2^32 + 1 and
  // would wrap to 1 if cut to 32 bits, so the expected 0x7fffffff shows that the range check comes
  // before narrowing. 12.0 counts as a whole number and loads without a warning.
  const clampcase_t cases[] = {
      {"{ \"networkPort\": 70000 }", &appoptions_t::networkPort, 65535, "out of range"},
      {"{ \"triggerPort\": -1 }", &appoptions_t::triggerPort, 0, "out of range"},
      {"{ \"networkTransferSize\": 99999999999 }", &appoptions_t::networkTransferSize, 1073741824, "out of range"},
      {"{ \"networkTransferSize\": 0 }", &appoptions_t::networkTransferSize, 65536, "out of range"},
      {"{ \"nodeTimeout\": 0 }", &appoptions_t::nodeTimeout, 1, "out of range"},
      {"{ \"networkMaxTransfers\": 1e30 }", &appoptions_t::networkMaxTransfers, 64, "out of range"},
      {"{ \"sequenceNum\": 4294967297 }", &appoptions_t::sequenceNum, 0x7fffffff, "out of range"},
      // Taken as 0 these would move the node to a random port or time it out at once.
      {"{ \"networkPort\": \"8080\" }", &appoptions_t::networkPort, 54442, "networkPort is not a number, keeps 54442"},
      {"{ \"nodeTimeout\": \"20\" }", &appoptions_t::nodeTimeout, 20, "nodeTimeout is not a number, keeps 20"},
      {"{ \"triggerPort\": null }", &appoptions_t::triggerPort, 54443, "triggerPort is not a number"},
      {"{ \"networkPort\": 8080 }", &appoptions_t::networkPort, 8080, nullptr},
      {"{ \"nodeTimeout\": 12.0 }", &appoptions_t::nodeTimeout, 12, nullptr},
  };
  for (const clampcase_t& c : cases) {
    log.clear();
    appoptions_defaults(options());
    load_text(c.json);
    EXPECT_EQ(options().*c.member, c.expected) << c.json;
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged, LOGLEVEL_Warning)) << c.json << "\n" << log.dump();
    } else {
      // The accepted values must not cause a Warning about any option, so only the common prefix
      // is searched for.
      EXPECT_FALSE(log.contains("option ", LOGLEVEL_Warning)) << c.json;
    }
  }
}

// As the empty text a photo folder refuses every photo ("leaves the photo folder").
TEST_F(OptionsTest, APathThatIsNoTextKeepsTheCurrentPathWithALogLine) {
  // Between them the two files give a number, an array, an empty text and null; all four must be
  // refused as paths.
  const char* cases[] = {"{ \"photoPath\": 5, \"scriptFile\": [] }", "{ \"photoPath\": \"\", \"scriptFile\": null }"};
  for (const char* json : cases) {
    log.clear();
    appoptions_defaults(options());
    const std::string photos = string_to_std(path_string(options().photoPath));
    const std::string script = string_to_std(options().scriptFile.path);
    // Keeps the comparison meaningful: with an empty default, a load that blanked the path would
    // look like one that kept it.
    ASSERT_FALSE(photos.empty());
    load_text(json);
    EXPECT_EQ(string_to_std(path_string(options().photoPath)), photos) << json;
    EXPECT_EQ(string_to_std(options().scriptFile.path), script) << json;
    EXPECT_TRUE(log.contains("option photoPath is not a path, keeps " + photos, LOGLEVEL_Warning)) << json;
    EXPECT_TRUE(log.contains("option scriptFile is not a path, keeps " + script, LOGLEVEL_Warning)) << json;
  }
  // The counterpart: a proper text does replace the path.
  load_text("{ \"photoPath\": \"/shots\" }");
  EXPECT_EQ(string_to_std(path_string(options().photoPath)), "/shots");
}

// Another node's numbers could be anything its file or its bugs hold.
TEST_F(OptionsTest, APullHoldsNumbersToTheirRangesWithALogLine) {
  cameraoptions_t peer;
  cameraoptions_init(peer);
  peer.node_timeout = 0;
  // One above the largest s32; converted directly it would turn negative, so it must be held to
  // 0x7fffffff while still unsigned.
  peer.session_num = 0x80000000u;
  peer.default_liveview_fps = 0;
  peer.default_video_fps = 100000;
  appoptions_pull(options(), peer);
  cameraoptions_free(peer);
  EXPECT_EQ(options().nodeTimeout, 1);
  EXPECT_EQ(options().sessionNum, 0x7fffffff);
  EXPECT_EQ(options().defaultLiveviewFPS, 1);
  EXPECT_EQ(options().defaultVideoFPS, 120);
  // Exactly one line for each of the four bad numbers; the values from cameraoptions_init must
  // pass without one.
  EXPECT_EQ(log.count("out of range", LOGLEVEL_Warning), 4u) << log.dump();
}

TEST_F(OptionsTest, EveryLogLevelReadIsWrittenBack) {
  load_text("{ \"logLevels\": { \"Error\": { \"Camera\": false }, \"Debug\": { \"Network\": true } } }");
  EXPECT_FALSE(log_is_enabled(LOGLEVEL_Error, LOGCATEGORY_Camera));
  EXPECT_TRUE(log_is_enabled(LOGLEVEL_Debug, LOGCATEGORY_Network));
  const std::string text = saved();
  const size_t error = text.find("\n    \"Error\": {\n");
  ASSERT_NE(error, std::string::npos) << text;
  // Comparing positions ties the false entry to the first Camera line after the Error heading, so
  // one under a later level does not count.
  EXPECT_EQ(text.find("\n      \"Camera\": false,\n", error), text.find("\n      \"Camera\":", error));
  const size_t debug = text.find("\n    \"Debug\": {\n");
  ASSERT_NE(debug, std::string::npos);
  EXPECT_NE(text.find("\n      \"Network\": true,\n", debug), std::string::npos);
}

TEST_F(OptionsTest, ASaveThatCannotWriteTheFileSaysSo) {
  // Shows that saving works beforehand, so the failure below comes from the unwritable file.
  EXPECT_TRUE(appoptions_save(options()));
  UnwritableOptionsFile unwritable(options());
  // Read after the good save, so that the last check measures the failed one alone: it must leave
  // the counter as it was.
  const s32 change = options().change.counter;
  EXPECT_FALSE(appoptions_save(options()));
  EXPECT_TRUE(log.contains("failed to save options", LOGLEVEL_Error));
  EXPECT_EQ(options().change.counter, change);
}

TEST_F(OptionsTest, UnreadableFilesKeepTheDefaults) {
  // No file exists yet. That is a Warning, not an Error, and nothing is set aside as broken.
  appoptions_load(options());
  EXPECT_TRUE(log.contains("unable to load options", LOGLEVEL_Warning));
  EXPECT_FALSE(std::filesystem::exists(options_path() + ".broken"));
  EXPECT_FALSE(log.contains("unreadable file"));
  EXPECT_EQ(appoptions_kept_as(), "") << "no file is not a broken one";
  // Cut off after a complete key: even the part that could be read must not be applied.
  load_text("{ \"enableAPI\": true, ");
  EXPECT_TRUE(log.contains("unable to read options", LOGLEVEL_Error));
  EXPECT_FALSE(options().enableAPI);
  // Valid JSON whose root is no object is ignored in the same way.
  load_text("[ true ]");
  EXPECT_FALSE(options().enableAPI);
  EXPECT_EQ(string_to_std(options().uniqueTag), "CustomTag");
}

// A hand-edited file with a slip, or one an editor saved as UTF-16, survives the
// shutdown save beside the new one, and so does an older copy kept aside.
TEST_F(OptionsTest, AnUnreadableFileIsKeptAsBrokenBeforeASaveReplacesIt) {
  const std::string broken = options_path() + ".broken";
  // A trailing comma, a root that is only a text, a misspelt literal, a stray zero byte after the
  // brace, and UTF-16. The length 27 is spelled out because the constructor would otherwise stop
  // before that zero.
  const std::string cases[] = {"{ \"sessionName\": \"Day 2\",\n}", "\"just text\"", "{ \"enableAPI\": tru }",
                               std::string("{ \"sessionName\": \"Day 2\" }\0", 27),
                               utf16_of("{ \"sessionName\": \"Day 2\" }")};
  // Occupies the first name, so each kept file has to move on to .1 and leave this one alone.
  write_file(broken, "an older one");
  for (const std::string& bytes : cases) {
    log.clear();
    load_text(bytes);
    EXPECT_EQ(read_file(broken + ".1"), bytes);
    EXPECT_TRUE(log.contains("unreadable file kept as: " + options_path() + " -> " + broken + ".1", LOGLEVEL_Warning))
        << log.dump();
    EXPECT_EQ(appoptions_kept_as(), broken + ".1");
    EXPECT_EQ(string_to_std(options().sessionName), "");
    // This save replaces the options file; the kept copy must still hold the original bytes
    // afterwards.
    saved();
    EXPECT_EQ(read_file(broken + ".1"), bytes);
    EXPECT_EQ(read_file(broken), "an older one");
    // Frees the name so that the next case can be kept as .1 again.
    std::filesystem::remove(broken + ".1");
  }
}

TEST_F(OptionsTest, ACommandLineSwitchHoldsForThisRunOnly) {
  appoptions_force(options(), &appoptions_t::enableNetwork);
  EXPECT_TRUE(options().enableNetwork);
  // The forced value is live in memory while the file keeps the false that was there before.
  EXPECT_NE(saved().find("\"enableNetwork\": false"), std::string::npos);
  // Turned off during the run: the file says off too.
  options().enableNetwork = false;
  EXPECT_NE(saved().find("\"enableNetwork\": false"), std::string::npos);
  // A switch already on in the file stays on.
  options().enableAPI = true;
  appoptions_force(options(), &appoptions_t::enableAPI);
  EXPECT_NE(saved().find("\"enableAPI\": true"), std::string::npos);
}

TEST_F(OptionsTest, APullKeepsThisMachinesFoldersAndExpression) {
  cameraoptions_t peer;
  cameraoptions_init(peer);
  // The folders and the expression stand for values a peer must not impose, while the session
  // name, session number and auto-connect setting are taken over.
  text_t evil("/etc"), expression("../../x_[S]"), session("From master");
  string_set(peer.download_path, evil);
  string_set(peer.fallback_path, evil);
  string_set(peer.filename_expression, expression);
  string_set(peer.session_name, session);
  peer.session_num = 7;
  peer.auto_connect = false;
  const s32 before = options().change.counter;
  appoptions_pull(options(), peer);
  // Freed before the checks, so the pulled session name must not lean on the peer's memory.
  cameraoptions_free(peer);
  EXPECT_EQ(string_to_std(path_string(options().photoPath)), "/photos/Tavrix 4");
  // The fixture does not pin backupPath, so the test only rules out the peer's value.
  EXPECT_NE(string_to_std(path_string(options().backupPath)), "/etc");
  EXPECT_EQ(string_to_std(options().filenameExpression), "PXM_[S]");
  EXPECT_EQ(string_to_std(options().sessionName), "From master");
  EXPECT_EQ(options().sessionNum, 7);
  EXPECT_FALSE(options().autoConnect);
  EXPECT_NE(options().change.counter, before);
}

// With the switch given, the camera side gets false though the option itself stays true, and a
// pull of false does not overwrite it. Without the switch, a pull does take the peer's value.
TEST_F(OptionsTest, StartedByTheLightroomPluginTheCameraSideNeverAutoConnects) {
  ASSERT_TRUE(parse_args({"--lightroom"}));
  cameraoptions_t camera;
  cameraoptions_init(camera);
  appoptions_to_camera(options(), camera);
  EXPECT_FALSE(camera.auto_connect);
  cameraoptions_t peer;
  cameraoptions_init(peer);
  peer.auto_connect = false;
  appoptions_pull(options(), peer);
  EXPECT_TRUE(options().autoConnect);
  // Parsing an empty list drops the switch again; the same options then give the camera side true.
  parse_args({});
  appoptions_to_camera(options(), camera);
  EXPECT_TRUE(camera.auto_connect);
  EXPECT_EQ(string_to_std(camera.download_path), "/photos/Tavrix 4");
  cameraoptions_free(camera);
  cameraoptions_free(peer);
}

TEST_F(OptionsTest, SceneLayoutsGrowWithEmptyTextsAndReadEmptyPastTheEnd) {
  // Starts as non-empty so that the empty result further down must have been written by the call.
  text_t layout("AC"), out("x");
  // Index 3 on an empty list gives four entries, with 0 to 2 empty.
  appoptions_set_scene_layout(options(), 3, layout);
  ASSERT_EQ(options().sceneLayouts.size(), 4u);
  EXPECT_EQ(options().sceneLayouts[2], "");
  appoptions_scene_layout(options(), 3, out.s);
  EXPECT_EQ(string_to_std(out.s), "AC");
  // Reading past the end yields an empty text and clears the AC left in out by the call before.
  appoptions_scene_layout(options(), 9, out.s);
  EXPECT_EQ(string_to_std(out.s), "");
  appoptions_clear_scene_layouts(options());
  EXPECT_TRUE(options().sceneLayouts.empty());
}

}  // namespace
}  // namespace zu::test
