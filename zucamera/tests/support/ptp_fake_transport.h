#pragma once
// A scripted transport for PTP device tests: the test lists the transactions it
// expects, in order, with the response (and for reads the data phase) the camera
// gives; the fake hands them out through the six transport callbacks and records
// what the device sent. A call that does not match the next step is recorded in
// `unexpected` and answered with 0x2002, as a transport that lost its device.
#include <deque>
#include <string>
#include <vector>

#include "ptp_fake_endpoint.h"

namespace zu::test {

class FakeTransport : public FakeEndpoint {
 public:
  enum class Kind { Execute, Read, Write };

  void expect_execute(u32 operation, std::vector<u32> params, u32 response = 0x2001);
  void expect_read(u32 operation, std::vector<u32> params, bytes_t data, u32 response = 0x2001);
  void expect_write(u32 operation, std::vector<u32> params, u32 response = 0x2001);

  // Callbacks bound to this fake.
  mtpio_t io();
  // Steps of the script not consumed yet.
  size_t pending() const { return steps_.size(); }

  std::vector<bytes_t> written;         // payload of every write, in order
  std::vector<std::string> unexpected;  // calls that did not match the script
  std::vector<u32> protocols;           // protocol passed with each transaction

 private:
  struct Step {
    Kind kind;
    u32 operation;
    std::vector<u32> params;
    u32 response;
    bytes_t data;
  };

  u32 take(Kind kind, u32 protocol, u32 operation, const u32* params, u32 count, Step& step);

  static u32 on_execute(u32 protocol, u32 operation, const u32* params, u32 count, void* userctx);
  static u32 on_read(u32 protocol, u32 operation, const u32* params, u32 count, mtpbuffer_t& buffer, void* userctx);
  static u32 on_write(u32 protocol, u32 operation, const u32* params, u32 count, const mtpbuffer_t& buffer,
                      void* userctx);

  std::deque<Step> steps_;
};

}  // namespace zu::test
