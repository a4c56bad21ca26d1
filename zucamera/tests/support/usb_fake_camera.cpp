#include "usb_fake_camera.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "zu/core/core_clock.h"
#include "zu/transport/transport_usberror.h"

namespace zu::test {

namespace {

u32 get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u16 get16(const u8* p) { return u16(p[0] | p[1] << 8); }

constexpr u32 OP_GetDeviceInfo = 0x1001;
constexpr u32 OP_OpenSession = 0x1002;
constexpr u32 OP_CloseSession = 0x1003;

}  // namespace

FakeUsbCamera::FakeUsbCamera() = default;

usbpipe_t FakeUsbCamera::pipe() {
  return usbpipe_t{this, bulk_out, bulk_in, clear_halt, control, reset_device, max_packet, interrupt_in};
}

void FakeUsbCamera::queue_interrupt(bytes_t bytes, bool timeout) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    interrupts_.push_back(interrupt_t{std::move(bytes), timeout});
  }
  changed_.notify_all();
}

void FakeUsbCamera::queue_event(u32 code, std::vector<u32> params) {
  PtpBytes b;
  b.put32(u32(12 + 4 * params.size())).put16(4).put16(u16(code)).put32(0);
  for (u32 p : params) b.put32(p);
  queue_interrupt(b.bytes());
}

bool FakeUsbCamera::wait_interrupts_taken() {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, std::chrono::seconds(10),
                           [this] { return interrupts_.empty() && reads_ > handed_at_; });
}

void FakeUsbCamera::queue_container(u16 type, u16 code, u32 tid, const bytes_t& payload) {
  bytes_t c = PtpBytes().put32(u32(12 + payload.size())).put16(type).put16(code).put32(tid).bytes();
  c.insert(c.end(), payload.begin(), payload.end());
  // As the device sends it: whole packets, a short one (or a zero-length one) at the end.
  for (size_t at = 0; at < c.size(); at += 16384) {
    size_t n = std::min<size_t>(16384, c.size() - at);
    in_.emplace_back(c.begin() + long(at), c.begin() + long(at + n));
  }
  if (c.size() % max_packet == 0) in_.emplace_back();
}

void FakeUsbCamera::answer(const command_t& c, const bytes_t* data_out) {
  commands.push_back(c);
  const bool session_free = c.operation == OP_GetDeviceInfo || c.operation == OP_OpenSession;
  if (!in_session && !session_free) {
    refused.push_back(c.operation);
    queue_container(3, u16(SESSION_NOT_OPEN), c.transaction_id, {});
    return;
  }
  if (c.operation == OP_OpenSession) {
    bool already = in_session || left_session_open;
    bool valid = !c.params.empty() && c.params[0] != 0 && c.transaction_id == 0;
    if (already) {
      left_session_open = false;
      in_session = true;
      queue_container(3, u16(SESSION_ALREADY_OPEN), c.transaction_id, PtpBytes().put32(1).bytes());
    } else {
      in_session = valid;
      queue_container(3, u16(valid ? 0x2001 : 0x201D), c.transaction_id, {});
    }
    return;
  }
  if (c.operation == OP_CloseSession) {
    in_session = false;
    queue_container(3, 0x2001, c.transaction_id, {});
    return;
  }
  mtpio_t io = camera.io();
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  u32 response = 0;
  if (data_out) {
    mtpbuffer_load(buf, *data_out);
    response = io.write(0, c.operation, c.params.data(), u32(c.params.size()), buf, io.userctx);
  } else {
    response = io.read(0, c.operation, c.params.data(), u32(c.params.size()), buf, io.userctx);
    bytes_t data = mtpbuffer_bytes(buf);
    if (response == 0x2001 && !data.empty()) queue_container(2, u16(c.operation), c.transaction_id, data);
  }
  mtpbuffer_free(buf);
  queue_container(3, u16(response), c.transaction_id, {});
}

void FakeUsbCamera::take_command(const bytes_t& bytes) {
  command_t c{};
  c.operation = get16(bytes.data() + 6);
  c.transaction_id = get32(bytes.data() + 8);
  u32 length = std::min<u32>(get32(bytes.data()), u32(bytes.size()));
  for (u32 at = 12; at + 4 <= length; at += 4) c.params.push_back(get32(bytes.data() + at));
  if (data_out_operations.count(c.operation)) {
    awaiting_data_ = true;
    pending_ = c;
    data_out_.clear();
    return;
  }
  answer(c, nullptr);
}

s32 FakeUsbCamera::bulk_out(void* ctx, const u8* data, u32 size) {
  auto& f = *static_cast<FakeUsbCamera*>(ctx);
  if (f.hung) return USBERROR_Timeout;
  if (f.awaiting_data_) {
    f.data_out_.insert(f.data_out_.end(), data, data + size);
    if (f.data_out_.size() >= 12 && f.data_out_.size() >= get32(f.data_out_.data())) {
      f.awaiting_data_ = false;
      bytes_t payload(f.data_out_.begin() + 12, f.data_out_.begin() + long(get32(f.data_out_.data())));
      f.answer(f.pending_, &payload);
    }
    return s32(size);
  }
  if (size == 0) return 0;  // the zero-length packet that ends a phase
  if (size < 12 || get16(data + 4) != 1) return USBERROR_Pipe;
  f.take_command(bytes_t(data, data + size));
  return s32(size);
}

s32 FakeUsbCamera::bulk_in(void* ctx, u8* data, u32 size) {
  auto& f = *static_cast<FakeUsbCamera*>(ctx);
  if (f.during_read) std::exchange(f.during_read, nullptr)();
  if (f.hung || f.in_.empty()) return USBERROR_Timeout;
  bytes_t& t = f.in_.front();
  u32 n = std::min<u32>(size, u32(t.size()));
  std::memcpy(data, t.data(), n);
  t.erase(t.begin(), t.begin() + n);
  if (t.empty()) f.in_.pop_front();
  return s32(n);
}

s32 FakeUsbCamera::clear_halt(void*, bool) { return 0; }

s32 FakeUsbCamera::control(void* ctx, u8, u8 request, u8* data, u16 size) {
  auto& f = *static_cast<FakeUsbCamera*>(ctx);
  f.requests.push_back(request);
  if (f.hung && request != USBPTP_RequestReset) return USBERROR_Timeout;
  switch (request) {
    case USBPTP_RequestStatus:
      f.status_ticks.push_back(clock_ticks());
      if (size < 4) return USBERROR_Overflow;
      data[0] = 4;
      data[1] = 0;
      data[2] = u8(f.status);
      data[3] = u8(f.status >> 8);
      return 4;
    case USBPTP_RequestExtendedEvent: {
      u32 n = std::min<u32>(size, u32(f.extended_event.size()));
      if (n) std::memcpy(data, f.extended_event.data(), n);
      return s32(n);
    }
    case USBPTP_RequestReset:
      f.reset_thread = std::this_thread::get_id();
      if (f.during_reset) f.during_reset();
      // The camera drops its session and whatever it was doing.
      f.hung = false;
      f.in_session = false;
      f.in_.clear();
      return 0;
    default:
      return size;
  }
}

s32 FakeUsbCamera::reset_device(void* ctx) {
  auto& f = *static_cast<FakeUsbCamera*>(ctx);
  f.hung = false;
  f.in_session = false;
  f.in_.clear();
  return 0;
}

s32 FakeUsbCamera::interrupt_in(void* ctx, u8* data, u32 size, u32& moved) {
  auto& f = *static_cast<FakeUsbCamera*>(ctx);
  moved = 0;
  std::unique_lock<std::mutex> guard(f.lock_);
  f.reads_++;
  f.changed_.notify_all();
  // As the library's read: it waits a while for the device, then times out.
  if (!f.changed_.wait_for(guard, std::chrono::milliseconds(20), [&] { return !f.interrupts_.empty(); }))
    return USBERROR_Timeout;
  interrupt_t t = std::move(f.interrupts_.front());
  f.interrupts_.pop_front();
  f.handed_at_ = f.reads_;
  moved = std::min<u32>(size, u32(t.bytes.size()));
  std::memcpy(data, t.bytes.data(), moved);
  return t.timeout ? USBERROR_Timeout : 0;
}

// The bus ------------------------------------------------------------------------

FakeUsbBus::FakeUsbBus() {
  bus.ctx = this;
  bus.acquire = [](void* ctx) {
    static_cast<FakeUsbBus*>(ctx)->acquired++;
    return true;
  };
  bus.release = [](void* ctx) { static_cast<FakeUsbBus*>(ctx)->acquired--; };
  bus.list = [](void* ctx, std::vector<usbfound_t>& out) {
    auto& b = *static_cast<FakeUsbBus*>(ctx);
    for (size_t i = 0; i < b.devices.size(); ++i) {
      const FakeUsbDevice& d = b.devices[i];
      usbfound_t f{};
      f.where = d.where;
      f.path = "USBROOT(" + d.where.substr(0, d.where.find('-')) + ")#USB(" +
               d.where.substr(d.where.find('-') + 1) + ")";
      f.instance = d.instance.empty() ? d.where : d.instance;
      f.vendor = 0x04A9;
      f.product = 0x3000;
      f.serial_index = 3;
      f.ref = reinterpret_cast<void*>(i + 1);
      out.push_back(f);
    }
    return true;
  };
  bus.forget = [](void*, std::vector<usbfound_t>& found) { found.clear(); };
  bus.read_serial = [](void* ctx, const usbfound_t& dev, std::string& serial) {
    auto& b = *static_cast<FakeUsbBus*>(ctx);
    b.serial_reads++;
    const FakeUsbDevice& d = b.devices[reinterpret_cast<size_t>(dev.ref) - 1];
    if (d.serial_fails) return false;
    serial = d.serial;
    return true;
  };
  bus.open = [](void* ctx, const usbfound_t& dev, const std::string&, usbopened_t& out) {
    auto& b = *static_cast<FakeUsbBus*>(ctx);
    b.opens++;
    FakeUsbCamera* camera = b.devices[reinterpret_cast<size_t>(dev.ref) - 1].camera;
    if (!camera) return false;
    out.handle = camera;
    out.pipe = camera->pipe();
    return true;
  };
  bus.close = [](void* ctx, usbopened_t& dev, bool release) {
    auto& b = *static_cast<FakeUsbBus*>(ctx);
    b.closes++;
    if (release) b.released++;
    dev.handle = nullptr;
  };
  usb_forget_absent({});  // serials kept from another test's cameras
  usb_set_bus(&bus);
}

FakeUsbBus::~FakeUsbBus() {
  usb_set_bus(nullptr);
  usb_forget_absent({});
}

}  // namespace zu::test
