#pragma once
// A device session against the scripted fake camera: a standard camera with one
// card, a battery at 50 % and f/5.6 of three apertures, with the clock held still.
#include <cstdio>
#include <ctime>
#include <vector>

#include "ptp_fake_camera.h"
#include "zu/core/core_clock.h"
#include "zu/mtp/mtp_device.h"
#include "zu_test.h"

namespace zu::test {

constexpr u32 UINT8 = MTPDATATYPE_UINT8;
constexpr u32 UINT16 = MTPDATATYPE_UINT16;
constexpr u32 UINT32 = MTPDATATYPE_UINT32;
constexpr u32 INT16 = MTPDATATYPE_INT16;
constexpr u32 QUALITY = CAMERAPROPERTYTYPE_Quality;

class PtpDeviceTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The tick counter must not read 0: a timer started at tick 0 counts as stopped.
    clock_override_set(1700000000000000, 1000000000);
    mtpdevice_init(dev);
    configure_camera();
  }
  // A standard camera with one card, a battery at 50 % and f/5.6 of three apertures.
  void configure_camera() {
    camera = FakeCamera();
    camera.set_deviceinfo(standard_deviceinfo());
    set_battery(50);
    camera.set_property(enum_propdesc(MTPPROP_FNumber, UINT16, 560, {400, 560, 800}));
    camera.set_property(str_propdesc(MTPPROP_DateTime, camera_time(5)));
    camera.answer(MTPOP_GetStorageIDs, FakeCamera::OK, PtpBytes().array32({0x00010001}).bytes());
    camera.answer(MTPOP_SetDevicePropValue);
  }
  void TearDown() override {
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    CoreTest::TearDown();
  }
  void set_battery(int64_t level) {
    camera.set_property(enum_propdesc(MTPPROP_BatteryLevel, UINT8, level, {}, 0));
    camera.set_property_value(MTPPROP_BatteryLevel, ptp_int(UINT8, level));
  }
  // The camera clock's text `seconds` after the computer's time (local time).
  static std::string camera_time(s64 seconds) {
    std::tm tm{};
    s32 ms = 0;
    clock_local(clock_wall_us() + seconds * 1000000, tm, ms);
    char text[32];
    std::snprintf(text, sizeof(text), "%04d%02d%02dT%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
  }
  bool setup() {
    mtpio_t io = camera.io();
    return mtpdevice_setup(dev, io.execute, io.read, io.write, io.has_event, io.pop_event, io.set_latch, io.userctx);
  }
  // Set up and connected, with the updates of both published.
  void connect() {
    ASSERT_TRUE(setup()) << log.dump();
    ASSERT_TRUE(mtpdevice_connect(dev)) << log.dump();
    mtpdevice_clear_updates(dev);
    camera.clear_calls();
    camera.written.clear();
  }
  std::vector<mtptaskresult_t> completed() const {
    return std::vector<mtptaskresult_t>(array_cbegin(dev.completed_tasks), array_cend(dev.completed_tasks));
  }

  FakeCamera camera;
  mtpdevice_t dev;
};

}  // namespace zu::test
