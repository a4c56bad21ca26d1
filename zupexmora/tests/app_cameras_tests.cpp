// The running application core with its camera thread: simulated cameras reach
// the context's grid, a Shoot through the grid leaves named photo files, and the
// start goes on quietly whatever the machine's USB can do.
#include <algorithm>
#include <chrono>

#include "app_support.h"
#include "zu/app/app_logic.h"
#include "zu/app/app_settings.h"
#include "zu/transport/transport_test.h"
#include "zu/transport/transport_usb.h"

namespace zu::test {
namespace {

class AppCamerasTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    saved_timings = testtimings_get();
    testtimings_t t = testtimings_default();
    t.focus_first_ms = 20;
    t.focus_ms = 5;
    t.capture_ms = 20;
    t.bytes_per_ms = 1e9;  // transfers take no time
    testtimings_set(t);
    photos = make_temp_dir("app_photos");
  }
  void TearDown() override {
    stop();
    applogic_restore_signals();
    usb_set_init(nullptr);
    testtimings_set(saved_timings);
    AppTest::TearDown();
  }

  // Starts the logic with that many simulated cameras and its photos in `photos`.
  void start(int cameras) {
    setting_set("zucamera.num_test_devices", std::to_string(cameras));
    // A small file spares the simulated cameras encoding their generated picture.
    const std::string samples = make_temp_dir("app_samples");
    write_file(samples + "/sample.jpg", std::string("\xff\xd8\xff\xd9", 4));
    setting_set("zucamera.test_photo_path", samples);
    applogic_init(logic());
    started = true;
    path_set(options().photoPath, text_t(photos));
  }
  void stop() {
    if (started) applogic_shutdown(logic());
    started = false;
  }
  // Ticks as the tray does (each waits up to 16 ms for messages) until `done`
  // holds; bounded in real time, since the camera thread runs on its own.
  template <class Pred>
  bool tick_until(Pred done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      ticks.push_back(applogic_update(logic(), 16, TIMEUNIT_Milliseconds));
    }
    return true;
  }
  size_t ticks_with(u32 bit) const {
    return size_t(std::count_if(ticks.begin(), ticks.end(), [&](u32 b) { return (b & bit) != 0; }));
  }
  // Every camera, as the operator's actions select them.
  struct allcameras_t {
    cameraselection_t sel;
    allcameras_t() {
      cameraselection_init(sel);
      sel.mode = CAMERASELECTION_All;
    }
    ~allcameras_t() { cameraselection_free(sel); }
  };
  grid_t& grid() { return *appcontext_grid(app); }
  std::vector<std::string> photo_files() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(photos, ec))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testtimings_t saved_timings{};
  std::string photos;
  allcameras_t all;
  bool started = false;
  std::vector<u32> ticks;  // the change bits of every tick run by tick_until
};

TEST_F(AppCamerasTest, ShootThroughTheGridOnAutoConnectedCamerasLeavesANamedFileEachAndShutdownSavesNumbering) {
  start(3);
  options().autoConnect = true;  // reaches the camera thread through the grid's options
  const gridstats_t& stats = *grid_stats(grid());
  ASSERT_TRUE(tick_until([&] { return stats.cameras_connected == 3; })) << log.dump();
  EXPECT_EQ(array_size(grid_camera_list(grid())), 3u);

  grid_camera_shoot(grid(), all.sel);
  ASSERT_TRUE(tick_until([&] { return log.contains("camera response: Shoot"); })) << log.dump();
  EXPECT_TRUE(log.contains("camera response: Shoot - ok"));
  // A download in flight shows as a hidden ".part" file: wait for the three photos.
  ASSERT_TRUE(tick_until([&] {
    const std::vector<std::string> files = photo_files();
    return files.size() == 3 && std::none_of(files.begin(), files.end(), [](const std::string& f) { return f[0] == '.'; }) &&
           array_size(grid_photo_list(grid())) == 3;
  })) << log.dump();

  // Each file carries its photo record's computed name from the default
  // expression, and the numbers are the three after the options' start.
  std::vector<std::string> computed;
  for (u64 i = 0; i < 3; ++i) {
    const gridphoto_t* photo = *array_get(grid_photo_list(grid()), i);
    computed.push_back(string_to_std(photo->photo.computed_name));
  }
  std::sort(computed.begin(), computed.end());
  EXPECT_EQ(photo_files(), computed);
  for (const std::string& name : computed) EXPECT_EQ(name.rfind("PXM_", 0), 0u) << name;
  ASSERT_TRUE(tick_until([&] { return options().sequenceNum == 4; })) << options().sequenceNum;

  stop();
  EXPECT_FALSE(log.contains("discarding")) << log.dump();  // every request was answered
  EXPECT_NE(read_file(options_path()).find("\"sequenceNum\": 4"), std::string::npos);
  EXPECT_EQ(photo_files().size(), 3u);  // the files stay
}

TEST_F(AppCamerasTest, TheCamerasNumberTheirPhotosFromWhereTheOptionsLeftOff) {
  write_file(options_path(), "{ \"sequenceNum\": 17, \"batchNum\": 5, \"autoConnect\": true }");
  start(1);
  ticks.push_back(applogic_update(logic(), 16, TIMEUNIT_Milliseconds));
  EXPECT_EQ(grid_sequence_num(grid()), 17u);
  EXPECT_EQ(grid_batch_num(grid()), 5u);
  EXPECT_EQ(ticks_with(LOGICUPDATE_NumberingChanged), 0u);  // the options already hold these
  const gridstats_t& stats = *grid_stats(grid());
  ASSERT_TRUE(tick_until([&] { return stats.cameras_connected == 1; })) << log.dump();

  grid_camera_shoot(grid(), all.sel);
  ASSERT_TRUE(tick_until([&] { return photo_files().size() == 1 && array_size(grid_photo_list(grid())) == 1; }))
      << log.dump();
  const photo_t& photo = (*array_get(grid_photo_list(grid()), 0))->photo;
  EXPECT_EQ(photo.sequence_num, 17u);
  EXPECT_EQ(photo.batch_num, 5u);
  // The next shot goes on from there: one photo further, the next batch.
  ASSERT_TRUE(tick_until([&] { return options().sequenceNum == 18; })) << options().sequenceNum;
  EXPECT_EQ(options().batchNum, 6);
}

TEST_F(AppCamerasTest, AnUnpluggedCameraRaisesCameraLostOnce) {
  start(2);
  const gridstats_t& stats = *grid_stats(grid());
  ASSERT_TRUE(tick_until([&] { return stats.cameras_available == 2; })) << log.dump();
  grid_camera_connect(grid(), all.sel);
  ASSERT_TRUE(tick_until([&] { return stats.cameras_connected == 2; })) << log.dump();

  setting_set("zucamera.num_test_devices", "1");  // the second camera is pulled out
  ticks.clear();
  ASSERT_TRUE(tick_until([&] { return stats.cameras_lost == 1; })) << log.dump();
  for (int i = 0; i < 10; ++i) ticks.push_back(applogic_update(logic(), 16, TIMEUNIT_Milliseconds));
  EXPECT_EQ(ticks_with(LOGICUPDATE_CameraLost), 1u);
  EXPECT_EQ(ticks_with(LOGICUPDATE_CamerasChanged), 1u);
  EXPECT_TRUE(grid_warnings(grid())->status);
}

TEST_F(AppCamerasTest, SimulatedCamerasComeFromTheEnvironmentNamedAfterTheKey) {
  text_t key("zucamera.num_test_devices");
  string_t name;
  string_init(name);
  appsettings_variable(name, key);
  EXPECT_EQ(string_to_std(name), "ZUCAMERA_NUM_TEST_DEVICES");
  string_free(name);

  setenv("ZUCAMERA_NUM_TEST_DEVICES", "2", 1);
  setenv("ZUCAMERA.NUM_TEST_DEVICES", "7", 1);  // not the variable's name: ignored
  applogic_init(logic());
  started = true;
  unsetenv("ZUCAMERA_NUM_TEST_DEVICES");
  unsetenv("ZUCAMERA.NUM_TEST_DEVICES");
  EXPECT_TRUE(log.contains("setting zucamera.num_test_devices from the environment: 2"));
  const gridstats_t& stats = *grid_stats(grid());
  ASSERT_TRUE(tick_until([&] { return stats.cameras_available == 2; })) << log.dump();
}

s32 failing_usb_init() { return -99; }  // what libusb says where it finds no usbfs

// CI never has a camera, and a container often has no USB at all: either way the
// program starts, says how it looks for USB cameras, and runs its other cameras.
class AppUsbTest : public AppCamerasTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AppUsbTest, TheProgramRunsQuietlyWithoutUsbCameras) {
  const bool failing = GetParam();
  usb_set_init(failing ? failing_usb_init : nullptr);
  start(1);
  const gridstats_t& stats = *grid_stats(grid());
  ASSERT_TRUE(tick_until([&] { return stats.cameras_available == 1; })) << log.dump();
  if (failing) {
    EXPECT_TRUE(log.contains("USB cameras unavailable: -99", LOGLEVEL_Info)) << log.dump();
  }
  EXPECT_TRUE(log.contains("USB cameras unavailable") || log.contains("USB camera detection started"))
      << log.dump();
  stop();
  EXPECT_EQ(log.count("", LOGLEVEL_Error), 0u) << log.dump();
  EXPECT_EQ(log.count("USB", LOGLEVEL_Warning), 0u) << log.dump();
}

INSTANTIATE_TEST_SUITE_P(UsbStart, AppUsbTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WhenUsbCannotStart" : "OnThisMachinesUsb";
                         });

}  // namespace
}  // namespace zu::test
