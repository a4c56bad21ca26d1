#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu/core/core_file.h"
#include "zu_test.h"

namespace zu {
namespace {

namespace stdfs = std::filesystem;

// Each test starts the core the way the program does, with its own data home.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = test::make_temp_dir(std::string("startup_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    saved = std::getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    folder = stdfs::path(home) / "Tavrix 4";
    log.install();
    log_set_console(false);
  }
  void TearDown() override {
    log.uninstall();
    log_set_console(true);
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  }
  void run_program(u64 flags = CONTEXTFLAG_LogFiles) {
    context_create();
    string_t name, version;
    string_init_const(name, "Tavrix 4");
    string_init_const(version, "v4.28");
    context_init(name, version, flags);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "running");
    context_destroy();
  }
  std::string home, saved;
  stdfs::path folder;
  test::LogCapture log;
};

TEST_F(StartupTest, FirstRunCreatesTheDataFolderAndTheLogFile) {
  run_program();
  std::string text = test::file_read((folder / "tavrix4_log.txt").string());
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  std::istringstream lines(text.substr(3));
  std::string first, second, third;
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, third);
  EXPECT_NE(first.find("] log file opened: " + (folder / "tavrix4_log.txt").string()), std::string::npos) << first;
  EXPECT_NE(second.find("] date: "), std::string::npos) << second;
  EXPECT_NE(third.find("] Tavrix 4 linux-x64 v4.28"), std::string::npos) << third;
  EXPECT_NE(text.find("memory usage: "), std::string::npos);  // the report is written before the file closes
  EXPECT_FALSE(stdfs::exists(folder / "tavrix4_history.txt"));
  EXPECT_FALSE(log.contains("memory leak"));
}

TEST_F(StartupTest, SecondRunAppendsThePreviousLogToTheHistory) {
  run_program();
  std::string first_log = test::file_read((folder / "tavrix4_log.txt").string());
  run_program();
  EXPECT_EQ(test::file_read((folder / "tavrix4_history.txt").string()), first_log);
  run_program();
  std::string history = test::file_read((folder / "tavrix4_history.txt").string());
  EXPECT_EQ(history.rfind(first_log, 0), 0u);
  EXPECT_GT(history.size(), first_log.size());
}

TEST_F(StartupTest, HistoryThresholds) {
  const u64 limit = 8388608;
  struct {
    u64 previous_log;
    u64 history;
    bool appended;
    bool history_kept;
  } cases[] = {
      {limit - 1, 0, true, true},
      {limit, 0, false, true},
      {10, limit, true, true},
      {10, limit + 1, true, false},  // deleted first, then the log appended to a new one
  };
  for (auto& c : cases) {
    stdfs::remove_all(folder);
    stdfs::create_directories(folder);
    if (c.history) {
      std::ofstream(folder / "tavrix4_history.txt", std::ios::binary) << "H";
      stdfs::resize_file(folder / "tavrix4_history.txt", c.history);
    }
    {
      std::ofstream(folder / "tavrix4_log.txt", std::ios::binary) << "L";
    }
    stdfs::resize_file(folder / "tavrix4_log.txt", c.previous_log);
    run_program();
    u64 history = stdfs::exists(folder / "tavrix4_history.txt") ? stdfs::file_size(folder / "tavrix4_history.txt") : 0;
    u64 kept = (c.history && c.history_kept) ? c.history : 0;
    u64 expect = kept + (c.appended ? c.previous_log : 0);
    EXPECT_EQ(history, expect) << c.previous_log << " / " << c.history;
  }
}

TEST_F(StartupTest, WithoutTheLogFlagNoFileAndRestartStartsAfresh) {
  run_program(0);
  EXPECT_TRUE(stdfs::exists(folder));
  EXPECT_FALSE(stdfs::exists(folder / "tavrix4_log.txt"));
  context_create();
  EXPECT_EQ(get_tls()->id, 0u);
  EXPECT_EQ(get_context().ref_count.load(), 1);
  context_destroy();
}

TEST_F(StartupTest, FlushRuleWritesInfoLinesAtOnceOncePerMinute) {
  context_create();
  clock_override_set(1700000000000000, 1000000000);
  string_t name, version;
  string_init_const(name, "Tavrix 4");
  string_init_const(version, "v4.28");
  context_init(name, version, CONTEXTFLAG_LogFiles);
  stdfs::path path = folder / "tavrix4_log.txt";
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "first info");  // flushed: the timer ran out
  clock_override_advance_us(61000000);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "after a minute");
  EXPECT_NE(test::file_read(path.string()).find("after a minute"), std::string::npos);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "soon after");
  EXPECT_EQ(test::file_read(path.string()).find("soon after"), std::string::npos);  // still buffered
  log_set_enabled(LOGLEVEL_Debug, LOGCATEGORY_App, true);
  clock_override_advance_us(61000000);
  log_printf(LOGLEVEL_Debug, LOGCATEGORY_App, "a debug line");
  EXPECT_EQ(test::file_read(path.string()).find("a debug line"), std::string::npos);  // never flushes
  string_t dummy;
  string_init(dummy);
  bool checked = zu_ASSERT(string_not_empty(dummy));  // a failed assertion flushes at once
  EXPECT_FALSE(checked);
  EXPECT_NE(test::file_read(path.string()).find("ASSERT: string_not_empty(dummy)"), std::string::npos);
  context_destroy();
  clock_override_clear();
  assert_reset();
}

// A forked child starts the core as the program does, with log files and crash dumps.
void start_child() {
  alarm(20);  // a hung handler ends the child with SIGALRM
  log_set_console(false);
  context_create();
  string_t name, version;
  string_init_const(name, "Tavrix 4");
  string_init_const(version, "v4.28");
  context_init(name, version, CONTEXTFLAG_LogFiles | CONTEXTFLAG_CrashDump);
}

// A crash raised from inside the log path, where the log mutex is held.
void crash_in_capture(void*, u32, u32, const char* text, u64 length) {
  if (std::string(text, length) == "crash here") raise(SIGSEGV);
}

TEST_F(StartupTest, CrashDumpWritesABacktraceAndEndsTheProcess) {
  // The buffered lines and the crash notice reach the log file, also when the crash
  // comes with the log mutex held (a handler that logged normally would hang).
  for (bool inside_log : {false, true}) {
    stdfs::remove_all(folder);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      start_child();
      log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "buffered before the crash");  // within the minute: not flushed
      if (inside_log) {
        log_set_capture(crash_in_capture, nullptr);
        log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "crash here");
      }
      raise(SIGSEGV);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << inside_log;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV) << inside_log;
    std::string dump = test::file_read((folder / "tavrix4_crash.dmp").string());
    EXPECT_NE(dump.find("backtrace:"), std::string::npos) << dump;
    std::string text = test::file_read((folder / "tavrix4_log.txt").string());
    size_t buffered = text.find("] buffered before the crash\n");
    size_t notice = text.find("  General    Error:  0] MINI DUMP HANDLER\n");
    size_t saved = text.find("] saved mini dump to: " + (folder / "tavrix4_crash.dmp").string() + "\n");
    EXPECT_NE(buffered, std::string::npos) << text;
    EXPECT_NE(notice, std::string::npos) << text;
    EXPECT_NE(saved, std::string::npos) << text;
    EXPECT_LT(buffered, notice);
    EXPECT_LT(notice, saved);
  }
}

// Recursion that only a stack overflow ends (the limit is never reached).
volatile int g_depth_limit = INT32_MAX;
volatile uintptr_t g_unmapped = 16;
int overflow_stack(int depth) {
  volatile char frame[1024];
  frame[0] = char(depth);
  if (depth >= g_depth_limit) return frame[0];
  return overflow_stack(depth + 1) + frame[0];
}

// Ways a process dies mid-run, each after a line that must be in the log by then:
// a real fault with no stack left, one on a thread of its own, and deaths no handler
// sees (a library calling exit(), the kernel's kill).
TEST_F(StartupTest, EveryDeathLeavesTheLogUpToItAndEveryFaultAReport) {
  struct death_t {
    const char* name;
    u32 level;
    void (*die)();
    int signal;  // 0: exits with status 3
    bool report;
  } deaths[] = {
      {"stack overflow", LOGLEVEL_Info, [] { overflow_stack(0); }, SIGSEGV, true},
      {"fault on a thread", LOGLEVEL_Info,
       [] {
         // Not null: the sanitizer would report a null store itself.
         std::thread([] { *reinterpret_cast<volatile int*>(g_unmapped) = 1; }).join();
       },
       SIGSEGV, true},
      {"exit", LOGLEVEL_Info, [] { exit(3); }, 0, false},
      {"killed", LOGLEVEL_Warning, [] { raise(SIGKILL); }, SIGKILL, false},
  };
  for (const death_t& d : deaths) {
    SCOPED_TRACE(d.name);
    stdfs::remove_all(folder);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      start_child();
      log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "an early line");
      log_printf(d.level, LOGCATEGORY_App, "the last line before the end");
      d.die();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (d.signal) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), d.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 3);
    }
    const std::string text = test::file_read((folder / "tavrix4_log.txt").string());
    EXPECT_NE(text.find("] the last line before the end\n"), std::string::npos) << text;
    const std::string dump = test::file_read((folder / "tavrix4_crash.dmp").string());
    EXPECT_EQ(dump.find("backtrace:") != std::string::npos, d.report) << dump;
  }
}

}  // namespace
}  // namespace zu
