#pragma once
// One log for the whole process, and the assertion handler every check reports to.
#include <atomic>

#include "zu/core/core_channel.h"
#include "zu/core/core_string.h"

namespace zu {

enum loglevel_t : u32 {
  LOGLEVEL_Info = 1,
  LOGLEVEL_Perf = 2,
  LOGLEVEL_Debug = 4,
  LOGLEVEL_Error = 8,
  LOGLEVEL_Trace = 16,
  LOGLEVEL_Warning = 32,
  LOGLEVEL_Verbose = 64,
};

enum logcategory_t : u32 {
  LOGCATEGORY_App = 0,
  LOGCATEGORY_Camera,
  LOGCATEGORY_Database,
  LOGCATEGORY_Example,
  LOGCATEGORY_Font,
  LOGCATEGORY_General,
  LOGCATEGORY_Graphics,
  LOGCATEGORY_Image,
  LOGCATEGORY_Message,
  LOGCATEGORY_Network,
  LOGCATEGORY_Script,
  LOGCATEGORY_Test,
};
constexpr u32 LOGCATEGORY_Count = 12;
constexpr u32 LOGLEVEL_DefaultMask = LOGLEVEL_Info | LOGLEVEL_Error | LOGLEVEL_Warning;

// The log channel stops growing here: the headless program has no log panel
// draining it, and its lines are in the log file anyway.
constexpr u64 LOG_CHANNEL_LIMIT = 8 * 1048576;

// Lines logged while no reader is attached are kept for the next one up to here.
constexpr u64 LOG_CHANNEL_EARLY_LIMIT = 262144;

struct logstate_t {
  std::atomic<u8> masks[LOGCATEGORY_Count];
  channel_t channel;
  std::atomic<u64> dropped;  // lines the log channel had no room for
};

struct logtls_t {
  u8 reentry;
  string_t line;
};

void log_printf(u32 level, u32 category, const char* format, ...) __attribute__((format(printf, 3, 4)));
void log_vprintf(u32 level, u32 category, const char* format, va_list args);
void log_string(u32 level, u32 category, const string_t& text);
void log_cstr(u32 level, u32 category, const char* text);
bool log_is_enabled(u32 level, u32 category);
void log_set_enabled(u32 levels, u32 category, bool enable);
void log_flush();
void log_print_console(const string_t& text);
channel_t& log_channel();
void log_channel_attach();
void log_channel_detach();

// Text from outside (requests, files, peers' messages, devices) is quoted in a log
// line up to this many bytes, so what a sender can make the log grow by is bounded.
constexpr u64 LOG_QUOTE_BYTES = 1024;
struct logquote_t {
  logquote_t() {}  // left unfilled: the quote writes what it returns
  char text[LOG_QUOTE_BYTES + 64];
};
// `text` as a log line may quote it: unchanged when it has at most 1024 bytes and
// no NUL; otherwise its first bytes (up to 1024, cut before a NUL and on a UTF-8
// character boundary) and then "… (N bytes, first M shown)". Returns `q.text`,
// which lives as long as `q`; with a temporary, until the end of the log call:
//   log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring %s", log_quote(logquote_t(), key));
const char* log_quote_n(logquote_t& q, const char* text, u64 length);
const char* log_quote(logquote_t& q, const string_t& text);
const char* log_quote_cstr(logquote_t& q, const char* text);
inline const char* log_quote_n(logquote_t&& q, const char* text, u64 length) { return log_quote_n(q, text, length); }
inline const char* log_quote(logquote_t&& q, const string_t& text) { return log_quote(q, text); }
inline const char* log_quote_cstr(logquote_t&& q, const char* text) { return log_quote_cstr(q, text); }
// The two steps of the quote: how many of `length` bytes a quote of at most `limit`
// shows, and the suffix for the rest (with its NUL, at most 64 bytes; its length
// is returned).
u64 log_quote_fit(const char* text, u64 length, u64 limit);
u32 log_quote_suffix(char* out, u64 length, u64 shown);

// Whatever a formatted line quotes, its text is cut here, the same way: a quote
// missed at a call site still cannot grow the log without bound.
constexpr u64 LOG_LINE_BYTES = 16 * LOG_QUOTE_BYTES;

// Rotates the previous log into the history file and opens a new log file.
bool log_open(const string_t& log_path, const string_t& history_path);
void log_init(logstate_t& state);
void log_free(logstate_t& state);
void log_tls_init(logtls_t& tls);
void log_tls_free(logtls_t& tls);

void assert_failed(const string_t& text);
// Async-signal-safe.
bool debugger_is_present();

// For the crash handler only: async-signal-safe, takes no lock and allocates
// nothing. Writes the line `text` `more` (either may be null) at Error in General to
// standard output and, after whatever the log file still buffers, to the log file.
void log_crash_line(const char* text, const char* more);

// Crash handling: on a fatal signal a text backtrace goes to the dump file and the
// process ends. The invalid-parameter guard nests; the C library here reports bad
// arguments through return values, so it only counts.
void crash_install_handler(const string_t& dump_path);
// Lines written at the top of the dump file (cut at 2047 bytes); null or "" for none.
void crash_set_report_header(const char* text);
void crash_catch_invalid_parameters(bool end);
s32 crash_invalid_parameter_level();

// Test seams: every emitted line (after the level check) is handed to the capture
// hook with its text without header; assertions are counted with their last text.
using logcapture_fn = void (*)(void* user, u32 level, u32 category, const char* text, u64 length);
void log_set_capture(logcapture_fn fn, void* user);
void log_set_console(bool on);
u64 assert_count();
std::string assert_last_text();
void assert_reset();

}  // namespace zu

#define ZU_STRINGIFY2(x) #x
#define ZU_STRINGIFY(x) ZU_STRINGIFY2(x)

// Reports a failed check and lets execution go on; evaluates to the check's result
// so a caller can stop where going on would touch memory it must not.
#define zu_ASSERT(expr) zu_ASSERT_TEXT((expr), #expr)
#define zu_ASSERT_TEXT(cond, text)                                                        \
  ([&]() -> bool {                                                                        \
    if (cond) return true;                                                                \
    static constexpr ::zu::string_t zu_assert_text_ =                                     \
        ZU_STR(__FILE__ ":" ZU_STRINGIFY(__LINE__) ": ASSERT: " text "\n");               \
    ::zu::assert_failed(zu_assert_text_);                                                 \
    return false;                                                                         \
  }())
