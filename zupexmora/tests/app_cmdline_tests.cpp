#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalSocket>
#include <thread>

#include "app_support.h"
#include "zu/app/app_instance.h"

namespace zu::test {
namespace {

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
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(go_on, c.go_on);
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
  EXPECT_TRUE(cmdline_parse(0, nullptr));
  EXPECT_FALSE(cmdline_is_cli());
  EXPECT_EQ(cmdline_run_script(), nullptr);
  EXPECT_EQ(*cmdline_argc(), 0);
}

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    saved_ = old ? old : "";
    had_ = old != nullptr;
    dir_ = make_temp_dir("runtime");
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    set_appinfo(&tavrix4_appinfo);
  }
  void TearDown() override {
    instance_release();
    if (had_) {
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  std::string dir_, saved_;
  bool had_ = false;
};

TEST_F(InstanceTest, ASecondHolderIsRefusedWhileTheFirstHoldsTheLock) {
  EXPECT_EQ(instance_lock_path(), dir_ + "/tavrix4.lock");
  // Another process's lock, as flock sees it: a separate open of the same file.
  const int other = ::open((dir_ + "/tavrix4.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(check_single_instance());
  ::close(other);
  EXPECT_FALSE(check_single_instance());
  // Now this process holds it: another open cannot take it.
  const int again = ::open((dir_ + "/tavrix4.lock").c_str(), O_RDWR);
  EXPECT_NE(::flock(again, LOCK_EX | LOCK_NB), 0);
  ::close(again);
}

TEST_F(InstanceTest, WithoutARuntimeFolderTheLockLivesInTheDataFolder) {
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(instance_lock_path(), data_home() + "/tavrix4.lock");
  EXPECT_FALSE(check_single_instance());
  EXPECT_TRUE(std::filesystem::exists(data_home() + "/tavrix4.lock"));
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
  std::thread second([&] { asked = instance_ask_raise(); });
  instance_serve(server, 5000);
  second.join();
  EXPECT_TRUE(asked);
  EXPECT_EQ(raised, 1);

  // Another text is no request.
  std::thread other([&] {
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
