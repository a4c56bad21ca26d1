// The log lines of API exchanges: one bounded line each at the caller's level, so
// that a client asking many times over many cameras neither floods the log nor
// the console; the whole text at Debug for whoever needs it.
#include "zu/app/app_api.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgregistry.h"

namespace zu {
namespace {

// The text's first bytes on one line: line breaks and the indentation after
// them become one blank; a cut never splits a UTF-8 sequence. True when cut.
bool flatten(const string_t& text, char* out, u64 room, u64& o) {
  const char* p = string_cstr(text);
  const u64 n = string_length(text);
  o = 0;
  bool after_break = false;
  u64 i = 0;
  for (; i < n && o < room; ++i) {
    const char c = p[i];
    if (c == '\n' || c == '\r' || c == '\t') {
      if (!after_break) out[o++] = ' ';
      after_break = true;
    } else if (!(after_break && c == ' ')) {
      after_break = false;
      out[o++] = c;
    }
  }
  if (i == n) return false;
  u64 lead = o;
  while (lead > 0 && (u8(out[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const u8 b = u8(out[lead - 1]);
    const u64 length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (o - (lead - 1) < length) o = lead - 1;
  }
  return true;
}

}  // namespace

void appapi_log_exchange(u32 level, const char* what, u16 msg_id, u32 seq_num, const bool* ok, const string_t& text,
                         bool whole) {
  char body[APPAPI_LogBodyBytes + 1];
  u64 n = 0;
  const bool cut = flatten(text, body, APPAPI_LogBodyBytes, n);
  body[n] = 0;
  const char* result = !ok ? "" : *ok ? " result true" : " result false";
  log_printf(level, LOGCATEGORY_Script, "%s: %s seq %u%s, %llu bytes: %s%s", what, string_cstr(msg_id_name(msg_id)),
             seq_num, result, (unsigned long long)string_length(text), body, cut ? " ..." : "");
  if (whole && level == LOGLEVEL_Info) log_printf(LOGLEVEL_Debug, LOGCATEGORY_Script, "%s:\n%s", what, string_cstr(text));
}

}  // namespace zu
