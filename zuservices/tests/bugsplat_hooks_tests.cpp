// The crash hook arms the core's handler with a report that names the program, and
// a real crash leaves that report; the update check never fetches anything.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zu/bugsplat/bugsplat_hooks.h"
#include "zu_test.h"

namespace zu::test {
namespace {

class CrashReportTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    context_init(ZU_STR("Hooks"), ZU_STR("v9.1"), CONTEXTFLAG_LogFiles);
    folder = string_cstr(context_data_folder().path);
  }
  void TearDown() override {
    CoreTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  void arm() {
    crashreporter_init(hook, ZU_STR("HooksTest"), ZU_STR("v9.1"), ZU_STR("com.example.hooks"), ZU_STR("hooks_db"));
  }
  crashreporter_t hook{};
  std::string folder;
};

TEST_F(CrashReportTest, ArmingNamesTheProgramInTheReportAndFreeingDisarms) {
  arm();
  EXPECT_TRUE(crashreporter_is_armed());
  EXPECT_EQ(crashreporter_report_path(), folder + "/hooks_crash.txt");
  EXPECT_EQ(crashreporter_header(), "application: HooksTest\nversion: v9.1\napplication id: com.example.hooks\n"
                                    "report database: hooks_db\nlog: " + folder + "/hooks_log.txt\n");
  // One hook per process: a second is refused and the first stays armed.
  allow_asserts();
  crashreporter_t second{};
  crashreporter_init(second, ZU_STR("Other"), ZU_STR("v1"), ZU_STR("x"), ZU_STR("y"));
  EXPECT_EQ(asserts(), 1u);
  EXPECT_FALSE(second.armed);
  crashreporter_free(second);
  EXPECT_TRUE(crashreporter_is_armed());
  crashreporter_free(hook);
  EXPECT_FALSE(crashreporter_is_armed());
  EXPECT_EQ(crashreporter_header(), "");
}

// The report a user would send: what crashed, how, and where the log is.
TEST_F(CrashReportTest, ACrashLeavesTheReportWithItsHeaderAndBacktrace) {
  arm();
  const std::string report = crashreporter_report_path();
  std::filesystem::remove(report);
  EXPECT_EXIT(raise(SIGABRT), ::testing::KilledBySignal(SIGABRT), "An error has caused the application to close");
  const std::string text = test::file_read(report);
  EXPECT_EQ(text.rfind(crashreporter_header() + "signal: SIGABRT\nbacktrace:\n", 0), 0u) << text;
  crashreporter_free(hook);
  std::filesystem::remove(report);
}

TEST_F(CrashReportTest, TheUpdateCheckOnlySaysItIsNotAvailable) {
  updater_t updater{};
  updater_start(updater, true, ZU_STR("key"), ZU_STR("https://example.invalid/feed"));
  EXPECT_TRUE(updater.check_now);
  updater_check_with_ui(updater);
  EXPECT_EQ(log.count("update check is not available on this platform", LOGLEVEL_Info), 2u);
  updater_cleanup(updater);
  EXPECT_FALSE(updater.check_now);
  updater_start(updater, false, ZU_STR("key"), ZU_STR("https://example.invalid/feed"));
  EXPECT_EQ(log.count("update check is not available"), 2u);
}

}  // namespace
}  // namespace zu::test
