/*
 * Encodes PTP values and datasets as little-endian bytes for the camera tests. Integers pass
 * through put_int, and the string, array and dataset encoders are chains of put calls on one
 * growing buffer. The order of the calls is the wire order, so moving one shifts every field after
 * it. mtpbuffer_load and mtpbuffer_bytes carry such bytes into and out of the library's buffer.
 */
#include "ptp_bytes.h"

#include "zu/mtp/mtp_datatype.h"

namespace zu::test {

bytes_t bytes_cat(std::initializer_list<bytes_t> parts) {
  bytes_t out;
  for (const bytes_t& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

PtpBytes& PtpBytes::put_int(uint32_t width, int64_t v) {
  // Lowest byte first: 0x1234 with width 2 gives 34 12, and -1 gives FF FF. The cast to unsigned
  // comes before the shift; width may be at most 8, as a shift by 64 bits is undefined.
  for (uint32_t i = 0; i < width; ++i) data_.push_back(uint8_t(uint64_t(v) >> (8 * i)));
  return *this;
}

PtpBytes& PtpBytes::put8(uint8_t v) { return put_int(1, v); }
PtpBytes& PtpBytes::put16(uint16_t v) { return put_int(2, v); }
PtpBytes& PtpBytes::put32(uint32_t v) { return put_int(4, v); }
PtpBytes& PtpBytes::put64(uint64_t v) { return put_int(8, int64_t(v)); }

PtpBytes& PtpBytes::str(const std::string& ascii) {
  if (ascii.empty()) return put8(0);
  std::vector<uint16_t> u(ascii.begin(), ascii.end());
  u.push_back(0);
  // The count byte includes the 0 unit, so "AB" gives 3 and then three units, 7 bytes in all. The
  // text can have at most 254 characters.
  return units(uint8_t(u.size()), u);
}

PtpBytes& PtpBytes::units(uint8_t count, const std::vector<uint16_t>& u) {
  // count is written as given, so a test can send one that does not match the units.
  put8(count);
  for (uint16_t unit : u) put16(unit);
  return *this;
}

PtpBytes& PtpBytes::array16(const std::vector<uint16_t>& values) {
  put32(uint32_t(values.size()));
  for (uint16_t v : values) put16(v);
  return *this;
}

PtpBytes& PtpBytes::array32(const std::vector<uint32_t>& values) {
  put32(uint32_t(values.size()));
  for (uint32_t v : values) put32(v);
  return *this;
}

PtpBytes& PtpBytes::append(const bytes_t& more) {
  data_.insert(data_.end(), more.begin(), more.end());
  return *this;
}

// Repeats the sequence of bytes() and must be changed with it. The first offsets are 0, 2, 6 and
// 8; the default extensions take 1 + 15 * 2 = 31 bytes, so functional_mode begins at 39.
std::vector<size_t> DeviceInfoFixture::field_offsets() const {
  std::vector<size_t> at;
  PtpBytes b;
  at.push_back(b.size());
  b.put16(standard_version);
  at.push_back(b.size());
  b.put32(extension_id);
  at.push_back(b.size());
  b.put16(mtp_version);
  at.push_back(b.size());
  b.str(extensions);
  at.push_back(b.size());
  b.put16(functional_mode);
  for (const auto* list : {&operations, &events, &properties, &capture_formats, &playback_formats}) {
    at.push_back(b.size());
    b.array16(*list);
  }
  for (const auto* text : {&manufacturer, &model, &device_version, &serial_number}) {
    at.push_back(b.size());
    b.str(*text);
  }
  at.push_back(b.size());
  return at;
}

bytes_t DeviceInfoFixture::bytes() const {
  PtpBytes b;
  b.put16(standard_version).put32(extension_id).put16(mtp_version).str(extensions).put16(functional_mode);
  b.array16(operations).array16(events).array16(properties).array16(capture_formats).array16(playback_formats);
  b.str(manufacturer).str(model).str(device_version).str(serial_number);
  return b.bytes();
}

bytes_t PropDescFixture::bytes() const {
  PtpBytes b;
  b.put16(code).put16(datatype).put8(getset).append(default_value).append(current_value).put8(formflag).append(form);
  return b.bytes();
}

bytes_t ptp_int(uint32_t datatype, int64_t v) { return PtpBytes().put_int(mtpdatatype_width(datatype), v).bytes(); }

bytes_t ptp_enum(uint32_t datatype, const std::vector<int64_t>& values) {
  PtpBytes b;
  b.put16(uint16_t(values.size()));
  for (int64_t v : values) b.put_int(mtpdatatype_width(datatype), v);
  return b.bytes();
}

bytes_t ptp_range(uint32_t datatype, int64_t min, int64_t max, int64_t step) {
  uint32_t w = mtpdatatype_width(datatype);
  return PtpBytes().put_int(w, min).put_int(w, max).put_int(w, step).bytes();
}

bytes_t ObjectInfoFixture::bytes() const {
  PtpBytes b;
  b.put32(storage_id).put16(format).put16(protection).put32(num_bytes).put16(thumb_format);
  b.put32(thumb_num_bytes).put32(thumb_width).put32(thumb_height).put32(width).put32(height).put32(depth);
  b.put32(parent_object).put16(association_type).put32(association_desc).put32(seq_num).str(filename);
  // Without a capture date the dataset ends after the filename, and the other two strings are
  // dropped too. An empty date still writes its 0 count.
  if (capture_date) b.str(*capture_date).str(modification_date).str(keywords);
  return b.bytes();
}

void mtpbuffer_load(mtpbuffer_t& buf, const bytes_t& payload) {
  // Reset comes first, so an empty payload or a failed reserve does not leave the previous payload
  // in place.
  mtpbuffer_reset(buf);
  if (payload.empty()) return;
  u8* p = nullptr;
  if (!mtpbuffer_reserve(buf, payload.size(), p)) return;
  std::copy(payload.begin(), payload.end(), p);
  mtpbuffer_commit(buf, payload.size());
}

bytes_t mtpbuffer_bytes(const mtpbuffer_t& buf) {
  const u8* p = mtpbuffer_payload(buf);
  return p ? bytes_t(p, p + mtpbuffer_payload_size(buf)) : bytes_t();
}

}  // namespace zu::test
