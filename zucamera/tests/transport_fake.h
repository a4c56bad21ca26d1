#pragma once
// A scripted transport kind for the transport tests: a transport of the test kind
// opens onto the script registered under its id text, forwards its commands to
// that script's fake camera and records what the transport handed its part (the
// latch of each command, the closes). Installed for one test by FakeKindScope.
#include <map>
#include <string>
#include <vector>

#include "ptp_fake_camera.h"
#include "zu/core/core_string.h"
#include "zu/transport/transport.h"

namespace zu::test {

struct FakeScript {
  FakeCamera camera;
  bool open_ok = true;
  bool hung_error = false;  // the last failing call left an error that means "hung"
  u32 poll_bits = 0;
  std::vector<mtpevent_t> poll_events;  // queued by the next poll
  int opens = 0;
  int closes = 0;
  bool last_close_skipped = false;
  std::vector<s32> command_latches;  // the latch each command came with
};

class FakeKind {
 public:
  static std::map<std::string, FakeScript*>& scripts() {
    static std::map<std::string, FakeScript*> s;
    return s;
  }

  static const transportkind_t* kind() {
    static const transportkind_t k{open, close, free, poll, execute, read, write, has_hung};
    return &k;
  }

 private:
  static FakeScript& script(transport_t& t) { return *static_cast<FakeScript*>(t.part); }

  static bool open(transport_t& t) {
    auto it = scripts().find(string_to_std(t.id.id));
    if (it == scripts().end()) return false;
    it->second->opens++;
    t.part = it->second;
    return it->second->open_ok;
  }
  static void close(transport_t& t, bool skip) {
    if (!t.part) return;  // its open found nothing to hold
    script(t).closes++;
    script(t).last_close_skipped = skip;
  }
  static void free(transport_t& t) { t.part = nullptr; }
  static u32 poll(transport_t& t) {
    for (const mtpevent_t& e : script(t).poll_events) transport_push_event(t, e.code, e.param);
    script(t).poll_events.clear();
    return script(t).poll_bits;
  }
  // A command with a latch waits on it first and sends nothing when it is called off.
  static u32 execute(transport_t& t, s32 latch, u32 protocol, u32 operation, const u32* params, u32 count) {
    script(t).command_latches.push_back(latch);
    if (!transport_wait_latch(t, latch)) return TRANSPORT_ResponseLatchCancelled;
    mtpio_t io = script(t).camera.io();
    return io.execute(protocol, operation, params, count, io.userctx);
  }
  static u32 read(transport_t& t, s32 latch, u32 protocol, u32 operation, const u32* params, u32 count,
                  mtpbuffer_t& buffer) {
    script(t).command_latches.push_back(latch);
    mtpio_t io = script(t).camera.io();
    return io.read(protocol, operation, params, count, buffer, io.userctx);
  }
  static u32 write(transport_t& t, s32 latch, u32 protocol, u32 operation, const u32* params, u32 count,
                   const mtpbuffer_t& buffer) {
    script(t).command_latches.push_back(latch);
    mtpio_t io = script(t).camera.io();
    return io.write(protocol, operation, params, count, buffer, io.userctx);
  }
  static bool has_hung(transport_t& t) { return script(t).hung_error; }
};

// The scripted kind in the test kind's place for one scope.
class FakeKindScope {
 public:
  FakeKindScope() : previous_(transportkind_set(TRANSPORTTYPE_Test, FakeKind::kind())) {}
  ~FakeKindScope() {
    transportkind_set(TRANSPORTTYPE_Test, previous_);
    FakeKind::scripts().clear();
  }
  FakeKindScope(const FakeKindScope&) = delete;
  FakeKindScope& operator=(const FakeKindScope&) = delete;

 private:
  const transportkind_t* previous_;
};

// A standard camera that identifies (serial `serial`) and connects.
inline void fake_standard_camera(FakeScript& s, const std::string& serial = "000123456") {
  DeviceInfoFixture info = standard_deviceinfo();
  info.serial_number = serial;
  s.camera.set_deviceinfo(info);
  s.camera.set_property(enum_propdesc(MTPPROP_BatteryLevel, MTPDATATYPE_UINT8, 50, {}, 0));
  s.camera.answer(MTPOP_GetStorageIDs, FakeCamera::OK, PtpBytes().array32({0x00010001}).bytes());
}

// A test-kind id with that id text.
struct fake_id_t {
  transportid_t id;
  explicit fake_id_t(const std::string& text, u32 kind = TRANSPORTTYPE_Test, s32 port = 0) {
    transportid_init(id);
    id.kind = kind;
    string_set_std(id.id, text);
    id.port = port;
  }
  ~fake_id_t() { transportid_free(id); }
  fake_id_t(const fake_id_t&) = delete;
  fake_id_t& operator=(const fake_id_t&) = delete;
};

}  // namespace zu::test
