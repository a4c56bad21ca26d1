#pragma once
// A scripted fake camera for PTP device tests. Where the fake transport plays one
// fixed sequence, the camera answers by operation: each operation has a standing
// answer (a response and, for reads, a data phase), which one-shot answers queued
// for it precede; device properties answer GetDevicePropDesc and
// GetDevicePropValue from their descriptions; events wait in a queue. Everything
// the device sent is recorded: each call, each data-out phase, each latch armed.
// An operation without an answer gets OperationNotSupported and is recorded in
// `unanswered`.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ptp_fake_endpoint.h"

namespace zu::test {

class FakeCamera : public FakeEndpoint {
 public:
  enum class Kind { Execute, Read, Write };

  struct call_t {
    Kind kind;
    u32 protocol;
    u32 operation;
    std::vector<u32> params;
  };

  static constexpr u32 OK = 0x2001;
  static constexpr u32 NOT_SUPPORTED = 0x2005;

  // The standing answer of an operation, whatever its parameters.
  void answer(u32 operation, u32 response = OK, bytes_t data = {});
  // A one-shot answer, used before the standing one (in the order queued).
  void answer_once(u32 operation, u32 response, bytes_t data = {});
  // A computed answer of an operation from its parameters: a response and, for
  // reads, the data. Used after the one-shot answers, before the standing one.
  using responder_t = std::function<std::pair<u32, bytes_t>(const std::vector<u32>& params)>;
  void respond(u32 operation, responder_t responder);
  // Answers GetDeviceInfo, and GetDevicePropDesc / GetDevicePropValue of every
  // property set with set_property.
  void set_deviceinfo(const DeviceInfoFixture& info);
  void set_property(const PropDescFixture& desc);
  // Only the current value changes (what GetDevicePropValue answers next).
  void set_property_value(u32 code, bytes_t current_value);

  mtpio_t io();

  // Calls of an operation so far.
  size_t count(u32 operation) const;
  // Calls of an operation whose first parameter was `param`.
  size_t count(u32 operation, u32 param) const;
  void clear_calls() { calls.clear(); }

  std::vector<call_t> calls;
  std::vector<bytes_t> written;         // data-out phase of every write, in order
  std::vector<std::string> unanswered;  // operations without an answer

 private:
  struct reply_t {
    u32 response;
    bytes_t data;
  };

  reply_t reply(Kind kind, u32 protocol, u32 operation, const u32* params, u32 count);

  static u32 on_execute(u32 protocol, u32 operation, const u32* params, u32 count, void* userctx);
  static u32 on_read(u32 protocol, u32 operation, const u32* params, u32 count, mtpbuffer_t& buffer, void* userctx);
  static u32 on_write(u32 protocol, u32 operation, const u32* params, u32 count, const mtpbuffer_t& buffer,
                      void* userctx);

  std::map<u32, reply_t> standing_;
  std::map<u32, std::deque<reply_t>> once_;
  std::map<u32, responder_t> responders_;
  std::map<u32, PropDescFixture> properties_;
};

// A DeviceInfo of a camera that speaks only the standard (a make with no
// vendor extension): the operations of a session, BatteryLevel, FNumber and
// DateTime.
DeviceInfoFixture standard_deviceinfo();

// DevicePropDesc of a string property without a form.
PropDescFixture str_propdesc(uint16_t code, const std::string& current, uint8_t getset = 1);
// DevicePropDesc of an integer property with an Enumeration form.
PropDescFixture enum_propdesc(uint16_t code, uint16_t datatype, int64_t current, const std::vector<int64_t>& values,
                              uint8_t getset = 1);

// A vendor record as Canon-style event and property lists carry them: u32 total
// length (8 + body), u32 type, then the body.
bytes_t sized_record(uint32_t type, const bytes_t& body);

}  // namespace zu::test
