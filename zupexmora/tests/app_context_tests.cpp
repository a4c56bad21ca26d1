/*
 * Tests the services around the application context: shared acquisition, the names of ids,
 * messages as JSON, the update check, the crash log, the copying of an earlier program's files and
 * the built-in self-test runner. Most tests work on the context and captured log of the AppTest
 * fixture and judge results by log lines or by files in the data folder. The crash test dies in a
 * child process and leaves its files for the parent to read. The self-test runner has a
 * process-wide list instead, which its test empties before and after use.
 */
#include <signal.h>

#include "app_support.h"
#include "zu/app/app_ids.h"
#include "zu/app/app_migration.h"
#include "zu/app/app_selftest.h"
#include "zu/core/core_msgjson.h"
#include "zu/core/core_msgregistry.h"

namespace zu::test {
namespace {

class ContextTest : public AppTest {};

TEST_F(ContextTest, AcquiringTwiceGivesTheSameContextAndReleaseKeepsItAlive) {
  appcontext_t again;
  appcontext_acquire(again);
  EXPECT_EQ(again.impl, app.impl);
  appcontext_release(again);
  // Release clears the caller's handle only. The shared object lives on, as the next acquire shows
  // by reaching the same options.
  EXPECT_EQ(again.impl, nullptr);
  appcontext_acquire(again);
  EXPECT_EQ(appcontext_options(again), appcontext_options(app));
  EXPECT_TRUE(crashreporter_is_armed());
  EXPECT_TRUE(string_is_empty(get_appinfo()->feedback_url));
}

TEST_F(ContextTest, IdsCarryTheirNamesBothWays) {
  appids_register_all();
  appids_register_all();  // a second start-up in the same process reports nothing
  // Literal numbers pin the ids themselves: renumbering an enum fails here even if names and
  // constants still agree.
  EXPECT_EQ(msg_id_by_name(ZU_STR("LoadFile")), 3200);
  EXPECT_EQ(msg_id_by_name(ZU_STR("Shutdown")), 3003);
  EXPECT_EQ(string_to_std(msg_id_name(3001)), "");
  EXPECT_EQ(string_to_std(msgdata_field_name(3320)), "TextureID8");
  EXPECT_EQ(string_to_std(msgdata_field_name(3322)), "MaxTextureSize");
  EXPECT_EQ(msgdata_field_by_name(ZU_STR("JSONContent")), 3403);
  // Names match by exact case, so "broadcast" is unknown. Unknown ids and names give a fallback
  // value, not an error.
  EXPECT_EQ(discoverymode_from_name(ZU_STR("broadcast")), DISCOVERYMODE_Unknown);
  EXPECT_EQ(discoverymode_from_name(ZU_STR("Multicast")), DISCOVERYMODE_Multicast);
  EXPECT_EQ(string_to_std(scenetype_name(7)), "Unknown");
  EXPECT_EQ(string_to_std(scenetype_name(SCENETYPE_LiveView)), "Live View");
  EXPECT_TRUE(gpufonttype_is_valid(14));
  EXPECT_FALSE(gpufonttype_is_valid(15));
  EXPECT_EQ(string_to_std(logicupdate_name(LOGICUPDATE_CameraLost)), "CameraLost");
  EXPECT_EQ(string_to_std(logicupdate_name(LOGICUPDATE_OptionsChanged)), "OptionsChanged");
  // Two bits at once match no single change, so the name is "None".
  EXPECT_EQ(string_to_std(logicupdate_name(0x3)), "None");
}

TEST_F(ContextTest, ADecodeImageReplyNamesItsMembersInJson) {
  appids_register_all();
  msgwriter_t w;
  msgwriter_init(w);
  msgwriter_lock(w);
  msgwriter_push(w, APPMSG_DecodeImage, MSGDATATYPE_Object);
  // Texture fields are numbered in a row, so the first id plus 2 must come out as "TextureID2".
  msgwriter_add_u64(w, APPFIELD_TextureID0 + 2, 77);
  msgwriter_add_u64(w, APPFIELD_HistogramID, 78);
  msg_t* msg = nullptr;
  ASSERT_TRUE(msgwriter_pop(w, &msg));
  jsonwriter_t jw;
  jsonwriter_init(jw);
  jsonwriter_lock(jw);
  // Copied into a std::string before either writer is freed, so the checks below do not depend on
  // their memory.
  const std::string text = string_to_std(jsonwriter_write_msg(jw, msg, false));
  jsonwriter_unlock(jw);
  jsonwriter_free(jw);
  EXPECT_NE(text.find("\"msg_id\": \"DecodeImage\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"TextureID2\": 77"), std::string::npos) << text;
  EXPECT_NE(text.find("\"HistogramID\": 78"), std::string::npos) << text;
  msgwriter_free(w);
}

TEST_F(ContextTest, TheUpdateCheckOnlySaysItIsNotAvailable) {
  updater_t* updater = appcontext_updater(app);
  updater_start(*updater, true, get_appinfo()->update_public_key, get_appinfo()->update_feed_url);
  EXPECT_TRUE(updater->check_now);
  EXPECT_EQ(log.count("update check is not available on this platform", LOGLEVEL_Info), 1u);
  updater_start(*updater, false, get_appinfo()->update_public_key, get_appinfo()->update_feed_url);
  // Still 1 in total: the call with false added no line of its own.
  EXPECT_EQ(log.count("update check is not available on this platform"), 1u);
}

// Runs in the death test's child. Nothing closes the log before the signal, so the last line must
// reach the file without an orderly shutdown.
void crash_after_a_line(const std::string& log_file) {
  text_t path(log_file);
  text_t history(data_home() + "/tavrix4_history.txt");
  log_open(path, history);
  log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "the last line before the crash");
  raise(SIGSEGV);
}

TEST_F(ContextTest, ACrashFlushesTheLogAndLeavesABacktrace) {
  const std::string log_file = data_home() + "/tavrix4_log.txt";
  // The child has to die of SIGSEGV itself: a crash handler that wrote its report and then exited
  // normally would fail this.
  EXPECT_EXIT(crash_after_a_line(log_file), ::testing::KilledBySignal(SIGSEGV), "");
  const std::string text = read_file(log_file);
  EXPECT_NE(text.find("the last line before the crash"), std::string::npos) << text;
  EXPECT_NE(text.find("MINI DUMP HANDLER"), std::string::npos);
  EXPECT_NE(read_file(data_home() + "/tavrix4_crash.txt").find("backtrace:"), std::string::npos);
}

class MigrationTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Read after the base SetUp, and it must be set by then, because a std::string cannot be built
    // from null. The folder is emptied so that files from a previous test are not migrated.
    earlier = std::string(std::getenv("XDG_DATA_HOME")) + "/Pexmora 3";
    std::error_code ec;
    std::filesystem::remove_all(earlier, ec);
  }
  std::string earlier;
};

TEST_F(MigrationTest, CopiesOnlyIntoMissingFilesAndReportsTheDatabase) {
  write_file(earlier + "/pexmora3_presets.json", "{\"presets\":1}");
  // The result speaks of the camera database alone: presets are copied here, yet it is false.
  // Below it turns true once a database is copied, and false again when both targets exist.
  EXPECT_FALSE(appmigration_run(options()));
  EXPECT_EQ(read_file(data_home() + "/tavrix4_presets.json"), "{\"presets\":1}");
  EXPECT_TRUE(log.contains("migrated camera presets from: " + earlier + "/pexmora3_presets.json"));

  write_file(earlier + "/pexmora3_db.json", "{\"cameras\":2}");
  write_file(earlier + "/pexmora3_presets.json", "{\"presets\":\"newer\"}");
  EXPECT_TRUE(appmigration_run(options()));
  EXPECT_EQ(read_file(data_home() + "/tavrix4_db.json"), "{\"cameras\":2}");
  // The newer source presets did not replace the copy made earlier.
  EXPECT_EQ(read_file(data_home() + "/tavrix4_presets.json"), "{\"presets\":1}");
  EXPECT_TRUE(log.contains("migrated camera DB from: "));
  EXPECT_FALSE(appmigration_run(options()));  // both exist now

  std::filesystem::remove(data_home() + "/tavrix4_db.json");
  EXPECT_TRUE(appmigration_run(options()));
  // The source survives two migrations: files are copied, not moved.
  EXPECT_EQ(read_file(earlier + "/pexmora3_db.json"), "{\"cameras\":2}");
}

// Globals, because the registered bodies are plain functions that take no arguments.
bool g_check = true;
int g_ran = 0;
void passing_body() { g_ran++; }
void checked_body() {
  g_ran++;
  if (!g_check) test_fail();
  g_ran++;  // a failed check does not stop the body
}

TEST(SelfTestTest, PrintsOneLinePerTestAndFailsTheRunOnAnyFailure) {
  selftest_clear();
  selftest_register("Scene", "SurfaceRect", passing_body);
  selftest_register("Scene", "ClampLoupeScale", checked_body);
  selftest_register("Scene", "ComputeLoupeUVRect", passing_body);
  struct runcase_t {
    bool check;
    int result;
    const char* output;
  } cases[] = {
      {true, 0, "passed: SceneSurfaceRect\npassed: SceneClampLoupeScale\npassed: SceneComputeLoupeUVRect\n"},
      {false, 1, "passed: SceneSurfaceRect\nfailed: SceneClampLoupeScale\npassed: SceneComputeLoupeUVRect\n"},
  };
  for (const runcase_t& c : cases) {
    g_check = c.check;
    g_ran = 0;
    ::testing::internal::CaptureStdout();
    const int result = selftest_run();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(result, c.result);
    // 1 + 2 + 1 in both cases: the checked body counts twice even when its check fails, and the
    // test after it still runs.
    EXPECT_EQ(g_ran, 4);
  }
  selftest_clear();
}

}  // namespace
}  // namespace zu::test
