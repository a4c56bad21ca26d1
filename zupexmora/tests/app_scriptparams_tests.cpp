// The script parameters store: keys by file name, the sorted table, its file.
#include <filesystem>

#include "app_support.h"
#include "zu/app/app_scriptparams.h"

namespace zu::test {
namespace {

using namespace std::string_literals;

// Gives each test an empty store, a script path and the name of a parameters file that does not
// exist until a test writes or saves it. Entries for this script have keys of the form
// "scan.py|name", which the tests that write JSON by hand rely on.
class ScriptParametersTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    scriptparameters_init(store);
    string_init(value);
    pathparts_init(script);
    pathparts_set(script, text_t("/one/folder/scan.py"));
    file = data_home() + "/tavrix4_scriptparameters.json";
  }
  void TearDown() override {
    pathparts_free(script);
    string_free(value);
    scriptparameters_free(store);
    AppTest::TearDown();
  }
  void set(const char* name, bool on, const char* v) { scriptparameters_set(store, script, text_t(name), on, text_t(v)); }

  scriptparameters_t store{};
  pathparts_t script{};
  // Receives the value from scriptparameters_get; some tests fill it beforehand to see whether a
  // call touches it.
  string_t value{};
  std::string file;
};

// The folder is not part of the key: both paths lead to "scan.py|count". Scripts of the same name
// in different folders therefore see and overwrite each other's values.
TEST_F(ScriptParametersTest, SameFileNameInAnotherFolderSharesItsEntries) {
  set("count", true, "12");
  pathparts_t other;
  pathparts_init(other);
  pathparts_set(other, text_t("/another/place/scan.py"));
  bool on = false;
  EXPECT_TRUE(scriptparameters_get(store, other, text_t("count"), on, value));
  EXPECT_TRUE(on);
  EXPECT_EQ(string_to_std(value), "12");
  pathparts_free(other);
}

// A failed lookup returns false and writes neither output, so a caller can put its defaults there
// before asking.
TEST_F(ScriptParametersTest, UnknownParameterLeavesTheCallersValuesAlone) {
  set("count", true, "12");
  bool on = true;
  string_set_cstr(value, "mine");
  EXPECT_FALSE(scriptparameters_get(store, script, text_t("other"), on, value));
  EXPECT_TRUE(on);
  EXPECT_EQ(string_to_std(value), "mine");
}

TEST_F(ScriptParametersTest, FileOutOfOrderLoadsSortedAndSavesSorted) {
  // Of the five items, the one without a key and the one with an empty key are dropped. The other
  // three arrive as zeta, alpha, mid and must end up as alpha, mid, zeta.
  write_file(file,
             "{\"scriptparameters\": [\n"
             "  {\"key\": \"scan.py|zeta\", \"value\": \"z\", \"is_enabled\": true},\n"
             "  {\"value\": \"no key\"},\n"
             "  {\"key\": \"\", \"value\": \"empty key\"},\n"
             "  {\"key\": \"scan.py|alpha\", \"value\": \"a\"},\n"
             "  {\"key\": \"scan.py|mid\", \"is_enabled\": 1}\n"
             "]}");
  scriptparameters_load(store, text_t(file));
  EXPECT_TRUE(log.contains("script parameters loaded from: " + file, LOGLEVEL_Info));
  ASSERT_EQ(array_size(store.table), 3u);
  // Starts as true so that the false expected for alpha must have been written by the lookup.
  bool on = true;
  EXPECT_TRUE(scriptparameters_get(store, script, text_t("alpha"), on, value));
  EXPECT_FALSE(on);  // no "is_enabled": a new entry's flag stays off
  EXPECT_TRUE(scriptparameters_get(store, script, text_t("mid"), on, value));
  EXPECT_FALSE(on);  // only the literal true switches it on
  scriptparameters_save(store, text_t(file));
  EXPECT_TRUE(log.contains("script parameters saved to: " + file, LOGLEVEL_Info));
  // The comparison covers every byte: the UTF-8 byte order mark at the start, two spaces per level
  // and no newline at the end. Fields absent from the loaded file are written out with their
  // defaults, so mid gets an empty value.
  EXPECT_EQ(read_file(file),
            "\xEF\xBB\xBF{\n"
            "  \"scriptparameters\": [\n"
            "    {\n"
            "      \"key\": \"scan.py|alpha\",\n"
            "      \"value\": \"a\",\n"
            "      \"is_enabled\": false\n"
            "    },\n"
            "    {\n"
            "      \"key\": \"scan.py|mid\",\n"
            "      \"value\": \"\",\n"
            "      \"is_enabled\": false\n"
            "    },\n"
            "    {\n"
            "      \"key\": \"scan.py|zeta\",\n"
            "      \"value\": \"z\",\n"
            "      \"is_enabled\": true\n"
            "    }\n"
            "  ]\n"
            "}");
}

// Loading merges into the entries already present. The value "old" is replaced by "new", but the
// flag stays on because the file says nothing about it; a new entry would start with it off.
TEST_F(ScriptParametersTest, LoadKeepsAFlagTheFileDoesNotMention) {
  set("alpha", true, "old");
  write_file(file, "{\"scriptparameters\": [{\"key\": \"scan.py|alpha\", \"value\": \"new\"}]}");
  scriptparameters_load(store, text_t(file));
  bool on = false;
  EXPECT_TRUE(scriptparameters_get(store, script, text_t("alpha"), on, value));
  EXPECT_TRUE(on);
  EXPECT_EQ(string_to_std(value), "new");
}

// A missing file is only a warning, since there may be nothing saved yet, while a file that cannot
// be parsed is an error. The two have different messages.
TEST_F(ScriptParametersTest, MissingOrBrokenFileIsLoggedAndLoadsNothing) {
  scriptparameters_load(store, text_t(file));
  EXPECT_TRUE(log.contains("unable to load script parameters", LOGLEVEL_Warning));
  write_file(file, "{\"scriptparameters\": [");
  scriptparameters_load(store, text_t(file));
  EXPECT_TRUE(log.contains("unable to read script parameters", LOGLEVEL_Error));
  EXPECT_TRUE(array_is_empty(store.table));
  // The operator's file is kept aside, so the save of the empty table cannot delete it.
  EXPECT_EQ(read_file(file + ".broken"), "{\"scriptparameters\": [");
  scriptparameters_save(store, text_t(file));
  EXPECT_TRUE(std::filesystem::exists(file + ".broken"));
}

// The shutdown save of what loaded would otherwise replace the operator's file, or
// delete it when nothing loaded; an older copy kept aside stays too.
TEST_F(ScriptParametersTest, AFileNotTakenWholeIsKeptAsideBeforeTheSave) {
  const std::string good = "{\"scriptparameters\": [{\"key\": \"scan.py|alpha\", \"value\": \"1\"}]}";
  // Each case pairs the file's bytes with the number of entries that still load. An entry with a
  // wrongly typed value or flag still counts, so the numeric value 5 gives 2 entries, not 1. The s
  // suffix keeps the \0 in the first case; a plain literal would end before it and leave a valid
  // file.
  const brokenfile_t cases[] = {
      {"{\"scriptparameters\": [{\"key\": \"scan.py|alpha\"}]}\n\0"s, 0},
      {utf16_of(good), 0},
      {"[{\"key\": \"scan.py|alpha\"}]", 0},
      {"{\"scriptparameters\": [{\"Key\": \"scan.py|alpha\"}]}", 0},
      {"{\"scriptparameters\": [{\"key\": \"scan.py|alpha\"}, {\"key\": \"\"}, \"x\"]}", 1},
      {"{\"scriptparameters\": [{\"key\": \"scan.py|alpha\", \"value\": 5}, {\"key\": \"scan.py|beta\", "
       "\"value\": \"kept\"}]}",
       2},
      {"{\"scriptparameters\": [{\"key\": \"scan.py|alpha\", \"is_enabled\": \"yes\"}]}", 1},
  };
  for (const brokenfile_t& c : cases) {
    // Loading adds to what is there, so the store starts empty for each case or the counts would
    // include earlier entries.
    scriptparameters_free(store);
    scriptparameters_init(store);
    log.clear();
    // With this name taken, the new copy has to go to ".broken.1" and must not overwrite the older
    // one.
    write_file(file + ".broken", "an older one");
    write_file(file, c.bytes);
    scriptparameters_load(store, text_t(file));
    EXPECT_EQ(array_size(store.table), c.loaded) << log.dump();
    scriptparameters_save(store, text_t(file));
    EXPECT_EQ(read_file(file + ".broken"), "an older one");
    EXPECT_EQ(read_file(file + ".broken.1"), c.bytes) << log.dump();
    // With nothing loaded the save deletes the file; otherwise it writes a new one from the
    // entries that were read.
    EXPECT_EQ(std::filesystem::exists(file), c.loaded > 0);
    if (c.loaded == 2) {
      EXPECT_NE(read_file(file).find("\"kept\""), std::string::npos);  // what was read is saved
    }
    // Frees the name, so the next case's copy lands there again and cannot be mistaken for this
    // one.
    std::filesystem::remove(file + ".broken.1");
  }
  // The counterpart: a file that is read completely gets no copy and is left unchanged by the
  // load.
  write_file(file, good);
  scriptparameters_load(store, text_t(file));
  EXPECT_FALSE(std::filesystem::exists(file + ".broken.1"));
  EXPECT_EQ(read_file(file), good);
}

// The second save finds no file to delete and must not report a deletion.
TEST_F(ScriptParametersTest, SavingAnEmptyTableDeletesTheFile) {
  write_file(file, "{}");
  scriptparameters_save(store, text_t(file));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(log.contains("script parameters file deleted: " + file, LOGLEVEL_Info));
  log.clear();
  scriptparameters_save(store, text_t(file));
  EXPECT_FALSE(log.contains("deleted"));
}

}  // namespace
}  // namespace zu::test
