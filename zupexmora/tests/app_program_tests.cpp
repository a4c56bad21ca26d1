// Runs the built program as a user would, in a private home.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "app_support.h"
#include "process_output.h"

extern char** environ;

namespace zu::test {
namespace {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = make_temp_dir("program_home");
    data = home + "/share/Tavrix 4";
  }

  std::vector<std::string> environment() const {
    std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/share", "XDG_RUNTIME_DIR=" + home,
                                    "LANG=de_DE.UTF-8", "LSAN_OPTIONS=suppressions=" QT_SUPPRESSIONS};
    if (name_platform) env.push_back("QT_QPA_PLATFORM=offscreen");
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    for (char** e = environ; *e; ++e) {
      const std::string var = *e;
      if (var.rfind("ASAN_OPTIONS=", 0) == 0 || var.rfind("UBSAN_OPTIONS=", 0) == 0 || var.rfind("PATH=", 0) == 0)
        env.push_back(var);
    }
    return env;
  }

  // Starts the program with its output into a pipe; the pid, and the pipe's end.
  pid_t start(const std::vector<std::string>& args, int& out) {
    std::vector<std::string> argv_s = {TAVRIX4_PATH};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    return spawn(argv_s, out);
  }

  // Any program (found on PATH) in the program's environment.
  pid_t spawn(std::vector<std::string> argv_s, int& out) {
    std::vector<char*> argv, envp;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment();
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out = fds[0];
    return pid;
  }

  // Everything the program prints until it closes its output, or until the deadline
  // (false: then the program is killed, so a hang fails the test instead of stalling it).
  static bool drain(pid_t pid, int fd, std::string& text, int seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buf[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) == 0) {
        kill(pid, SIGKILL);
        close(fd);
        return false;
      }
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, size_t(n));
    }
    close(fd);
    return true;
  }

  static int wait_exit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Runs to its end; the exit code and the output.
  int run(const std::vector<std::string>& args, std::string& output) {
    int out = -1;
    const pid_t pid = start(args, out);
    return finish(pid, out, output);
  }

  // The rest of a started program's run: its output until it ends, and its exit code.

  int finish(pid_t pid, int out, std::string& output) {
    output.clear();
    const bool ended = drain(pid, out, output);
    const int code = wait_exit(pid);
    EXPECT_TRUE(ended) << "the program did not end:\n" << output;
    return ended ? code : -1;
  }

  using output_t = processoutput_t;

  // Runs until it prints `line` (or the wait gives up), then ends it with SIGTERM;
  // the exit code, whether the line came, and everything it printed.
  int run_until(const std::vector<std::string>& args, const std::string& line, bool& seen, std::string& printed) {
    int out = -1;
    const pid_t pid = start(args, out);
    output_t output;
    output.start(out);
    seen = output.wait_for(line);
    kill(pid, SIGTERM);
    const int code = wait_exit(pid);
    printed = output.finish();
    return code;
  }

  std::string home, data;
  std::vector<std::string> extra_env;
  bool name_platform = true;  // false: no platform named and no display, as on a server
};

struct programcase_t {
  std::vector<std::string> args;
  std::string output;  // the whole output, or its start when it ends in "..."
};

TEST_F(ProgramTest, InformationalRunsPrintTheirTextAndExitWithZero) {
  const programcase_t cases[] = {
      {{"--version"}, "Tavrix 4 (com.norvale.tavrix4) linux-x64 v4.28\n"},
      {{"-h"}, "Usage: Tavrix4 [options]\nOptions:\n  -c, --cli        Run in CLI mode\n..."},
      {{"--help"}, "Usage: Tavrix4 [options]\nOptions:\n  -c, --cli        Run in CLI mode\n..."},
      {{"--cli", "--bogus"}, "Unknown parameter: --bogus\n"},
      {{"--run"}, "No value specified for parameter: --run\n"},
  };
  for (const programcase_t& c : cases) {
    std::string output;
    EXPECT_EQ(run(c.args, output), 0) << c.args[0];
    if (c.output.size() > 3 && c.output.compare(c.output.size() - 3, 3, "...") == 0) {
      EXPECT_EQ(output.rfind(c.output.substr(0, c.output.size() - 3), 0), 0u) << output;
    } else {
      EXPECT_EQ(output, c.output);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(data + "/tavrix4_log.txt"));  // nothing started
}

TEST_F(ProgramTest, ASecondStartExitsWhileTheFirstHoldsTheLock) {
  std::filesystem::create_directories(data);
  const int fd = ::open((data + "/tavrix4.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  std::string output;
  EXPECT_EQ(run({"--cli"}, output), 0);
  EXPECT_EQ(output, "Tavrix4 already running\n");
  ::close(fd);
}

// A script asleep in a C call never sees the interrupt: the program must end anyway,
// with its stores saved, instead of waiting for it.
TEST_F(ProgramTest, SigtermEndsTheProgramWhileAScriptSleepsAndTheStoresAreSaved) {
  const std::string script = home + "/sleep.py";
  write_file(script, "import time\ntime.sleep(600)\n");
  int out = -1;
  const pid_t pid = start({"--cli", "--run", script}, out);
  output_t output;
  output.start(out);
  EXPECT_TRUE(output.wait_for("starting script: " + script));
  kill(pid, SIGTERM);
  const bool left = output.wait_for("script thread did not end within 5000 ms, leaving it", 60);
  if (!left) kill(pid, SIGKILL);  // hung: fail rather than wait for it
  const int code = wait_exit(pid);
  const std::string all = output.finish();
  EXPECT_TRUE(left) << all;
  EXPECT_EQ(code, 0) << all;
  EXPECT_TRUE(std::filesystem::exists(data + "/tavrix4_options.json"));
}

TEST_F(ProgramTest, TheSelfTestRunsTheWholeSystemAndExitsWithZero) {
  std::string output;
  EXPECT_EQ(run({"--test", "--cli"}, output), 0) << output;
  EXPECT_NE(output.find("passed: SceneSurfaceRect\npassed: SceneComputeImageGeometry\npassed: SceneClampLoupeScale\n"
                        "passed: SceneProjectLoupeUVRect\npassed: SceneComputeLoupeUVRect\n"),
            std::string::npos)
      << output;
  EXPECT_NE(read_file(data + "/tavrix4_log.txt").find("options saved to: "), std::string::npos);
}

TEST_F(ProgramTest, LargeOptionsAndPresetsFilesAreQuotedNotCopiedIntoTheLogAtStart) {
  const std::string padding(4 * 1048576, 'p');
  const std::string options = "{ \"sessionName\": \"Kept\", \"padding\": \"" + padding + "\" }";
  const std::string presets = "{\"camerapresets\": [{\"name\": \"studio\", \"iso\": \"" + padding + "\"}]}";
  write_file(data + "/tavrix4_options.json", options);
  write_file(data + "/tavrix4_presets.json", presets);
  std::string output;
  EXPECT_EQ(run({"--test", "--cli"}, output), 0) << output.substr(0, 4096);
  const std::string log = read_file(data + "/tavrix4_log.txt");
  EXPECT_LT(log.size(), 1048576u) << "the log holds " << log.size() << " bytes";
  const std::string cut = std::string(1024 - 37, 'p') + "\u2026 (";
  EXPECT_NE(
      log.find("options loaded from: " + data + "/tavrix4_options.json\n{ \"sessionName\": \"Kept\", \"padding\": \"" +
               cut + std::to_string(options.size()) + " bytes, first 1024 shown)\n"),
      std::string::npos);
  EXPECT_NE(log.find("camera presets loaded from: " + data + "/tavrix4_presets.json\n{\"camerapresets\": [{"),
            std::string::npos);
  EXPECT_NE(log.find("p\u2026 (" + std::to_string(presets.size()) + " bytes, first 1024 shown)\n"), std::string::npos);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);  // megabytes: not left until the run ends
}

TEST_F(ProgramTest, TheHeadlessRunEndsOnSigtermWithZeroAndSavesItsOptions) {
  write_file(data + "/tavrix4_options.json", "{ \"sessionName\": \"Kept\", \"enableAPI\": false }");
  int out = -1;
  const pid_t pid = start({"--cli", "--api", "--run", "missing.py"}, out);
  output_t output;
  output.start(out);
  const bool started = output.wait_for("starting camera thread");
  EXPECT_TRUE(output.wait_for("running script from command line: missing.py"));
  // Another start meanwhile is refused.
  std::string second;
  EXPECT_EQ(run({"--cli"}, second), 0);
  EXPECT_EQ(second, "Tavrix4 already running\n");

  kill(pid, SIGTERM);
  const int code = wait_exit(pid);
  const std::string printed = output.finish();
  ASSERT_TRUE(started) << printed;
  EXPECT_EQ(code, 0) << printed;
  const std::string log = read_file(data + "/tavrix4_log.txt");
  EXPECT_NE(log.find("exit due to signal interrupt"), std::string::npos);
  EXPECT_NE(log.find("options saved to: "), std::string::npos);
  EXPECT_NE(log.find("camera database saved to: "), std::string::npos);
  EXPECT_NE(read_file(data + "/tavrix4_db.json").find("\"cameras\""), std::string::npos);
  EXPECT_NE(log.find("enabling option: External API"), std::string::npos);
  const std::string options = read_file(data + "/tavrix4_options.json");
  EXPECT_NE(options.find("\"sessionName\": \"Kept\""), std::string::npos) << options;
  EXPECT_NE(options.find("\"enableAPI\": false"), std::string::npos);  // the switch held for that run only
  EXPECT_NE(options.find("\"lastVersion\": \"v4.28\""), std::string::npos);
  // Run under a comma-decimal locale: the numbers keep their points.
  EXPECT_NE(options.find("\"red\": 0.100000"), std::string::npos);
}

TEST_F(ProgramTest, TheHeadlessRunRunsTheCommandLineScriptOnceAndKeepsRunning) {
  const std::string marks = home + "/marks.txt";
  const std::string script = home + "/mark.py";
  write_file(script, "with open('" + marks + "', 'a') as f:\n    f.write('ran\\n')\nprint('script wrote its mark')\n");
  bool ran = false;
  std::string printed;
  const int code = run_until({"--cli", "--run", script}, "script completed", ran, printed);
  ASSERT_TRUE(ran) << printed;
  EXPECT_EQ(code, 0) << printed;
  EXPECT_EQ(read_file(marks), "ran\n");
  const std::string log = read_file(data + "/tavrix4_log.txt");
  EXPECT_NE(log.find("script wrote its mark"), std::string::npos) << log;
  EXPECT_NE(log.find("exit due to signal interrupt"), std::string::npos);
}

TEST_F(ProgramTest, TheDemonstrationScriptShootsTheSimulatedCamerasAndPrintsWhereThePhotosWent) {
  const std::string photos = home + "/photos";
  write_file(data + "/tavrix4_options.json", "{ \"photoPath\": \"" + photos + "\" }");
  extra_env = {"ZUCAMERA_NUM_TEST_DEVICES=2"};
  const std::string program = TAVRIX4_PATH;
  const std::string demo = program.substr(0, program.rfind('/')) + "/scripts/connect_and_shoot.py";
  int out = -1;
  const pid_t pid = start({"--cli", "--run", demo}, out);
  output_t output;
  output.start(out);
  const bool done = output.wait_for("photos saved");
  kill(pid, SIGTERM);
  const int code = wait_exit(pid);
  const std::string printed = output.finish();
  ASSERT_TRUE(done) << printed;
  EXPECT_EQ(code, 0) << printed;
  EXPECT_NE(printed.find("cameras found: 2"), std::string::npos) << printed;
  EXPECT_NE(printed.find("2 of 2 photos saved"), std::string::npos) << printed;
  size_t saved = 0;
  for (size_t at = printed.find("photo saved: " + photos + "/"); at != std::string::npos;
       at = printed.find("photo saved: " + photos + "/", at + 1))
    ++saved;
  EXPECT_EQ(saved, 2u) << printed;
}

// Killed without its shutdown (a power cut, the out-of-memory killer), the next
// start numbers on from where the photos left off instead of reusing their names.
TEST_F(ProgramTest, AfterAKillTheNextStartNumbersOnFromTheLastPhoto) {
  const std::string photos = home + "/photos";
  const std::string options_file = data + "/tavrix4_options.json";
  write_file(options_file, "{ \"photoPath\": \"" + photos + "\" }");
  extra_env = {"ZUCAMERA_NUM_TEST_DEVICES=3"};
  const std::string program = TAVRIX4_PATH;
  const std::string demo = program.substr(0, program.rfind('/')) + "/scripts/connect_and_shoot.py";
  auto shoot = [&](bool killed) {
    int out = -1;
    const pid_t pid = start({"--cli", "--run", demo}, out);
    output_t output;
    output.start(out);
    bool done = output.wait_for("3 of 3 photos saved");
    if (killed) {
      // The program's own clock decides when the numbers reach the file.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (done && read_file(options_file).find("\"sequenceNum\": 4") == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) done = false;
        usleep(50000);
      }
    }
    kill(pid, killed ? SIGKILL : SIGTERM);
    const int code = wait_exit(pid);
    const std::string printed = output.finish();
    EXPECT_TRUE(done) << printed << read_file(options_file);
    EXPECT_EQ(code, killed ? 128 + SIGKILL : 0) << printed;
  };
  shoot(true);
  shoot(false);
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(photos, ec)) names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PXM_1", "PXM_2", "PXM_3", "PXM_4", "PXM_5", "PXM_6"}));
}

TEST_F(ProgramTest, AMissingCommandLineScriptIsLoggedAndTheProgramKeepsRunning) {
  int out = -1;
  const pid_t pid = start({"--cli", "--run", home + "/absent.py"}, out);
  output_t output;
  output.start(out);
  const bool logged = output.wait_for("script file does not exist: " + home + "/absent.py");
  // Still ticking afterwards: the signal is taken by the next tick.
  kill(pid, SIGTERM);
  const int code = wait_exit(pid);
  const std::string printed = output.finish();
  EXPECT_TRUE(logged) << printed;
  EXPECT_EQ(code, 0) << printed;
  EXPECT_NE(printed.find("exit due to signal interrupt"), std::string::npos) << printed;
}

TEST_F(ProgramTest, TheHeadlessRunAttachesSimulatedCamerasFromTheEnvironmentAndEndsOnSigterm) {
  const std::string photos = home + "/photos";
  write_file(data + "/tavrix4_options.json", "{ \"photoPath\": \"" + photos + "\" }");
  write_file(data + "/tavrix4_presets.json", "{\"camerapresets\": [{\"name\": \"studio\", \"iso\": \"200\"}]}");
  extra_env = {"ZUCAMERA_NUM_TEST_DEVICES=2", "ZUCAMERA_TEST_PHOTO_PATH=" + home + "/test photos"};
  name_platform = false;
  int out = -1;
  const pid_t pid = start({"--cli"}, out);
  output_t output;
  output.start(out);
  // The cameras are announced when they connect, before the first tick's requests
  // are answered; the signal is taken after what was sent before it.
  const bool attached = output.wait_for("detected devices: 2 new") &&
                        output.wait_for("camera response: DetectCameras - ok");
  kill(pid, SIGTERM);
  const int code = wait_exit(pid);
  const std::string printed = output.finish();
  ASSERT_TRUE(attached) << printed;
  EXPECT_EQ(code, 0) << printed;
  const std::string log = read_file(data + "/tavrix4_log.txt");
  EXPECT_NE(log.find("setting zucamera.num_test_devices from the environment: 2"), std::string::npos) << log;
  EXPECT_NE(log.find("exit due to signal interrupt"), std::string::npos);
  EXPECT_NE(log.find("options saved to: "), std::string::npos);
  EXPECT_NE(read_file(data + "/tavrix4_options.json").find(photos), std::string::npos);
  // The presets are loaded at start and written back at shutdown.
  EXPECT_NE(log.find("camera presets loaded from: "), std::string::npos);
  EXPECT_NE(log.find("camera presets saved to: "), std::string::npos);
  EXPECT_NE(read_file(data + "/tavrix4_presets.json").find("\"iso\": \"200\""), std::string::npos);
  // Both simulated cameras are remembered for the next start.
  const std::string db = read_file(data + "/tavrix4_db.json");
  size_t serials = 0;
  for (size_t at = db.find("\"serial_number\""); at != std::string::npos; at = db.find("\"serial_number\"", at + 1))
    ++serials;
  EXPECT_EQ(serials, 2u) << db;
  // Whatever this machine's USB, the log says how USB cameras are looked for.
  EXPECT_TRUE(log.find("USB camera detection started") != std::string::npos ||
              log.find("USB cameras unavailable") != std::string::npos)
      << log;
}

// Without a display the window cannot open: the run says how to get the headless
// one and ends with 1, with everything saved, instead of the toolkit aborting.
TEST_F(ProgramTest, AWindowedRunWithoutADisplayEndsWithOneAndPointsToCli) {
  name_platform = false;
  std::string output;
  EXPECT_EQ(run({}, output), 1) << output;
  EXPECT_NE(output.find("no display to open the window on: run with --cli for the headless application"),
            std::string::npos)
      << output;
  EXPECT_NE(read_file(data + "/tavrix4_log.txt").find("options saved to: "), std::string::npos);
}

size_t count_of(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// A display named that does not open (an empty DISPLAY, or one an ended `ssh -X`
// session left) is no crash: the window run ends with one line naming it and
// pointing to the headless run, and leaves no crash report; the headless run goes
// on offscreen without a tray icon, saying so once, and ends on SIGTERM with 0.
TEST_F(ProgramTest, ADisplayThatDoesNotOpenEndsTheWindowRunAndTheHeadlessRunGoesOn) {
  name_platform = false;
  const std::string report = data + "/tavrix4_crash.txt";
  for (const std::string display : {"", ":987"}) {
    extra_env = {"DISPLAY=" + display};
    std::string output;
    EXPECT_EQ(run({}, output), 1) << output;
    EXPECT_EQ(count_of(output, "cannot open display \"" + display +
                                   "\": run with --cli for the headless application, or tools/run.sh --xvfb for the "
                                   "window on a virtual display\n"),
              1u)
        << output;
    EXPECT_FALSE(std::filesystem::exists(report)) << read_file(report);

    bool started = false;
    std::string printed;
    const int code = run_until({"--cli"}, "starting camera thread", started, printed);
    EXPECT_TRUE(started) << printed;
    EXPECT_EQ(code, 0) << printed;
    EXPECT_EQ(count_of(printed, "cannot open display \"" + display + "\": running headless without it\n"), 1u)
        << printed;
    EXPECT_EQ(count_of(printed, "no system tray: running without a tray icon"), 1u) << printed;
    EXPECT_NE(read_file(data + "/tavrix4_log.txt").find("options saved to: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(report)) << read_file(report);
  }
}

// tools/run.sh opens the window only where a display opens; elsewhere it says why
// in one line and runs headless. A display that opens is a virtual one here.
TEST_F(ProgramTest, TheRunScriptRunsHeadlessWhereNoDisplayOpens) {
  struct choicecase_t {
    std::vector<std::string> env;
    bool virtual_display;  // run under xvfb-run, which names its display
    std::string said;
  };
  const std::string none = "no display (DISPLAY or WAYLAND_DISPLAY): running headless with --cli\n";
  const choicecase_t cases[] = {
      {{}, false, none},
      {{"DISPLAY="}, false, none},
      {{"DISPLAY=:987"}, false, "cannot open display \":987\": running headless with --cli\n"},
      {{"DISPLAY=:987", "WAYLAND_DISPLAY=wayland-0"}, false, "cannot open display \":987\": running headless with --cli\n"},
      {{"WAYLAND_DISPLAY=wayland-0"}, false, ""},
      {{}, true, ""},
  };
  name_platform = false;
  for (const choicecase_t& c : cases) {
    extra_env = c.env;
    std::vector<std::string> argv = {"bash", "-c", ". \"$0\" && zu_headless_reason", RUN_DISPLAY_CHOICE};
    if (c.virtual_display) argv.insert(argv.begin(), {"xvfb-run", "-a"});
    int out = -1;
    const pid_t pid = spawn(argv, out);
    std::string said;
    EXPECT_EQ(finish(pid, out, said), 0);
    EXPECT_EQ(said, c.said) << testing::PrintToString(c.env) << c.virtual_display;
  }
}

}  // namespace
}  // namespace zu::test
