#pragma once
// A connected Canon R5 against the scripted fake camera, and builders of the
// records its GetEvent answers carry. The camera answers every Canon operation the
// session uses with OK and an empty event list unless a test queues one.
#include <string>
#include <vector>

#include "ptp_device_fixture.h"
#include "zu/mtp/mtp_canon.h"

namespace zu::test {

constexpr u32 ImageFormat = MTPPROP_CanonImageFormat;

// One GetEvent data phase: the records, then the terminator.
inline bytes_t event_list(const std::vector<bytes_t>& records) {
  PtpBytes b;
  for (const bytes_t& r : records) b.append(r);
  return b.put32(8).put32(0).bytes();
}

inline bytes_t prop_value(u32 code, u32 value) { return sized_record(0xC189, PtpBytes().put32(code).put32(value).bytes()); }

inline bytes_t avail_list(u32 code, const std::vector<u32>& values) {
  PtpBytes b;
  b.put32(code).put32(1).put32(u32(values.size()));
  for (u32 v : values) b.put32(v);
  return sized_record(0xC18A, b.bytes());
}

// An image format on the wire: per part {kind, size class, compression}.
inline bytes_t imageformat_bytes(const std::vector<std::vector<u32>>& parts) {
  PtpBytes b;
  b.put32(u32(parts.size()));
  for (const auto& p : parts) b.put32(16).put32(p[0]).put32(p[1]).put32(p[2]);
  return b.bytes();
}

inline bytes_t object_added(u32 handle, const std::string& name) {
  PtpBytes b;
  b.put32(handle).put32(0x00010001).put16(0x3801).put16(0).put32(0).put32(0).put32(4096).put32(0).put32(0);
  for (char ch : name) b.put8(u8(ch));
  b.put8(0);
  return sized_record(0xC181, b.bytes());
}

inline bytes_t transfer_request(u32 handle) {
  return sized_record(0xC186, PtpBytes().put32(handle).put16(0x3801).put16(0).put32(0).put32(5000).bytes());
}

inline bytes_t camera_status(u32 status) { return sized_record(0xC18B, PtpBytes().put32(status).bytes()); }

class MtpCanonTest : public PtpDeviceTest {
 protected:
  void SetUp() override {
    PtpDeviceTest::SetUp();
    camera = FakeCamera();
    DeviceInfoFixture info;  // an R5
    info.operations = {0x1001, 0x1002, 0x1003, 0x1004, 0x1008, 0x1009, 0x100B, 0x1014, 0x1015, 0x1016,
                       0x9110, 0x9114, 0x9115, 0x9116, 0x9117, 0x9118, 0x911A, 0x9127, 0x9128, 0x9129,
                       0x9154, 0x9160};
    info.events = {0x4002, 0xC101};
    info.properties = {0x5001, 0xD101, 0xD102, 0xD105, 0xD106, 0xD108, 0xD11C, 0xD120, 0xD1A0, 0xD1AF, 0xD1BF};
    deviceinfo = info;
    camera.set_deviceinfo(deviceinfo);
    set_battery(50);
    camera.answer(MTPOP_GetStorageIDs, FakeCamera::OK, PtpBytes().array32({0x00010001}).bytes());
    for (u32 op : {0x9110u, 0x9114u, 0x9115u, 0x9117u, 0x9118u, 0x911Au, 0x9127u, 0x9128u, 0x9129u, 0x9154u, 0x9160u})
      camera.answer(op);
    camera.answer(MTPOP_CanonGetEvent, FakeCamera::OK, event_list({}));
  }
  void reconfigure() { camera.set_deviceinfo(deviceinfo); }
  // Plays one GetEvent answer through the device's poll.
  void events(const std::vector<bytes_t>& records) {
    camera.answer_once(MTPOP_CanonGetEvent, FakeCamera::OK, event_list(records));
    mtpcanon_getevent(dev);
  }
  mtppropertyinfo_t& info(u32 code) {
    mtppropertyinfo_t* p = mtpdevice_find_property(dev, code);
    EXPECT_NE(p, nullptr);
    return *p;
  }
  std::vector<u32> choices(u32 code) {
    std::vector<u32> out;
    const mtpvalue_t& v = info(code).dataset.values;
    for (u64 i = 0; i < mtpvalue_size(v); ++i) out.push_back(u32(mtpvalue_element_to_int64(v, i)));
    return out;
  }
  std::vector<std::vector<u32>> release_calls() const {
    std::vector<std::vector<u32>> out;
    for (const auto& c : camera.calls)
      if (c.operation == 0x9128 || c.operation == 0x9129) {
        std::vector<u32> row{c.operation};
        row.insert(row.end(), c.params.begin(), c.params.end());
        out.push_back(row);
      }
    return out;
  }
  DeviceInfoFixture deviceinfo;
};

}  // namespace zu::test
