#pragma once
// Property records of the Sony all-properties reads (Alpha and UMC bodies): code,
// data type, get/set, one byte more, default and current value, then the form;
// and the controls a Sony body was sent.
#include <cstdio>
#include <string>
#include <vector>

#include "ptp_bytes.h"
#include "ptp_fake_camera.h"
#include "zu/mtp/mtp_datatype.h"

namespace zu::test {

// One record of the all-properties read: an Enumeration when values are given.
struct sonyrecord_t {
  u16 code;
  u16 datatype;
  int64_t current;
  std::vector<int64_t> values;
  u8 getset = 1;
  std::vector<int64_t> settable = {};  // the second list of newer bodies
};

inline bytes_t record_bytes(const sonyrecord_t& r) {
  const u32 w = mtpdatatype_width(r.datatype);
  PtpBytes b;
  b.put16(r.code).put16(r.datatype).put8(r.getset).put8(0).put_int(w, r.current).put_int(w, r.current);
  if (r.values.empty()) return b.put8(0).bytes();
  b.put8(2).append(ptp_enum(r.datatype, r.values));
  if (!r.settable.empty()) b.append(ptp_enum(r.datatype, r.settable));
  return b.bytes();
}

// The controls a Sony body was sent through `operation` (control code as the
// parameter, a one- or two-byte value), in order: "d2c1=2".
inline std::vector<std::string> controls_sent(const FakeCamera& camera, u32 operation) {
  std::vector<std::string> out;
  size_t w = 0;
  for (const FakeCamera::call_t& c : camera.calls) {
    if (c.kind != FakeCamera::Kind::Write) continue;
    const bytes_t& data = camera.written[w++];
    if (c.operation != operation) continue;
    u32 v = data.size() == 1 ? data[0] : u32(data[0] | (data[1] << 8));
    char text[32];
    std::snprintf(text, sizeof(text), "%04x=%u", c.params[0], v);
    out.push_back(text);
  }
  return out;
}

}  // namespace zu::test
