/*
 * Tests how photos reach the disk: choosing a free name inside the photo folder, saving with a
 * fallback folder, clearing unfinished files, renaming and hashing. photo_make_path only answers
 * which name would be used, while photo_save and photo_rename also act on it. Each test works in
 * its own temporary directory, which TearDown removes. The calls return their outcome through the
 * fixture's name and path, which the next call overwrites, so a test that needs an earlier result
 * copies it first.
 */
#include "zu/camera/camera_photofile.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zu/core/core_string.h"
#include "zu_test.h"

namespace zu {
namespace {

namespace fs = std::filesystem;

using test::str;

// A temporary photo folder and the outputs of one call.
class PhotoFileTest : public test::CoreTest {
 protected:
  void SetUp() override {
    test::CoreTest::SetUp();
    dir = test::make_temp_dir("photofile");
    // Only the path is set here. The folder does not exist until a test creates it or photo_save
    // does.
    folder = dir + "/photos";
    string_init(name);
    pathparts_init(path);
  }
  void TearDown() override {
    string_free(name);
    pathparts_free(path);
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up cannot end the test
    // run.
    fs::remove_all(dir, ec);
    test::CoreTest::TearDown();
  }

  // Runs photo_save with the usual arguments and leaves the saved name and path in the fixture. An
  // empty into means the photo folder, expected = 0 means the size is not known, and the extension
  // is always ".JPG".
  photosave_t save(const std::string& computed, const std::string& bytes, bool unique = true, u64 expected = 0,
                   const std::string& into = "", const std::string& fallback = "") {
    buffer_t data;
    buffer_init(data);
    buffer_set_bytes(data, bytes.data(), bytes.size());
    photosave_t r = photo_save(test::text_t(into.empty() ? folder : into), test::text_t(fallback),
                               test::text_t(computed), ZU_STR(".JPG"), unique, name, path, data, expected);
    buffer_free(data);
    return r;
  }

  std::string dir, folder;
  string_t name;
  pathparts_t path;
};

TEST_F(PhotoFileTest, PathsTakeTheExtensionAndTheNextFreeSuffix) {
  fs::create_directories(folder + "/Left");
  ASSERT_TRUE(photo_make_path(test::text_t(folder), ZU_STR("Left/PXM_5.CR3"), ZU_STR(".JPG"), true, name, path));
  EXPECT_EQ(str(name), "Left/PXM_5.JPG");
  EXPECT_EQ(str(path.path), folder + "/Left/PXM_5.JPG");
  test::file_write(folder + "/Left/PXM_5.JPG", "x");
  test::file_write(folder + "/Left/PXM_5_1.JPG", "x");
  // PXM_5.JPG and PXM_5_1.JPG are now taken, so the suffix counts on to _2. The .CR3 of the given
  // name is replaced before the search for a free one.
  ASSERT_TRUE(photo_make_path(test::text_t(folder), ZU_STR("Left/PXM_5.CR3"), ZU_STR(".JPG"), true, name, path));
  EXPECT_EQ(str(name), "Left/PXM_5_2.JPG");
  EXPECT_FALSE(fs::exists(folder + "/Left/PXM_5_2.JPG"));  // only a question: nothing is created
  // Without unique the plain name is returned even though that file exists.
  ASSERT_TRUE(photo_make_path(test::text_t(folder), ZU_STR("Left/PXM_5.CR3"), ZU_STR(".JPG"), false, name, path));
  EXPECT_EQ(str(name), "Left/PXM_5.JPG");
  // With an empty extension the name keeps its own.
  ASSERT_TRUE(photo_make_path(test::text_t(folder), ZU_STR("PXM_5.CR3"), ZU_STR(""), true, name, path));
  EXPECT_EQ(str(name), "PXM_5.CR3");
}

TEST_F(PhotoFileTest, PathsThatLeaveTheFolderAreRefused) {
  // Each name ends outside the folder or on the folder itself, as "a/.." does. The last leads to a
  // sibling, photos2, whose path begins with the same text as the photo folder, so comparing only
  // the start of the path would let it through.
  const char* names[] = {"../x.JPG", "a/../../x.JPG", "..", ".", "", "a/..", "Left/../../photos2/x.JPG"};
  for (const char* n : names) {
    // Filled beforehand to show that a refusal empties the output and does not leave an old name
    // behind.
    string_set_const(name, "stale");
    EXPECT_FALSE(photo_make_path(test::text_t(folder), test::text_t(n), ZU_STR(".JPG"), true, name, path)) << n;
    EXPECT_TRUE(string_is_empty(name)) << n;
    EXPECT_TRUE(string_is_empty(path.path)) << n;
  }
  EXPECT_FALSE(photo_make_path(ZU_STR(""), ZU_STR("x"), ZU_STR(".JPG"), true, name, path));
  EXPECT_TRUE(log.contains("photo path leaves the photo folder", LOGLEVEL_Error));
  // Inner ".." that stays inside is fine.
  EXPECT_TRUE(photo_make_path(test::text_t(folder), ZU_STR("a/../b/x"), ZU_STR(".JPG"), true, name, path));
  // "a/.." cancels out before the name is returned, so the result has no trace of the detour.
  EXPECT_EQ(str(name), "b/x.JPG");

}

TEST_F(PhotoFileTest, APhotoWhoseNameLeavesTheFolderIsSavedInsideUnderItsLastPart) {
  // photo_make_path refuses names that climb out, but photo_save must not lose a picture, so it
  // keeps only the last part. "C:" is dropped from "C:PXM_4", a leading dot is removed, and
  // "../..", which has no usable part, becomes "photo".
  struct row_t {
    const char* computed;
    const char* saved_as;
  } rows[] = {
      {"../escape", "escape.JPG"},     {"../../a/b/PXM_1", "PXM_1.JPG"}, {"/abs/PXM_2", "PXM_2.JPG"},
      {"..\\w\\PXM_3", "PXM_3.JPG"}, {"C:PXM_4", "PXM_4.JPG"},         {"../..", "photo.JPG"},
      {"../.hidden", "hidden.JPG"},
  };
  for (const row_t& r : rows) {
    // Cleared for each row so that the warning found below comes from this save.
    log.clear();
    ASSERT_EQ(save(r.computed, "bytes"), PHOTOSAVE_Saved) << r.computed;
    EXPECT_EQ(str(name), r.saved_as) << r.computed;
    EXPECT_EQ(test::file_read(folder + "/" + r.saved_as), "bytes") << r.computed;
    EXPECT_TRUE(log.contains(std::string("photo name leaves the photo folder: ") + r.computed, LOGLEVEL_Warning));
  }
  // This is where "../escape" would have landed if it had been followed.
  EXPECT_FALSE(fs::exists(dir + "/escape.JPG"));
}

TEST_F(PhotoFileTest, SavingCreatesFoldersAndKeepsEveryPhoto) {
  EXPECT_EQ(save("Left/PXM_5", "first"), PHOTOSAVE_Saved);
  EXPECT_EQ(str(name), "Left/PXM_5.JPG");
  EXPECT_EQ(test::file_read(folder + "/Left/PXM_5.JPG"), "first");
  EXPECT_TRUE(log.contains("photo saved in", LOGLEVEL_Info));
  EXPECT_EQ(save("Left/PXM_5", "second"), PHOTOSAVE_Saved);
  EXPECT_EQ(str(name), "Left/PXM_5_1.JPG");
  EXPECT_EQ(test::file_read(folder + "/Left/PXM_5.JPG"), "first");
  EXPECT_EQ(test::file_read(folder + "/Left/PXM_5_1.JPG"), "second");
  // Passing false for unique is what lets a save overwrite "first"; the two saves before it kept
  // both photos.
  EXPECT_EQ(save("Left/PXM_5", "third", false), PHOTOSAVE_Saved);  // not unique: replaced
  EXPECT_EQ(test::file_read(folder + "/Left/PXM_5.JPG"), "third");
}

TEST_F(PhotoFileTest, AFolderThatCannotBeMadeSavesIntoTheFallback) {
  // A plain file in the middle of the path makes creating the folder fail whatever rights the user
  // running the test has.
  test::file_write(dir + "/blocker", "a file where a folder should be");
  const std::string fallback = dir + "/fallback";
  fs::create_directories(fallback);
  // The name is already taken in the fallback folder, so the suffix rule has to hold there too.
  test::file_write(fallback + "/PXM_1.JPG", "older");
  EXPECT_EQ(save("PXM_1", "photo", true, 0, dir + "/blocker/photos", fallback), PHOTOSAVE_Saved);
  EXPECT_TRUE(log.contains("saving photo to fallback location", LOGLEVEL_Warning));
  EXPECT_EQ(str(path.path), fallback + "/PXM_1_1.JPG");
  EXPECT_EQ(test::file_read(fallback + "/PXM_1_1.JPG"), "photo");
  EXPECT_EQ(test::file_read(fallback + "/PXM_1.JPG"), "older");

  // Both folders now lie below the plain file, so no place is left. The result is Failed and both
  // outputs are emptied.
  EXPECT_EQ(save("PXM_1", "photo", true, 0, dir + "/blocker/photos", dir + "/blocker/fallback"), PHOTOSAVE_Failed);
  EXPECT_TRUE(string_is_empty(name));
  EXPECT_TRUE(string_is_empty(path.path));
  EXPECT_TRUE(log.contains("failed to save photo: ", LOGLEVEL_Error));
}

TEST_F(PhotoFileTest, AShortPhotoIsSavedButReportedShort) {
  // The length is given because the bytes include zeros, and a string built from the literal alone
  // would end at the first one.
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xDA\x00\x02\x12\x34\xFF\xD9", 16);
  struct row_t {
    std::string bytes;
    u64 expected;
    photosave_t result;
    const char* log;
  };
  // An expected size of 0 skips the size comparison. 16 bytes against 4096 is a mismatch, and the
  // first 12 bytes alone lack the end of the stream, which is noticed without any expected size.
  // The last row is not a JPEG and needs no such end.
  const row_t rows[] = {
      {jpeg, 0, PHOTOSAVE_Saved, nullptr},
      {jpeg, 16, PHOTOSAVE_Saved, nullptr},
      {jpeg, 4096, PHOTOSAVE_Short, "photo may be corrupted, detected size mismatch: 16 (expected 4096)"},
      {jpeg.substr(0, 12), 0, PHOTOSAVE_Short, "photo may be corrupted, JPEG stream has no end: 12 bytes"},
      {"II*\0 raw bytes", 0, PHOTOSAVE_Saved, nullptr},
  };
  for (const row_t& r : rows) {
    log.clear();
    EXPECT_EQ(save("PXM", r.bytes, true, r.expected), r.result) << r.expected;
    EXPECT_EQ(test::file_read(str(path.path)), r.bytes);  // saved either way
    if (r.log) {
      EXPECT_TRUE(log.contains(r.log, LOGLEVEL_Warning)) << log.dump();
    }
  }
}

TEST_F(PhotoFileTest, ThreadsSavingOneNameAtOnceGetDistinctFiles) {
  constexpr int kThreads = 8;
  std::vector<std::string> names(kThreads);
  std::vector<photosave_t> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread has its own name, path and buffer, because the fixture's are shared; results
      // and names are sized beforehand and each thread writes only its own element.
      string_t out;
      string_init(out);
      pathparts_t p;
      pathparts_init(p);
      const std::string bytes = "photo of thread " + std::to_string(t);
      buffer_t data;
      buffer_init(data);
      buffer_set_bytes(data, bytes.data(), bytes.size());
      results[t] = photo_save(test::text_t(folder), ZU_STR(""), ZU_STR("PXM_7"), ZU_STR(".JPG"), true, out, p, data, 0);
      names[t] = str(out);
      buffer_free(data);
      pathparts_free(p);
      string_free(out);
    });
  for (std::thread& t : threads) t.join();
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), size_t(kThreads));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(results[t], PHOTOSAVE_Saved);
    // Distinct names alone would not show a lost photo, so each file must still hold the bytes of
    // the thread that was given its name.
    EXPECT_EQ(test::file_read(folder + "/" + names[t]), "photo of thread " + std::to_string(t)) << names[t];
  }
  // Eight saves must use PXM_7.JPG and the suffixes _1 to _7 without a gap. Which thread gets
  // which name is left open.
  std::set<std::string> expected = {"PXM_7.JPG"};
  for (int i = 1; i < kThreads; ++i) expected.insert("PXM_7_" + std::to_string(i) + ".JPG");
  EXPECT_EQ(distinct, expected);
}

TEST_F(PhotoFileTest, TemporaryFilesLeftByAKilledSaveGoAtTheNextStartButNotOnesBeingWritten) {
  fs::create_directories(folder + "/Left");
  test::file_write(folder + "/Left/.pxm-0123456789abcdef.part", "torn");  // a killed save's file
  test::file_write(folder + "/.pxm-fedcba9876543210.part", "torn");
  test::file_write(folder + "/PXM_1.JPG", "photo");
  test::file_write(folder + "/notes.part", "the user's");
  photowrite_t w;
  photowrite_init(w);
  ASSERT_TRUE(photowrite_open(w, test::text_t(folder), ZU_STR("PXM_2"), ZU_STR(".JPG")));
  // Copied because photowrite_free below releases w, and the path is still needed to check that
  // the file is gone.
  const std::string writing = str(w.temp);
  // The two torn files count, one of them in a subfolder. The file that w still holds open is
  // passed over although it lies in the same folder, and so is notes.part, which lacks the ".pxm-"
  // start.
  EXPECT_EQ(photo_remove_temporaries(test::text_t(folder)), 2u);
  EXPECT_TRUE(log.contains("removed unfinished photo file: " + folder + "/Left/.pxm-0123456789abcdef.part",
                           LOGLEVEL_Info));
  std::set<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) left.insert(e.path().string());
  EXPECT_EQ(left, (std::set<std::string>{folder + "/PXM_1.JPG", folder + "/notes.part", writing}));
  photowrite_free(w);  // not finished: its file goes
  EXPECT_FALSE(fs::exists(writing));
  // The final name does not appear when a write is dropped before it is finished.
  EXPECT_FALSE(fs::exists(folder + "/PXM_2.JPG"));
}

TEST_F(PhotoFileTest, ANameTooLongForTheFileSystemIsShortenedKeepingExtensionAndSuffix) {
  // 252 bytes plus ".JPG" make 256, one more than the 255 that common file systems allow for a
  // name.
  const std::string stem(252, 'B');  // a long barcode
  EXPECT_EQ(save(stem, "first"), PHOTOSAVE_Saved) << log.dump();
  EXPECT_TRUE(log.contains("photo name too long, shortened to: ", LOGLEVEL_Warning));
  const std::string first = str(name);
  EXPECT_EQ(save(stem, "second"), PHOTOSAVE_Saved) << log.dump();
  const std::string second = str(name);
  EXPECT_LE(first.size(), PHOTOFILE_MAX_NAME);
  EXPECT_EQ(first.substr(first.size() - 4), ".JPG");
  // The second name has the same shortened stem with "_1" added, so the cut leaves room for a
  // suffix and the stem is not cut again.
  EXPECT_EQ(second, first.substr(0, first.size() - 4) + "_1.JPG");
  EXPECT_EQ(test::file_read(folder + "/" + first), "first");
  EXPECT_EQ(test::file_read(folder + "/" + second), "second");
  // A cut never splits a character; a folder too long is cut as well.
  std::string e_acute = "x";
  // One byte followed by 140 two-byte characters makes 281 bytes. The leading x puts each
  // character at an odd offset, so a cut at an even length would fall inside one.
  for (int i = 0; i < 140; ++i) e_acute += "\xC3\xA9";
  EXPECT_EQ(save(std::string(300, 'G') + "/" + e_acute, "third"), PHOTOSAVE_Saved) << log.dump();
  const std::string third = str(name);
  const size_t slash = third.find('/');
  // The folder part is cut to exactly the limit, and the limit applies to each part of the path
  // separately.
  EXPECT_EQ(slash, PHOTOFILE_MAX_NAME);
  EXPECT_LE(third.size() - slash - 1, PHOTOFILE_MAX_NAME);
  // The last six bytes are one whole two-byte character and the extension, which shows that the
  // cut fell between characters.
  EXPECT_EQ(third.substr(third.size() - 6), "\xC3\xA9.JPG");
  EXPECT_EQ(test::file_read(folder + "/" + third), "third");
}

TEST_F(PhotoFileTest, RenamingMovesToAFreeName) {
  ASSERT_EQ(save("PXM_1", "one"), PHOTOSAVE_Saved);
  ASSERT_EQ(save("PXM_2", "two"), PHOTOSAVE_Saved);
  const std::string one = folder + "/PXM_1.JPG";
  // PXM_2.JPG belongs to the other photo, so the moved file takes the next free name and the other
  // one is left alone.
  EXPECT_TRUE(photo_rename(test::text_t(folder), ZU_STR("PXM_2"), ZU_STR(".JPG"), true, test::text_t(one), name, path));
  EXPECT_EQ(str(name), "PXM_2_1.JPG");
  EXPECT_EQ(test::file_read(folder + "/PXM_2_1.JPG"), "one");
  EXPECT_EQ(test::file_read(folder + "/PXM_2.JPG"), "two");
  EXPECT_FALSE(fs::exists(one));
  EXPECT_TRUE(log.contains("photo renamed to: " + folder + "/PXM_2_1.JPG", LOGLEVEL_Info));
  // Renaming to its own name keeps the file where it is.
  const std::string two = folder + "/PXM_2.JPG";
  // The file's own name does not count as taken. Otherwise the photo would move to PXM_2_1 or a
  // later suffix.
  EXPECT_TRUE(photo_rename(test::text_t(folder), ZU_STR("PXM_2"), ZU_STR(".JPG"), true, test::text_t(two), name, path));
  EXPECT_EQ(str(name), "PXM_2.JPG");
  EXPECT_EQ(test::file_read(two), "two");

  EXPECT_FALSE(photo_rename(test::text_t(folder), ZU_STR("PXM_9"), ZU_STR(".JPG"), true,
                            test::text_t(folder + "/missing.JPG"), name, path));
  EXPECT_TRUE(log.contains("failed to rename photo: " + folder + "/missing.JPG", LOGLEVEL_Error));
  EXPECT_FALSE(fs::exists(folder + "/PXM_9.JPG"));  // no name left taken
  EXPECT_TRUE(string_is_empty(name));
  // Unlike saving, renaming refuses a name that leaves the folder, and the file stays where it
  // was.
  EXPECT_FALSE(
      photo_rename(test::text_t(folder), ZU_STR("../out"), ZU_STR(".JPG"), true, test::text_t(two), name, path));
  EXPECT_TRUE(fs::exists(two));
}

TEST_F(PhotoFileTest, HashesAreEightHexDigitsOfTheCityHash) {
  string_t hash, from_file;
  string_init(hash);
  string_init(from_file);
  ASSERT_EQ(save("PXM_1", "photo bytes"), PHOTOSAVE_Saved);
  buffer_t data;
  buffer_init(data);
  buffer_set_bytes(data, "photo bytes", 11);
  EXPECT_TRUE(photo_hash(hash, ZU_STR("PXM_1.JPG"), data));
  char expected[16];
  // Eight digits with leading zeros, in upper case: a hash of 0x1A2B would print as 00001A2B.
  snprintf(expected, sizeof expected, "%08X", hash32("photo bytes", 11));
  EXPECT_EQ(str(hash), expected);
  EXPECT_TRUE(log.contains(std::string("for photo: PXM_1.JPG - ") + expected, LOGLEVEL_Info));
  // path.path still points at the file saved above, so the hash read from disk must equal the one
  // made from memory.
  EXPECT_TRUE(photo_hash_file(from_file, path.path));
  EXPECT_EQ(str(from_file), expected);
  EXPECT_FALSE(photo_hash_file(from_file, test::text_t(folder + "/none.JPG")));
  EXPECT_TRUE(log.contains("failed to compute hash for photo: none.JPG", LOGLEVEL_Error));
  buffer_clear(data);
  // Empty data is not a failure; it has a hash of eight digits like other data.
  EXPECT_TRUE(photo_hash(hash, ZU_STR("empty"), data));
  EXPECT_EQ(str(hash).size(), 8u);
  buffer_free(data);
  string_free(hash);
  string_free(from_file);
}

}  // namespace
}  // namespace zu
