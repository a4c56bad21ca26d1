/*
 * Plays a camera from replies that a test scripts beforehand. io() hands the library a set of
 * callbacks with this object as their context; the execute, read and write callbacks end in
 * reply(), which records the call and then picks the answer. The functions at the end build device
 * and property descriptions to fill the tables with.
 */
#include "ptp_fake_camera.h"

#include <algorithm>
#include <cstdio>

#include "zu/mtp/mtp_codes.h"

namespace zu::test {

void FakeCamera::answer(u32 operation, u32 response, bytes_t data) {
  standing_[operation] = reply_t{response, std::move(data)};
}

void FakeCamera::answer_once(u32 operation, u32 response, bytes_t data) {
  // Queued replies are used up in the order they were added; after that the operation falls back
  // to its other sources.
  once_[operation].push_back(reply_t{response, std::move(data)});
}

void FakeCamera::respond(u32 operation, responder_t responder) { responders_[operation] = std::move(responder); }

void FakeCamera::set_deviceinfo(const DeviceInfoFixture& info) { answer(MTPOP_GetDeviceInfo, OK, info.bytes()); }

void FakeCamera::set_property(const PropDescFixture& desc) { properties_[desc.code] = desc; }

void FakeCamera::set_property_value(u32 code, bytes_t current_value) {
  // The bytes must already be encoded in the property's data type. Call set_property first: an
  // unknown code gets a default description here, whose own code field stays 0x5001.
  properties_[code].current_value = std::move(current_value);
}

mtpio_t FakeCamera::io() {
  // The raw this pointer goes out as context, so the object must stay at its address while a
  // device uses the callbacks.
  return mtpio_t{this, &on_execute, &on_read, &on_write, &on_has_event, &on_pop_event, &on_set_latch};
}

size_t FakeCamera::count(u32 operation) const {
  return size_t(std::count_if(calls.begin(), calls.end(), [&](const call_t& c) { return c.operation == operation; }));
}

size_t FakeCamera::count(u32 operation, u32 param) const {
  return size_t(std::count_if(calls.begin(), calls.end(), [&](const call_t& c) {
    // Only the first parameter is compared, and calls without parameters do not count.
    return c.operation == operation && !c.params.empty() && c.params[0] == param;
  }));
}

FakeCamera::reply_t FakeCamera::reply(Kind kind, u32 protocol, u32 operation, const u32* params, u32 count) {
  // Recorded before an answer is chosen, so calls that end as unsupported are counted as well.
  calls.push_back(call_t{kind, protocol, operation, std::vector<u32>(params, params + count)});
  // The first source that has an answer wins: queued reply, responder, property table, standing
  // reply. One queued error for GetDevicePropDesc thus fails a single read, and the next read gets
  // the stored description again.
  auto once = once_.find(operation);
  if (once != once_.end() && !once->second.empty()) {
    reply_t r = std::move(once->second.front());
    once->second.pop_front();
    return r;
  }
  auto computed = responders_.find(operation);
  if (computed != responders_.end()) {
    auto [response, data] = computed->second(calls.back().params);
    return reply_t{response, std::move(data)};
  }
  if ((operation == MTPOP_GetDevicePropDesc || operation == MTPOP_GetDevicePropValue) && count > 0) {
    auto prop = properties_.find(params[0]);
    // A property code that is not in the table falls through to the standing reply.
    if (prop != properties_.end())
      return reply_t{OK, operation == MTPOP_GetDevicePropDesc ? prop->second.bytes() : prop->second.current_value};
  }
  auto standing = standing_.find(operation);
  if (standing != standing_.end()) return standing->second;
  char text[64];
  std::snprintf(text, sizeof(text), "0x%04X", operation);
  // Kept as text such as "0x1001", so a test can see which operation it forgot to script.
  unanswered.push_back(text);
  return reply_t{NOT_SUPPORTED, {}};
}

u32 FakeCamera::on_execute(u32 protocol, u32 operation, const u32* params, u32 count, void* userctx) {
  return static_cast<FakeCamera*>(userctx)->reply(Kind::Execute, protocol, operation, params, count).response;
}

u32 FakeCamera::on_read(u32 protocol, u32 operation, const u32* params, u32 count, mtpbuffer_t& buffer,
                        void* userctx) {
  FakeCamera* self = static_cast<FakeCamera*>(userctx);
  reply_t r = self->reply(Kind::Read, protocol, operation, params, count);
  // The data is delivered even when the scripted response is an error; a failed delivery replaces
  // that response with GeneralError.
  return self->deliver(buffer, r.data) ? r.response : u32(MTPRESPONSE_GeneralError);
}

u32 FakeCamera::on_write(u32 protocol, u32 operation, const u32* params, u32 count, const mtpbuffer_t& buffer,
                         void* userctx) {
  FakeCamera* self = static_cast<FakeCamera*>(userctx);
  // Stored before the reply is chosen, so written also holds payloads that the camera refuses.
  self->written.push_back(mtpbuffer_bytes(buffer));
  return self->reply(Kind::Write, protocol, operation, params, count).response;
}

DeviceInfoFixture standard_deviceinfo() {
  DeviceInfoFixture info;
  info.extension_id = 6;
  info.extensions = "";
  info.operations = {0x1001, 0x1002, 0x1003, 0x1004, 0x1008, 0x1009, 0x100B, 0x100E, 0x1014, 0x1015, 0x1016};
  info.events = {0x4002, 0x4004, 0x4005, 0x4006, 0x4008, 0x400D};
  // Listing a code here does not describe it; set_property has to add each property that will be
  // read.
  info.properties = {0x5001, 0x5007, 0x5011};
  info.capture_formats = {0x3801};
  info.playback_formats = {0x3801};
  info.manufacturer = "Acme Optical";
  info.model = "Acme One";
  info.device_version = "1.0";
  info.serial_number = "000123456";
  return info;
}

PropDescFixture str_propdesc(uint16_t code, const std::string& current, uint8_t getset) {
  PropDescFixture d;
  d.code = code;
  d.datatype = 0xFFFF;
  d.getset = getset;
  d.default_value = PtpBytes().str("").bytes();
  d.current_value = PtpBytes().str(current).bytes();
  // The fixture defaults to form flag 1 with three form bytes, so both have to be cleared for a
  // property without a form.
  d.formflag = 0;
  d.form = {};
  return d;
}

PropDescFixture enum_propdesc(uint16_t code, uint16_t datatype, int64_t current, const std::vector<int64_t>& values,
                              uint8_t getset) {
  PropDescFixture d;
  d.code = code;
  d.datatype = datatype;
  d.getset = getset;
  // The first listed value is the default: {400, 560, 800} gives 400 even if the current value is
  // 560. With an empty list the current value is used, and the form is just a count of 0.
  d.default_value = ptp_int(datatype, values.empty() ? current : values.front());
  d.current_value = ptp_int(datatype, current);
  d.formflag = 2;
  d.form = ptp_enum(datatype, values);
  return d;
}

bytes_t sized_record(uint32_t type, const bytes_t& body) {
  // The size counts its own 8-byte header, so a 4-byte body gives 12.
  return PtpBytes().put32(uint32_t(8 + body.size())).put32(type).append(body).bytes();
}

}  // namespace zu::test
