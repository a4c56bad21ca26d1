/*
 * Turns raw USB transfers into PTP transactions and back. A command arrives in bulk_out, goes
 * through take_command (which holds it until its data phase is complete, if it has one) to answer,
 * and the resulting containers wait in in_ until bulk_in sends them packet by packet. Interrupt
 * reads have a queue of their own, guarded by lock_, because the reader may be on another thread
 * than the test. FakeUsbBus hands out the pipes of such cameras through plain callbacks and
 * installs itself as the bus for its lifetime.
 */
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
  return usbpipe_t{this, bulk_out, bulk_in, clear_halt, control, reset_device, max_packet, interrupt_in, bulk_in};
}

void FakeUsbCamera::queue_interrupt(bytes_t bytes, bool timeout) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    interrupts_.push_back(interrupt_t{std::move(bytes), timeout});
  }
  // The one condition variable serves both sides: a reader waiting for bytes and a test in
  // wait_interrupts_taken.
  changed_.notify_all();
}

void FakeUsbCamera::queue_event(u32 code, std::vector<u32> params) {
  PtpBytes b;
  // The length counts the 12-byte header too, so an event with one parameter is 16 bytes long.
  // Type 4 marks an event container.
  b.put32(u32(12 + 4 * params.size())).put16(4).put16(u16(code)).put32(0);
  for (u32 p : params) b.put32(p);
  queue_interrupt(b.bytes());
}

bool FakeUsbCamera::wait_interrupts_taken() {
  std::unique_lock<std::mutex> guard(lock_);
  // An empty queue alone would not show that the reader has finished with the last bytes. If read
  // 5 takes them, handed_at_ is 5, and the wait ends once read 6 has begun.
  return changed_.wait_for(guard, std::chrono::seconds(10),
                           [this] { return interrupts_.empty() && reads_ > handed_at_; });
}

void FakeUsbCamera::queue_container(u16 type, u16 code, u32 tid, const bytes_t& payload) {
  bytes_t c = PtpBytes().put32(u32(12 + payload.size())).put16(type).put16(code).put32(tid).bytes();
  c.reserve(c.size() + payload.size());
  c.insert(c.end(), payload.begin(), payload.end());
  in_.push_back(container_t{std::move(c), 0});
}

void FakeUsbCamera::queue_leftover(u64 bytes) {
  PtpBytes b;
  // The header announces 4096 bytes more than are queued, so a reader that trusts the length finds
  // the phase incomplete.
  b.put32(u32(12 + bytes + 4096)).put16(2).put16(0x1009).put32(77);  // a data phase that was cut short
  bytes_t c = b.bytes();
  c.resize(size_t(bytes), 0x5A);
  in_.push_back(container_t{std::move(c), 0});
}

void FakeUsbCamera::answer(const command_t& given, const bytes_t* data_out, bool header_ok) {
  commands.push_back(given);
  // Replies go out under the id in c, while the sequence check and last_tid_ use the one in given.
  // A command with id 5 is then answered as 0x105, yet the next command must still carry 6.
  command_t c = given;
  // A camera that answers under another id than the command's.
  if (wrong_ids) {
    wrong_ids--;
    c.transaction_id += 0x100;
  }
  const bool session_free = c.operation == OP_GetDeviceInfo || c.operation == OP_OpenSession;
  if (!in_session && !session_free) {
    refused.push_back(c.operation);
    queue_container(3, u16(SESSION_NOT_OPEN), c.transaction_id, {});
    return;
  }
  if (in_session && c.operation != OP_OpenSession) {
    bool next = has_tid_ && given.transaction_id == last_tid_ + 1;
    has_tid_ = true;
    // Stored even when the id is refused, so one gap costs one command: after 3, a 5 is refused
    // and a following 6 is accepted.
    last_tid_ = given.transaction_id;
    if (!next) {
      refused_ids.push_back(given.transaction_id);
      queue_container(3, u16(INVALID_TRANSACTION_ID), c.transaction_id, {});
      return;
    }
  }
  // Checked after the session and the id, so a command with a bad data header has already used up
  // its id.
  if (!header_ok) {
    header_faults++;
    queue_container(3, 0x2002, c.transaction_id, {});
    return;
  }
  if (c.operation == OP_OpenSession) {
    bool already = in_session || left_session_open;
    bool valid = !c.params.empty() && c.params[0] != 0 && c.transaction_id == 0;
    // The session counts as open after this answer, so the device can go on with it. The response
    // carries one parameter, 1, which makes the container 16 bytes long.
    if (already) {
      left_session_open = false;
      in_session = true;
      queue_container(3, u16(SESSION_ALREADY_OPEN), c.transaction_id, PtpBytes().put32(1).bytes());
    } else {
      in_session = valid;
      queue_container(3, u16(valid ? 0x2001 : 0x201D), c.transaction_id, {});
    }
    // Numbering restarts from OpenSession's own id: opened with id 0, the session expects 1 next.
    has_tid_ = in_session;
    last_tid_ = given.transaction_id;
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
    // A command container does not say whether data will follow, so commands without a data-out
    // phase all go through read. When nothing was read, or the response is not 0x2001, the data
    // container is left out and the response stands alone.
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
  // The smaller of the announced and the received length bounds the loop, which keeps it inside
  // the bytes that came. A 20-byte command yields two parameters. The header itself relies on
  // bulk_out having refused anything under 12 bytes.
  u32 length = std::min<u32>(get32(bytes.data()), u32(bytes.size()));
  for (u32 at = 12; at + 4 <= length; at += 4) c.params.push_back(get32(bytes.data() + at));
  // Nothing in the command announces a data-out phase, so the set decides. The answer waits until
  // bulk_out has seen the phase end.
  if (data_out_operations.count(c.operation)) {
    awaiting_data_ = true;
    pending_ = c;
    data_out_.clear();
    return;
  }
  answer(c, nullptr, true);
}

s32 FakeUsbCamera::bulk_out(void* ctx, const u8* data, u32 size) {
  auto& f = *static_cast<FakeUsbCamera*>(ctx);
  if (f.hung) return USBERROR_Timeout;
  if (f.awaiting_data_) {
    // With 512-byte packets, a transfer of 1000 bytes ends the phase (488 left over), while one of
    // 1024 does not and needs another transfer, if only an empty one.
    f.data_out_.insert(f.data_out_.end(), data, data + size);
    // The phase ends with a short packet, or a zero-length one after whole packets.
    bool ends = size % f.max_packet != 0 || size == 0;
    if (f.during_data_out) f.during_data_out(size, ends);
    if (!ends) return s32(size);
    f.awaiting_data_ = false;
    const bytes_t& d = f.data_out_;
    // The size test comes first so that the header fields are read only when all 12 bytes are
    // there.
    bool header_ok = d.size() >= 12 && get32(d.data()) == d.size() && get16(d.data() + 4) == 2 &&
                     get16(d.data() + 6) == f.pending_.operation && get32(d.data() + 8) == f.pending_.transaction_id;
    // A phase shorter than a header gives an empty payload instead of a range that starts past its
    // end.
    bytes_t payload(d.begin() + long(std::min<size_t>(12, d.size())), d.end());
    f.answer(f.pending_, &payload, header_ok);
    return s32(size);
  }
  if (size == 0) return 0;  // the zero-length packet that ends a phase
  if (size < 12 || get16(data + 4) != 1) return USBERROR_Pipe;
  f.take_command(bytes_t(data, data + size));
  return s32(size);
}

s32 FakeUsbCamera::bulk_in(void* ctx, u8* data, u32 size) {
  auto& f = *static_cast<FakeUsbCamera*>(ctx);
  // The hook is emptied before it is called, so it runs once and may install a successor for the
  // next transfer.
  if (f.during_read) std::exchange(f.during_read, nullptr)();
  if (f.in_halted) return USBERROR_Pipe;
  // Containers already queued go first. After them only whole packets are sent, so no short packet
  // tells the reader to stop: a buffer of 1000 bytes gets 512.
  if (f.endless && f.in_.empty()) {
    u32 n = size - size % f.max_packet;
    std::memset(data, 0xEE, n);
    return s32(n);
  }
  if (f.hung || f.in_.empty()) return USBERROR_Timeout;
  u32 moved = 0;
  while (moved < size && !f.in_.empty()) {
    container_t& c = f.in_.front();
    // Tested between packets, so a limit of 700 takes effect after 1024 bytes, and a container
    // that ends earlier does not stall. Clearing the limit makes the stall happen once.
    if (f.stall_after && c.at >= f.stall_after) {
      // The camera gives up the transaction: what it had queued is gone.
      f.stall_after = 0;
      f.in_.clear();
      f.in_halted = true;
      return USBERROR_Pipe;
    }
    u32 packet = u32(std::min<size_t>(f.max_packet, c.bytes.size() - c.at));
    // With a 600-byte buffer and 512-byte packets, the second whole packet no longer fits in the
    // remaining 88 bytes. The first one has been sent and is not repeated.
    if (packet > size - moved) return USBERROR_Overflow;
    std::memcpy(data + moved, c.bytes.data() + c.at, packet);
    c.at += packet;
    moved += packet;
    // For a 1024-byte container the third packet is empty and ends it. If the buffer was full
    // after the second, that empty packet is left for the next transfer, which returns 0.
    if (packet < f.max_packet) {  // a short packet ends the container and the transfer
      f.in_.pop_front();
      break;
    }
  }
  return s32(moved);
}

s32 FakeUsbCamera::clear_halt(void* ctx, bool in) {
  auto& f = *static_cast<FakeUsbCamera*>(ctx);
  // Only a clear that lifts a real halt on bulk-in is counted.
  if (in && f.in_halted) {
    f.in_halted = false;
    f.stalls++;
  }
  return 0;
}

s32 FakeUsbCamera::control(void* ctx, u8, u8 request, u8* data, u16 size) {
  auto& f = *static_cast<FakeUsbCamera*>(ctx);
  f.requests.push_back(request);
  // A hung camera still takes the reset request, its way back; the others time out but are
  // recorded all the same.
  if (f.hung && request != USBPTP_RequestReset) return USBERROR_Timeout;
  switch (request) {
    case USBPTP_RequestStatus:
      f.status_ticks.push_back(clock_ticks());
      if (size < 4) return USBERROR_Overflow;
      // The reply is its own length, then the status code, low byte first: 0x2001 goes as 01 20.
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
      // A refused reset leaves the session, the queue and the hung state as they were.
      if (f.refuses_reset) return USBERROR_Pipe;
      // Runs before the state is dropped, so the hook still finds the session open. A halt on
      // bulk-in outlasts this request; clear_halt or reset_device lifts it.
      if (f.during_reset) f.during_reset();
      f.endless = false;
      // The camera drops its session and whatever it was doing.
      f.hung = false;
      f.in_session = false;
      f.in_.clear();
      return 0;
    case USBPTP_RequestCancel:
      // The cancelled transaction sends nothing more.
      f.in_.clear();
      // Without this the next command would be taken for more data of the cancelled phase.
      f.awaiting_data_ = false;
      return size;
    default:
      return size;
  }
}

s32 FakeUsbCamera::reset_device(void* ctx) {
  auto& f = *static_cast<FakeUsbCamera*>(ctx);
  f.port_resets++;
  f.endless = false;
  f.in_halted = false;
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
  // Bytes beyond the caller's buffer are lost, since the entry has already left the queue.
  moved = std::min<u32>(size, u32(t.bytes.size()));
  std::memcpy(data, t.bytes.data(), moved);
  // A timed-out read can still have delivered bytes, so moved counts even with the error.
  return t.timeout ? USBERROR_Timeout : 0;
}

// The bus ------------------------------------------------------------------------

FakeUsbBus::FakeUsbBus() {
  // The callbacks reach the counters and devices through this pointer, so the object must stay
  // where it was built.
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
      // A place "1-4.2" becomes "USBROOT(1)#USB(4.2)".
      f.path = "USBROOT(" + d.where.substr(0, d.where.find('-')) + ")#USB(" +
               d.where.substr(d.where.find('-') + 1) + ")";
      f.instance = d.instance.empty() ? d.where : d.instance;
      f.vendor = 0x04A9;
      f.product = 0x3000;
      f.serial_index = 3;
      // The index plus one, so the first device's ref is not null. read_serial and open subtract
      // the one again, so devices must keep its order between a listing and their use of it.
      f.ref = reinterpret_cast<void*>(i + 1);
      out.push_back(f);
    }
    return true;
  };
  bus.forget = [](void*, std::vector<usbfound_t>& found) { found.clear(); };
  bus.read_serial = [](void* ctx, const usbfound_t& dev, std::string& serial) {
    auto& b = *static_cast<FakeUsbBus*>(ctx);
    // Counted before the outcome is known, so failed reads show up too; open counts the same way.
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
    // The camera belongs to the test and keeps its state, its session included, for a later open.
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
