#pragma once
// A camera on a scripted USB bus. It speaks the still-image class's containers
// on a scripted pipe (commands, data phases and responses on the bulk endpoints,
// events on the interrupt endpoint, class requests on the control endpoint) and
// takes its answers from a FakeCamera behind it. It is as strict as a real
// camera about sessions (outside one, every operation but GetDeviceInfo and
// OpenSession is answered Session_Not_Open), about transaction ids (each command
// of a session carries the next one, or is answered Invalid_TransactionID) and
// about data-out phases (a container header whose length, code or id does not
// match what came is answered General_Error).
//
// Its bulk-in pipe sends containers of any size as a bulk endpoint does: whole
// packets of max_packet bytes, then a short packet, or a zero-length one when
// the container fills its last packet. A transfer returns at a short packet or
// when its buffer is full, and overflows when a packet does not fit.
//
// FakeUsbBus lists such cameras where the USB library's listing would, and
// counts what was asked of it (serial reads, opens, interface releases).
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ptp_fake_camera.h"
#include "zu/transport/transport_usbbus.h"

namespace zu::test {

class FakeUsbCamera {
 public:
  static constexpr u32 SESSION_NOT_OPEN = 0x2003;
  static constexpr u32 SESSION_ALREADY_OPEN = 0x201E;
  static constexpr u32 INVALID_TRANSACTION_ID = 0x2004;

  struct command_t {
    u32 operation;
    u32 transaction_id;
    std::vector<u32> params;
  };

  FakeUsbCamera();

  usbpipe_t pipe();
  // An event on the interrupt endpoint: the bytes of one read each (a container
  // may be split over several); `timeout` ends that read by the time limit.
  void queue_interrupt(bytes_t bytes, bool timeout = false);
  void queue_event(u32 code, std::vector<u32> params);
  // Waits (at most a few seconds) until every queued interrupt read has been
  // taken and the reader has come back for the next one, so what it read is
  // queued on the transport. False when it never came back.
  bool wait_interrupts_taken();

  FakeCamera camera;  // the answers
  std::set<u32> data_out_operations = {0x100C, 0x100D, 0x1016};
  u32 max_packet = 512;
  bool in_session = false;
  bool hung = false;            // nothing answers any more: every transfer times out
  bool left_session_open = false;  // a session from before our open
  std::vector<command_t> commands;  // every command container, in order
  std::vector<u32> refused;         // operations answered Session_Not_Open
  std::vector<u32> refused_ids;     // transaction ids answered Invalid_TransactionID
  u32 header_faults = 0;            // data-out phases whose header did not match
  u32 wrong_ids = 0;                // transactions still to be answered under another id
  u64 stall_after = 0;              // stalls bulk-in once this many bytes of a container went (0: never)
  u64 stalls = 0;                   // halts cleared on the bulk-in pipe
  bool in_halted = false;           // bulk-in stalled until its halt is cleared
  bool endless = false;             // bulk-in sends without end until the camera is reset
  bool refuses_reset = false;       // the Device Reset request stalls
  u32 port_resets = 0;              // USB resets of the device
  // Bytes left queued on the bulk-in pipe, as after a transfer cut short.
  void queue_leftover(u64 bytes);
  size_t queued_in() const { return in_.size(); }
  std::vector<u8> requests;         // class requests, in order
  bytes_t extended_event;           // the answer to Get Extended Event Data
  u32 status = 0x2001;              // what Get Device Status reports
  std::function<void()> during_reset;  // runs while a Device Reset request is under way
  std::function<void()> during_read;   // runs once, in the next bulk-in transfer
  // Runs in each bulk-out transfer of a data-out phase: its size, and whether it ends the phase.
  std::function<void(u32 size, bool ends)> during_data_out;
  std::thread::id reset_thread;        // where the last Device Reset request came from
  std::vector<u64> status_ticks;    // when each status request came

 private:
  void take_command(const bytes_t& bytes);
  void answer(const command_t& given, const bytes_t* data_out, bool header_ok);
  void queue_container(u16 type, u16 code, u32 tid, const bytes_t& payload);

  static s32 bulk_out(void* ctx, const u8* data, u32 size);
  static s32 bulk_in(void* ctx, u8* data, u32 size);
  static s32 clear_halt(void* ctx, bool in);
  static s32 control(void* ctx, u8 request_type, u8 request, u8* data, u16 size);
  static s32 reset_device(void* ctx);
  static s32 interrupt_in(void* ctx, u8* data, u32 size, u32& moved);

  struct container_t {
    bytes_t bytes;
    size_t at = 0;  // sent so far
  };
  std::deque<container_t> in_;  // bulk-in containers waiting
  bool awaiting_data_ = false;
  bool has_tid_ = false;  // a session command came, so the next id is known
  u32 last_tid_ = 0;
  command_t pending_{};
  bytes_t data_out_;
  struct interrupt_t {
    bytes_t bytes;
    bool timeout;
  };
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<interrupt_t> interrupts_;  // under lock_
  u64 reads_ = 0;                       // under lock_: interrupt reads begun
  u64 handed_at_ = 0;                   // under lock_: reads_ when the last one was handed out
};

// Where a camera is plugged in and what the bus lists for it.
struct FakeUsbDevice {
  FakeUsbCamera* camera;  // null: listed, but cannot be opened
  std::string where;
  std::string instance;
  std::string serial;
  bool serial_fails = false;
};

class FakeUsbBus {
 public:
  FakeUsbBus();
  ~FakeUsbBus();  // the USB library's bus again
  usbbus_t bus;
  std::vector<FakeUsbDevice> devices;
  // Opens and closes may run on worker threads.
  std::atomic<u32> serial_reads{0};
  std::atomic<u32> opens{0};
  std::atomic<u32> released{0};  // interfaces given back
  std::atomic<u32> closes{0};
  std::atomic<s32> acquired{0};  // acquisitions not yet released
};

}  // namespace zu::test
