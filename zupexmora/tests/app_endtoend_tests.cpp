// The whole road from outside: the built program runs headless with the External
// API on, a Python client attaches three simulated cameras, connects and shoots
// them over the request socket and waits for the photos on the publisher; the
// photos must be on disk under their default names and read as JPEGs by djpeg.
#include <fstream>
#include <regex>

#include "api_support.h"

namespace zu::test {
namespace {

std::vector<std::string> program_environment(const std::string& home) {
  std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/share", "XDG_RUNTIME_DIR=" + home,
                                  "QT_QPA_PLATFORM=offscreen", "LSAN_OPTIONS=suppressions=" QT_SUPPRESSIONS};
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    if (var.rfind("ASAN_OPTIONS=", 0) == 0 || var.rfind("UBSAN_OPTIONS=", 0) == 0 || var.rfind("PATH=", 0) == 0)
      env.push_back(var);
  }
  return env;
}

// Waits for the process to end while draining its output; its exit code, or -1.
int wait_exit(child_t& child, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!child.exited()) {
    child.printed("");
    if (std::chrono::steady_clock::now() > until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a real process: no clock seam
  }
  child.printed("");
  return child.status;
}

bool wait_printed(child_t& child, const std::string& needle, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!child.printed(needle)) {
    if (child.exited() || std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a real process: no clock seam
  }
  return true;
}

// Starts the program headless in `home` with its photos in `photos` and the External
// API on the two endpoints; true once its request socket is open.
bool start_with_api(child_t& program, const std::string& home, const std::string& photos,
                    const std::string& server, const std::string& publisher) {
  write_file(home + "/share/Tavrix 4/tavrix4_options.json",
             "{ \"photoPath\": \"" + photos + "\", \"apiServerEndpoint\": \"" + server +
                 "\", \"apiPublisherEndpoint\": \"" + publisher + "\" }");
  const std::vector<std::string> env = program_environment(home);
  return program.start({TAVRIX4_PATH, "--cli", "--api"}, &env) &&
         wait_printed(program, "opened External API req/rep server on:  " + server, 60);
}

TEST(EndToEndTest, AnApiClientShootsThreeSimulatedCamerasAndThePhotosLandOnDisk) {
  const std::string home = make_temp_dir("e2e_home");
  const std::string photos = home + "/photos";
  const std::string server = tcp_endpoint(free_port()), publisher = tcp_endpoint(free_port());
  child_t program;
  ASSERT_TRUE(start_with_api(program, home, photos, server, publisher)) << program.all;

  child_t client;
  ASSERT_TRUE(client.start({"/usr/bin/python3", std::string(API_CLIENTS) + "/e2e_client.py", server, publisher}));
  const int client_code = wait_exit(client, 180);
  const int program_code = wait_exit(program, 60);
  EXPECT_EQ(client_code, 0) << client.all << "\n--- program:\n" << program.all;
  EXPECT_EQ(program_code, 0) << program.all;

  // Each photo under the default expression "PXM_[S]", readable by a decoder
  // nobody here wrote.
  const std::regex named("PXM_[0-9]+.*\\.(jpg|JPG)");
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(photos, ec)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(std::regex_match(name, named)) << name;
    const std::string command = "djpeg -outfile /dev/null '" + entry.path().string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
    count++;
  }
  EXPECT_EQ(count, 3) << program.all;
}

// The README's Python example, as a reader pastes it: the indented block after its
// introduction, with the test's own free endpoint and a Shutdown added at the end.
// Every answer must be a success, the one-camera Shoot included, and one photo lands.
TEST(EndToEndTest, TheReadmesApiExampleRunsAsWrittenAndShootsTheCameraItChose) {
  std::ifstream readme(std::string(API_CLIENTS) + "/../../../README.md");
  std::string line, example;
  bool in_example = false;
  while (std::getline(readme, line)) {
    if (line.rfind("From Python (package python3-zmq)", 0) == 0) in_example = true;
    if (!in_example) continue;
    if (line.rfind("    ", 0) == 0) {
      example += line.substr(4) + "\n";
    } else if (!example.empty()) {
      break;
    }
  }
  ASSERT_NE(example.find("CameraSelection=\"Single\", CameraKey=key"), std::string::npos) << example;
  const std::string home = make_temp_dir("readme_home");
  const std::string photos = home + "/photos";
  const std::string server = tcp_endpoint(free_port()), publisher = tcp_endpoint(free_port());
  const size_t at = example.find("tcp://127.0.0.1:54544");
  ASSERT_NE(at, std::string::npos);
  example.replace(at, 21, server);
  write_file(home + "/example.py", example + "ask(msg_id=\"Shutdown\")\n");
  child_t program;
  ASSERT_TRUE(start_with_api(program, home, photos, server, publisher)) << program.all;

  child_t client;
  ASSERT_TRUE(client.start({"/usr/bin/python3", home + "/example.py"}));
  const int client_code = wait_exit(client, 180);
  const int program_code = wait_exit(program, 60);
  ASSERT_EQ(client_code, 0) << client.all << "\n--- program:\n" << program.all;
  EXPECT_EQ(program_code, 0) << program.all;
  EXPECT_EQ(client.all.find("'msg_result': False"), std::string::npos) << client.all;
  EXPECT_NE(client.all.find("'msg_id': 'Shoot'"), std::string::npos) << client.all;
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(photos, ec)) count += entry.is_regular_file();
  EXPECT_EQ(count, 1) << program.all;
}

}  // namespace
}  // namespace zu::test
