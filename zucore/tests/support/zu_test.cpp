/*
 * Brings the core up and down around each test and holds the helpers the tests share. SetUp
 * installs the log capture before it creates the context, and TearDown removes it only after the
 * context is destroyed, so the leak report lands in the captured lines that TearDown then
 * searches. Those lines are guarded by a mutex, since other threads may log. Temporary folders
 * form a stack: each test removes back to the mark it took at its start, and main, which redirects
 * the home folders before any test runs, removes the rest.
 */
#include "zu_test.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "zu/core/core_clock.h"
#include "zu/core/core_record.h"

namespace zu::test {

// Widens the range to whole pages, as mincore needs an aligned start. With 4096-byte pages, from =
// 5000 and n = 4000 give begin 4096 and end 12288, so two pages are examined. A failed query
// returns the largest u64, which cannot be taken for a real count.
u64 resident_pages(const void* from, u64 n) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  uintptr_t begin = uintptr_t(from) / page * page;
  uintptr_t end = zu_ROUND_UP(uintptr_t(from) + n, page);
  std::vector<unsigned char> in((end - begin) / page);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, in.data()) != 0) return ~u64(0);
  u64 count = 0;
  // Only the lowest bit of each byte tells residency; the others are reserved.
  for (unsigned char c : in) count += c & 1;
  return count;
}

void LogCapture::install() { log_set_capture(&LogCapture::on_line, this); }
void LogCapture::uninstall() { log_set_capture(nullptr, nullptr); }

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

std::vector<logline_t> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

size_t LogCapture::count(const std::string& needle, u32 level) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_locked(needle, level);
}

bool LogCapture::wait_for(const std::string& needle, u32 level, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate runs before the first sleep, so a line that has already come ends the wait at
  // once. It calls count_locked because the lock is held here, and count would lock the same
  // non-recursive mutex again.
  return arrived_.wait_for(lock, limit, [&] { return count_locked(needle, level) > 0; });
}

// The caller must hold the mutex. It counts lines, not occurrences: a line holding the needle
// twice adds one.
size_t LogCapture::count_locked(const std::string& needle, u32 level) const {
  size_t n = 0;
  for (const logline_t& l : lines_)
    if ((level == 0 || l.level == level) && l.text.find(needle) != std::string::npos) n++;
  return n;
}

std::string LogCapture::dump() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::ostringstream out;
  for (const logline_t& l : lines_) out << l.text << "\n";
  return out.str();
}

void LogCapture::on_line(void* user, u32 level, u32 category, const char* text, u64 length) {
  LogCapture* self = static_cast<LogCapture*>(user);
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    // Builds the copy from the given length, so the line does not rely on a terminating NUL or on
    // the buffer after the call.
    self->lines_.push_back(logline_t{level, category, std::string(text, length)});
  }
  // Notified after the lock is released, so a woken waiter can take the mutex straight away.
  self->arrived_.notify_all();
}

void CoreTest::SetUp() {
  log_set_console(std::getenv("ZU_TEST_CONSOLE") != nullptr);
  log.install();
  assert_reset();
  clock_override_clear();
  context_create();
  // The mark for TearDown: folders made from here on belong to this test.
  dirs_at_start_ = temp_dirs_made();
}

void CoreTest::TearDown() {
  // Comes first, so that a failure injected by the test does not reach the teardown's own work.
  memory_fail_clear();
  // Taken before the context goes down, so the comparison below sees only leak lines logged by the
  // destruction, not ones the test had already caused.
  size_t leaks_before = log.count("memory leak:");
  context_destroy();
  clock_override_clear();
  EXPECT_EQ(log.count("memory leak:"), leaks_before) << "blocks leaked by the test:\n" << log.dump();
  EXPECT_EQ(log.count("double free detected"), 0u) << log.dump();
  EXPECT_EQ(log.count("memory trampling detected"), 0u) << log.dump();
  if (expect_no_asserts_) {
    EXPECT_EQ(assert_count(), 0u) << "unexpected assertion: " << assert_last_text();
  }
  log.uninstall();
  log_set_console(true);
  remove_temp_dirs(dirs_at_start_);
}

void setting_set(const char* key, const std::string& value) {
  stringrecord_t r;
  stringrecord_init(r);
  text_t k(key), v(value);
  stringrecord_open_default(r, k, v);
  // The value also serves as the default above; setting it again covers a key that already existed
  // with another value.
  stringrecord_set(r, v);
  stringrecord_free(r);
}

std::string str(const string_t& s) { return std::string(string_cstr(s), string_length(s)); }

std::string file_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void file_write(const std::string& path, const std::string& bytes) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare name such as "a.txt" has an empty parent path and needs no folder.
  if (!parent.empty()) std::filesystem::create_directories(parent);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

namespace {

// Folders made for tests, in order: each test removes those it made, the program
// the rest when it ends.
std::vector<std::string>& made_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

}  // namespace

std::string make_temp_dir(const std::string& name) {
  const char* base = std::getenv("ZU_TEST_TMP");
  std::filesystem::path root = base ? base : std::filesystem::temp_directory_path() / "zu_tests";
  std::filesystem::path dir = root / (name + "_" + std::to_string(::getpid()));
  std::error_code ec;
  // The process id keeps programs running at once apart, but a second call with the same name in
  // one program gets the same path and empties it here.
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  made_dirs().push_back(dir.string());
  return dir.string();
}

void remove_temp_dirs(size_t from) {
  std::vector<std::string>& dirs = made_dirs();
  while (dirs.size() > from) {
    std::error_code ec;
    std::filesystem::remove_all(dirs.back(), ec);
    // Popped even when the removal failed, so the loop always ends. With from = 0 it clears the
    // whole list; with `from` at or above the size it does nothing.
    dirs.pop_back();
  }
}

size_t temp_dirs_made() { return made_dirs().size(); }

namespace {

bool set_inode_flag(const std::string& path, int flag, bool on) {
  // Read-only because an immutable file cannot be opened for writing, which would make the flag
  // impossible to clear; O_NONBLOCK keeps the open from hanging on a FIFO.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first because the set call replaces the whole word; only the
  // requested bit may change.
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | flag) : (flags & ~flag);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

}  // namespace

bool set_immutable(const std::string& path, bool on) { return set_inode_flag(path, FS_IMMUTABLE_FL, on); }
bool set_append_only(const std::string& path, bool on) { return set_inode_flag(path, FS_APPEND_FL, on); }

}  // namespace zu::test

// Every test program runs with its data, settings and home folders in a temporary
// place, whatever the calling environment names (Qt keeps its settings under
// XDG_CONFIG_HOME, which test programs running at once must not share).
int main(int argc, char** argv) {
  // Made before any test, so it lies below every test's mark and outlives them all.
  std::string home = zu::test::make_temp_dir("home");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  zu::test::remove_temp_dirs(0);
  return result;
}
