// The photo folder's probe: a folder photos can be saved in, one not there yet
// whose parent takes it, and the failures with the words the window shows.
#include <cerrno>
#include <filesystem>

#include "app_support.h"
#include "zu/app/app_photofolder.h"

namespace zu::test {
namespace {

using PhotoFolderTest = CoreTest;

TEST_F(PhotoFolderTest, AFolderIsAskedByMakingAFileInIt) {
  const std::string dir = make_temp_dir("photofolder");
  write_file(dir + "/plain.txt", "x");
  const struct {
    std::string folder;
    s32 error;
  } cases[] = {
      {dir, 0},
      {dir + "/Session 1/Day 2", 0},           // made at the first save, in `dir`
      {dir + "/plain.txt", ENOTDIR},           // a file where the folder should be
      {dir + "/plain.txt/photos", ENOTDIR},
      {"/proc/photos", ENOENT},                // nothing can be made there, not even by root
  };
  for (const auto& c : cases) EXPECT_EQ(photofolder_probe(text_t(c.folder)), c.error) << c.folder;
  // The probe leaves nothing behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/Session 1"));
  std::filesystem::remove_all(dir);
}

TEST_F(PhotoFolderTest, EachFailureHasItsReason) {
  EXPECT_STREQ(photofolder_reason(0), "");
  EXPECT_STREQ(photofolder_reason(EROFS), "the folder is read-only");
  EXPECT_STREQ(photofolder_reason(EACCES), "no permission to write in the folder");
  EXPECT_STREQ(photofolder_reason(ENOSPC), "the disk is full");
  EXPECT_STREQ(photofolder_reason(EDQUOT), "the disk is full");
  EXPECT_STREQ(photofolder_reason(ENOENT), "No such file or directory");
}

}  // namespace
}  // namespace zu::test
