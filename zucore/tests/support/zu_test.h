#pragma once
// Shared test support: a fixture that brings the core up and down around every
// test and fails on leaked blocks, with the captured log lines and assertions.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zu/core/core_context.h"
#include "zu/core/core_msgjson.h"
#include "zu/core/core_string.h"

namespace zu::test {

struct logline_t {
  u32 level;
  u32 category;
  std::string text;
};

// Every line the core emitted while the capture was installed.
class LogCapture {
 public:
  void install();
  void uninstall();
  void clear();
  std::vector<logline_t> lines() const;
  // Lines whose text contains `needle` (at `level` when it is not 0).
  size_t count(const std::string& needle, u32 level = 0) const;
  bool contains(const std::string& needle, u32 level = 0) const { return count(needle, level) > 0; }
  // Waits until a line containing `needle` (at `level` when it is not 0) has come,
  // woken by each new line; false when none came within the time limit.
  bool wait_for(const std::string& needle, u32 level = 0, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Every captured text, one a line, for failure messages.
  std::string dump() const;

 private:
  static void on_line(void* user, u32 level, u32 category, const char* text, u64 length);
  size_t count_locked(const std::string& needle, u32 level) const;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<logline_t> lines_;
};

// Waits until `pred()` holds, for a state another thread brings about that has no
// event of its own to wait on; false when it did not come within the time limit.
// Counting passes instead would fail on a slow or loaded machine.
template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

// How many pages of [from, from + n) are resident (reading a page given back makes
// it resident again, as the zero page).
u64 resident_pages(const void* from, u64 n);

// Brings the core up for each test (console output off, captures on) and, on the
// way down, fails the test when the leak report names a block.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Asserts reported since the test began, and the last one's text.
  u64 asserts() const { return assert_count(); }
  std::string last_assert() const { return assert_last_text(); }
  // Switch off the automatic expectation that a test reports no assertion.
  void allow_asserts() { expect_no_asserts_ = false; }

  LogCapture log;

 private:
  bool expect_no_asserts_ = true;
  size_t dirs_at_start_ = 0;  // temporary folders made before the test; later ones go with it
};

// A string_t holding its own copy of a text for one scope.
struct text_t {
  string_t s;
  explicit text_t(const std::string& t) {
    string_init(s);
    string_set_std(s, t);
  }
  ~text_t() { string_free(s); }
  text_t(const text_t&) = delete;
  text_t& operator=(const text_t&) = delete;
  operator const string_t&() const { return s; }
};

// A string_t's text as a std::string, whole (a NUL inside included).
std::string str(const string_t& s);

// A file's whole contents ("" when it cannot be read).
std::string file_read(const std::string& path);
// Makes or replaces a file with `bytes`, making the folders it lies in.
void file_write(const std::string& path, const std::string& bytes);

// A fresh temporary folder for one test, removed afterwards.
// A fresh temporary folder "<name>_<pid>"; removed when the test that made it ends
// (or, made outside a test, when the program ends).
std::string make_temp_dir(const std::string& name);
// Removes the folders made after the first `from` of them; how many were made.
void remove_temp_dirs(size_t from);
size_t temp_dirs_made();

// Sets a settings value (a record under a dotted key), creating it when new.
void setting_set(const char* key, const std::string& value);

// Sets or clears the immutable attribute (root only): a way to make file
// operations fail for a user whom permissions do not stop.
bool set_immutable(const std::string& path, bool on);
// Sets or clears the append-only attribute (root only); on a folder, entries can
// be added but not removed or renamed.
bool set_append_only(const std::string& path, bool on);

// A message's JSON text, written with the writer (left unlocked).
inline std::string msg_json(jsonwriter_t& w, const msg_t* msg, bool pretty) {
  jsonwriter_lock(w);
  std::string out = string_cstr(jsonwriter_write_msg(w, msg, pretty));
  jsonwriter_unlock(w);
  return out;
}

}  // namespace zu::test
