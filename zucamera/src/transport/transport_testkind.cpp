// A simulated Nikon D5300. It answers only what the Nikon protocol of the PTP layer
// sends to connect, poll, focus, capture and download; everything else is a
// General_Error, as a camera answers an operation it does not know.
#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"
#include "zu/mtp/mtp_buffer.h"
#include "zu/mtp/mtp_codes.h"
#include "zu/mtp/mtp_names.h"
#include "zu/transport/transport_test.h"

namespace zu {

namespace {

// The Nikon operations a simulated camera answers.
enum : u16 { OP_NikonAfDrive = 0x90C1, OP_NikonGetEvent = 0x90C7, OP_NikonDeviceReady = 0x90C8 };
constexpr u32 RESPONSE_DeviceBusy = 0x2019;
constexpr u16 FORMAT_ExifJpeg = 0x3000;
constexpr u64 OBJECTINFO_FixedBytes = 52;  // every field before Filename

// An empty PTP string is the single count byte 0, as the standard lays it out
// (the buffer's string writer sends a lone terminator instead).
bool write_text(mtpbuffer_t& buffer, const string_t& text) {
  return string_is_empty(text) ? mtpbuffer_write_uint8(buffer, 0) : mtpbuffer_write_str(buffer, text);
}

// What a simulated camera's card holds outlives its connection, as a real card's
// photos do: a camera unplugged and plugged in again still has them, and numbers
// new ones after them. Kept per serial until a driver starts afresh.
struct testcard_t {
  u32 last_handle = 0;
  std::vector<u32> handles;  // the photos on the card, oldest first
};

std::mutex& cards_lock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, testcard_t>& cards() {
  static std::map<std::string, testcard_t> all;
  return all;
}

u32 card_add_photo(const string_t& serial) {
  std::lock_guard<std::mutex> guard(cards_lock());
  testcard_t& card = cards()[string_to_std(serial)];
  card.handles.push_back(++card.last_handle);
  return card.last_handle;
}

void card_delete_photo(const string_t& serial, u32 handle) {
  std::lock_guard<std::mutex> guard(cards_lock());
  std::vector<u32>& handles = cards()[string_to_std(serial)].handles;
  for (size_t i = 0; i < handles.size(); ++i)
    if (handles[i] == handle) {
      handles.erase(handles.begin() + std::ptrdiff_t(i));
      break;
    }
}

bool card_write_handles(const string_t& serial, mtpbuffer_t& buffer) {
  array_t<u32> handles;
  array_init(handles);
  bool ok = true;
  {
    std::lock_guard<std::mutex> guard(cards_lock());
    for (u32 h : cards()[string_to_std(serial)].handles) ok = ok && array_append(handles, h);
  }
  mtpbuffer_reset(buffer);
  ok = ok && mtpbuffer_write_auint32(buffer, handles);
  array_free(handles);
  return ok;
}

// Timers run out at their expiry; a stopped timer has run out already.
bool timer_has_run_out(timer_t& timer) { return !timer_update(timer); }

u32 answer_getevent(testtransport_t& obj, mtpbuffer_t& buffer) {
  mtpbuffer_reset(buffer);
  bool report = !obj.busy && obj.capture_pending && timer_has_run_out(obj.timer);
  if (!report) return mtpbuffer_write_uint16(buffer, 0) ? TRANSPORT_ResponseOK : TRANSPORT_ResponseGeneralError;
  obj.capture_pending = false;
  obj.photo_counter++;
  const u32 handle = card_add_photo(obj.serial);
  bool ok = mtpbuffer_write_uint16(buffer, 2) && mtpbuffer_write_uint16(buffer, MTPEVENT_ObjectAdded) &&
            mtpbuffer_write_uint32(buffer, handle) &&
            mtpbuffer_write_uint16(buffer, MTPEVENT_CaptureComplete) && mtpbuffer_write_uint32(buffer, 0);
  return ok ? TRANSPORT_ResponseOK : TRANSPORT_ResponseGeneralError;
}

// A transfer only has to take about as long as the real one. The precise sleep
// spins its last 20 ms, and fifty cameras downloading at once would keep every core
// spinning; a held clock (tests) is moved instead.
void simulate_wait(s64 ms) {
  if (clock_is_overridden())
    time_sleep(ms, TIMEUNIT_Milliseconds);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

u32 answer_getobject(testtransport_t& obj, u32 handle, mtpbuffer_t& buffer) {
  timer_t stopwatch;
  timer_init(stopwatch);
  timer_start(stopwatch, TIME_INFINITE, TIMEUNIT_Ticks);
  buffer_t data;
  buffer_init(data);
  string_t path;
  string_init(path);
  u32 response = TRANSPORT_ResponseGeneralError;
  if (testphoto_load(stringrecord_get(obj.photo_path), handle, data, path)) {
    if (string_not_empty(path))
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "SIMULATE photo from: %s", string_cstr(path));
    f64 elapsed = f64(timer_elapsed(stopwatch, TIMEUNIT_Microseconds)) / 1000.0;
    f64 simulated = f64(data.num_bytes) / testtimings_get().bytes_per_ms;
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "SIMULATE %.2f ms download", simulated);
    if (simulated - elapsed > 1) simulate_wait(s64(simulated - elapsed));
    mtpbuffer_reset(buffer);
    if (mtpbuffer_write_bytes(buffer, data)) response = TRANSPORT_ResponseOK;
  }
  string_free(path);
  buffer_free(data);
  return response;
}

// Part callbacks ---------------------------------------------------------------

testtransport_t& testpart_of(transport_t& t) { return *static_cast<testtransport_t*>(t.part); }

bool kind_open(transport_t& t) {
  if (!t.part) {
    void* mem = memory_alloc(sizeof(testtransport_t), alignof(testtransport_t), tag_make("cam"), MEMORYFLAG_ZeroClear);
    if (!mem) return false;
    testtransport_t* part = new (mem) testtransport_t{};
    testtransport_init(*part);
    t.part = part;
  }
  return testtransport_open(testpart_of(t), t.id);
}

void kind_close(transport_t&, bool) {}

void kind_free(transport_t& t) {
  if (!t.part) return;
  testtransport_free(testpart_of(t));
  testpart_of(t).~testtransport_t();
  memory_free(t.part);
  t.part = nullptr;
}

u32 kind_poll(transport_t&) { return 0; }

// The command an armed latch goes with waits for it here; a read never waits.
u32 kind_execute(transport_t& t, s32 latch, u32 protocol, u32 operation, const u32* params, u32 count) {
  if (latch < 0) return testtransport_execute(testpart_of(t), protocol, operation, params, count);
  if (!transport_wait_latch(t, latch)) return TRANSPORT_ResponseLatchCancelled;
  u64 released_at = clock_ticks();
  u32 response = testtransport_execute(testpart_of(t), protocol, operation, params, count);
  transport_log_latch_released(released_at);
  return response;
}

u32 kind_read(transport_t& t, s32, u32 protocol, u32 operation, const u32* params, u32 count, mtpbuffer_t& buffer) {
  return testtransport_read(testpart_of(t), protocol, operation, params, count, buffer);
}

u32 kind_write(transport_t& t, s32, u32, u32 operation, const u32*, u32, const mtpbuffer_t&) {
  return testtransport_write(testpart_of(t), operation);
}

bool kind_has_hung(transport_t&) { return false; }

}  // namespace

void testtransport_init(testtransport_t& obj) {
  string_init(obj.serial);
  timer_init(obj.timer);
  obj.capture_pending = false;
  obj.busy = false;
  obj.photo_counter = 0;
  stringrecord_init(obj.photo_path);
}

bool testtransport_open(testtransport_t& obj, const transportid_t& id) {
  string_set(obj.serial, id.path);
  // The driver opened it first with its default; this only shares the value.
  stringrecord_open_default(obj.photo_path, ZU_STR("zucamera.test_photo_path"), ZU_STR(""));
  return true;
}

void testtransport_free(testtransport_t& obj) {
  string_free(obj.serial);
  stringrecord_free(obj.photo_path);
}

void testcards_clear() {
  std::lock_guard<std::mutex> guard(cards_lock());
  cards().clear();
}

u32 testtransport_execute(testtransport_t& obj, u32 protocol, u32 code, const u32* params, u32 count) {
  if (protocol == MTPPROTOCOL_Nikon && code == OP_NikonAfDrive) {
    if (obj.busy) return RESPONSE_DeviceBusy;
    obj.busy = true;
    testtimings_t timings = testtimings_get();
    s64 ms = obj.photo_counter == 0 ? timings.focus_first_ms : timings.focus_ms;
    timer_start(obj.timer, ms, TIMEUNIT_Milliseconds);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "SIMULATE %zu ms autofocus", size_t(ms));
    return TRANSPORT_ResponseOK;
  }
  if (protocol == MTPPROTOCOL_Nikon && code == OP_NikonDeviceReady) {
    if (obj.busy && timer_has_run_out(obj.timer)) obj.busy = false;
    return obj.busy ? RESPONSE_DeviceBusy : TRANSPORT_ResponseOK;
  }
  if (code == MTPOP_DeleteObject) {
    if (obj.busy) return RESPONSE_DeviceBusy;
    if (count >= 1 && params) card_delete_photo(obj.serial, params[0]);
    return TRANSPORT_ResponseOK;
  }
  if (code == MTPOP_InitiateCapture) {
    if (obj.busy) return RESPONSE_DeviceBusy;
    obj.capture_pending = true;
    obj.busy = true;
    timer_start(obj.timer, testtimings_get().capture_ms, TIMEUNIT_Milliseconds);
    return TRANSPORT_ResponseOK;
  }
  return TRANSPORT_ResponseGeneralError;
}

u32 testtransport_read(testtransport_t& obj, u32 protocol, u32 code, const u32* params, u32 count,
                       mtpbuffer_t& buffer) {
  switch (code) {
    case MTPOP_GetDeviceInfo:
      return testtransport_write_deviceinfo(obj, buffer) ? TRANSPORT_ResponseOK : TRANSPORT_ResponseGeneralError;
    case MTPOP_GetStorageIDs: {
      mtpbuffer_reset(buffer);
      return mtpbuffer_write_uint32(buffer, 1) && mtpbuffer_write_uint32(buffer, 1) ? TRANSPORT_ResponseOK
                                                                                    : TRANSPORT_ResponseGeneralError;
    }
    case MTPOP_GetObjectHandles:
      return card_write_handles(obj.serial, buffer) ? TRANSPORT_ResponseOK : TRANSPORT_ResponseGeneralError;
    case MTPOP_GetObjectInfo: {
      if (count != 1 || !params) return TRANSPORT_ResponseGeneralError;
      // The size of the photo GetObject will send: a camera that announces another
      // size has its complete photo taken for a short one.
      u64 size = testphoto_size(stringrecord_get(obj.photo_path), params[0]);
      if (size == 0 || size > 0xFFFFFFFFu) return TRANSPORT_ResponseGeneralError;
      datetime_t now;
      datetime_init(now);
      datetime_now(now);
      return testtransport_write_objectinfo(params[0], u32(size), now, buffer) ? TRANSPORT_ResponseOK
                                                                                : TRANSPORT_ResponseGeneralError;
    }
    case MTPOP_GetObject:
      if (count != 1 || !params) return TRANSPORT_ResponseGeneralError;
      return answer_getobject(obj, params[0], buffer);
    case OP_NikonGetEvent:
      if (protocol == MTPPROTOCOL_Nikon) return answer_getevent(obj, buffer);
      return TRANSPORT_ResponseGeneralError;
    default:
      return TRANSPORT_ResponseGeneralError;
  }
}

u32 testtransport_write(testtransport_t&, u32) { return TRANSPORT_ResponseGeneralError; }

bool testtransport_write_deviceinfo(const testtransport_t& obj, mtpbuffer_t& buffer) {
  array_t<u16> operations;
  array_init(operations);
  array_t<u16> none;
  array_init(none);
  bool ok = array_append(operations, u16(OP_NikonGetEvent)) && array_append(operations, u16(OP_NikonDeviceReady)) &&
            array_append(operations, u16(OP_NikonAfDrive));
  mtpbuffer_reset(buffer);
  ok = ok && mtpbuffer_write_uint16(buffer, 0) && mtpbuffer_write_uint32(buffer, 0) &&
       mtpbuffer_write_uint16(buffer, 0) && write_text(buffer, ZU_STR("")) &&
       mtpbuffer_write_uint16(buffer, 0) && mtpbuffer_write_auint16(buffer, operations) &&
       mtpbuffer_write_auint16(buffer, none) && mtpbuffer_write_auint16(buffer, none) &&
       mtpbuffer_write_auint16(buffer, none) && mtpbuffer_write_auint16(buffer, none) &&
       mtpbuffer_write_str(buffer, ZU_STR("Nikon")) && mtpbuffer_write_str(buffer, ZU_STR("D5300")) &&
       write_text(buffer, ZU_STR("")) && write_text(buffer, obj.serial);
  array_free(operations);
  array_free(none);
  return ok;
}

bool testtransport_write_objectinfo(u32 handle, u32 size, const datetime_t& capture, mtpbuffer_t& buffer) {
  mtpbuffer_reset(buffer);
  // On the card GetStorageIDs lists: a photo on no storage could never be found again.
  bool ok = mtpbuffer_write_uint32(buffer, 1) && mtpbuffer_write_uint16(buffer, FORMAT_ExifJpeg) &&
            mtpbuffer_write_uint16(buffer, 0) && mtpbuffer_write_uint32(buffer, size) &&
            mtpbuffer_write_uint16(buffer, FORMAT_ExifJpeg);
  for (int i = 0; i < 5 && ok; ++i) ok = mtpbuffer_write_uint32(buffer, 0);
  ok = ok && mtpbuffer_write_uint32(buffer, 1);
  // ParentObject, AssociationType, AssociationDesc and SequenceNumber: all zero.
  while (ok && mtpbuffer_payload_size(buffer) < OBJECTINFO_FixedBytes) ok = mtpbuffer_write_uint8(buffer, 0);
  string_t name;
  string_init(name);
  string_printf(name, "TEST_%u.jpg", handle);
  ok = ok && mtpbuffer_write_str(buffer, name) && mtpbuffer_write_datetime(buffer, capture);
  string_free(name);
  return ok;
}

const transportkind_t* testtransport_kind() {
  static const transportkind_t kind{kind_open, kind_close, kind_free, kind_poll,
                                    kind_execute, kind_read, kind_write, kind_has_hung};
  return &kind;
}

}  // namespace zu
