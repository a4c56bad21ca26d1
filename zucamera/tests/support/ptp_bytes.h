#pragma once
// Byte builders for PTP data phases: little-endian fields, PTP strings and the
// DeviceInfo, DevicePropDesc and ObjectInfo datasets with plausible defaults that a
// test changes field by field. Shared by every camera test.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "zu/mtp/mtp_buffer.h"

namespace zu::test {

using bytes_t = std::vector<uint8_t>;

// The parts one after another.
bytes_t bytes_cat(std::initializer_list<bytes_t> parts);

class PtpBytes {
 public:
  PtpBytes& put8(uint8_t v);
  PtpBytes& put16(uint16_t v);
  PtpBytes& put32(uint32_t v);
  PtpBytes& put64(uint64_t v);
  // An integer of `width` bytes (1, 2, 4 or 8), cut to that width.
  PtpBytes& put_int(uint32_t width, int64_t v);
  // A PTP string of ASCII text: count = length + 1, the units, the 0 unit; the empty
  // text gives the count 0 (no units), as cameras send it.
  PtpBytes& str(const std::string& ascii);
  // A PTP string given as its count byte and raw units (no terminator added).
  PtpBytes& units(uint8_t count, const std::vector<uint16_t>& units);
  PtpBytes& array16(const std::vector<uint16_t>& values);
  PtpBytes& array32(const std::vector<uint32_t>& values);
  PtpBytes& append(const bytes_t& more);
  const bytes_t& bytes() const { return data_; }
  size_t size() const { return data_.size(); }

 private:
  bytes_t data_;
};

// A DeviceInfo as a camera sends it.
struct DeviceInfoFixture {
  uint16_t standard_version = 100;
  uint32_t extension_id = 11;
  uint16_t mtp_version = 100;
  std::string extensions = "Canon.com: 1.0";
  uint16_t functional_mode = 0;
  std::vector<uint16_t> operations = {0x1001, 0x1002, 0x1014, 0x9116};
  std::vector<uint16_t> events = {0x4002, 0xC101};
  std::vector<uint16_t> properties = {0x5001, 0xD101};
  std::vector<uint16_t> capture_formats = {0x3801, 0xB108};
  std::vector<uint16_t> playback_formats = {0x3801};
  std::string manufacturer = "Canon Inc.";
  std::string model = "Canon EOS R5";
  std::string device_version = "1-1.8.1";
  std::string serial_number = "012345678901";

  bytes_t bytes() const;
  // Payload offsets at which each field begins, in wire order (14 entries), and the end.
  std::vector<size_t> field_offsets() const;
};

// A DevicePropDesc: the values and form data are given already encoded.
struct PropDescFixture {
  uint16_t code = 0x5001;
  uint16_t datatype = 0x0002;
  uint8_t getset = 0;
  bytes_t default_value = {100};
  bytes_t current_value = {50};
  uint8_t formflag = 1;
  bytes_t form = {0, 100, 1};

  bytes_t bytes() const;
};

// The encoding of an integer value of a data type (INT8 .. UINT64).
bytes_t ptp_int(uint32_t datatype, int64_t v);
// An Enumeration form of integers: u16 count, then the values.
bytes_t ptp_enum(uint32_t datatype, const std::vector<int64_t>& values);
// A Range form of integers: minimum, maximum, step.
bytes_t ptp_range(uint32_t datatype, int64_t min, int64_t max, int64_t step);

struct ObjectInfoFixture {
  uint32_t storage_id = 0x00010001;
  uint16_t format = 0x3801;
  uint16_t protection = 0;
  uint32_t num_bytes = 6543210;
  uint16_t thumb_format = 0x3808;
  uint32_t thumb_num_bytes = 12345;
  uint32_t thumb_width = 160;
  uint32_t thumb_height = 120;
  uint32_t width = 8192;
  uint32_t height = 5464;
  uint32_t depth = 24;
  uint32_t parent_object = 0x90000001;
  uint16_t association_type = 0;
  uint32_t association_desc = 0;
  uint32_t seq_num = 7;
  std::string filename = "IMG_0001.JPG";
  std::optional<std::string> capture_date = "20240305T142233.0";
  std::string modification_date = "20240305T142233.0";
  std::string keywords;

  bytes_t bytes() const;
};

// Frames `payload` in `buf` as a transport delivers a data-in phase.
void mtpbuffer_load(mtpbuffer_t& buf, const bytes_t& payload);
// The payload of `buf` (what a transport sends for a data-out phase).
bytes_t mtpbuffer_bytes(const mtpbuffer_t& buf);

}  // namespace zu::test
