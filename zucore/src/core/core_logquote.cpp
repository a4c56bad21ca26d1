// The bounded quote of outside text in a log line.
#include <cstring>

#include "zu/core/core_log.h"

namespace zu {

u64 log_quote_fit(const char* text, u64 length, u64 limit) {
  if (!text) return 0;
  u64 shown = length < limit ? length : limit;
  if (const void* nul = shown ? std::memchr(text, 0, shown) : nullptr) return u64(static_cast<const char*>(nul) - text);
  // Back off to the lead byte of a character the cut would split (at most three
  // continuation bytes).
  if (shown < length)
    for (u32 i = 0; i < 3 && shown > 0 && (u8(text[shown]) & 0xC0) == 0x80; ++i) --shown;
  return shown;
}

const char* log_quote_n(logquote_t& q, const char* text, u64 length) {
  if (!text) length = 0;
  const u64 shown = log_quote_fit(text, length, LOG_QUOTE_BYTES);
  if (shown) std::memcpy(q.text, text, shown);
  if (shown < length)
    log_quote_suffix(q.text + shown, length, shown);
  else
    q.text[shown] = 0;
  return q.text;
}

const char* log_quote(logquote_t& q, const string_t& text) {
  return log_quote_n(q, string_cstr(text), string_length(text));
}

const char* log_quote_cstr(logquote_t& q, const char* text) { return log_quote_n(q, text, text ? strlen(text) : 0); }

}  // namespace zu
