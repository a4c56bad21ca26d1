/*
 * Saves, loads, opens and appends real files in a temporary folder, then checks the bytes on disk,
 * the file attributes and the captured log lines. Many of the tests drive FILEFLAG_SafeSave, where
 * the new bytes go to a temporary file that then takes the target's place by a rename. They make
 * that path fail at different stages and check which contents survive and whether a temporary file
 * stays behind. Helpers further down do one safe save, run one that a signal ends, and list
 * folders or read inodes for the checks. Limits, signal handling, the umask and folder locks are
 * put back before results are checked.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "zu/core/core_file.h"
#include "zu_test.h"

namespace zu {
namespace {

namespace stdfs = std::filesystem;

// Gives each test its own folder, which several tests rely on when they count or list all entries
// to find leftover temporary files.
class FileTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    dir = test::make_temp_dir("file");
  }
  std::string dir;
};

using test::text_t;

// Each case is saved directly and safely, and both ways must give the same bytes.
// FILEFLAG_TextTerminator drops one trailing zero byte if there is one, and FILEFLAG_UTF8Bom puts
// three mark bytes in front, even when there is no text at all.
TEST_F(FileTest, SavesWriteMarkAndTextAsAsked) {
  struct {
    const char* bytes;
    // Counts the literal's own terminator where a case wants it: "abc" with 4 is a, b, c and 0, so
    // the terminator flag cuts the text to 3 bytes, and with the mark the file has 6.
    u64 n;
    u32 flags;
    // A std::string with its own length, because one case expects a zero byte inside the file and
    // a plain C string would end there.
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
      // The counter moves on with each run, so five cases times two modes write out0.bin to
      // out9.bin and no save meets an older file.
      std::string path = dir + "/out" + std::to_string(i++) + ".bin";
      buffer_t b;
      buffer_init_const(b, c.bytes, c.n);
      EXPECT_TRUE(filesys_save_str(text_t(path).s, b, c.flags | safe));
      EXPECT_EQ(test::file_read(path), c.expect) << path;
    }
  }
  string_t t;
  string_init_const(t, "abc");
  std::string path = dir + "/text.txt";
  // The text save writes the mark even with flags 0, while filesys_save_str above writes it on
  // request.
  EXPECT_TRUE(filesys_save_text_str(text_t(path).s, t, 0));
  EXPECT_EQ(test::file_read(path), "\xEF\xBB\xBF" "abc");
}

TEST_F(FileTest, OpeningByFlags) {
  // The line about a missing file is logged at verbose level, so that level has to be on before
  // the open. It is switched off again at the end of the test.
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_General, true);
  filestream_t s;
  filestream_init(s);
  std::string missing = dir + "/missing.txt";
  EXPECT_FALSE(filestream_open_str(s, text_t(missing).s, FILEFLAG_Read));
  EXPECT_TRUE(log.contains("file does not exist: " + missing, LOGLEVEL_Verbose));
  EXPECT_FALSE(stdfs::exists(missing));

  std::string nested = dir + "/a/b/new.txt";
  // Neither "a" nor "b" exists yet, so the open succeeds only because FILEFLAG_CreateDir makes the
  // whole chain of folders.
  EXPECT_TRUE(filestream_open_str(s, text_t(nested).s, FILEFLAG_Write | FILEFLAG_CreateDir));
  fputs("one", filestream_fp(s));
  filestream_close(s);
  EXPECT_TRUE(filestream_open_str(s, text_t(nested).s, FILEFLAG_Write | FILEFLAG_Append));
  // Right after an append open the size already counts the old bytes, 3 for "one". Without
  // FILEFLAG_Append the old text would not survive to give "onetwo" below.
  EXPECT_EQ(filestream_size(s), 3u);
  fputs("two", filestream_fp(s));
  filestream_close(s);
  EXPECT_EQ(test::file_read(nested), "onetwo");

  // Opening a folder is logged as an error, while a missing file gets just a verbose line.
  EXPECT_FALSE(filestream_open_str(s, text_t(dir).s, FILEFLAG_Read));
  EXPECT_TRUE(log.contains("file is actually a directory: " + dir, LOGLEVEL_Error));
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_General, false);
}

TEST_F(FileTest, LoadingWholeFiles) {
  std::string empty = dir + "/empty.bin";
  test::file_write(empty, "");
  buffer_t b;
  buffer_init(b);
  // Starts at a value that the check below rejects, which proves that a load sets the time even
  // when the file has no bytes.
  s64 ts = -1;
  // An empty file is a successful load with a warning, so callers have to look at the buffer and
  // not at the result to notice it.
  EXPECT_TRUE(filesys_load_str(text_t(empty).s, b, ts));
  EXPECT_TRUE(log.contains("file is zero sized: " + empty, LOGLEVEL_Warning));
  EXPECT_TRUE(buffer_is_empty(b));
  EXPECT_GT(ts, 0);

  std::string path = dir + "/data.txt";
  test::file_write(path, "hello");
  // Loads into the buffer that the empty file was loaded into, without freeing it in between. The
  // byte count is exactly 5, with no terminator counted.
  EXPECT_TRUE(filesys_load_str(text_t(path).s, b, ts));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data), b.num_bytes), "hello");
  buffer_free(b);

  textfile_t t;
  textfile_init(t);
  EXPECT_TRUE(textfile_load_str(t, text_t(path).s));
  EXPECT_STREQ(string_cstr(t.text), "hello");
  EXPECT_EQ(string_length(t.text), 5u);
  textfile_free(t);

  // A NUL byte makes a file no text: the load fails and leaves an empty, sound string.
  std::string binary = dir + "/binary.txt";
  // The length 5 is given because the literal alone would stop at the zero byte, and the file
  // would then be the valid text "ab".
  test::file_write(binary, std::string("ab\0cd", 5));
  textfile_t nul;
  textfile_init(nul);
  EXPECT_FALSE(textfile_load_str(nul, text_t(binary).s));
  EXPECT_TRUE(log.contains("file holds a NUL byte, not text: " + binary, LOGLEVEL_Error));
  EXPECT_EQ(string_length(nul.text), 0u);
  textfile_free(nul);

  // Appending to a missing destination creates it.
  std::string dst = dir + "/history.txt";
  // The first call creates the destination with 5 bytes, the second adds 5 more, and the empty
  // source adds none but still counts as success. A missing source, tried last, is a failure.
  EXPECT_TRUE(filesys_append_file(text_t(dst).s, text_t(path).s));
  EXPECT_TRUE(filesys_append_file(text_t(dst).s, text_t(path).s));
  EXPECT_TRUE(filesys_append_file(text_t(dst).s, text_t(empty).s));
  EXPECT_EQ(test::file_read(dst), "hellohello");
  EXPECT_FALSE(filesys_append_file(text_t(dst).s, text_t(dir + "/nothing").s));
}

TEST_F(FileTest, ARewriteWithinTheSameSecondIsNoticed) {
  std::string path = dir + "/photo.json";
  test::file_write(path, "first");
  // A whole second plus 100 ms, then the rewrite 100 ms later in that second.
  stdfs::file_time_type second = std::chrono::floor<std::chrono::seconds>(stdfs::last_write_time(path));
  // Fixed offsets inside one second make the test independent of when it runs and of how long the
  // steps take.
  stdfs::last_write_time(path, second + std::chrono::milliseconds(100));
  file_t f;
  file_init(f);
  ASSERT_TRUE(file_load_str(f, text_t(path).s));
  fileinfo_t info;
  filesys_query(info, text_t(path).s);
  EXPECT_TRUE(file_is_current(f, info));
  // Same size, same second: only the sub-second time tells them apart.
  test::file_write(path, "secnd");
  // Has to follow the write, since writing moves the modification time to the present and would
  // put the file in another second.
  stdfs::last_write_time(path, second + std::chrono::milliseconds(200));
  filesys_query(info, text_t(path).s);
  // The timestamp holds whole seconds, so +100 ms and +200 ms give the same value. file_is_current
  // must therefore compare a finer time as well, or this rewrite of equal length would go unseen.
  EXPECT_EQ(info.timestamp, f.timestamp);
  EXPECT_FALSE(file_is_current(f, info));
  file_free(f);
}

// Pins the border: a file of exactly FILE_MAP_THRESHOLD bytes is read into allocated memory, and
// one byte more makes it mapped.
TEST_F(FileTest, LargeFilesAreMappedNotRead) {
  for (u64 size : {FILE_MAP_THRESHOLD, FILE_MAP_THRESHOLD + 1}) {
    std::string path = dir + "/big" + std::to_string(size);
    {
      // The inner scope closes the new, empty file before it is grown by its path.
      std::ofstream out(path, std::ios::binary);
    }
    stdfs::resize_file(path, size);  // sparse: no disk used
    file_t f;
    file_init(f);
    EXPECT_TRUE(file_load_str(f, text_t(path).s));
    EXPECT_EQ(f.buffer.num_bytes, size);
    EXPECT_EQ(f.mapping != nullptr, size > FILE_MAP_THRESHOLD) << size;
    // A mapped buffer merely refers to the mapping, so its bytes are valid no longer than the
    // file_t that holds the mapping.
    EXPECT_EQ(f.buffer.storage, size > FILE_MAP_THRESHOLD ? BUFFERSTORAGE_ConstReference : BUFFERSTORAGE_DynamicAllocation);
    file_free(f);
    stdfs::remove(path);
  }
}

TEST_F(FileTest, SafeSaveReplacesTheTargetAndLeavesNoTemporaryFile) {
  std::string path = dir + "/options.json";
  test::file_write(path, "old contents");
  buffer_t b;
  buffer_init_const(b, "new", 3);
  EXPECT_TRUE(filesys_save_str(text_t(path).s, b, FILEFLAG_SafeSave));
  EXPECT_EQ(test::file_read(path), "new");
  int entries = 0;
  // Counts whatever is in the folder, so a leftover temporary file would make it 2.
  for (auto& e : stdfs::directory_iterator(dir)) entries += e.path().filename() != "" ? 1 : 0;
  EXPECT_EQ(entries, 1);

  file_t f;
  file_init(f);
  buffer_t c;
  buffer_init(c);
  buffer_set_bytes(c, "saved", 5);
  // Saving also fills the file_t, as a load would: it gets the contents and a timestamp without
  // reading the file back.
  EXPECT_TRUE(file_save_str(f, text_t(path).s, c, FILEFLAG_SafeSave));
  EXPECT_EQ(f.buffer.data, c.data);  // the saved bytes are shared, not copied
  EXPECT_GT(file_timestamp(f), 0);
  file_free(f);
  buffer_free(c);
}

// A full disk (here: a file-size limit) during a safe save keeps the old file.
TEST_F(FileTest, SafeSaveOnAFullDiskKeepsTheOldContents) {
  std::string path = dir + "/db.json";
  // 500 bytes fit under the 4096-byte limit set below and the 8000 new ones do not, so the save
  // breaks off partway through its temporary file.
  std::string old(500, 'o');
  test::file_write(path, old);
  std::string bigger(8000, 'n');
  buffer_t b;
  buffer_init_const(b, bigger.data(), bigger.size());

  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default SIGXFSZ ends the process. With the signal ignored, the write beyond the limit
  // returns an error instead, which is what a full disk looks like to the save.
  sighandler_t prev = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again without privileges.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  // The result is kept for later, so that the limit and the signal handling are back to normal
  // before a failed check has to write any output.
  bool ok = filesys_save_str(text_t(path).s, b, FILEFLAG_SafeSave);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, prev);

  EXPECT_FALSE(ok);
  // No direct write may be tried after this failure: it would truncate the old file and then hit
  // the same full disk.
  EXPECT_EQ(test::file_read(path), old);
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
  test::file_write(path, "old");
  // Permission bits do not stop root, so root needs the immutable attribute on the folder. For
  // other users mode 0555 is enough to forbid new entries.
  bool root = geteuid() == 0;
  if (root ? !test::set_immutable(ro, true) : chmod(ro.c_str(), 0555) != 0)
    GTEST_SKIP() << "cannot lock the folder here";
  buffer_t b;
  buffer_init_const(b, "new", 3);
  // The folder refuses a temporary file, yet the existing file can be opened for writing. Nothing
  // has been written at that point, so a direct save is the one way left to store the bytes.
  bool saved = filesys_save_str(text_t(path).s, b, FILEFLAG_SafeSave);
  // Unlocks before the checks, so the folder can be cleaned up whatever they find.
  if (root) test::set_immutable(ro, false);
  chmod(ro.c_str(), 0755);
  EXPECT_TRUE(saved);
  EXPECT_EQ(test::file_read(path), "new");
  EXPECT_TRUE(log.contains("failed to get temp filename, fallback to direct save: " + path, LOGLEVEL_Warning));
}

// The names in a folder, sorted.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& e : stdfs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The result of stat is not checked: for a missing path the struct stays zeroed, which shows up as
// inode 0 and mode 0.
struct stat stat_of(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st;
}

// Passes no other flag, so a missing folder is not created and the save then fails. One case of
// the descriptor test uses that.
bool save_safely(const std::string& path, const std::string& bytes) {
  buffer_t b;
  buffer_init_const(b, bytes.data(), bytes.size());
  return filesys_save_str(text_t(path).s, b, FILEFLAG_SafeSave);
}

TEST_F(FileTest, SafeSaveKeepsTheTargetsModeAndANewFileFollowsTheUmask) {
  // The read-only mode 0444 works too, because a rename needs write permission on the folder and
  // not on the file it replaces.
  for (mode_t mode : {0600, 0640, 0755, 0444}) {
    // The number is printed in decimal, so mode 0600 gives the file name mode384.
    std::string path = dir + "/mode" + std::to_string(mode);
    test::file_write(path, "old");
    chmod(path.c_str(), mode);
    ino_t before = stat_of(path).st_ino;
    EXPECT_TRUE(save_safely(path, "new"));
    EXPECT_EQ(test::file_read(path), "new");
    EXPECT_NE(stat_of(path).st_ino, before);  // replaced by the rename, not written in place
    // The mask drops the file type and keeps the permission bits together with set-user-ID,
    // set-group-ID and sticky.
    EXPECT_EQ(stat_of(path).st_mode & 07777, mode) << std::oct << mode;
  }
  // A new file starts from 0666 less the umask: 0666 without the bits of 027 is 0640. A temporary
  // file made with private permissions must be widened to that before it takes the name.
  mode_t saved = umask(027);
  bool ok = save_safely(dir + "/fresh", "new");
  umask(saved);
  EXPECT_TRUE(ok);
  EXPECT_EQ(stat_of(dir + "/fresh").st_mode & 07777, 0640u);
}

TEST_F(FileTest, SafeSaveThroughASymbolicLinkReplacesTheFileItNames) {
  stdfs::create_directories(dir + "/real");
  test::file_write(dir + "/real/a.json", "old");
  test::file_write(dir + "/real/b.json", "old");
  struct {
    const char* link;
    const char* points_to;
    const char* real;
  } cases[] = {
      {"abs", nullptr, "/real/a.json"},           // absolute link
      {"rel", "real/b.json", "/real/b.json"},     // relative to the link's folder
      {"chain", "rel", "/real/b.json"},           // a link to a link
      {"dangling", "real/new.json", "/real/new.json"},  // names a file still to make
  };
  for (auto& c : cases) {
    std::string link = dir + "/" + c.link;
    // A null points_to stands for an absolute link, built here because the folder's path is not
    // known before the test runs.
    std::string to = c.points_to ? c.points_to : dir + c.real;
    // The order of the cases matters: "chain" points to "rel", which the round before has made.
    ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0);
    EXPECT_TRUE(save_safely(link, std::string("via ") + c.link));
    // A rename onto the link's own name would turn the link into a regular file and leave the real
    // file old.
    EXPECT_TRUE(stdfs::is_symlink(link)) << c.link;
    EXPECT_EQ(stdfs::read_symlink(link).string(), to);
    EXPECT_EQ(test::file_read(dir + c.real), std::string("via ") + c.link);
  }
  // The exact list shows two things: the dangling link's target was created where the link points,
  // and no temporary file stayed in the real folder.
  EXPECT_EQ(entries(dir + "/real"), (std::vector<std::string>{"a.json", "b.json", "new.json"}));
}

TEST_F(FileTest, SafeSaveOfTheLongestNamesStaysSafe) {
  std::vector<std::string> names;
  // 255 bytes is the usual limit for a file name on Linux, so a temporary name made by adding
  // characters to these names would be too long.
  for (size_t length : {245, 250, 255}) {
    // The 5 is the length of ".json": for 245 there are 240 letters before it.
    std::string name = std::string(length - 5, 'n') + ".json";
    std::string path = dir + "/" + name;
    test::file_write(path, "old");
    ino_t before = stat_of(path).st_ino;
    EXPECT_TRUE(save_safely(path, "new"));
    EXPECT_EQ(test::file_read(path), "new");
    // A new inode proves that the rename took place. The contents alone would look the same after
    // a direct write.
    EXPECT_NE(stat_of(path).st_ino, before) << length;
    names.push_back(name);
  }
  EXPECT_FALSE(log.contains("fallback to direct save")) << log.dump();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(entries(dir), names);
}

// A save ended by a signal midway through its temporary file (here: the file-size
// limit, whose signal ends the process) leaves that file behind.
void killed_save(const std::string& path) {
  // The save runs in a child process, because the signal that interrupts it also ends the process.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Sets the hard limit as well. Nothing needs restoring, since the limit goes away with the
    // child.
    struct rlimit small = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &small);
    // The child inherits ignored signals, and an ignored SIGXFSZ would turn the kill into an
    // ordinary write error that the save could clean up after.
    signal(SIGXFSZ, SIG_DFL);
    save_safely(path, std::string(100000, 'k'));
    // Reached only if the save was not killed. It ends the child without running the test
    // program's exit handlers, and the parent then fails on WIFSIGNALED.
    _exit(0);
  }
  int status = 0;
  // Waiting for the child means its leftover file is in its final state before the caller lists
  // the folder.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
}

TEST_F(FileTest, TheNextSaveRemovesTheTemporaryFilesOfAKilledSave) {
  test::file_write(dir + "/a.json", "old a");
  test::file_write(dir + "/b.json", "old b");
  killed_save(dir + "/a.json");
  killed_save(dir + "/b.json");
  std::vector<std::string> first = entries(dir);
  // Two targets and one leftover for each.
  EXPECT_EQ(first.size(), 4u);
  killed_save(dir + "/a.json");  // removes the first one's file, leaves its own
  std::vector<std::string> second = entries(dir);
  EXPECT_EQ(second.size(), 4u);
  // The count stays 4, one leftover gone and one added, so it is the changed name that shows the
  // first leftover was really removed.
  EXPECT_NE(second, first);
  EXPECT_EQ(test::file_read(dir + "/a.json"), "old a");
  EXPECT_TRUE(save_safely(dir + "/a.json", "new a"));
  // The clean-up goes by target: saving a.json takes away its own leftover and not the one of
  // b.json, which another save might still be writing.
  EXPECT_EQ(entries(dir).size(), 3u);  // b's stays until b is saved
  EXPECT_EQ(test::file_read(dir + "/a.json"), "new a");
  EXPECT_TRUE(save_safely(dir + "/b.json", "new b"));
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.json", "b.json"}));
}

TEST_F(FileTest, SafeSaveCopiesOverTheTargetWhenTheRenameFails) {
  // In an append-only folder new files can be made, but none renamed or removed.
  std::string folder = dir + "/append";
  stdfs::create_directories(folder);
  std::string path = folder + "/settings.json";
  test::file_write(path, "old");
  chmod(path.c_str(), 0640);
  // Setting the attribute needs privileges and support by the file system, so the test is skipped
  // where either is lacking.
  if (!test::set_append_only(folder, true)) GTEST_SKIP() << "cannot make an append-only folder here";
  ino_t before = stat_of(path).st_ino;
  bool saved = save_safely(path, "new contents");
  // Lifted before the checks so that the folder can be cleaned up. The entries are not counted,
  // because the temporary file could not be removed from such a folder either.
  test::set_append_only(folder, false);
  EXPECT_TRUE(saved);
  EXPECT_EQ(test::file_read(path), "new contents");
  EXPECT_EQ(stat_of(path).st_ino, before);  // the bytes were copied into the target
  EXPECT_EQ(stat_of(path).st_mode & 07777, 0640u);
  EXPECT_TRUE(log.contains("failed to rename from temp filename, fallback to temp copy: " + path, LOGLEVEL_Warning));
}

// The listing itself holds a descriptor open while it runs. It does so in both readings, so it
// cancels out when they are compared.
size_t open_descriptors() { return entries("/proc/self/fd").size(); }

TEST_F(FileTest, NoDescriptorIsLeftOpen) {
  test::file_write(dir + "/source.txt", "source");
  string_t text;
  string_init(text);
  buffer_t bytes;
  buffer_init(bytes);
  buffer_t abc;
  buffer_init_const(abc, "abc", 3);
  s64 timestamp = 0;
  // Results are ignored on purpose: the save into a missing folder fails, and failing paths must
  // close their descriptors too.
  struct {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"safe save over a file", [&] { save_safely(dir + "/source.txt", "replaced"); }},
      {"safe save of a new file", [&] { save_safely(dir + "/new.txt", "new"); }},
      {"safe save into a missing folder", [&] { save_safely(dir + "/missing/x.txt", "x"); }},
      {"direct save", [&] { filesys_save_str(text_t(dir + "/direct.txt").s, abc, 0); }},
      {"stream open and close",
       [&] {
         filestream_t s;
         filestream_init(s);
         filestream_open_str(s, text_t(dir + "/source.txt").s, FILEFLAG_Read);
         filestream_close(s);
       }},
      {"load", [&] { filesys_load_str(text_t(dir + "/source.txt").s, bytes, timestamp); }},
      {"load text", [&] { filesys_load_text_str(text_t(dir + "/source.txt").s, text, timestamp); }},
      {"append", [&] { filesys_append_file(text_t(dir + "/direct.txt").s, text_t(dir + "/source.txt").s); }},
  };
  // Cases run in order and build on each other: "append" adds to the direct.txt that "direct save"
  // made.
  for (auto& c : cases) {
    size_t before = open_descriptors();
    c.run();
    EXPECT_EQ(open_descriptors(), before) << c.name;
  }
  string_free(text);
  buffer_free(bytes);
}

}  // namespace
}  // namespace zu
