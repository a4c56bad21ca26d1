/*
 * Tests the command-line parser against a table of argument lists, then the lock and the socket
 * through which two starts of the program on one data folder find each other. Each table row feeds
 * one parse, whose printed text, return value and resulting flags are compared with the row. The
 * instance tests move the data folder to a temporary place and play the other process with a
 * second open of the lock file or with a second thread. Environment, lock and parsed flags belong
 * to the whole process, so what one test leaves behind can reach the next.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalSocket>
#include <thread>

#include "app_support.h"
#include "zu/app/app_instance.h"

namespace zu::test {
namespace {

// One row of the table, filled by position: the six adjacent bools can be swapped without a
// compile error. The flags are compared even where go_on is false, because words before the
// failing one have already taken effect: {"-c", "-r"} stops at -r for want of a value, yet expects
// cli to be true. A null run means that no script is expected.
struct cmdcase_t {
  std::vector<const char*> words;
  bool go_on;
  std::string printed;
  bool cli, grid, api, lightroom, minimised, test;
  const char* run;
};

// The case's words stand for it in test names and failure messages.
void PrintTo(const cmdcase_t& c, std::ostream* os) {
  *os << "argv:";
  for (const char* w : c.words) *os << ' ' << w;
}

class CmdlineTest : public ::testing::TestWithParam<cmdcase_t> {};

TEST_P(CmdlineTest, SetsFlagsAndPrintsTheTextOfTheCase) {
  const cmdcase_t& c = GetParam();
  set_appinfo(&tavrix4_appinfo);
  ::testing::internal::CaptureStdout();
  const bool go_on = parse_args(c.words);
  // Capture ends before the first expectation, since gtest reports failures on stdout too and they
  // would otherwise be swallowed.
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(go_on, c.go_on);
  // A marker rather than literal output: it lets the two help rows share the full text below.
  if (c.printed == "<usage>") {
    EXPECT_EQ(printed,
              "Usage: Tavrix4 [options]\nOptions:\n"
              "  -c, --cli        Run in CLI mode\n"
              "  -g, --grid       Enable GRID networking\n"
              "  -a, --api        Enable External API\n"
              "  -l, --lightroom  Enable Lightroom plugin support\n"
              "  -m, --minimised  Start minimised to System Tray\n"
              "  -r, --run        Specifies a script file to run immediately\n"
              "  -v, --version    Print version number and exit\n"
              "  -h, --help       Show this help message and exit\n");
    // The -t row shows that a test flag is accepted; the help must not mention it.
    EXPECT_EQ(printed.find("--test"), std::string::npos);
  } else {
    EXPECT_EQ(printed, c.printed);
  }
  EXPECT_EQ(cmdline_is_cli(), c.cli);
  EXPECT_EQ(cmdline_is_grid(), c.grid);
  EXPECT_EQ(cmdline_is_api(), c.api);
  EXPECT_EQ(cmdline_is_lightroom(), c.lightroom);
  EXPECT_EQ(cmdline_is_minimised(), c.minimised);
  EXPECT_EQ(cmdline_is_test(), c.test);
  // The word after --run is taken as its value whatever it looks like, so {"--run", "--cli"} gives
  // the script "--cli" and leaves cli false. When it is given twice the last one wins: "b.py".
  if (c.run) {
    ASSERT_NE(cmdline_run_script(), nullptr);
    EXPECT_STREQ(cmdline_run_script(), c.run);
  } else {
    EXPECT_EQ(cmdline_run_script(), nullptr);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CmdlineTest, ::testing::Values(
    cmdcase_t{{}, true, "", false, false, false, false, false, false, nullptr},
    cmdcase_t{{"--cli", "--grid"}, true, "", true, true, false, false, false, false, nullptr},
    cmdcase_t{{"-a", "-l", "-m", "-t"}, true, "", false, false, true, true, true, true, nullptr},
    cmdcase_t{{"-cg"}, false, "Unknown parameter: -cg\n", false, false, false, false, false, false, nullptr},
    cmdcase_t{{"--CLI"}, false, "Unknown parameter: --CLI\n", false, false, false, false, false, false, nullptr},
    cmdcase_t{{"cli"}, false, "Unknown parameter: cli\n", false, false, false, false, false, false, nullptr},
    cmdcase_t{{"--run"}, false, "No value specified for parameter: --run\n", false, false, false, false, false, false, nullptr},
    cmdcase_t{{"-c", "-r"}, false, "No value specified for parameter: -r\n", true, false, false, false, false, false, nullptr},
    cmdcase_t{{"--run", "--cli"}, true, "", false, false, false, false, false, false, "--cli"},
    cmdcase_t{{"-r", "a.py", "--run", "b.py"}, true, "", false, false, false, false, false, false, "b.py"},
    cmdcase_t{{"--help", "--bogus"}, false, "<usage>", false, false, false, false, false, false, nullptr},
    cmdcase_t{{"-m", "-h"}, false, "<usage>", false, false, false, false, true, false, nullptr},
    cmdcase_t{{"-v"}, false, "Tavrix 4 (com.norvale.tavrix4) linux-x64 v4.28\n", false, false, false, false, false, false, nullptr},
    cmdcase_t{{"--grid", "--version"}, false, "Tavrix 4 (com.norvale.tavrix4) linux-x64 v4.28\n", false, true, false, false, false, false, nullptr},
    cmdcase_t{{"-g", "x", "-a"}, false, "Unknown parameter: x\n", false, true, false, false, false, false, nullptr}));
// clang-format on

TEST(CmdlineArgcTest, NoArgumentsAtAllLeaveEveryFlagOff) {
  // With a count of 0 the parser must not touch argv, which is null here. Rows run earlier in the
  // same process may have set flags, so it must also start from a cleared state.
  EXPECT_TRUE(cmdline_parse(0, nullptr));
  EXPECT_FALSE(cmdline_is_cli());
  EXPECT_EQ(cmdline_run_script(), nullptr);
  EXPECT_EQ(*cmdline_argc(), 0);
}

// The data folder under a temporary XDG_DATA_HOME, and a runtime folder apart from
// it, as a desktop session sets one and a service or `sudo` does not.
class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      const char* old = std::getenv(name);
      // Copies the value, since the pointer from getenv may go stale at the setenv below. The last
      // member tells an unset variable from an empty one.
      saved_.push_back({name, old ? old : "", old != nullptr});
    }
    data_ = make_temp_dir("instance_data");
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", make_temp_dir("instance_runtime").c_str(), 1);
    dir_ = data_ + "/Tavrix 4";
    set_appinfo(&tavrix4_appinfo);
  }
  void TearDown() override {
    // The lock is held by the process, not the fixture, so it is let go here even when an
    // assertion has ended the test early.
    instance_release();
    for (const saved_t& s : saved_) {
      if (s.had) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
  }
  struct saved_t {
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<saved_t> saved_;
  std::string data_, dir_;
};

TEST_F(InstanceTest, ASecondHolderIsRefusedWhileTheFirstHoldsTheLock) {
  EXPECT_EQ(instance_lock_path(), dir_ + "/tavrix4.lock");
  // Another process's lock, as flock sees it: a separate open of the same file.
  const int other = ::open((dir_ + "/tavrix4.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  // LOCK_NB makes a refused lock fail at once instead of blocking the test.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  // True means that another holder was found and this start should give way. Closing the other
  // descriptor drops its lock, so the same call then returns false and keeps the lock.
  EXPECT_TRUE(check_single_instance());
  ::close(other);
  EXPECT_FALSE(check_single_instance());
  // Now this process holds it: another open cannot take it.
  const int again = ::open((dir_ + "/tavrix4.lock").c_str(), O_RDWR);
  EXPECT_NE(::flock(again, LOCK_EX | LOCK_NB), 0);
  ::close(again);
}

// A copy started with a runtime folder and one started without share the stores,
// so they must meet at one lock: the second would otherwise overwrite the first's
// camera database at its shutdown.
TEST_F(InstanceTest, StartsWithAndWithoutARuntimeFolderMeetAtTheDataFoldersLock) {
  const std::string with_runtime = instance_lock_path();
  ASSERT_FALSE(check_single_instance());
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/tavrix4.lock"));
  // Only the environment changes; the lock taken above stays held. The path worked out afresh must
  // lead to that same file, which is why the flock below is refused.
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(instance_lock_path(), with_runtime);
  const int other = ::open(instance_lock_path().c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}

}  // namespace
}  // namespace zu::test

namespace zu::test {
namespace {

void count_raise(void* userctx) { ++*static_cast<int*>(userctx); }

TEST_F(InstanceTest, ASecondWindowedStartAsksTheRunningOneToRaiseItsWindow) {
  EXPECT_EQ(instance_socket_path(), dir_ + "/tavrix4.sock");
  EXPECT_FALSE(instance_ask_raise());  // nobody listens yet
  int raised = 0;
  instanceserver_t server;
  ASSERT_TRUE(instance_listen(server, count_raise, &raised));
  bool asked = false;
  // Asking runs on its own thread because this one is busy in instance_serve. The plain bool needs
  // no lock: it is read only after join().
  std::thread second([&] { asked = instance_ask_raise(); });
  instance_serve(server, 5000);
  second.join();
  EXPECT_TRUE(asked);
  EXPECT_EQ(raised, 1);

  // Another text is no request.
  std::thread other([&] {
    // Made inside the thread that uses it, as Qt ties a socket to its creating thread. No event
    // loop runs there, so the waitFor calls do the actual connecting and sending.
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(instance_socket_path()));
    if (socket.waitForConnected(2000)) {
      socket.write("lower\n");
      socket.waitForBytesWritten(2000);
    }
  });
  instance_serve(server, 5000);
  other.join();
  EXPECT_EQ(raised, 1);
  instance_close(server);
}

}  // namespace
}  // namespace zu::test
