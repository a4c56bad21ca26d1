#include "zu/core/core_log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "zu/core/core_ag.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_file.h"
#include "zu/core/core_filesys.h"

namespace zu {
namespace {

std::mutex g_log_mutex;
// The log file and its flush timer, under the log mutex.
filestream_t g_log_file{};
timer_t g_flush_timer{};

// The log file's lines are buffered here, not in the C stream, and written with
// write(2): the crash handler can then put out what is still buffered without a
// lock or an allocation. Filled under the log mutex; the length is published after
// the bytes, so the handler never sees a half-copied line.
constexpr u32 FILE_BUFFER_BYTES = 65536;
char g_file_buffer[FILE_BUFFER_BYTES];
std::atomic<u32> g_file_buffered{0};
std::atomic<int> g_file_fd{-1};
// The local time's offset from UTC, noted with every header: the crash handler
// cannot ask the time-zone code.
std::atomic<long> g_utc_offset{0};

constexpr u64 HISTORY_LIMIT = 8388608;

// Test seams.
std::mutex g_capture_mutex;
logcapture_fn g_capture_fn = nullptr;
void* g_capture_user = nullptr;
std::atomic<bool> g_console{true};
std::atomic<u64> g_assert_count{0};
std::string g_assert_last;

logstate_t& log_state() { return context_raw().log; }

// Text assembled in fixed storage without the C library's formatting: cheaper than
// printf for the header of every line, and safe in the crash handler.
template <u32 N>
struct fixedtext_t {
  char text[N];
  u32 length;
  void put_char(char c) {
    if (length < N - 1) text[length++] = c;
  }
  void put(const char* s) {
    while (s && *s) put_char(*s++);
  }
  // `value` right-aligned in `width` characters, padded with `pad`.
  void put_number(u64 value, u32 width, char pad) {
    char digits[24];
    u32 n = 0;
    do {
      digits[n++] = char('0' + value % 10);
      value /= 10;
    } while (value);
    for (u32 i = n; i < width; ++i) put_char(pad);
    while (n) put_char(digits[--n]);
  }
  // A name right-aligned in 8 characters and cut to 8.
  void put_name(const char* s) {
    u32 n = u32(strnlen(s, 8));
    for (u32 i = n; i < 8; ++i) put_char(' ');
    for (u32 i = 0; i < n; ++i) put_char(s[i]);
  }
};

// The line header "[hh:mm:ss.mmm category    level:thr] " (names right-aligned in
// 8 characters, the thread number in 3; "-" for none).
template <u32 N>
void put_header(fixedtext_t<N>& h, s64 day_seconds, s32 ms, const char* category, const char* level,
                const u32* thread) {
  h.put_char('[');
  h.put_number(u64(day_seconds / 3600), 2, '0');
  h.put_char(':');
  h.put_number(u64(day_seconds / 60 % 60), 2, '0');
  h.put_char(':');
  h.put_number(u64(day_seconds % 60), 2, '0');
  h.put_char('.');
  h.put_number(u64(ms), 3, '0');
  h.put_char(' ');
  h.put_name(category);
  h.put_char(' ');
  h.put_name(level);
  h.put_char(':');
  if (thread)
    h.put_number(*thread, 3, ' ');
  else
    h.put("  -");
  h.put("] ");
}

using logheader_t = fixedtext_t<64>;

// The local time of the thread's last line: the time-zone conversion (which takes
// the C library's lock) runs once a second per thread, not once a line.
struct localcache_t {
  s64 second;
  s64 day_seconds;
  bool valid;
};
thread_local localcache_t t_local{};

logheader_t log_header(u32 level, u32 category, const u32* thread) {
  s64 wall = clock_wall_us();
  s64 second = wall >= 0 ? wall / 1000000 : (wall - 999999) / 1000000;
  s32 ms = s32((wall - second * 1000000) / 1000);
  if (!t_local.valid || t_local.second != second) {
    std::tm tm{};
    s32 unused = 0;
    clock_local(second * 1000000, tm, unused);
    t_local.second = second;
    t_local.day_seconds = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    t_local.valid = true;
    g_utc_offset.store(tm.tm_gmtoff, std::memory_order_relaxed);
  }
  logheader_t h{};
  put_header(h, t_local.day_seconds, ms, string_cstr(logcategory_name(category)), string_cstr(loglevel_name(level)),
             thread);
  return h;
}

// While the core is down, lines go to the console only.
void emit_without_context(u32 level, u32 category, const char* text) {
  if (!g_console.load()) return;
  logheader_t h = log_header(level, category, nullptr);
  fwrite(h.text, 1, size_t(h.length), stdout);
  fputs(text, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

// Log mutex held.
void file_drain() {
  u32 n = g_file_buffered.load();
  if (n > 0) filesys_write_fd(g_file_fd.load(), g_file_buffer, n);
  g_file_buffered.store(0);
}

// Log mutex held.
void file_write(const void* data, u64 n) {
  if (g_file_fd.load() < 0) return;
  if (n > FILE_BUFFER_BYTES - g_file_buffered.load()) file_drain();
  if (n >= FILE_BUFFER_BYTES) {
    filesys_write_fd(g_file_fd.load(), data, n);
    return;
  }
  u32 at = g_file_buffered.load();
  std::memcpy(g_file_buffer + at, data, n);
  g_file_buffered.store(at + u32(n));
}

// Log mutex held.
void file_close() {
  if (!g_log_file.fp) return;
  file_drain();
  g_file_fd.store(-1);
  filestream_close(g_log_file);
}

// Lines logged while no reader is attached wait for the next one (the start of
// the run among them), up to a cap; later ones are counted as dropped. Fixed
// storage under the log mutex: keeping a line allocates nothing.
char g_early[LOG_CHANNEL_EARLY_LIMIT];
u64 g_early_length = 0;

// Log mutex held.
void early_keep(logstate_t& st, const string_t& line) {
  u64 n = string_length(line) + 1;
  if (n > LOG_CHANNEL_EARLY_LIMIT - g_early_length) {
    st.dropped.fetch_add(1);
    return;
  }
  std::memcpy(g_early + g_early_length, string_cstr(line), n);
  g_early_length += n;
}

// Log mutex held: the kept lines go to the reader that just attached.
void early_replay(logstate_t& st) {
  for (u64 at = 0; at < g_early_length;) {
    u64 n = strnlen(g_early + at, g_early_length - at) + 1;
    if (!channel_write(st.channel, CHANNELFLAG_DoNotWait, g_early + at, n)) st.dropped.fetch_add(1);
    at += n;
  }
  g_early_length = 0;
}

void emit(u32 level, u32 category, const string_t& line, u64 header_length) {
  if (g_console.load()) log_print_console(line);
  std::lock_guard<std::mutex> lock(g_log_mutex);
  {
    std::lock_guard<std::mutex> cap(g_capture_mutex);
    if (g_capture_fn) {
      const char* text = string_cstr(line) + header_length;
      u64 n = string_length(line) - header_length;
      if (n > 0 && text[n - 1] == '\n') --n;
      g_capture_fn(g_capture_user, level, category, text, n);
    }
  }
  if (g_log_file.fp) {
    file_write(string_cstr(line), string_length(line));
    // Errors and warnings reach the disk at once: they are what a process killed
    // without a chance to flush (out of memory, a driver's exit) must leave behind.
    // Info lines flush at most once a minute; others never.
    if (level & (LOGLEVEL_Error | LOGLEVEL_Warning)) {
      file_drain();
    } else if ((level & LOGLEVEL_DefaultMask) && !timer_update(g_flush_timer)) {
      file_drain();
      timer_start(g_flush_timer, 1, TIMEUNIT_Minutes);
    }
  }
  stats_count_log_line(string_length(line) + 1);
  logstate_t& st = log_state();
  if (!st.channel.impl) return;
  if (channel_is_attached(st.channel)) {
    // Lines of other threads never wait for the reader; the reader's own lines
    // grow the ring, up to its limit.
    if (!channel_write(st.channel, CHANNELFLAG_DoNotWait, string_cstr(line), string_length(line) + 1))
      st.dropped.fetch_add(1);
  } else {
    early_keep(st, line);
  }
}

// Says once, and then every 10000 lines, that the log channel is dropping lines.
void report_drops(u64 before) {
  u64 now = log_state().dropped.load();
  if (now == before) return;
  if (before == 0 || now / 10000 != before / 10000)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_General, "log channel full: %llu lines dropped (nobody reads it)",
               (unsigned long long)now);
}

}  // namespace

// Written with the header's digits: the same text in every locale.
u32 log_quote_suffix(char* out, u64 length, u64 shown) {
  fixedtext_t<64> t{};
  t.put("\xE2\x80\xA6 (");
  t.put_number(length, 0, ' ');
  t.put(" bytes, first ");
  t.put_number(shown, 0, ' ');
  t.put(" shown)");
  std::memcpy(out, t.text, t.length);
  out[t.length] = 0;
  return t.length;
}

namespace {

// A formatted line's text past its bound is cut as a quote is, with its full size
// said: its fields are where outside text gets in. A whole text handed over as one
// (log_string, log_cstr) is the caller's to bound.
void bound_line(string_t& line, u64 header) {
  const u64 length = string_length(line) - header;
  if (length <= LOG_LINE_BYTES) return;
  const u64 shown = log_quote_fit(string_cstr(line) + header, length, LOG_LINE_BYTES);
  char suffix[64];
  log_quote_suffix(suffix, length, shown);
  string_unlock(line, header + shown);
  string_append_cstr(line, suffix);
}

// Builds the thread's line (header, then `body`) and emits it.
template <class Body>
void log_line(u32 level, u32 category, Body&& body) {
  if (!log_is_enabled(level, category)) return;
  if (context_raw().ref_count.load() <= 0) {
    std::string text;
    body(nullptr, &text);
    emit_without_context(level, category, text.c_str());
    return;
  }
  tls_t* tls = get_tls();
  if (!tls || tls->log.reentry) return;
  tls->log.reentry = 1;
  string_t& line = tls->log.line;
  logheader_t h = log_header(level, category, &tls->id);
  string_set_n(line, h.text, u64(h.length));
  u64 header = u64(h.length);
  body(&line, nullptr);
  string_append_char(line, '\n');
  u64 dropped = log_state().dropped.load();
  emit(level, category, line, header);
  // One outsized line does not keep its storage for the thread's life.
  if (line.buffer.max_bytes > 4 * LOG_LINE_BYTES) {
    log_tls_free(tls->log);
    log_tls_init(tls->log);
  }
  tls->log.reentry = 0;
  report_drops(dropped);
}

}  // namespace

bool log_is_enabled(u32 level, u32 category) {
  if (category >= LOGCATEGORY_Count) return false;
  // While the core is down the default levels apply (console only).
  context_t& ctx = context_raw();
  u32 mask = ctx.ref_count.load(std::memory_order_relaxed) > 0 ? ctx.log.masks[category].load(std::memory_order_relaxed)
                                                                 : LOGLEVEL_DefaultMask;
  return (mask & level) != 0;
}

void log_set_enabled(u32 levels, u32 category, bool enable) {
  if (category >= LOGCATEGORY_Count) return;
  if (enable)
    log_state().masks[category].fetch_or(u8(levels));
  else
    log_state().masks[category].fetch_and(u8(~levels));
}

void log_vprintf(u32 level, u32 category, const char* format, va_list args) {
  log_line(level, category, [&](string_t* line, std::string* plain) {
    va_list copy;
    va_copy(copy, args);
    if (line) {
      const u64 start = string_length(*line);
      string_vappendf(*line, format, copy);
      bound_line(*line, start);
    } else {
      char buf[1900];
      vsnprintf(buf, sizeof buf, format, copy);
      *plain = buf;
    }
    va_end(copy);
  });
}

void log_printf(u32 level, u32 category, const char* format, ...) {
  if (!log_is_enabled(level, category)) return;
  va_list args;
  va_start(args, format);
  log_vprintf(level, category, format, args);
  va_end(args);
}

void log_cstr(u32 level, u32 category, const char* text) {
  log_line(level, category, [&](string_t* line, std::string* plain) {
    if (line)
      string_append_cstr(*line, text);
    else
      *plain = text ? text : "";
  });
}

void log_string(u32 level, u32 category, const string_t& text) { log_cstr(level, category, string_cstr(text)); }

void log_flush() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_log_file.fp) file_drain();
}

namespace {
// A library that ends the process with exit() skips the log's close: what the
// buffer holds goes out here. Without the lock, like the crash handler, since the
// exiting thread may have left it held.
void drain_at_exit() {
  int fd = g_file_fd.load();
  u32 buffered = g_file_buffered.exchange(0);
  if (fd >= 0 && buffered) filesys_write_fd(fd, g_file_buffer, buffered);
}
}  // namespace

bool log_open(const string_t& log_path, const string_t& history_path) {
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(drain_at_exit); });
  fileinfo_t log_info, history_info;
  filesys_query(log_info, log_path);
  filesys_query(history_info, history_path);
  if (history_info.exists && history_info.size > HISTORY_LIMIT) filesys_delete_str(history_path);
  if (log_info.exists && log_info.size < HISTORY_LIMIT) filesys_append_file(history_path, log_path);
  filestream_t file;
  filestream_init(file);
  if (!filestream_open_str(file, log_path, FILEFLAG_Write)) return false;
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    file_close();
    g_log_file = file;
    g_file_fd.store(fileno(file.fp));
    static const u8 bom[3] = {0xEF, 0xBB, 0xBF};
    file_write(bom, 3);
    timer_init(g_flush_timer);
  }
  log_printf(LOGLEVEL_Info, LOGCATEGORY_General, "log file opened: %s", string_cstr(log_path));
  return true;
}

void log_print_console(const string_t& text) {
  fwrite(string_cstr(text), 1, string_length(text), stdout);
  fflush(stdout);
}

void log_init(logstate_t& s) {
  for (u32 c = 0; c < LOGCATEGORY_Count; ++c) {
    s.masks[c].store(0);
    s.masks[c].fetch_or(LOGLEVEL_DefaultMask);
  }
  s.dropped.store(0);
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_early_length = 0;
  }
  s.channel = channel_t{};
  channel_set_flags(s.channel, u32(MEMORYFLAG_DoNotTrack) | CHANNELFLAG_DoNotWait | CHANNELFLAG_DisableWriteLock |
                                   CHANNELFLAG_DisableLogging);
  if (channel_open(s.channel)) channel_set_limit(s.channel, LOG_CHANNEL_LIMIT);
}

void log_free(logstate_t& s) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  channel_detach(s.channel);
  channel_close(s.channel);
  channel_free(s.channel);
  g_early_length = 0;
  file_close();
}

channel_t& log_channel() { return log_state().channel; }

void log_channel_attach() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  channel_attach(log_state().channel);
  if (channel_is_attached(log_state().channel)) early_replay(log_state());
}

void log_channel_detach() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  channel_detach(log_state().channel);
}

void log_tls_init(logtls_t& t) {
  t.reentry = 0;
  string_init(t.line);
  string_set_flags(t.line, u32(MEMORYFLAG_DoNotTrack) | BUFFERFLAG_AutoResize);
  string_reserve(t.line, 2000);
}

void log_tls_free(logtls_t& t) { string_free(t.line); }

void assert_failed(const string_t& text) {
  g_assert_count.fetch_add(1);
  {
    std::lock_guard<std::mutex> cap(g_capture_mutex);
    g_assert_last = string_cstr(text);
  }
  if (g_console.load()) log_print_console(text);
  log_string(LOGLEVEL_Error, LOGCATEGORY_General, text);
  log_flush();
}

// Reads /proc/self/status with plain system calls (no stream, no allocation), so
// the crash handler may ask too.
bool debugger_is_present() {
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[8192];
  u64 n = 0;
  for (;;) {
    ssize_t r = read(fd, text + n, sizeof text - 1 - n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    n += u64(r);
    if (n == sizeof text - 1) break;
  }
  close(fd);
  text[n] = 0;
  // TracerPid is not 0 while a debugger is attached.
  const char* p = strstr(text, "\nTracerPid:");
  if (!p) return false;
  p += 11;
  while (*p == ' ' || *p == '\t') ++p;
  return *p >= '1' && *p <= '9';
}

void log_crash_line(const char* text, const char* more) {
  fixedtext_t<4608> line{};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  s64 local = s64(now.tv_sec) + g_utc_offset.load(std::memory_order_relaxed);
  u32 thread = 0;
  bool numbered = context_thread_number(thread);
  put_header(line, ((local % 86400) + 86400) % 86400, s32(now.tv_nsec / 1000000), "General", "Error",
             numbered ? &thread : nullptr);
  line.put(text);
  line.put(more);
  line.put_char('\n');
  if (g_console.load(std::memory_order_relaxed)) filesys_write_fd(STDOUT_FILENO, line.text, line.length);
  int fd = g_file_fd.load(std::memory_order_relaxed);
  if (fd < 0) return;
  // What the log still buffered goes first, once.
  u32 buffered = g_file_buffered.exchange(0);
  if (buffered) filesys_write_fd(fd, g_file_buffer, buffered);
  filesys_write_fd(fd, line.text, line.length);
}

void log_set_capture(logcapture_fn fn, void* user) {
  std::lock_guard<std::mutex> cap(g_capture_mutex);
  g_capture_fn = fn;
  g_capture_user = user;
}

void log_set_console(bool on) { g_console.store(on); }
u64 assert_count() { return g_assert_count.load(); }
std::string assert_last_text() {
  std::lock_guard<std::mutex> cap(g_capture_mutex);
  return g_assert_last;
}
void assert_reset() {
  g_assert_count.store(0);
  std::lock_guard<std::mutex> cap(g_capture_mutex);
  g_assert_last.clear();
}

}  // namespace zu
