// PTP transactions of a device: one call per transaction, timed, logged and
// counted through the record_error and record_zero_read hooks, and the
// communication-issue verdict built on those counts.
#include <cstdarg>

#include "zu/core/core_context.h"
#include "zu/mtp/mtp_device.h"

namespace zu {
namespace {

// The dump header in log_success spells out "max 64" as text, so change that string together with
// this number.
constexpr u64 TRACE_DUMP_BYTES = 64;

enum class transfer_t { Execute, Read, Write };

// The parameter list may be empty, so the count is checked before params[0] is read, and an
// operation without parameters yields an empty name.
const char* property_of(const mtpdevice_t& obj, const u32* params, u32 count) {
  return count > 0 ? string_cstr(mtpproperty_name(obj.protocol, params[0])) : "";
}

// The buffer is dereferenced on the Read path only. Execute passes null and returns from the
// switch before reaching it.
void log_success(mtpdevice_t& obj, transfer_t kind, const mtpbuffer_t* buffer, u32 operation, const u32* params,
                 u32 count, const string_t& command) {
  const char* text = string_cstr(command);
  switch (kind) {
    case transfer_t::Execute:
      mtpdevice_log(obj, LOGLEVEL_Info, "sent PTP command to device: %s", text);
      return;
    case transfer_t::Write:
      if (operation == MTPOP_SetDevicePropValue && count > 0)
        mtpdevice_log(obj, LOGLEVEL_Info, "sent PTP property to device: %s", property_of(obj, params, count));
      else
        mtpdevice_log(obj, LOGLEVEL_Info, "sent PTP write device: %s", text);
      return;
    case transfer_t::Read: break;
  }
  bool object = operation == MTPOP_GetObjectInfo || operation == MTPOP_GetObject;
  mtpdevice_log(obj, object ? LOGLEVEL_Verbose : LOGLEVEL_Trace, "read PTP data from device: %s", text);
  u64 size = mtpbuffer_payload_size(*buffer);
  // The order of these tests matters: the hook runs only for an empty payload that nobody
  // announced through empty_read_expected, and its return value decides whether the warning is
  // logged.
  if (size == 0 && !obj.empty_read_expected && obj.hooks.record_zero_read && obj.hooks.record_zero_read(obj, operation))
    mtpdevice_log(obj, LOGLEVEL_Warning, "zero sized PTP read from device: %s", text);
  // mtpdevice_log tests the level too, but by then the hex dump would already have been built on
  // every read.
  if (!log_is_enabled(LOGLEVEL_Trace, LOGCATEGORY_Camera)) return;
  // This temporary sits on top of the one holding the command text in transfer, so it has to be
  // popped before control returns there.
  string_t* dump = string_push_temp();
  if (!dump) return;
  string_printf(*dump, "PTP output transfer data: %s\n%llu bytes (showing max 64)\n", text, (unsigned long long)size);
  // A 10 byte payload is dumped whole, while one of 5000 bytes is cut to its first 64. The header
  // line still reports the full size.
  string_append_hexdump(*dump, mtpbuffer_payload(*buffer), size < TRACE_DUMP_BYTES ? size : TRACE_DUMP_BYTES);
  mtpdevice_log(obj, LOGLEVEL_Trace, "%s", string_cstr(*dump));
  string_pop_temp();
}

void log_failure(mtpdevice_t& obj, transfer_t kind, u32 operation, const u32* params, u32 count, u32 response,
                 const string_t& command, f32 ms) {
  // Indexed by int(kind), so these words must stay in the order of the transfer_t enumerators.
  static const char* const what[] = {"command", "read", "write"};
  const char* response_name = string_cstr(mtpresponse_name(obj.protocol, response));
  // For these operations the first parameter is a property code, which the command text shows only
  // as a hex number, so the property's name is added to the message.
  bool names_property = count > 0 && ((kind == transfer_t::Read && (operation == MTPOP_GetDevicePropDesc ||
                                                                     operation == MTPOP_GetDevicePropValue)) ||
                                      (kind == transfer_t::Write && operation == MTPOP_SetDevicePropValue));
  if (names_property)
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to execute PTP %s: %s - %s - %s (%.2f ms)", what[int(kind)],
                  string_cstr(command), property_of(obj, params, count), response_name, double(ms));
  else
    mtpdevice_log(obj, LOGLEVEL_Error, "failed to execute PTP %s: %s - %s (%.2f ms)", what[int(kind)],
                  string_cstr(command), response_name, double(ms));
}

// Runs the callback that matches the kind, then reports the outcome through the hooks and the log.
// The result is true only for MTPRESPONSE_OK. The buffer must be non-null for Read and Write,
// since it is passed on by reference.
bool transfer(mtpdevice_t& obj, transfer_t kind, mtpbuffer_t* buffer, u32 operation, const u32* params, u32 count) {
  mtpdevice_check_thread(obj);
  // A null list counts as empty whatever count says, which keeps the formatting and property
  // lookups below from reading through it.
  if (!params) count = 0;
  const mtpio_t& io = obj.io;
  // A transport without the needed callback fails here, before any hook runs, so such a call is
  // neither counted nor logged.
  if ((kind == transfer_t::Execute && !io.execute) || (kind == transfer_t::Read && !io.read) ||
      (kind == transfer_t::Write && !io.write))
    return false;
  timer_t stopwatch;
  timer_init(stopwatch);
  timer_start(stopwatch, 0, TIMEUNIT_Infinite);
  u32 response = 0;
  switch (kind) {
    case transfer_t::Execute: response = io.execute(obj.protocol, operation, params, count, io.userctx); break;
    case transfer_t::Read: response = io.read(obj.protocol, operation, params, count, *buffer, io.userctx); break;
    case transfer_t::Write: response = io.write(obj.protocol, operation, params, count, *buffer, io.userctx); break;
  }
  // Taken straight after the callback so that formatting and logging do not add to the reported
  // time.
  f32 ms = timer_elapsed_f(stopwatch, TIMEUNIT_Milliseconds);
  string_t* command = string_push_temp();
  // Without a temporary string the response still decides the result, but logging is skipped and
  // neither hook is called.
  if (!command) return response == MTPRESPONSE_OK;
  mtpdevice_format_command(obj, operation, params, count, *command);
  if (response == MTPRESPONSE_OK) {
    log_success(obj, kind, buffer, operation, params, count, *command);
  } else {
    // A called-off trigger latch is the caller's choice, not a fault; a read
    // that brought no data is one whatever the reason.
    bool latch_off = response == MTPRESPONSE_TriggerLatchCancelled && kind != transfer_t::Read;
    // The hook is asked first and its answer decides whether the failure is logged. With no hook
    // installed, a failure shows only in the return value.
    if (!latch_off && obj.hooks.record_error && obj.hooks.record_error(obj, operation, response))
      log_failure(obj, kind, operation, params, count, response, *command, ms);
  }
  string_pop_temp();
  return response == MTPRESPONSE_OK;
}

}  // namespace

bool mtpdevice_execute(mtpdevice_t& obj, u32 operation, const u32* params, u32 count) {
  return transfer(obj, transfer_t::Execute, nullptr, operation, params, count);
}

bool mtpdevice_read(mtpdevice_t& obj, mtpbuffer_t& buffer, u32 operation, const u32* params, u32 count) {
  return transfer(obj, transfer_t::Read, &buffer, operation, params, count);
}

bool mtpdevice_write(mtpdevice_t& obj, mtpbuffer_t& buffer, u32 operation, const u32* params, u32 count) {
  return transfer(obj, transfer_t::Write, &buffer, operation, params, count);
}

// Replaces what out held. Parameters are written in hex without a prefix, so 0x5001 and 16 come
// out as "(5001,10)" after the operation name.
void mtpdevice_format_command(const mtpdevice_t& obj, u32 operation, const u32* params, u32 count, string_t& out) {
  string_set(out, mtpoperation_name(obj.protocol, operation));
  string_append_char(out, '(');
  for (u32 i = 0; i < count; ++i) string_appendf(out, i ? ",%x" : "%x", params[i]);
  string_append_char(out, ')');
}

// Hands a pending latch index to the transport once: the index goes back to -1 afterwards, so a
// second call does nothing. Without a set_latch callback the index stays pending.
void mtpdevice_apply_latch(mtpdevice_t& obj) {
  if (obj.latch_index < 0 || !obj.io.set_latch) return;
  obj.io.set_latch(u32(obj.latch_index), obj.io.userctx);
  obj.latch_index = -1;
}

// The verdict sticks: once set, it is returned without looking at the counts again, so the error
// is logged a single time. One fatal error is enough, whereas zero reads are tolerated up to five
// and the sixth tips it. Minor errors are reported but do not count towards it.
bool mtpdevice_has_comm_issues(mtpdevice_t& obj) {
  if (obj.has_comm_issues) return true;
  if (obj.num_fatal_errors > 0 || obj.num_zero_reads > 5) {
    obj.has_comm_issues = true;
    mtpdevice_log(obj, LOGLEVEL_Error, "communication issues detected for camera: %d fatal, %d minor, %d zero reads",
                  obj.num_fatal_errors, obj.num_minor_errors, obj.num_zero_reads);
  }
  return obj.has_comm_issues;
}

// Prefixes the message with the camera's serial number. The line gets its own temporary because
// arguments often point into temporaries the caller still holds, such as the command text. If none
// is available the message is dropped.
void mtpdevice_log(const mtpdevice_t& obj, u32 level, const char* format, ...) {
  if (!log_is_enabled(level, LOGCATEGORY_Camera)) return;
  string_t* line = string_push_temp();
  if (!line) return;
  string_printf(*line, "%s] ", string_cstr(obj.camera.serial_number));
  va_list args;
  va_start(args, format);
  string_vappendf(*line, format, args);
  va_end(args);
  log_string(level, LOGCATEGORY_Camera, *line);
  string_pop_temp();
}

}  // namespace zu
