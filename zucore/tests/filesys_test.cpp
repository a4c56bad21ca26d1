// File-system queries and operations, with the exact lines they log.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zu/core/core_filesys.h"
#include "zu_test.h"

namespace zu {
namespace {

namespace stdfs = std::filesystem;
using test::CoreTest;
using ::testing::ElementsAre;

// Builds the exact line to expect. For "copy" and ENOENT it is "file copy error: system : 2 (No
// such file or directory)". strerror supplies the text, so it follows the system's own wording.
std::string error_line(const char* what, int code) {
  return std::string("file ") + what + " error: system : " + std::to_string(code) + " (" + strerror(code) + ")";
}


// Makes a file impossible to write or remove until the end of the scope: with the
// immutable attribute as root (whom permissions do not stop), else by taking
// away the write permissions of the file and of its folder. `error` is then the
// errno the system gives, or 0 when neither way is available here.
class LockedFile {
 public:
  explicit LockedFile(const std::string& path) : path_(path), dir_(stdfs::path(path).parent_path().string()) {
    if (geteuid() == 0) {
      // When the attribute cannot be set, error stays 0 and the tests skip themselves.
      if (test::set_immutable(path_, true)) error = EPERM;
    } else if (chmod(path_.c_str(), 0444) == 0 && chmod(dir_.c_str(), 0555) == 0) {
      error = EACCES;
    }
  }
  // The attribute goes first, because an immutable file refuses chmod. The modes set afterwards
  // are fixed values and not the earlier ones. All of this runs even when locking failed or got
  // only halfway.
  ~LockedFile() {
    if (geteuid() == 0) test::set_immutable(path_, false);
    chmod(dir_.c_str(), 0755);
    chmod(path_.c_str(), 0644);
  }
  int error = 0;

 private:
  std::string path_, dir_;
};

class FilesysTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The operations announce themselves at verbose level, and the tests compare those lines
    // exactly.
    log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_General, true);
    dir = test::make_temp_dir("filesys");
    string_init(a);
    string_init(b);
  }
  void TearDown() override {
    string_free(a);
    string_free(b);
    CoreTest::TearDown();
  }
  std::string at(const std::string& name) const { return dir + "/" + name; }
  // A and B each refill one string of the fixture, so a call can take one of each. A second A in
  // the same call would overwrite the first, and the reference holds the text only until the next
  // A.
  const string_t& A(const std::string& s) {
    string_set_cstr(a, s.c_str());
    return a;
  }
  const string_t& B(const std::string& s) {
    string_set_cstr(b, s.c_str());
    return b;
  }
  // Holds error lines only, so a test can ignore the verbose announcements. lines() below has all
  // levels in order, for tests that pin the whole log.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& l : log.lines())
      if (l.level == LOGLEVEL_Error) out.push_back(l.text);
    return out;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& l : log.lines()) out.push_back(l.text);
    return out;
  }

  std::string dir;
  string_t a, b;
};

TEST_F(FilesysTest, QueryReportsFilesFoldersAndNothing) {
  test::file_write(at("f.bin"), std::string(1234, 'x'));
  // A fixed time in the past shows that the value comes from the file and not from the clock.
  utimbuf t{1600000000, 1600000000};
  ASSERT_EQ(utime(at("f.bin").c_str(), &t), 0);
  stdfs::create_directory(at("sub"));
  utimbuf d{1500000000, 1500000000};
  ASSERT_EQ(utime(at("sub").c_str(), &d), 0);

  fileinfo_t info;
  filesys_query(info, A(at("f.bin")));
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.is_dir);
  EXPECT_EQ(info.size, 1234u);
  EXPECT_EQ(info.timestamp, 1600000000);

  filesys_query(info, A(at("sub")));
  EXPECT_TRUE(info.exists);
  EXPECT_TRUE(info.is_dir);
  // A folder reports size 0, whatever size the file system gives for it.
  EXPECT_EQ(info.size, 0u);
  EXPECT_EQ(info.timestamp, 1500000000);

  // Three kinds of nothing: a name that does not exist, a path that goes through a regular file as
  // if it were a folder, and an empty path.
  for (const std::string& missing : {at("none"), at("f.bin/inside"), std::string()}) {
    // Starts with every checked field set, so a query that returned early without clearing them
    // would be caught.
    info = fileinfo_t{true, true, 5, 5};
    filesys_query(info, A(missing));
    EXPECT_FALSE(info.exists) << missing;
    EXPECT_FALSE(info.is_dir);
    EXPECT_EQ(info.size, 0u);
    EXPECT_EQ(info.timestamp, 0);
  }
  EXPECT_TRUE(log.contains("filesys query: " + at("f.bin"), LOGLEVEL_Verbose));
  // The file, the folder and the three missing paths make 5, so a query is logged even when it
  // finds nothing. The filesys_exists calls come after this count.
  EXPECT_EQ(log.count("filesys query: ", LOGLEVEL_Verbose), 5u);

  path_t p;
  path_init(p);
  // The trailing slash must not keep the folder from being found.
  path_set(p, A(at("sub/")));
  EXPECT_TRUE(filesys_exists(p));
  EXPECT_TRUE(filesys_exists_str(A(at("f.bin"))));
  EXPECT_FALSE(filesys_exists_str(A(at("none"))));
  path_free(p);
}

TEST_F(FilesysTest, QueryCountsAnUnreadablePathAsMissing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  stdfs::create_directory(at("closed"));
  test::file_write(at("closed/f.txt"), "x");
  // Without search permission on the folder, the file inside cannot be examined, and the query
  // reports it as missing instead of failing.
  chmod(at("closed").c_str(), 0);
  EXPECT_FALSE(filesys_exists_str(A(at("closed/f.txt"))));
  chmod(at("closed").c_str(), 0755);
}

TEST_F(FilesysTest, CopyOverwritesTheDestination) {
  test::file_write(at("src.txt"), "new contents");
  test::file_write(at("dst.txt"), "old");
  path_t src, dst;
  path_init(src);
  path_init(dst);
  path_set(src, A(at("src.txt")));
  path_set(dst, A(at("dst.txt")));
  // The destination comes first in the arguments, while the log line reads source -> destination.
  EXPECT_TRUE(filesys_copy(dst, src));
  EXPECT_EQ(test::file_read(at("dst.txt")), "new contents");
  EXPECT_TRUE(filesys_copy_str(A(at("fresh.txt")), B(at("src.txt"))));
  EXPECT_EQ(test::file_read(at("fresh.txt")), "new contents");
  EXPECT_THAT(lines(), ElementsAre("filesys copy: " + at("src.txt") + " -> " + at("dst.txt"),
                                   "filesys copy: " + at("src.txt") + " -> " + at("fresh.txt")));
  path_free(src);
  path_free(dst);
}

TEST_F(FilesysTest, CopyFailuresLogOneErrorLine) {
  test::file_write(at("src.txt"), "data");
  // ENOENT covers both a missing source and a missing destination folder: a copy creates the file
  // but not its parents.
  const struct {
    std::string destination, source;
    int error;
  } cases[] = {
      {at("dst.txt"), at("missing.txt"), ENOENT},
      {at("no/such/dst.txt"), at("src.txt"), ENOENT},
      {at("src.txt"), at("src.txt"), EEXIST},  // onto itself: refused, the data stays
  };
  for (const auto& c : cases) {
    // Clears the lines of the case before, so that exactly one error is expected each time.
    log.clear();
    EXPECT_FALSE(filesys_copy_str(A(c.destination), B(c.source)));
    EXPECT_THAT(errors(), ElementsAre(error_line("copy", c.error))) << c.destination;
  }
  // Opening the file for writing as its own destination would have emptied it, so the refusal has
  // to come before that.
  EXPECT_EQ(test::file_read(at("src.txt")), "data");
}

TEST_F(FilesysTest, CopyOntoAReadOnlyFileFails) {
  test::file_write(at("src.txt"), "new");
  test::file_write(at("dst.txt"), "old");
  // Taken after both files are written, and released by the destructor even if a check fails or
  // the test is skipped.
  LockedFile lock(at("dst.txt"));
  if (!lock.error) GTEST_SKIP() << "no way to make a file read-only here";
  EXPECT_FALSE(filesys_copy_str(A(at("dst.txt")), B(at("src.txt"))));
  // The code depends on how the file was locked: EPERM for the immutable attribute, EACCES for
  // missing permissions.
  EXPECT_THAT(errors(), ElementsAre(error_line("copy", lock.error)));
  EXPECT_EQ(test::file_read(at("dst.txt")), "old");
}

TEST_F(FilesysTest, RenameMovesAndReplaces) {
  test::file_write(at("a.txt"), "A");
  test::file_write(at("b.txt"), "B");
  // The source comes first here, the other way round from filesys_copy_str. Mixing them up would
  // replace the file that should be kept.
  EXPECT_TRUE(filesys_rename(A(at("a.txt")), B(at("b.txt"))));
  EXPECT_FALSE(stdfs::exists(at("a.txt")));
  EXPECT_EQ(test::file_read(at("b.txt")), "A");
  EXPECT_THAT(lines(), ElementsAre("filesys rename: " + at("a.txt") + " -> " + at("b.txt")));
}

TEST_F(FilesysTest, RenameOfAFolderOrNothingIsRefusedSilently) {
  stdfs::create_directory(at("sub"));
  // The source is checked before the rename is announced, so a folder, a missing file and an empty
  // path leave no line at all, not even a verbose one.
  EXPECT_FALSE(filesys_rename(A(at("sub")), B(at("other"))));
  EXPECT_FALSE(filesys_rename(A(at("missing")), B(at("other"))));
  EXPECT_FALSE(filesys_rename(A(""), B(at("other"))));
  EXPECT_TRUE(stdfs::is_directory(at("sub")));
  EXPECT_TRUE(lines().empty()) << log.dump();
}

TEST_F(FilesysTest, RenameFailuresLogOneErrorLine) {
  test::file_write(at("a.txt"), "A");
  stdfs::create_directory(at("folder"));
  const struct {
    std::string to;
    int error;
  } cases[] = {{at("no/such/b.txt"), ENOENT}, {at("folder"), EISDIR}};
  for (const auto& c : cases) {
    log.clear();
    EXPECT_FALSE(filesys_rename(A(at("a.txt")), B(c.to)));
    // These sources are valid, so the attempt is announced first and the error follows.
    EXPECT_THAT(lines(), ElementsAre("filesys rename: " + at("a.txt") + " -> " + c.to, error_line("rename", c.error)));
  }
  EXPECT_EQ(test::file_read(at("a.txt")), "A");
}

TEST_F(FilesysTest, SetAsideKeepsTheBytesBesideOlderCopiesOrLogsWhyNot) {
  // The length is given so that the zero byte after the comma becomes part of the contents.
  // Keeping a damaged file must not treat it as text.
  const std::string bytes("{\"a\": [1,\0\xff", 10);
  test::file_write(at("store.json"), bytes);
  test::file_write(at("store.json.broken"), "older");
  EXPECT_TRUE(filesys_set_aside(A(at("store.json")), LOGCATEGORY_App));
  EXPECT_FALSE(stdfs::exists(at("store.json")));
  EXPECT_EQ(test::file_read(at("store.json.broken")), "older");
  // The plain ".broken" name is taken, so the file moves on to ".broken.1" and the older copy is
  // not overwritten.
  EXPECT_EQ(test::file_read(at("store.json.broken.1")), bytes);
  EXPECT_TRUE(log.contains("unreadable file kept as: " + at("store.json") + " -> " + at("store.json.broken.1"),
                           LOGLEVEL_Warning));
  // A folder in the way counts as taken too.
  test::file_write(at("store.json"), "third");
  // ".broken", ".broken.1" and now ".broken.2" are taken, so the next file has to become
  // ".broken.3".
  stdfs::create_directories(at("store.json.broken.2/inside"));
  EXPECT_TRUE(filesys_set_aside(A(at("store.json")), LOGCATEGORY_App));
  EXPECT_EQ(test::file_read(at("store.json.broken.3")), "third");
  EXPECT_EQ(test::file_read(at("store.json.broken.1")), bytes);

  // Nothing there: nothing to keep and nothing logged.
  log.clear();
  EXPECT_FALSE(filesys_set_aside(A(at("absent.json")), LOGCATEGORY_App));
  EXPECT_EQ(log.dump(), "");

  // Every name taken: the file stays where it was and the failure is logged.
  test::file_write(at("other.json"), "x");
  test::file_write(at("other.json.broken"), "0");
  // The highest number is included, so together with the plain name there are FILESYS_MaxAside + 1
  // names to occupy.
  for (u32 n = 1; n <= FILESYS_MaxAside; ++n) test::file_write(at("other.json.broken." + std::to_string(n)), "n");
  log.clear();
  EXPECT_FALSE(filesys_set_aside(A(at("other.json")), LOGCATEGORY_App));
  EXPECT_EQ(test::file_read(at("other.json")), "x");
  // The error names the last candidate that was tried.
  EXPECT_TRUE(log.contains("unable to keep unreadable file: " + at("other.json") + " -> " +
                               at("other.json.broken." + std::to_string(FILESYS_MaxAside)),
                           LOGLEVEL_Error));
}

// Copies and moves reach another file system too (a move as a copy and a removal).
TEST_F(FilesysTest, RenameAcrossFileSystems) {
  struct stat here {}, shm {};
  // Different device numbers mean different file systems. Between those the system's rename fails,
  // and the operation has to copy the file and remove the source.
  if (stat(dir.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // The process id keeps test runs that go on at the same time from sharing the file.
  std::string target = "/dev/shm/zu_rename_" + std::to_string(getpid());
  test::file_write(at("a.txt"), "across");
  EXPECT_TRUE(filesys_copy_str(A(target), B(at("a.txt"))));
  EXPECT_EQ(test::file_read(target), "across");
  // New contents tell the move apart from the copy before it, which left a file at the target. The
  // move therefore has to replace an existing file as well.
  test::file_write(at("a.txt"), "moved");
  EXPECT_TRUE(filesys_rename(A(at("a.txt")), B(target)));
  EXPECT_FALSE(stdfs::exists(at("a.txt")));
  EXPECT_EQ(test::file_read(target), "moved");
  // The rename that the system refused must not show up as an error, since the operation as a
  // whole succeeded.
  EXPECT_TRUE(errors().empty()) << log.dump();
  // The target lies outside the test's own folder, so it is removed by hand.
  stdfs::remove(target);
}

TEST_F(FilesysTest, DeleteFilesAndWholeFolders) {
  test::file_write(at("f.txt"), "x");
  stdfs::create_directories(at("tree/a/b"));
  test::file_write(at("tree/1.txt"), "1");
  test::file_write(at("tree/a/b/2.txt"), "2");
  path_t p;
  path_init(p);
  path_set(p, A(at("tree")));
  EXPECT_TRUE(filesys_delete_str(A(at("f.txt"))));
  EXPECT_TRUE(filesys_delete(p));
  EXPECT_FALSE(stdfs::exists(at("f.txt")));
  EXPECT_FALSE(stdfs::exists(at("tree")));
  // Deleting a file is announced, while deleting a folder tree leaves no line.
  EXPECT_THAT(lines(), ElementsAre("filesys delete: " + at("f.txt")));

  log.clear();
  // Nothing to delete gives false without an error, so false alone does not mean that a removal
  // went wrong.
  EXPECT_FALSE(filesys_delete_str(A(at("f.txt"))));
  EXPECT_FALSE(filesys_delete_str(A("")));
  EXPECT_TRUE(lines().empty()) << log.dump();
  path_free(p);
}

TEST_F(FilesysTest, DeleteRemovesALinkNotItsTarget) {
  stdfs::create_directory(at("target"));
  test::file_write(at("target/keep.txt"), "k");
  stdfs::create_directory_symlink(at("target"), at("link"));
  stdfs::create_symlink(at("gone"), at("dangling"));
  EXPECT_TRUE(filesys_delete_str(A(at("link"))));
  EXPECT_TRUE(filesys_delete_str(A(at("dangling"))));
  // symlink_status looks at the link itself. A plain exists() follows it and would call the
  // dangling link gone even if it were still there.
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(at("link"))));
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(at("dangling"))));
  // Walking into the link as if it were a folder would have removed this file.
  EXPECT_EQ(test::file_read(at("target/keep.txt")), "k");
}

TEST_F(FilesysTest, DeleteOfAFileThatCannotGoFails) {
  test::file_write(at("f.txt"), "x");
  LockedFile lock(at("f.txt"));
  if (!lock.error) GTEST_SKIP() << "no way to protect a file here";
  EXPECT_FALSE(filesys_delete_str(A(at("f.txt"))));
  // The line names the operation "remove", while the folder test below gets "remove all".
  EXPECT_THAT(lines(), ElementsAre("filesys delete: " + at("f.txt"), error_line("remove", lock.error)));
  EXPECT_TRUE(stdfs::exists(at("f.txt")));
}

// A folder counts as deleted only when everything in it went.
TEST_F(FilesysTest, DeleteOfAFolderThatCannotGoCompletelyFails) {
  stdfs::create_directories(at("tree/sub"));
  test::file_write(at("tree/a.txt"), "a");
  test::file_write(at("tree/z.txt"), "z");
  test::file_write(at("tree/sub/locked.txt"), "l");
  LockedFile lock(at("tree/sub/locked.txt"));
  if (!lock.error) GTEST_SKIP() << "no way to protect a file here";
  EXPECT_FALSE(filesys_delete_str(A(at("tree"))));
  // One error line stands for the whole tree. Whether a.txt and z.txt went is not checked, because
  // that depends on the order in which the folder is walked.
  EXPECT_THAT(errors(), ElementsAre(error_line("remove all", lock.error)));
  EXPECT_TRUE(stdfs::exists(at("tree/sub/locked.txt")));
}

TEST_F(FilesysTest, MkdirCreatesMissingParentsOnly) {
  stdfs::create_directory(at("a"));
  path_t p;
  path_init(p);
  path_set(p, A(at("a/b/c/")));
  EXPECT_TRUE(filesys_mkdir(p));
  EXPECT_TRUE(stdfs::is_directory(at("a/b/c")));
  // True means that a folder was created. One that already exists gives false with nothing logged,
  // so callers cannot take false as an error.
  EXPECT_FALSE(filesys_mkdir(p));
  EXPECT_FALSE(filesys_mkdir_str(A(at("a"))));
  EXPECT_FALSE(filesys_mkdir_str(A("")));
  EXPECT_TRUE(lines().empty()) << log.dump();
  path_free(p);
}

TEST_F(FilesysTest, MkdirFailuresLogOneErrorLine) {
  test::file_write(at("file.txt"), "x");
  const struct {
    std::string path;
    // A file in the middle of the path gives ENOTDIR, and a file at its very end gives EEXIST.
    // Unlike an existing folder, both are logged.
    int error;
  } cases[] = {{at("file.txt/sub"), ENOTDIR}, {at("file.txt"), EEXIST}};
  for (const auto& c : cases) {
    log.clear();
    EXPECT_FALSE(filesys_mkdir_str(A(c.path)));
    EXPECT_THAT(lines(), ElementsAre(error_line("mkdir", c.error))) << c.path;
  }
}

// Adds a small tree, three levels deep, and an array that the listing fills. b.txt is written
// before a.txt, so sorted output does not simply follow the order of creation.
class FilesysListTest : public FilesysTest {
 protected:
  void SetUp() override {
    FilesysTest::SetUp();
    stringarray_init(files);
    stdfs::create_directories(at("list/sub/deeper"));
    test::file_write(at("list/b.txt"), "b");
    test::file_write(at("list/a.txt"), "a");
    test::file_write(at("list/sub/c.txt"), "c");
    test::file_write(at("list/sub/deeper/d.txt"), "d");
  }
  void TearDown() override {
    stringarray_free(files);
    FilesysTest::TearDown();
  }
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    // Copies the texts out, so the matchers can compare and print them.
    for (u64 i = 0; i < stringarray_size(files); ++i) out.push_back(string_cstr(stringarray_get(files, i)));
    return out;
  }
  stringarray_t files;
};

TEST_F(FilesysListTest, ListsFilesSortedWithOrWithoutSubfolders) {
  EXPECT_TRUE(filesys_list_str(A(at("list")), false, files));
  EXPECT_THAT(listed(), ElementsAre(at("list/a.txt"), at("list/b.txt")));
  // Needed because a listing adds to the array instead of replacing what it holds.
  stringarray_clear(files);
  path_t p;
  path_init(p);
  path_set(p, A(at("list/")));
  EXPECT_TRUE(filesys_list(p, true, files));
  // The order is that of the whole path, so files of subfolders stand among the others by name and
  // not in a group for each folder.
  EXPECT_THAT(listed(), ElementsAre(at("list/a.txt"), at("list/b.txt"), at("list/sub/c.txt"),
                                    at("list/sub/deeper/d.txt")));
  path_free(p);
}

TEST_F(FilesysListTest, MergesIntoWhatIsAlreadyThere) {
  // One entry belongs between the files found and the other after them, so neither putting the new
  // names in front nor adding them at the end would give the right order.
  stringarray_insert_sorted(files, A(at("list/aa.txt")));
  stringarray_insert_sorted(files, A("/zz"));
  EXPECT_TRUE(filesys_list_str(A(at("list")), false, files));
  EXPECT_THAT(listed(), ElementsAre(at("list/a.txt"), at("list/aa.txt"), at("list/b.txt"), "/zz"));
}

// A folder of thousands of photos is listed by one sort: placing each file of the
// walk at its sorted place moves half the list per file, seconds for tens of
// thousands. The names are made out of order, so no walk order comes sorted.
TEST_F(FilesysListTest, ManyFilesAreListedWithoutMovingTheListPerFile) {
  constexpr int count = 3000;
  stdfs::create_directory(at("many"));
  for (int i = 0; i < count; ++i) {
    char name[16];
    // The step shares no factor with 3000, so each number from 0 to 2999 appears once: 0, 1237,
    // 2474, then 3711 - 3000 = 711, which gives 00711.jpg.
    std::snprintf(name, sizeof name, "%05d.jpg", (i * 1237) % count);  // 1237 is prime to 3000
    test::file_write(at("many/") + name, "");
  }
  // The counter runs on for the whole thread, so the difference is what this one listing moved.
  const u64 before = stringarray_moved_on_thread();
  EXPECT_TRUE(filesys_list_str(A(at("many")), false, files));
  // Allows fewer than 3000 moves in total, where inserting the files one at a time would take
  // millions. Counting moves instead of time keeps the test steady on slow machines.
  EXPECT_LT(stringarray_moved_on_thread() - before, u64(count));  // per file: ~count / 2
  ASSERT_EQ(stringarray_size(files), u64(count));
  // Strictly less, so a name listed twice would fail as well as one out of order.
  for (u64 i = 1; i < stringarray_size(files); ++i)
    EXPECT_LT(string_cmp(stringarray_get(files, i - 1), stringarray_get(files, i)), 0) << i;
}

TEST_F(FilesysListTest, NothingToListGivesFalse) {
  stdfs::create_directory(at("empty"));
  // Folders are not entries of the result, so a tree without files gives false even when
  // subfolders are included.
  stdfs::create_directories(at("only_folders/x/y"));
  EXPECT_FALSE(filesys_list_str(A(at("empty")), true, files));
  EXPECT_FALSE(filesys_list_str(A(at("only_folders")), true, files));
  EXPECT_FALSE(filesys_list_str(A(at("list/a.txt")), true, files));
  EXPECT_FALSE(filesys_list_str(A(at("missing")), true, files));
  EXPECT_FALSE(filesys_list_str(A(""), true, files));
  // None of the five calls may leave anything in the array.
  EXPECT_TRUE(stringarray_is_empty(files));
}

// Links to folders are listed as nothing and not walked into.
TEST_F(FilesysListTest, DoesNotFollowFolderLinks) {
  // Following this link would list c.txt and d.txt a second time under zlink, and a link to a
  // parent folder could send the walk round in circles.
  stdfs::create_directory_symlink(at("list/sub"), at("list/zlink"));
  // A link to a file is listed under its own name, not that of its target.
  stdfs::create_symlink(at("list/a.txt"), at("list/alink"));
  EXPECT_TRUE(filesys_list_str(A(at("list")), true, files));
  EXPECT_THAT(listed(), ElementsAre(at("list/a.txt"), at("list/alink"), at("list/b.txt"), at("list/sub/c.txt"),
                                    at("list/sub/deeper/d.txt")));
}

TEST_F(FilesysListTest, AnUnreadableSubfolderKeepsWhatWasFound) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  chmod(at("list/sub").c_str(), 0);
  EXPECT_TRUE(filesys_list_str(A(at("list")), true, files));
  // Checks for at least the readable files, and leaves open whether anything below the closed
  // folder is reported.
  EXPECT_THAT(listed(), ::testing::IsSupersetOf({at("list/a.txt"), at("list/b.txt")}));
  chmod(at("list/sub").c_str(), 0755);
}

TEST_F(FilesysTest, FreeSpaceAndWorkingDirectory) {
  // An empty or missing path gives 0, so the result alone does not tell a full disk from a wrong
  // path.
  EXPECT_EQ(filesys_free_space(A("")), 0u);
  EXPECT_EQ(filesys_free_space(A(at("missing"))), 0u);
  // Other programs write to the same disk meanwhile: compare loosely.
  u64 free_bytes = filesys_free_space(A(dir));
  // Compared with the space available to ordinary users, which can be less than all free space
  // because file systems may reserve a part.
  u64 expected = stdfs::space(dir).available;
  EXPECT_GT(free_bytes, 0u);
  EXPECT_NEAR(double(free_bytes), double(expected), 1e9);

  // The working directory belongs to the whole process, so the old one is kept and put back for
  // the tests that follow.
  stdfs::path before = stdfs::current_path();
  filesys_set_current_dir(A(dir));
  EXPECT_EQ(stdfs::current_path(), stdfs::path(dir));
  // A change that fails leaves the working directory as it was. The check after it is how the test
  // sees this, as no result is looked at.
  filesys_set_current_dir(A(at("missing")));
  EXPECT_EQ(stdfs::current_path(), stdfs::path(dir));
  filesys_set_current_dir(A(before.string()));
  EXPECT_EQ(stdfs::current_path(), before);
}

}  // namespace
}  // namespace zu
