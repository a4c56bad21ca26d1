// Crash handling on this platform: fatal signals write a text backtrace into the
// dump file and end the process with the signal's default action.
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

// Fixed storage: the handler may not allocate.
char g_dump_path[4096];
char g_report_header[2048];  // what a report says about the program, ahead of the backtrace
std::mutex g_crash_mutex;
// The handler's own stack: a stack overflow leaves none to run it on, and the
// process would die without a report.
alignas(16) char g_alt_stack[65536];
s32 g_invalid_parameter_level = 0;
const int k_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Signal names from a table: strsignal may allocate and is not async-signal-safe.
const char* signal_text(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void write_text(int fd, const char* text) { filesys_write_fd(fd, text, strlen(text)); }

// Runs on the faulting thread, possibly inside the allocator or with the log mutex
// held: only async-signal-safe calls, no lock, no allocation. (backtrace was warmed
// up at installation, so it does not load its unwinder here.)
void crash_signal_handler(int sig) {
  log_crash_line("MINI DUMP HANDLER", nullptr);
  if (!debugger_is_present()) {
    int fd = open(g_dump_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      log_crash_line("failed to create mini dump file: ", g_dump_path);
    } else {
      write_text(fd, g_report_header);
      write_text(fd, "signal: ");
      write_text(fd, signal_text(sig));
      write_text(fd, "\nbacktrace:\n");
      void* frames[128];
      int n = backtrace(frames, 128);
      backtrace_symbols_fd(frames, n, fd);
      close(fd);
      log_crash_line("saved mini dump to: ", g_dump_path);
    }
    write_text(STDERR_FILENO,
               "An error has caused the application to close.\nDiagnostic information has been saved to the log file.\n");
  }
  // The handlers were installed once-only: this raise takes the default action.
  raise(sig);
}

}  // namespace

void crash_install_handler(const string_t& dump_path) {
  std::lock_guard<std::mutex> lock(g_crash_mutex);
  strncpy(g_dump_path, string_cstr(dump_path), sizeof g_dump_path - 1);
  // backtrace loads its unwinder on first use; do that now, not inside the handler.
  void* frame[1];
  backtrace(frame, 1);
  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  sigaltstack(&alt, nullptr);
  struct sigaction sa {};
  sa.sa_handler = crash_signal_handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  for (int sig : k_signals) sigaction(sig, &sa, nullptr);
}

void crash_set_report_header(const char* text) {
  std::lock_guard<std::mutex> lock(g_crash_mutex);
  strncpy(g_report_header, text ? text : "", sizeof g_report_header - 1);
  g_report_header[sizeof g_report_header - 1] = 0;
}

void crash_catch_invalid_parameters(bool end) {
  std::lock_guard<std::mutex> lock(g_crash_mutex);
  if (!end) {
    g_invalid_parameter_level++;
  } else if (g_invalid_parameter_level > 0) {
    g_invalid_parameter_level--;
  }
}

s32 crash_invalid_parameter_level() {
  std::lock_guard<std::mutex> lock(g_crash_mutex);
  return g_invalid_parameter_level;
}

}  // namespace zu
