// Path normalisation, splitting and joining, standard folders and temporary names.
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "zu/core/core_path.h"
#include "zu/core/core_regex.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::CoreTest;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null value removes the variable for the scope, so a test can cover both a changed and a
  // missing variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    // An empty variable and an absent one are different states, so the flag is kept beside the
    // text. Without it the destructor would leave an empty variable where there was none.
    had_ = old != nullptr;
    // The old text is copied before setenv or unsetenv runs, because either may invalidate the
    // pointer that getenv returned.
    if (had_) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_;
};

// Holds one path, one split record and one scratch string, made anew for each test. The base SetUp
// runs first and the base TearDown last, so all three are freed before the base class finishes.
class PathTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    path_init(path);
    pathparts_init(parts);
    string_init(text);
  }
  void TearDown() override {
    path_free(path);
    pathparts_free(parts);
    string_free(text);
    CoreTest::TearDown();
  }
  // Every call overwrites the same string and returns a reference to it, so one expression can use
  // only one result. Calls that need two strings at once take ZU_STR literals or a string of their
  // own.
  const string_t& str(const char* s) {
    string_set_cstr(text, s);
    return text;
  }
  // The path is seeded with a marker first, so a folder id that path_set_folder does not resolve
  // shows up as "/unchanged" rather than as a leftover from an earlier call.
  std::string folder(u32 which) {
    path_set(path, str("/unchanged"));
    path_set_folder(path, which);
    return path_cstr(path);
  }
  // The extension is expected with its leading dot, so stem and extension put together give the
  // name again: "photo" and ".CR3" make "photo.CR3".
  void expect_parts(const char* full, const char* dir, const char* name, const char* stem, const char* ext) {
    EXPECT_STREQ(string_cstr(parts.path), full);
    EXPECT_STREQ(path_cstr(parts.directory), dir);
    EXPECT_STREQ(string_cstr(parts.name), name);
    EXPECT_STREQ(string_cstr(parts.stem), stem);
    EXPECT_STREQ(string_cstr(parts.extension), ext);
  }

  path_t path;
  pathparts_t parts;
  string_t text;
};

// A ".." removes the component before it, so "/a/../b/./c" becomes "/b/c". With nothing before it
// to remove, as in "../x/./y", it stays. A relative path that cancels out, such as "a/..", ends up
// empty, while "/." keeps its root.
TEST_F(PathTest, SetNormalises) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/data/photos/", "/data/photos"},
      {"/a/../b/./c", "/b/c"},
      {"a//b///c/", "a/b/c"},
      {"/data/sub/..", "/data"},
      {"../x/./y", "../x/y"},
      {"/", "/"},
      {"/.", "/"},
      {"a/..", ""},
      {".", ""},
      {"./", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The path starts out filled, so the rows that expect an empty result prove that the old text
    // was replaced and not just left unset.
    path_set(path, str("/old"));
    path_set(path, str(c.in));
    EXPECT_STREQ(path_cstr(path), c.out) << c.in;
    EXPECT_EQ(path_not_empty(path), *c.out != 0) << c.in;
  }
}

TEST_F(PathTest, AppendAndJoin) {
  const struct {
    const char* base;
    const char* name;
    const char* out;
  } cases[] = {
      {"/data", "x.jpg", "/data/x.jpg"},
      {"/data/sub", "..", "/data"},
      {"/data/", "a/b/", "/data/a/b"},
      {"/data", "/abs", "/data/abs"},  // a name never replaces the folder
      {"", "x.jpg", "x.jpg"},
      {"/data", "", "/data"},
  };
  for (const auto& c : cases) {
    path_set(path, str(c.base));
    path_t joined;
    path_init(joined);
    // This first result must vanish completely when the next join writes to the same path.
    path_join(joined, path, ZU_STR("unused"));
    string_t name;
    string_init_const(name, c.name);
    // The join has to come before the append, since path is its left operand and the append
    // changes it. Both routes must then give the same text.
    path_join(joined, path, name);
    path_append(path, name);
    EXPECT_STREQ(path_cstr(path), c.out) << c.base << " + " << c.name;
    EXPECT_STREQ(path_cstr(joined), c.out) << c.base << " + " << c.name;
    // Here the output is also the left operand, so the join must not destroy its input before
    // reading it: "/data/x.jpg" has to become "/data/x.jpg/z".
    path_join(joined, joined, ZU_STR("z"));
    EXPECT_EQ(std::string(path_cstr(joined)), *c.out ? std::string(c.out) + "/z" : "z");
    string_free(name);
    path_free(joined);
  }
}

TEST_F(PathTest, CopyDoesNotNormalise) {
  path_t raw;
  path_init(raw);
  // Writing to the inner string bypasses path_set, which is how the doubled and trailing slashes
  // get in. path_copy must carry them over as they are.
  string_set_cstr(raw.path, "a//b/");
  path_copy(path, raw);
  EXPECT_STREQ(path_cstr(path), "a//b/");
  path_clear(path);
  EXPECT_FALSE(path_not_empty(path));
  path_free(raw);
}

// The input is normalised before it is split. The extension starts at the last dot of the name, so
// "archive.tar.gz" gives the stem "archive.tar" and ".gz". A dot in a directory, as in
// "/a/c.d/file", does not count.
TEST_F(PathTest, SplitsIntoDirectoryNameStemAndExtension) {
  pathparts_set(parts, str("/data/./photo.CR3"));
  expect_parts("/data/photo.CR3", "/data", "photo.CR3", "photo", ".CR3");
  pathparts_set(parts, str("/data/archive.tar.gz"));
  expect_parts("/data/archive.tar.gz", "/data", "archive.tar.gz", "archive.tar", ".gz");
  pathparts_set(parts, str("README"));
  expect_parts("README", "", "README", "README", "");
  pathparts_set(parts, str("/a/b/../c.d/file"));
  expect_parts("/a/c.d/file", "/a/c.d", "file", "file", "");
  EXPECT_STREQ(string_cstr(pathparts_stem(parts)), "file");
}

// A name whose only dot comes first would have an empty stem, and such a path is refused as a
// whole: even the "/data" of "/data/.hidden" is not kept. The record is filled beforehand so that
// the clearing can be seen.
TEST_F(PathTest, SplitOfNothingOrAStemlessNameClears) {
  for (const char* in : {"", "/data/.hidden", ".profile"}) {
    pathparts_set(parts, str("/data/photo.CR3"));
    pathparts_set(parts, str(in));
    expect_parts("", "", "", "", "");
  }
}

TEST_F(PathTest, JoinSplitsTheResult) {
  // Joining normalises across the seam: "/data/" and "sub/../x.jpeg" leave no trace of "sub" and
  // end as "/data/x.jpeg".
  pathparts_join(parts, ZU_STR("/data/"), ZU_STR("sub/../x.jpeg"));
  expect_parts("/data/x.jpeg", "/data", "x.jpeg", "x", ".jpeg");
  path_set(path, str("/cache/3"));
  pathparts_join_path(parts, path, ZU_STR("u_3.jpeg"));
  expect_parts("/cache/3/u_3.jpeg", "/cache/3", "u_3.jpeg", "u_3", ".jpeg");
  pathparts_joinf(parts, ZU_STR("/data"), "%s_%d.jpeg", "uuid", 7);
  expect_parts("/data/uuid_7.jpeg", "/data", "uuid_7.jpeg", "uuid_7", ".jpeg");
  pathparts_joinf_path(parts, path, "%s_log.txt", "tavrix4");
  expect_parts("/cache/3/tavrix4_log.txt", "/cache/3", "tavrix4_log.txt", "tavrix4_log", ".txt");
  pathparts_setf(parts, "/tmp/%s.%s", "x", "json");
  expect_parts("/tmp/x.json", "/tmp", "x.json", "x", ".json");
  pathparts_join(parts, ZU_STR(""), ZU_STR(""));
  expect_parts("", "", "", "", "");
}

TEST_F(PathTest, ReplacesExtensionStemAndFolder) {
  const struct {
    const char* ext;
    const char* out;
    const char* name;
    const char* stem;
    const char* extension;
  } cases[] = {
      {"jpeg", "/data/photo.jpeg", "photo.jpeg", "photo", ".jpeg"},
      {".jpeg", "/data/photo.jpeg", "photo.jpeg", "photo", ".jpeg"},
      {"", "/data/photo", "photo", "photo", ""},
  };
  for (const auto& c : cases) {
    // Each row starts again from the same photo, because the previous one rewrote the record. The
    // new extension may come with or without its dot, and an empty one removes the dot too.
    pathparts_set(parts, str("/data/photo.CR3"));
    pathparts_set_extension(parts, str(c.ext));
    expect_parts(c.out, "/data", c.name, c.stem, c.extension);
  }
  pathparts_set(parts, str("/data/photo.CR3"));
  // Replacing one part rebuilds the full path and the name from the parts that stay. The folder
  // change below therefore acts on "IMG_0001.CR3", not on the original name.
  pathparts_set_stem(parts, str("IMG_0001"));
  expect_parts("/data/IMG_0001.CR3", "/data", "IMG_0001.CR3", "IMG_0001", ".CR3");
  path_set(path, str("/backup/"));
  pathparts_set_dir(parts, path);
  expect_parts("/backup/IMG_0001.CR3", "/backup", "IMG_0001.CR3", "IMG_0001", ".CR3");
}

TEST_F(PathTest, CopyAndScopedHolder) {
  pathparts_t copy;
  pathparts_init(copy);
  pathparts_set(parts, str("/data/photo.CR3"));
  pathparts_copy(copy, parts);
  // Clearing the source must not touch the copy, which owns its own strings and is freed
  // separately.
  pathparts_clear(parts);
  EXPECT_STREQ(path_cstr(copy.directory), "/data");
  EXPECT_STREQ(string_cstr(copy.extension), ".CR3");
  pathparts_free(copy);

  { pathparts_scope held;
    pathparts_set(held.get(), str("/data/a.txt")); }  // freed here
  pathparts_t kept;
  {
    pathparts_scope held;
    pathparts_set(held.get(), str("/data/b.txt"));
    // release() passes ownership out of the holder, so the strings survive the end of the block
    // and must be freed by hand. kept needs no init, as this assignment fills it whole.
    kept = held.release();
  }
  EXPECT_STREQ(string_cstr(kept.name), "b.txt");
  pathparts_free(kept);
}

TEST_F(PathTest, StandardFolders) {
  // HOME and XDG_DATA_HOME must both be set when the tests run, because a std::string cannot be
  // built from a null pointer.
  std::string home = getenv("HOME");
  EXPECT_EQ(folder(FOLDER_Home), home);
  EXPECT_EQ(folder(FOLDER_AppData), std::string(getenv("XDG_DATA_HOME")));
  {
    ScopedEnv unset("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(folder(FOLDER_AppData), home + "/.local/share");
  }
  {
    // A relative XDG_DATA_HOME is ignored and treated like a missing one, so the fallback below
    // HOME applies again.
    ScopedEnv relative("XDG_DATA_HOME", "relative/share");
    EXPECT_EQ(folder(FOLDER_AppData), home + "/.local/share");
  }
  {
    ScopedEnv trailing("HOME", (home + "/").c_str());
    EXPECT_EQ(folder(FOLDER_Home), home);
  }
  std::string exe_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(folder(FOLDER_Exe), exe_dir);
  EXPECT_EQ(folder(FOLDER_AppBundle), exe_dir);
  EXPECT_EQ(folder(FOLDER_AppResource), exe_dir);
  // The override replaces the real program folder for all callers until it is reset with null, so
  // it has to be undone before the checks that expect exe_dir again.
  path_override_program_folder("/elsewhere/program");
  EXPECT_EQ(folder(FOLDER_Exe), "/elsewhere/program");
  EXPECT_EQ(folder(FOLDER_AppResource), "/elsewhere/program");
  path_override_program_folder(nullptr);
  EXPECT_EQ(folder(FOLDER_Exe), exe_dir);
  EXPECT_EQ(folder(FOLDER_ProgramFiles), "/usr/bin");
  EXPECT_EQ(folder(FOLDER_Current), std::filesystem::current_path().string());
  // Ids that stand for no folder leave the path as it was and raise no assert, unlike the temp
  // folder in the next test.
  EXPECT_EQ(folder(8), "/unchanged");
  EXPECT_EQ(folder(0xFFFFFFFF), "/unchanged");
}

TEST_F(PathTest, TheTempFolderHasNoPath) {
  // Asking for this folder is a programming error that asserts, so the fixture must be told to
  // expect it. The path stays untouched, and exactly one assert is counted.
  allow_asserts();
  EXPECT_EQ(folder(FOLDER_Temp), "/unchanged");
  EXPECT_EQ(asserts(), 1u);
  EXPECT_NE(last_assert().find(": ASSERT: 0\n"), std::string::npos) << last_assert();
}

TEST_F(PathTest, ExecutablePath) {
  pathparts_set_exe(parts);
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(std::string(string_cstr(parts.path)), exe.string());
  EXPECT_EQ(std::string(path_cstr(parts.directory)), exe.parent_path().string());
  // This ties the test to the name of the test binary; renaming the target means changing it here
  // too.
  EXPECT_STREQ(string_cstr(parts.name), "zucore_tests");
}

TEST_F(PathTest, TemporaryNamesAreUniqueAndUnused) {
  std::string dir = test::make_temp_dir("path_temp");
  // Both names are made in a fresh directory, which keeps other files out of the check. The old
  // TMPDIR comes back when the test ends.
  ScopedEnv tmp("TMPDIR", dir.c_str());
  pathparts_t other;
  pathparts_init(other);
  pathparts_set_temp(parts);
  pathparts_set_temp(other);
  const std::regex pattern("zu(-[0-9a-f]{4}){4}");
  EXPECT_TRUE(std::regex_match(string_cstr(parts.name), pattern)) << string_cstr(parts.name);
  EXPECT_TRUE(std::regex_match(string_cstr(other.name), pattern)) << string_cstr(other.name);
  // The prefix "zu" has 2 characters and each of the four groups has 5, a dash and four hex
  // digits: 2 + 4 * 5 = 22.
  EXPECT_EQ(string_length(parts.name), 22u);
  EXPECT_STRNE(string_cstr(parts.name), string_cstr(other.name));
  EXPECT_EQ(std::string(path_cstr(parts.directory)), dir);
  EXPECT_EQ(std::string(path_cstr(other.directory)), dir);
  // Only a name is produced; creating the file is left to the caller.
  EXPECT_FALSE(std::filesystem::exists(string_cstr(parts.path)));
  pathparts_free(other);
}

TEST_F(PathTest, NoTemporaryFolderLeavesTheRecord) {
  ScopedEnv tmp("TMPDIR", "/nonexistent/zu-temp");
  // On failure the record keeps what it held: empty parts right after init here, and the whole of
  // "/data/keep.txt" in the second half.
  pathparts_set_temp(parts);
  expect_parts("", "", "", "", "");
  pathparts_set(parts, str("/data/keep.txt"));
  pathparts_set_temp(parts);
  expect_parts("/data/keep.txt", "/data", "keep.txt", "keep", ".txt");
}

}  // namespace
}  // namespace zu
