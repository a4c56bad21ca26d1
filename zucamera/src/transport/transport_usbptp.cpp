// PTP transactions as bulk containers. A data phase ends at its declared length;
// a short packet before it ends the phase early, and a zero-length packet after a
// phase whose length is a multiple of the packet size is skipped.
#include "zu/transport/transport_usbptp.h"

#include <algorithm>
#include <cstring>

#include "zu/core/core_clock.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_log.h"
#include "zu/transport/transport.h"
#include "zu/transport/transport_usberror.h"

namespace zu {

namespace {

constexpr u32 k_busy = 0x2019;       // Device_Busy
constexpr u32 k_session_already_open = 0x201E;
constexpr u32 k_open_session = 0x1002;
constexpr u32 k_close_session = 0x1003;
constexpr u32 k_max_response = USBPTP_HeaderSize + 4 * USBPTP_MaxParams;

void put32(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
  p[2] = u8(v >> 16);
  p[3] = u8(v >> 24);
}
void put16(u8* p, u16 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
}
u32 get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u16 get16(const u8* p) { return u16(p[0] | p[1] << 8); }

u32 packet(const usbptp_t& obj) { return obj.pipe.max_packet ? obj.pipe.max_packet : 512; }
// Largest multiple of the packet size not above n (at least one packet).
u32 whole_packets(const usbptp_t& obj, u32 n) {
  u32 p = packet(obj);
  return n >= p ? n - n % p : p;
}

// Logs a failed library call and remembers it; a stall is cleared so the next
// transaction starts on clean pipes.
bool failed(usbptp_t& obj, s32 rc, const char* text, bool in) {
  if (!usb_failed(rc, text)) return false;
  obj.last_error = rc;
  if (rc == USBERROR_NoDevice) obj.removed = true;
  if (rc == USBERROR_Pipe) {
    u16 code = 0;
    usbptp_status(obj, code);
    if (obj.pipe.clear_halt) usb_failed(obj.pipe.clear_halt(obj.pipe.ctx, in), "failed to clear USB endpoint stall");
  }
  return true;
}

bool send(usbptp_t& obj, const u8* data, u32 size, const char* text) {
  s32 rc = obj.pipe.bulk_out(obj.pipe.ctx, data, size);
  if (failed(obj, rc, text, false)) return false;
  if (u32(rc) != size) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "%s: sent %d of %u bytes", text, rc, size);
    return false;
  }
  return true;
}

// One in-transfer; a zero-length packet left from the previous phase is skipped.
s32 receive(usbptp_t& obj, u8* data, u32 size, const char* text) {
  s32 rc = obj.pipe.bulk_in(obj.pipe.ctx, data, size);
  if (rc == 0) rc = obj.pipe.bulk_in(obj.pipe.ctx, data, size);
  return failed(obj, rc, text, true) ? -1 : rc;
}

// The header of a container that arrived in n bytes: at least a header, and no
// more bytes than it declares (a longer one would hide the next container).
bool check_container(const u8* bytes, u32 n, usbcontainer_t& c, const char* what) {
  if (!usbptp_decode(bytes, n, c)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "USB %s container shorter than its header: %u bytes", what, n);
    return false;
  }
  if (n > c.length) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "USB %s container longer than declared: %u bytes of %u", what, n,
               c.length);
    return false;
  }
  return true;
}

u32 response_from(usbptp_t& obj, const u8* bytes, u32 n, u32 tid) {
  usbcontainer_t c;
  if (!check_container(bytes, n, c, "response")) return TRANSPORT_ResponseGeneralError;
  if (c.type != USBPTP_Response || n != c.length || c.length > k_max_response) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "unexpected USB container: type %u, %u bytes (expected response)",
               unsigned(c.type), n);
    return TRANSPORT_ResponseGeneralError;
  }
  if (c.transaction_id != tid) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "USB response of transaction %u (expected %u)", c.transaction_id,
               tid);
    return TRANSPORT_ResponseGeneralError;
  }
  (void)obj;
  return c.code;
}

// Reads the next container into the stage, passing over responses of earlier
// transactions: a response that came late (after its own transaction gave up
// on it) would otherwise answer ours, and ours the next one, for ever. Any
// other id is the camera answering ours under a wrong one: that is read as our
// answer (and refused by the caller), since waiting on would only time out.
s32 receive_current(usbptp_t& obj, u32 size, u32 tid, const char* text) {
  for (u32 skipped = 0;; ++skipped) {
    s32 n = receive(obj, obj.stage, size, text);
    if (n < s32(USBPTP_HeaderSize) || skipped == USBPTP_DrainLimit) return n;
    usbcontainer_t c;
    if (!usbptp_decode(obj.stage, u32(n), c) || c.type != USBPTP_Response || c.length != u32(n)) return n;
    u32 behind = tid - c.transaction_id;  // ids wrap
    if (behind == 0 || behind > USBPTP_LateLimit) return n;
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "skipping USB response of transaction %u (expected %u)",
               c.transaction_id, tid);
  }
}

u32 read_response(usbptp_t& obj, u32 tid) {
  s32 n = receive_current(obj, whole_packets(obj, k_max_response), tid, "failed to read PTP response");
  if (n < 0) return TRANSPORT_ResponseGeneralError;
  return response_from(obj, obj.stage, u32(n), tid);
}

bool append(mtpbuffer_t& buffer, const u8* data, u32 n) {
  u8* p = nullptr;
  if (n == 0) return true;
  if (!mtpbuffer_reserve(buffer, n, p)) return false;
  std::memcpy(p, data, n);
  mtpbuffer_commit(buffer, n);
  return true;
}

// The trigger latch of a command: waited on right before the bytes that make
// the camera act, and the release logged once they are on their way.
struct gate_t {
  transport_t* t = nullptr;
  s32 latch = -1;
  u64 released_at = 0;  // clock ticks when the wait let the command go, 0: not released
};

bool gate_wait(gate_t* gate) {
  if (!gate || gate->latch < 0) return true;
  bool released = transport_wait_latch(*gate->t, gate->latch);
  if (released) gate->released_at = clock_ticks();
  return released;
}

void gate_log(const gate_t* gate) {
  if (gate && gate->released_at) transport_log_latch_released(gate->released_at);
}

// After a container that cannot be read, the device is asked to drop the
// transaction: otherwise its remaining bytes would be taken for the next one.
u32 resync(usbptp_t& obj, u32 tid) {
  usbptp_cancel(obj, tid);
  return TRANSPORT_ResponseGeneralError;
}

// Data phase in, then the response. Returns the response code.
u32 data_in(usbptp_t& obj, u32 operation, u32 tid, mtpbuffer_t& buffer) {
  mtpbuffer_reset(buffer);
  u32 first = whole_packets(obj, USBPTP_StageSize);
  s32 rc = receive_current(obj, first, tid, "failed to read PTP data");
  if (rc < 0) return TRANSPORT_ResponseGeneralError;
  u32 n = u32(rc);
  usbcontainer_t c;
  // A device that refuses the operation answers at once, without data.
  if (n >= USBPTP_HeaderSize && get16(obj.stage + 4) == USBPTP_Response) return response_from(obj, obj.stage, n, tid);
  if (!check_container(obj.stage, n, c, "data")) return resync(obj, tid);
  if (c.type != USBPTP_Data || c.code != operation || c.transaction_id != tid) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera,
               "unexpected USB container: type %u, code 0x%04x, transaction %u (expected data of 0x%04x, %u)",
               unsigned(c.type), unsigned(c.code), c.transaction_id, operation, tid);
    return resync(obj, tid);
  }
  u64 total = c.length - USBPTP_HeaderSize;
  u64 got = n - USBPTP_HeaderSize;
  bool ok = append(buffer, obj.stage + USBPTP_HeaderSize, u32(got));
  if (ok && n < first && got < total) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "USB data phase ended early: %llu of %llu bytes",
               (unsigned long long)got, (unsigned long long)total);
    ok = false;
  }
  while (ok && got < total) {
    u64 left = total - got;
    u32 chunk = left < USBPTP_ChunkSize ? u32(left) : USBPTP_ChunkSize;
    u32 ask = chunk % packet(obj) ? chunk - chunk % packet(obj) + packet(obj) : chunk;
    u8* p = nullptr;
    if (!mtpbuffer_reserve(buffer, ask, p)) {
      ok = false;
      break;
    }
    rc = obj.pipe.bulk_in(obj.pipe.ctx, p, ask);
    if (failed(obj, rc, "failed to read PTP data", true)) {
      mtpbuffer_commit(buffer, 0);
      return TRANSPORT_ResponseGeneralError;
    }
    if (u64(rc) > left) {
      mtpbuffer_commit(buffer, 0);
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "USB data container longer than declared: %u bytes",
                 c.length);
      ok = false;
      break;
    }
    mtpbuffer_commit(buffer, u32(rc));
    got += u32(rc);
    if (u32(rc) < chunk) {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "USB data phase ended early: %llu of %llu bytes",
                 (unsigned long long)got, (unsigned long long)total);
      ok = false;
    }
  }
  // The response still follows, so the next transaction starts in step.
  u32 response = read_response(obj, tid);
  return ok ? response : TRANSPORT_ResponseGeneralError;
}

// Sends bytes [from, to) of the container that is `head` and then `payload`.
// Every piece but the phase's last is whole packets, or it would end the phase.
bool send_span(usbptp_t& obj, const u8* head, const u8* payload, u64 from, u64 to) {
  while (from < to) {
    if (from < USBPTP_HeaderSize) {
      // The header goes in the first packet with the data: a packet of the header
      // alone would be short and end the phase.
      u32 n = u32(std::min<u64>(to - from, whole_packets(obj, USBPTP_StageSize)));
      u32 h = std::min<u32>(n, USBPTP_HeaderSize - u32(from));
      std::memcpy(obj.stage, head + from, h);
      if (n > h) std::memcpy(obj.stage + h, payload, n - h);
      if (!send(obj, obj.stage, n, "failed to write PTP data")) return false;
      from += n;
    } else {
      u32 n = u32(std::min<u64>(to - from, USBPTP_ChunkSize));
      if (!send(obj, payload + (from - USBPTP_HeaderSize), n, "failed to write PTP data")) return false;
      from += n;
    }
  }
  return true;
}

// The data phase out. With a latch, everything but its end (the last short
// packet, or the zero-length one after whole packets) goes first, and the end
// waits for the latch; a called-off latch still ends the phase.
bool data_out(usbptp_t& obj, u32 operation, u32 tid, const mtpbuffer_t& buffer, gate_t* gate) {
  u64 size = mtpbuffer_payload_size(buffer);
  if (size > 0xFFFFFFFFull - USBPTP_HeaderSize) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "PTP data too long for one USB container: %llu bytes",
               (unsigned long long)size);
    return false;
  }
  const u8* payload = mtpbuffer_payload(buffer);
  u32 total = u32(size) + USBPTP_HeaderSize;
  u8 head[USBPTP_HeaderSize];
  usbptp_encode(head, USBPTP_Data, u16(operation), tid, nullptr, 0);
  put32(head, total);
  u32 body = gate && gate->latch >= 0 ? total - total % packet(obj) : total;
  if (!send_span(obj, head, payload, 0, body)) return false;
  gate_wait(gate);
  if (!send_span(obj, head, payload, body, total)) return false;
  // A phase of whole packets is ended by a zero-length one.
  if (total % packet(obj) == 0 && !send(obj, obj.stage, 0, "failed to end PTP data")) return false;
  gate_log(gate);
  return true;
}

u32 transact(usbptp_t& obj, u32 operation, const u32* params, u32 count, usbphase_t phase, mtpbuffer_t* buffer,
             gate_t* gate) {
  if (obj.removed) return TRANSPORT_ResponseGeneralError;
  if (count > USBPTP_MaxParams || (phase != usbphase_t::None && !buffer)) {
    zu_ASSERT(false);
    return TRANSPORT_ResponseGeneralError;
  }
  // A session opens with transaction 0; the ids count on from there.
  if (operation == k_open_session) obj.transaction_id = 0;
  u32 tid = obj.transaction_id++;
  u8 command[k_max_response];
  u32 n = usbptp_encode(command, USBPTP_Command, u16(operation), tid, params, count);
  if (!send(obj, command, n, "failed to send PTP command")) return TRANSPORT_ResponseGeneralError;
  if (phase == usbphase_t::In) return data_in(obj, operation, tid, *buffer);
  if (phase == usbphase_t::Out && !data_out(obj, operation, tid, *buffer, gate)) return TRANSPORT_ResponseGeneralError;
  if (phase == usbphase_t::None) gate_log(gate);
  return read_response(obj, tid);
}

}  // namespace

void usbptp_init(usbptp_t& obj, const usbpipe_t& pipe) {
  obj.pipe = pipe;
  obj.transaction_id = 0;
  obj.last_error = 0;
  obj.removed = false;
  obj.in_session = false;
}

u32 usbptp_encode(u8* out, u16 type, u16 code, u32 transaction_id, const u32* params, u32 count) {
  zu_ASSERT(count <= USBPTP_MaxParams);
  if (count > USBPTP_MaxParams) count = USBPTP_MaxParams;
  u32 length = USBPTP_HeaderSize + 4 * count;
  put32(out, length);
  put16(out + 4, type);
  put16(out + 6, code);
  put32(out + 8, transaction_id);
  for (u32 i = 0; i < count; ++i) put32(out + USBPTP_HeaderSize + 4 * i, params[i]);
  return length;
}

bool usbptp_decode(const u8* bytes, u32 n, usbcontainer_t& out) {
  if (n < USBPTP_HeaderSize) return false;
  out.length = get32(bytes);
  if (out.length < USBPTP_HeaderSize) return false;
  out.type = get16(bytes + 4);
  out.code = get16(bytes + 6);
  out.transaction_id = get32(bytes + 8);
  u32 end = n < out.length ? n : out.length;
  out.num_params = 0;
  for (u32 at = USBPTP_HeaderSize; at + 4 <= end && out.num_params < USBPTP_MaxParams; at += 4)
    out.params[out.num_params++] = get32(bytes + at);
  return true;
}

u32 usbptp_transact(usbptp_t& obj, u32 operation, const u32* params, u32 count, usbphase_t phase,
                    mtpbuffer_t* buffer) {
  return transact(obj, operation, params, count, phase, buffer, nullptr);
}

namespace {

enum class drained_t { Clean, Busy, Gone };

// Reads the pipe until it has nothing more (a read times out).
drained_t drain(usbptp_t& obj, u64& cleared) {
  u64 taken = 0;
  while (taken < USBPTP_LeftoverMax) {
    s32 rc = obj.pipe.drain_in(obj.pipe.ctx, obj.stage, whole_packets(obj, USBPTP_StageSize));
    if (rc == USBERROR_Timeout) return drained_t::Clean;
    if (rc == USBERROR_NoDevice) {
      obj.removed = true;
      return drained_t::Gone;
    }
    if (rc < 0) return drained_t::Busy;  // a stall, or a transfer the library refused
    taken += u32(rc);
    cleared += u32(rc);
  }
  return drained_t::Busy;  // it keeps sending
}

}  // namespace

bool usbptp_clear_leftover(usbptp_t& obj) {
  if (!obj.pipe.drain_in) return true;
  u64 cleared = 0;
  const char* how = "read off";
  drained_t state = drain(obj, cleared);
  const bool escalated = state == drained_t::Busy;
  if (state == drained_t::Busy && obj.pipe.clear_halt) {
    how = "after clearing the stall";
    usb_failed(obj.pipe.clear_halt(obj.pipe.ctx, true), "failed to clear USB endpoint stall");
    state = drain(obj, cleared);
  }
  if (state == drained_t::Busy && usbptp_reset(obj)) {
    how = "after Device Reset";
    state = drain(obj, cleared);
  }
  if (state == drained_t::Busy && obj.pipe.reset_device) {
    how = "after USB reset";
    s32 rc = obj.pipe.reset_device(obj.pipe.ctx);
    // Not found: the camera enumerates again, and the open after that finds it clean.
    if (!usb_failed(rc, "failed to reset USB camera")) state = drain(obj, cleared);
    obj.transaction_id = 0;
  }
  if (state != drained_t::Clean) {
    if (state == drained_t::Busy)
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to clear leftover USB camera data: %llu bytes read",
                 (unsigned long long)cleared);
    return false;
  }
  obj.last_error = 0;  // what failed on the way was put right
  if (cleared || escalated)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "cleared leftover USB camera data: %llu bytes (%s)",
               (unsigned long long)cleared, how);
  return true;
}

bool usbptp_open_session(usbptp_t& obj) {
  const u32 session = USBPTP_SessionId;
  u32 rc = usbptp_transact(obj, k_open_session, &session, 1, usbphase_t::None, nullptr);
  if (rc == k_session_already_open) {
    // A session left open by an earlier run of ours: ours now, so close it first.
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "USB camera still had a PTP session open: opening it again");
    usbptp_transact(obj, k_close_session, nullptr, 0, usbphase_t::None, nullptr);
    rc = usbptp_transact(obj, k_open_session, &session, 1, usbphase_t::None, nullptr);
  }
  obj.in_session = rc == TRANSPORT_ResponseOK;
  if (!obj.in_session)
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to open PTP session: 0x%04x", unsigned(rc));
  return obj.in_session;
}

void usbptp_close_session(usbptp_t& obj) {
  if (!obj.in_session) return;
  obj.in_session = false;
  u32 rc = usbptp_transact(obj, k_close_session, nullptr, 0, usbphase_t::None, nullptr);
  if (rc != TRANSPORT_ResponseOK)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "failed to close PTP session: 0x%04x", unsigned(rc));
}

bool usbptp_cancel(usbptp_t& obj, u32 transaction_id) {
  u8 data[6];
  put16(data, 0x4001);  // CancelTransaction
  put32(data + 2, transaction_id);
  s32 rc = obj.pipe.control(obj.pipe.ctx, USBPTP_RequestTypeOut, USBPTP_RequestCancel, data, sizeof(data));
  if (failed(obj, rc, "failed to cancel PTP transaction", false)) return false;
  // The device is busy until the cancelled transaction has been wound up.
  // Asked again at once, a busy camera would still be busy: it is given time.
  u16 code = 0;
  for (u32 i = 0; i < USBPTP_StatusTries; ++i) {
    if (i) time_sleep(USBPTP_StatusWaitMs, TIMEUNIT_Milliseconds);
    if (!usbptp_status(obj, code) || code != k_busy) break;
  }
  return code == TRANSPORT_ResponseOK;
}

bool usbptp_status(usbptp_t& obj, u16& code) {
  u8 data[4 + 4 * 4] = {};
  s32 rc = obj.pipe.control(obj.pipe.ctx, USBPTP_RequestTypeIn, USBPTP_RequestStatus, data, sizeof(data));
  if (usb_failed(rc, "failed to read PTP device status")) return false;
  if (rc < 4 || get16(data) < 4 || get16(data) > u32(rc)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "invalid PTP device status: %d bytes", rc);
    return false;
  }
  code = get16(data + 2);
  return true;
}

bool usbptp_reset(usbptp_t& obj) {
  s32 rc = obj.pipe.control(obj.pipe.ctx, USBPTP_RequestTypeOut, USBPTP_RequestReset, nullptr, 0);
  if (failed(obj, rc, "failed to reset PTP device", false)) return false;
  obj.transaction_id = 0;
  return true;
}

bool usbptp_event_parse(const u8* bytes, u32 n, mtpevent_t& out) {
  usbcontainer_t c;
  if (!check_container(bytes, n, c, "event")) return false;
  if (c.type != USBPTP_Event || n != c.length) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "unexpected USB container: type %u, %u bytes (expected event)",
               unsigned(c.type), n);
    return false;
  }
  out.code = c.code;
  out.param = c.num_params ? c.params[0] : 0;
  return true;
}

void usbevents_init(usbevents_t& obj, const usbpipe_t& pipe) {
  obj.pipe = pipe;
  obj.have = 0;
  obj.length = 0;
}

namespace {

void events_restart(usbevents_t& obj) {
  obj.have = 0;
  obj.length = 0;
}

// The data of Get Extended Event Data: event code (2 bytes), transaction id (4),
// number of parameters (2), then each parameter as its size (2) and its bytes.
// The first parameter, little-endian, is the one the PTP layer reads.
bool extended_event(usbevents_t& obj, mtpevent_t& out) {
  u8 data[USBPTP_EventMax];
  s32 rc = obj.pipe.control(obj.pipe.ctx, USBPTP_RequestTypeIn, USBPTP_RequestExtendedEvent, data, sizeof(data));
  if (usb_failed(rc, "failed to read extended PTP event data")) return false;
  u32 n = u32(rc);
  if (n < 8) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "invalid extended PTP event data: %u bytes", n);
    return false;
  }
  out.code = get16(data);
  out.param = 0;
  if (get16(data + 6) > 0 && n >= 10) {
    u32 size = get16(data + 8);
    for (u32 i = 0; i < size && i < 4 && 10 + i < n; ++i) out.param |= u32(data[10 + i]) << (8 * i);
  }
  return true;
}

}  // namespace

void usbevents_take(usbevents_t& obj, const u8* data, u32 n, bool ended, std::vector<mtpevent_t>& out) {
  // A read may hold several containers, and the start of one more: each is cut
  // off at its declared length.
  bool whole = false;  // a container ended within this read
  for (u32 at = 0; at < n;) {
    u32 want = obj.length ? obj.length - obj.have : USBPTP_HeaderSize - obj.have;
    u32 k = want < n - at ? want : n - at;
    // Bytes beyond what is kept still count, so a long container is skipped by its length.
    for (u32 i = 0; i < k; ++i)
      if (obj.have + i < USBPTP_EventMax) obj.bytes[obj.have + i] = data[at + i];
    obj.have += k;
    at += k;
    if (obj.length == 0 && obj.have == USBPTP_HeaderSize) {
      obj.length = get32(obj.bytes);
      if (obj.length < USBPTP_HeaderSize) {
        // Where the next container starts is unknown: the rest of the read goes too.
        log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "USB event container shorter than its header: %u bytes",
                   obj.length);
        events_restart(obj);
        return;
      }
      if (obj.length > USBPTP_EventMax)
        log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "skipping USB event container of %u bytes", obj.length);
    }
    if (obj.length != 0 && obj.have == obj.length) {
      mtpevent_t e{};
      if (obj.length <= USBPTP_EventMax && usbptp_event_parse(obj.bytes, obj.length, e) && usbptp_event_filter(e))
        out.push_back(e);
      events_restart(obj);
      whole = true;
    }
  }
  // The rest of a container comes with the next read, unless the device ended
  // the read on it; one that followed whole containers goes on in the next read.
  if (!ended || obj.have == 0 || whole) return;
  // The device ended the container early.
  mtpevent_t e{};
  if (obj.length != 0 && obj.length <= USBPTP_EventMax && get16(obj.bytes + 4) == USBPTP_Event) {
    // It keeps the event's data for the class request.
    if (extended_event(obj, e) && usbptp_event_filter(e)) out.push_back(e);
  } else {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "USB event container ended early: %u bytes", obj.have);
  }
  events_restart(obj);
}

s32 usbevents_read(usbevents_t& obj, std::vector<mtpevent_t>& out) {
  if (!obj.pipe.interrupt_in) return USBERROR_NotSupported;
  u8 data[USBPTP_EventRead];
  u32 moved = 0;
  s32 rc = obj.pipe.interrupt_in(obj.pipe.ctx, data, sizeof(data), moved);
  if (moved > sizeof(data)) moved = sizeof(data);
  // Bytes that came before a time-out belong to the container under way.
  if (rc >= 0 || rc == USBERROR_Timeout)
    usbevents_take(obj, data, moved, rc >= 0 && moved < sizeof(data), out);
  else
    events_restart(obj);  // what the failed read brought is lost: start on the next container
  return rc < 0 ? rc : USBERROR_Success;
}

bool usbptp_event_filter(mtpevent_t& event) {
  switch (event.code) {
    case 0x4002:  // ObjectAdded, with its handle
      return true;
    case 0x4005:  // StoreRemoved
    case 0x400D:  // CaptureComplete
      event.param = 0;
      return true;
    case 0xC201:
    case 0xC202:
    case 0xC203:
    case 0xC204:
    case 0xC206:
      return true;
    default:
      return false;
  }
}

bool usbptp_has_hung(s32 error) {
  return error == USBERROR_NoDevice || error == USBERROR_IO || error == USBERROR_Timeout;
}

bool usbptp_recover(usbptp_t& obj) {
  if (obj.removed || !usbptp_has_hung(obj.last_error)) return false;
  log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "resetting hung USB camera after: %d - %s", obj.last_error,
             string_cstr(usberror_text(obj.last_error)));
  obj.in_session = false;  // a reset ends it, and a hung camera is not asked
  bool reset = usbptp_reset(obj);
  if (!reset && !obj.removed && obj.pipe.reset_device) {
    s32 rc = obj.pipe.reset_device(obj.pipe.ctx);
    // Not found: the reset made the camera enumerate again, which the reopen expects.
    reset = rc == USBERROR_NotFound || !failed(obj, rc, "failed to reset USB camera", false);
    if (reset) obj.transaction_id = 0;
  }
  if (reset) obj.last_error = 0;
  return reset;
}

u32 usbptp_execute(usbptp_t& obj, transport_t& t, s32 latch, u32 operation, const u32* params, u32 count) {
  gate_t gate{&t, latch};
  if (!gate_wait(&gate)) return TRANSPORT_ResponseLatchCancelled;
  return transact(obj, operation, params, count, usbphase_t::None, nullptr, &gate);
}

u32 usbptp_read(usbptp_t& obj, u32 operation, const u32* params, u32 count, mtpbuffer_t& buffer) {
  return usbptp_transact(obj, operation, params, count, usbphase_t::In, &buffer);
}

u32 usbptp_write(usbptp_t& obj, transport_t& t, s32 latch, u32 operation, const u32* params, u32 count,
                 const mtpbuffer_t& buffer) {
  gate_t gate{&t, latch};
  return transact(obj, operation, params, count, usbphase_t::Out, const_cast<mtpbuffer_t*>(&buffer), &gate);
}

}  // namespace zu
