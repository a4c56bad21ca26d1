// Runs the built program windowed on the X display this test is given (one Xvfb,
// `xvfb-run -a`), with three simulated cameras: finds its top-level window by
// title, grabs it to a PNG in the build folder, and ends the program with SIGTERM.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include "process_output.h"
#include "zu_test.h"

extern char** environ;

namespace zu::test {
namespace {

// Polls every 50 ms until `done` holds, for 60 s (or `seconds`) at most by the clock (not by a
// count of polls, which a loaded machine stretches); the program is a real
// process, so there is no clock seam to move and no event of ours to wait on.
template <class F>
bool wait_for_program(F done, int seconds = 60) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string window_name(xcb_connection_t* c, xcb_window_t w, xcb_atom_t utf8, xcb_atom_t net_name) {
  for (const auto& [property, type] : {std::pair{net_name, utf8}, std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 256), nullptr);
    if (!reply) continue;
    std::string name(static_cast<const char*>(xcb_get_property_value(reply)),
                     size_t(xcb_get_property_value_length(reply)));
    free(reply);
    if (!name.empty()) return name;
  }
  return {};
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(reply);
  return a;
}

// The first viewable window below `parent` with exactly this title.
xcb_window_t find_window(xcb_connection_t* c, xcb_window_t parent, const std::string& title) {
  const xcb_atom_t utf8 = atom(c, "UTF8_STRING"), net_name = atom(c, "_NET_WM_NAME");
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
  if (!tree) return XCB_WINDOW_NONE;
  xcb_window_t found = XCB_WINDOW_NONE;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i) {
    xcb_get_window_attributes_reply_t* attrs =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
    const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attrs);
    if (viewable && window_name(c, children[i], utf8, net_name) == title) {
      found = children[i];
    } else {
      found = find_window(c, children[i], title);
    }
  }
  free(tree);
  return found;
}

// The window's pixels (24-bit visual: 32 bits a pixel, blue first).
QImage grab(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (!geometry) return {};
  const int width = geometry->width, height = geometry->height;
  free(geometry);
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, uint16_t(width), uint16_t(height), ~0u), nullptr);
  if (!image) return {};
  QImage out;
  if (image->depth == 24 && xcb_get_image_data_length(image) == width * height * 4)
    out = QImage(xcb_get_image_data(image), width, height, width * 4, QImage::Format_RGB32).copy();
  free(image);
  return out;
}

// Starts `program` in a private home on this display, its output (both streams)
// collected; -1 when it could not start.
pid_t spawn_in_home(const std::string& program, const std::string& home, const std::vector<std::string>& extra,
                    processoutput_t& output) {
  std::vector<std::string> env = {"HOME=" + home,
                                  "XDG_DATA_HOME=" + home + "/share",
                                  "XDG_CONFIG_HOME=" + home + "/config",
                                  "XDG_RUNTIME_DIR=" + home,
                                  "DISPLAY=" + std::string(std::getenv("DISPLAY")),
                                  "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-bus",
                                  "LSAN_OPTIONS=suppressions=" QT_SUPPRESSIONS};
  env.insert(env.end(), extra.begin(), extra.end());
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    if (var.rfind("ASAN_OPTIONS=", 0) == 0 || var.rfind("UBSAN_OPTIONS=", 0) == 0 || var.rfind("PATH=", 0) == 0 ||
        var.rfind("XAUTHORITY=", 0) == 0)
      env.push_back(var);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string name = program;
  char* argv[] = {name.data(), nullptr};
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  output.start(fds[0]);
  return pid;
}

TEST(ProgramWindowTest, OpensItsWindowWithThreeCamerasAndSavesTheLayoutOnSigterm) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display) << "run under xvfb-run -a";
  const std::string home = make_temp_dir("window_home");
  processoutput_t output;
  const pid_t pid = spawn_in_home(TAVRIX4_PATH, home, {"ZUCAMERA_NUM_TEST_DEVICES=3"}, output);
  ASSERT_GT(pid, 0);

  xcb_connection_t* x = xcb_connect(display, nullptr);
  ASSERT_EQ(xcb_connection_has_error(x), 0);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  xcb_window_t window = XCB_WINDOW_NONE;
  const bool shown = wait_for_program([&] { return (window = find_window(x, root, "Tavrix 4")) != XCB_WINDOW_NONE; });
  const bool cameras = wait_for_program([&] {
    return output.contains("TEST_0_0]") && output.contains("TEST_1_1]") && output.contains("TEST_2_2]");
  });
  // The Capture tab's display draws the centre: cleared to the display background
  // colour (0.1 grey), not the style sheet's base grey of an empty page. Its own
  // window draws apart from the widgets around it, so each is waited for: the
  // centre cleared, and the menu bar no longer the X server's black.
  const QRgb display_clear = qRgb(26, 26, 26), unpainted = qRgb(0, 0, 0);
  QImage picture;
  if (shown) {
    // Let the window paint after the cameras came up.
    wait_for_program([&] {
      picture = grab(x, window);
      return !picture.isNull() && picture.pixel(picture.width() / 2, picture.height() / 2) == display_clear &&
             picture.pixel(5, 5) != unpainted;
    });
  }
  xcb_disconnect(x);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  output.reader.join();

  EXPECT_TRUE(shown) << output.text;
  EXPECT_TRUE(cameras) << output.text;
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(QString::fromUtf8(WINDOW_PNG)));
  // A first start (no saved layout) fills the screen's free area, here the whole
  // screen: no window manager keeps a panel.
  EXPECT_EQ(picture.width(), 1280);
  EXPECT_EQ(picture.height(), 1024);
  EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() / 2), display_clear);
  EXPECT_NE(picture.pixel(5, 5), unpainted);
  ASSERT_TRUE(WIFEXITED(status)) << output.text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output.text;
  std::ifstream settings(home + "/config/Norvale/Tavrix4.conf");
  std::stringstream text;
  text << settings.rdbuf();
  EXPECT_NE(text.str().find("windowState="), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("geometry="), std::string::npos) << text.str();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

// The frame a window manager put around `w` (the child of the root it hangs
// below), or `w` itself while nothing frames it.
xcb_window_t frame_of(xcb_connection_t* c, xcb_window_t w, xcb_window_t root) {
  for (;;) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
    free(tree);
    if (parent == root || parent == XCB_WINDOW_NONE) return w;
    w = parent;
  }
}

// A top-level window's outer rectangle on the root.
QRect outer_geometry(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (!g) return {};
  const QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
  free(g);
  return r;
}

// A window manager is running once the root names its check window.
bool manager_running(xcb_connection_t* c, xcb_window_t root) {
  const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
  const bool running = reply && xcb_get_property_value_length(reply) > 0;
  free(reply);
  return running;
}

std::string text(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
         std::to_string(r.y());
}

// A window manager frames a window only after it is shown, title bar and all. On a
// common laptop's screen under one (openbox), the first start's frame fills the
// screen, title bar included, and the next start, restoring the layout the first
// saved on SIGTERM, keeps its frame on the screen too.
TEST(ProgramWindowTest, UnderAWindowManagerTheWindowKeepsToTheScreen) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display) << "run under xvfb-run -a";
  const std::string home = make_temp_dir("window_manager_home");
  xcb_connection_t* x = xcb_connect(display, nullptr);
  ASSERT_EQ(xcb_connection_has_error(x), 0);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const xcb_window_t root = screen->root;
  const QRect whole(0, 0, screen->width_in_pixels, screen->height_in_pixels);
  processoutput_t manager_output;
  const pid_t manager = spawn_in_home("openbox", home, {}, manager_output);
  ASSERT_GT(manager, 0);
  EXPECT_TRUE(wait_for_program([&] { return manager_running(x, root); })) << manager_output.text;

  for (int start = 0; start < 2; ++start) {
    processoutput_t output;
    const pid_t pid = spawn_in_home(TAVRIX4_PATH, home, {}, output);
    ASSERT_GT(pid, 0);
    xcb_window_t window = XCB_WINDOW_NONE, frame = XCB_WINDOW_NONE;
    QRect placed;
    const bool shown = wait_for_program([&] { return (window = find_window(x, root, "Tavrix 4")) != XCB_WINDOW_NONE; });
    // The manager and the program place the window in turns: polled until it settles.
    const bool settled = shown && wait_for_program([&] {
      frame = frame_of(x, window, root);
      placed = outer_geometry(x, frame);
      return frame != window && (start == 0 ? placed == whole : whole.contains(placed));
    }, 20);
    if (settled && start == 0) {
      EXPECT_TRUE(grab(x, frame).save(QString::fromUtf8(FRAMED_WINDOW_PNG)));
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    output.reader.join();
    EXPECT_TRUE(shown) << output.text;
    EXPECT_TRUE(settled) << "start " << start << ": the frame is " << text(placed) << " on " << text(whole)
                         << (frame == window ? " (not framed)" : "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output.text;
  }
  kill(manager, SIGTERM);
  waitpid(manager, nullptr, 0);
  manager_output.reader.join();
  xcb_disconnect(x);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

}  // namespace
}  // namespace zu::test
