// The log lines of API exchanges: one short line each at the caller's level (name,
// sequence number, result and size), so that a client asking many times over many
// cameras neither floods the log nor the console; the text (its first kilobyte) at
// Debug for whoever needs it.
#include "zu/app/app_api.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgregistry.h"

namespace zu {

void appapi_log_exchange(u32 level, const char* what, u16 msg_id, u32 seq_num, const bool* ok, const string_t& text,
                         bool whole) {
  const char* result = !ok ? "" : *ok ? " result true" : " result false";
  log_printf(level, LOGCATEGORY_Script, "%s: %s seq %u%s, %llu bytes", what, string_cstr(msg_id_name(msg_id)), seq_num,
             result, (unsigned long long)string_length(text));
  if (whole && level == LOGLEVEL_Info)
    log_printf(LOGLEVEL_Debug, LOGCATEGORY_Script, "%s:\n%s", what, log_quote(logquote_t(), text));
}

}  // namespace zu
