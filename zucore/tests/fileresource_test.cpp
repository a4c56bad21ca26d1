/*
 * Loads and saves files through shared, versioned handles and checks when the disk is really read.
 * A handle is initialised, loaded by path and freed, while the contents stay cached in a slot for
 * that path, so a later load can reuse them. A changed modification time causes one new read and
 * raises the version's counter under the same id. Reads are counted from the verbose log lines of
 * file opens, so that level must be on before the first load.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "zu/core/core_fileresource.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::text_t;

// Sets a file's modification time to the given second and nanosecond.
void set_mtime(const std::string& path, time_t seconds, long nanoseconds) {
  // The first entry is the access time and the second the modification time; both get the same
  // value.
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string contents(const fileresource_t& h) {
  const file_t* f = fileresource_get(h);
  // The marker keeps a handle without contents apart from one that holds an empty file.
  if (!f) return "<none>";
  return std::string(reinterpret_cast<const char*>(buffer_bytes(f->buffer)), f->buffer.num_bytes);
}

class FileResourceTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    dir = test::make_temp_dir("fileresource");
    // reads() counts verbose lines and would stay at 0 without this.
    log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_General, true);
  }
  // Times the file was opened for reading.
  size_t reads() { return log.count("filesys open (mode rb)", LOGLEVEL_Verbose); }
  std::string dir;
};

TEST_F(FileResourceTest, OneSharedCopyReloadedOnlyWhenTheFileChanged) {
  std::string path = dir + "/a.json";
  text_t p(path);
  test::file_write(path, "first");
  set_mtime(path, 1700000000, 100);
  fileresource_t a, b;
  typedresource_init(a);
  typedresource_init(b);
  ASSERT_TRUE(fileresource_load_str(a, p));
  EXPECT_EQ(contents(a), "first");
  // The resource's value is the modification time in whole seconds, without the 100 nanoseconds.
  EXPECT_EQ(typedresource_value(a), 1700000000u);
  ASSERT_TRUE(fileresource_load_str(b, p));
  // Both handles give the same file_t, so the second load neither read nor copied.
  EXPECT_EQ(fileresource_get(b), fileresource_get(a));
  EXPECT_EQ(reads(), 1u);
  version_t first;
  version_copy(first, b.version);
  EXPECT_EQ(first.counter, 1);
  fileresource_free(a);
  fileresource_free(b);

  // Rewritten within the same second, same size: still noticed, reloaded once.
  test::file_write(path, "again");
  // Moves the time from 100 to 900 nanoseconds within the same second.
  set_mtime(path, 1700000000, 900);
  ASSERT_TRUE(fileresource_load_str(a, p));
  EXPECT_EQ(contents(a), "again");
  EXPECT_EQ(a.version.id, first.id);
  EXPECT_EQ(a.version.counter, 2);
  fileresource_free(a);
  ASSERT_TRUE(fileresource_load_str(a, p));
  // The file has not changed since the last load, so the counter stays at 2 and the total of reads
  // too.
  EXPECT_EQ(a.version.counter, 2);
  EXPECT_EQ(reads(), 2u);
  fileresource_free(a);
}

TEST_F(FileResourceTest, MissingFilesFailAndKeepWhatIsCached) {
  std::string path = dir + "/gone.txt";
  text_t p(path);
  fileresource_t h;
  typedresource_init(h);
  EXPECT_FALSE(fileresource_load_str(h, p));  // never there
  EXPECT_FALSE(fileresource_is_valid(h));
  EXPECT_FALSE(fileresource_load_str(h, text_t("")));
  test::file_write(path, "here");
  ASSERT_TRUE(fileresource_load_str(h, p));
  fileresource_free(h);
  std::remove(path.c_str());
  // A load fails once the file is gone, even though its contents are still cached.
  EXPECT_FALSE(fileresource_load_str(h, p));
  // The cached contents stay in their slot.
  ASSERT_TRUE(typedresource_open(h, p));
  // Opening by name and acquiring does not look at the disk, which is how the old contents can
  // still be reached.
  ASSERT_TRUE(fileresource_acquire(h));
  EXPECT_EQ(contents(h), "here");
  fileresource_free(h);
}

TEST_F(FileResourceTest, SavingMakesTheBufferTheSharedContents) {
  std::string path = dir + "/sub/saved.bin";
  text_t p(path);
  buffer_t bytes;
  buffer_init(bytes);
  buffer_set_bytes(bytes, "payload", 7);
  fileresource_t h;
  typedresource_init(h);
  ASSERT_TRUE(fileresource_save_str(h, p, FILEFLAG_SafeSave | FILEFLAG_CreateDir, bytes));
  EXPECT_EQ(contents(h), "payload");
  version_t saved;
  version_copy(saved, h.version);
  EXPECT_TRUE(version_is_valid(saved));
  fileresource_free(h);

  // A later load of the untouched file uses the saved contents without a read.
  ASSERT_TRUE(fileresource_load_str(h, p));
  EXPECT_EQ(contents(h), "payload");
  EXPECT_TRUE(version_eq(h.version, saved));
  // The save opened the file just for writing, and the load recognised its time, so nothing was
  // read.
  EXPECT_EQ(reads(), 0u);
  fileresource_free(h);

  // Saving again moves the same version on.
  buffer_set_bytes(bytes, "second", 6);
  ASSERT_TRUE(fileresource_save_str(h, p, 0, bytes));
  EXPECT_EQ(h.version.id, saved.id);
  // The id stays and the counter goes up by one, so holders of the old version can see that it is
  // outdated.
  EXPECT_EQ(h.version.counter, saved.counter + 1);
  fileresource_free(h);
  buffer_free(bytes);
}

}  // namespace
}  // namespace zu
