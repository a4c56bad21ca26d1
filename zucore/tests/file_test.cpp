#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zu/core/core_file.h"
#include "zu_test.h"

namespace zu {
namespace {

namespace stdfs = std::filesystem;

class FileTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    dir = test::make_temp_dir("file");
  }
  std::string dir;
};

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

struct text_t {
  string_t s;
  explicit text_t(const std::string& t) { string_init_const(s, t.c_str()); }
};

TEST_F(FileTest, SavesWriteMarkAndTextAsAsked) {
  struct {
    const char* bytes;
    u64 n;
    u32 flags;
    std::string expect;
  } cases[] = {
      {"abc", 4, FILEFLAG_TextTerminator | FILEFLAG_UTF8Bom, "\xEF\xBB\xBF" "abc"},
      {"abc", 3, FILEFLAG_TextTerminator, "abc"},  // last byte not 0: all written
      {"ab\0", 3, 0, std::string("ab\0", 3)},
      {"", 0, FILEFLAG_UTF8Bom, "\xEF\xBB\xBF"},
      {"", 0, 0, ""},
  };
  int i = 0;
  for (auto& c : cases) {
    for (u32 safe : {0u, u32(FILEFLAG_SafeSave)}) {
      std::string path = dir + "/out" + std::to_string(i++) + ".bin";
      buffer_t b;
      buffer_init_const(b, c.bytes, c.n);
      EXPECT_TRUE(filesys_save_str(text_t(path).s, b, c.flags | safe));
      EXPECT_EQ(read_all(path), c.expect) << path;
    }
  }
  string_t t;
  string_init_const(t, "abc");
  std::string path = dir + "/text.txt";
  EXPECT_TRUE(filesys_save_text_str(text_t(path).s, t, 0));
  EXPECT_EQ(read_all(path), "\xEF\xBB\xBF" "abc");
}

TEST_F(FileTest, OpeningByFlags) {
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_General, true);
  filestream_t s;
  filestream_init(s);
  std::string missing = dir + "/missing.txt";
  EXPECT_FALSE(filestream_open_str(s, text_t(missing).s, FILEFLAG_Read));
  EXPECT_TRUE(log.contains("file does not exist: " + missing, LOGLEVEL_Verbose));
  EXPECT_FALSE(stdfs::exists(missing));

  std::string nested = dir + "/a/b/new.txt";
  EXPECT_TRUE(filestream_open_str(s, text_t(nested).s, FILEFLAG_Write | FILEFLAG_CreateDir));
  fputs("one", filestream_fp(s));
  filestream_close(s);
  EXPECT_TRUE(filestream_open_str(s, text_t(nested).s, FILEFLAG_Write | FILEFLAG_Append));
  EXPECT_EQ(filestream_size(s), 3u);
  fputs("two", filestream_fp(s));
  filestream_close(s);
  EXPECT_EQ(read_all(nested), "onetwo");

  EXPECT_FALSE(filestream_open_str(s, text_t(dir).s, FILEFLAG_Read));
  EXPECT_TRUE(log.contains("file is actually a directory: " + dir, LOGLEVEL_Error));
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_General, false);
}

TEST_F(FileTest, LoadingWholeFiles) {
  std::string empty = dir + "/empty.bin";
  write_all(empty, "");
  buffer_t b;
  buffer_init(b);
  s64 ts = -1;
  EXPECT_TRUE(filesys_load_str(text_t(empty).s, b, ts));
  EXPECT_TRUE(log.contains("file is zero sized: " + empty, LOGLEVEL_Warning));
  EXPECT_TRUE(buffer_is_empty(b));
  EXPECT_GT(ts, 0);

  std::string path = dir + "/data.txt";
  write_all(path, "hello");
  EXPECT_TRUE(filesys_load_str(text_t(path).s, b, ts));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data), b.num_bytes), "hello");
  buffer_free(b);

  textfile_t t;
  textfile_init(t);
  EXPECT_TRUE(textfile_load_str(t, text_t(path).s));
  EXPECT_STREQ(string_cstr(t.text), "hello");
  EXPECT_EQ(string_length(t.text), 5u);
  textfile_free(t);

  // Appending to a missing destination creates it.
  std::string dst = dir + "/history.txt";
  EXPECT_TRUE(filesys_append_file(text_t(dst).s, text_t(path).s));
  EXPECT_TRUE(filesys_append_file(text_t(dst).s, text_t(path).s));
  EXPECT_TRUE(filesys_append_file(text_t(dst).s, text_t(empty).s));
  EXPECT_EQ(read_all(dst), "hellohello");
  EXPECT_FALSE(filesys_append_file(text_t(dst).s, text_t(dir + "/nothing").s));
}

TEST_F(FileTest, ARewriteWithinTheSameSecondIsNoticed) {
  std::string path = dir + "/photo.json";
  write_all(path, "first");
  // A whole second plus 100 ms, then the rewrite 100 ms later in that second.
  stdfs::file_time_type second = std::chrono::floor<std::chrono::seconds>(stdfs::last_write_time(path));
  stdfs::last_write_time(path, second + std::chrono::milliseconds(100));
  file_t f;
  file_init(f);
  ASSERT_TRUE(file_load_str(f, text_t(path).s));
  fileinfo_t info;
  filesys_query(info, text_t(path).s);
  EXPECT_TRUE(file_is_current(f, info));
  // Same size, same second: only the sub-second time tells them apart.
  write_all(path, "secnd");
  stdfs::last_write_time(path, second + std::chrono::milliseconds(200));
  filesys_query(info, text_t(path).s);
  EXPECT_EQ(info.timestamp, f.timestamp);
  EXPECT_FALSE(file_is_current(f, info));
  file_free(f);
}

TEST_F(FileTest, LargeFilesAreMappedNotRead) {
  for (u64 size : {FILE_MAP_THRESHOLD, FILE_MAP_THRESHOLD + 1}) {
    std::string path = dir + "/big" + std::to_string(size);
    {
      std::ofstream out(path, std::ios::binary);
    }
    stdfs::resize_file(path, size);  // sparse: no disk used
    file_t f;
    file_init(f);
    EXPECT_TRUE(file_load_str(f, text_t(path).s));
    EXPECT_EQ(f.buffer.num_bytes, size);
    EXPECT_EQ(f.mapping != nullptr, size > FILE_MAP_THRESHOLD) << size;
    EXPECT_EQ(f.buffer.storage, size > FILE_MAP_THRESHOLD ? BUFFERSTORAGE_ConstReference : BUFFERSTORAGE_DynamicAllocation);
    file_free(f);
    stdfs::remove(path);
  }
}

TEST_F(FileTest, SafeSaveReplacesTheTargetAndLeavesNoTemporaryFile) {
  std::string path = dir + "/options.json";
  write_all(path, "old contents");
  buffer_t b;
  buffer_init_const(b, "new", 3);
  EXPECT_TRUE(filesys_save_str(text_t(path).s, b, FILEFLAG_SafeSave));
  EXPECT_EQ(read_all(path), "new");
  int entries = 0;
  for (auto& e : stdfs::directory_iterator(dir)) entries += e.path().filename() != "" ? 1 : 0;
  EXPECT_EQ(entries, 1);

  file_t f;
  file_init(f);
  buffer_t c;
  buffer_init(c);
  buffer_set_bytes(c, "saved", 5);
  EXPECT_TRUE(file_save_str(f, text_t(path).s, c, FILEFLAG_SafeSave));
  EXPECT_EQ(f.buffer.data, c.data);  // the saved bytes are shared, not copied
  EXPECT_GT(file_timestamp(f), 0);
  file_free(f);
  buffer_free(c);
}

// A full disk (here: a file-size limit) during a safe save keeps the old file.
TEST_F(FileTest, SafeSaveOnAFullDiskKeepsTheOldContents) {
  std::string path = dir + "/db.json";
  std::string old(500, 'o');
  write_all(path, old);
  std::string bigger(8000, 'n');
  buffer_t b;
  buffer_init_const(b, bigger.data(), bigger.size());

  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  sighandler_t prev = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  bool ok = filesys_save_str(text_t(path).s, b, FILEFLAG_SafeSave);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, prev);

  EXPECT_FALSE(ok);
  EXPECT_EQ(read_all(path), old);
  EXPECT_TRUE(log.contains("failed to save to temp filename, target left unchanged: " + path, LOGLEVEL_Error))
      << log.dump();
  int entries = 0;
  for (auto& e : stdfs::directory_iterator(dir)) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1) << "a temporary file was left behind";
}

TEST_F(FileTest, SafeSaveFallsBackToADirectWriteOnlyWithoutATemporaryFile) {
  // A folder where no new file can be made, but its file can still be written.
  std::string ro = dir + "/ro";
  stdfs::create_directories(ro);
  std::string path = ro + "/file.txt";
  write_all(path, "old");
  bool root = geteuid() == 0;
  if (root ? !test::set_immutable(ro, true) : chmod(ro.c_str(), 0555) != 0)
    GTEST_SKIP() << "cannot lock the folder here";
  buffer_t b;
  buffer_init_const(b, "new", 3);
  bool saved = filesys_save_str(text_t(path).s, b, FILEFLAG_SafeSave);
  if (root) test::set_immutable(ro, false);
  chmod(ro.c_str(), 0755);
  EXPECT_TRUE(saved);
  EXPECT_EQ(read_all(path), "new");
  EXPECT_TRUE(log.contains("failed to get temp filename, fallback to direct save: " + path, LOGLEVEL_Warning));
}

}  // namespace
}  // namespace zu
