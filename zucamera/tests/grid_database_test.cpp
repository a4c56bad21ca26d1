// The camera database file: what a save writes (read back by Python's own JSON
// parser), what a load makes of each entry, and which nodes are remembered.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "grid_fixture.h"

namespace zu {
namespace {

using test::text_t;

// Runs Python on the file and gives what the script printed.
std::string python(const std::string& script, const std::string& path) {
  // The shell takes the script and the path between single quotes, so neither may contain one.
  // Stderr joins stdout, so a failed assert in the script shows up in the text the test compares.
  std::string command = "/usr/bin/python3 -c '" + script + "' '" + path + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "no python";
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

class GridDatabaseTest : public test::GridNet {
 protected:
  // Every grid of a test uses this one path, so a second grid can load what the first one saved;
  // load() overwrites whatever is there.
  std::string db() { return folder + "/tavrix4_db.json"; }
  const camerametadata_t& meta(int i, const char* key) {
    gridcamera_t* c = grid_find_camera(g(i), text_t(key), false);
    EXPECT_NE(c, nullptr) << key;
    return camerametadatarecord_get(c->camera.metadata);
  }
  void load(int i, const std::string& json, bool migrated = false) {
    test::file_write(db(), json);
    grid_load_database(g(i), text_t(db()), migrated);
  }
};

TEST_F(GridDatabaseTest, ASavedDatabaseIsPrettyJsonWithABomAndLoadsBackTheSame) {
  add_grid();
  // The key is make, model and serial number joined by bars. The three fields are filled in
  // separately below because a load builds the key again from the fields in the file.
  gridcamera_t* c = grid_find_camera(g(0), text_t("Canon Inc.|EOS R5|123"), true);
  string_set(c->camera.serial_number, text_t("123"));
  string_set(c->camera.make, text_t("Canon Inc."));
  string_set(c->camera.model, text_t("EOS R5"));
  camerametadata_t m;
  camerametadata_init(m);
  // The value needs more than 32 bits, and the name below holds quotes, so a narrowed number or a
  // missing escape would show in the output.
  m.timestamp = 1700000000123456;
  string_set(m.name, text_t("Front \"left\""));
  string_set(m.group, text_t("rig"));
  m.orientation = ORIENTATION_Rotate90;
  m.trigger_index = 7;
  ASSERT_TRUE(camerametadatarecord_merge(c->camera.metadata, m));
  camerametadata_free(m);
  grid_save_database(g(0), text_t(db()));
  EXPECT_TRUE(log.contains("camera database saved to: " + db()));

  // The script checks the raw bytes for the mark before it decodes them. The pairs hook keeps each
  // object as a list of pairs, so the printed keys come in file order; dict() then gives access by
  // name.
  const char* script =
      "import json,sys\n"
      "raw=open(sys.argv[1],\"rb\").read()\n"
      "assert raw.startswith(b\"\\xef\\xbb\\xbf\"), \"no bom\"\n"
      "text=raw.decode(\"utf-8-sig\")\n"
      "assert \"\\n  \" in text, \"not pretty\"\n"
      "d=json.loads(text,object_pairs_hook=lambda p: p)\n"
      "cam=dict(d)[\"cameras\"][0]\n"
      "print(\",\".join(k for k,v in cam))\n"
      "print(json.dumps(dict(cam)[\"name\"]), dict(cam)[\"timestamp\"], dict(cam)[\"orientation\"], "
      "dict(cam)[\"trigger_index\"], dict(d)[\"nodes\"])\n";
  // The empty nodes list shows that the grid's own local node is not written.
  EXPECT_EQ(python(script, db()),
            "serial_number,make,model,name,group,timestamp,orientation,trigger_index\n"
            "\"Front \\\"left\\\"\" 1700000000123456 Rotate90 7 []\n");

  // Metadata records are shared in the process by camera key: a new serial number
  // makes the load fill a record of its own.
  std::string text = test::file_read(db());
  // The quotes belong to the search because the timestamp 1700000000123456 also contains 123.
  // Three digits and two quotes make the five characters replaced below.
  size_t at = text.find("\"123\"");
  ASSERT_NE(at, std::string::npos);
  test::file_write(db(), text.replace(at, 5, "\"124\""));
  add_grid();
  grid_load_database(g(1), text_t(db()), false);
  const camerametadata_t& back = meta(1, "Canon Inc.|EOS R5|124");
  EXPECT_EQ(test::str(back.name), "Front \"left\"");
  EXPECT_EQ(test::str(back.group), "rig");
  EXPECT_EQ(back.timestamp, 1700000000123456);
  EXPECT_EQ(back.orientation, ORIENTATION_Rotate90);
  EXPECT_EQ(back.trigger_index, 7);
}

TEST_F(GridDatabaseTest, EntriesAreKeyedByNormalisedSerialAndTheExactCanonMake) {
  add_grid();
  // Two of the five entries load. The first has its serial trimmed and stripped of leading zeros,
  // and its empty name falls back to the model. The second keeps its lower-case make, since only
  // the exact "Canon" becomes "Canon Inc.". The others have an empty serial, no model, and a
  // serial that is a number instead of a string.
  load(0, R"({"cameras":[
    {"serial_number":" 00123 ","make":"Canon","model":"EOS R5","name":""},
    {"serial_number":"7","make":"canon","model":"EOS R6","name":"  Back  "},
    {"serial_number":"","make":"Nikon","model":"Z9"},
    {"serial_number":"8","make":"Nikon"},
    {"serial_number":9,"make":"Sony","model":"A1"}],
    "nodes":[]})");
  ASSERT_EQ(array_size(grid_camera_list(g(0))), 2u) << log.dump();
  EXPECT_EQ(test::str((*array_get(grid_camera_list(g(0)), 0))->camera.key), "Canon Inc.|EOS R5|123");
  EXPECT_EQ(test::str((*array_get(grid_camera_list(g(0)), 1))->camera.key), "canon|EOS R6|7");
  EXPECT_EQ(test::str(meta(0, "Canon Inc.|EOS R5|123").name), "EOS R5");
  EXPECT_EQ(test::str(meta(0, "canon|EOS R6|7").name), "Back");
  EXPECT_TRUE(log.contains("camera database loaded from: " + db()));
}

TEST_F(GridDatabaseTest, ATriggerIndexBeyond32BitsIsRefusedWithALogLine) {
  add_grid();
  // Cut to 32 bits, 4294967299 (2^32 + 3) would turn into 3, and -2147483649 would wrap to
  // 2147483647. The third value is the largest that fits and is kept. A refused index stays 0
  // while the rest of its entry still loads.
  load(0, R"({"cameras":[
    {"serial_number":"1","make":"Sony","model":"A1","trigger_index":4294967299},
    {"serial_number":"2","make":"Sony","model":"A1","trigger_index":-2147483649},
    {"serial_number":"3","make":"Sony","model":"A1","trigger_index":2147483647}]})");
  EXPECT_EQ(meta(0, "Sony|A1|1").trigger_index, 0);
  EXPECT_EQ(meta(0, "Sony|A1|2").trigger_index, 0);
  EXPECT_EQ(meta(0, "Sony|A1|3").trigger_index, 2147483647);
  EXPECT_TRUE(log.contains("camera database trigger_index out of range for Sony|A1|1: 4294967299", LOGLEVEL_Warning));
  EXPECT_TRUE(log.contains("camera database trigger_index out of range for Sony|A1|2: -2147483649", LOGLEVEL_Warning));
}

TEST_F(GridDatabaseTest, LoadingTheSameFileTwiceChangesNothingTheSecondTime) {
  add_grid();
  const char* json = R"({"cameras":[{"serial_number":"1","make":"Sony","model":"A1","name":"x","timestamp":5}]})";
  load(0, json);
  gridcamera_t* c = *array_get(grid_camera_list(g(0)), 0);
  camerametadata_t first;
  camerametadata_init(first);
  // A copy is needed because the getter hands out the live record; comparing that with itself
  // after the second load would prove nothing.
  camerametadata_copy(first, camerametadatarecord_get(c->camera.metadata));
  load(0, json);
  EXPECT_EQ(array_size(grid_camera_list(g(0))), 1u);
  EXPECT_FALSE(camerametadata_differs(first, camerametadatarecord_get(c->camera.metadata)));
  // The merge itself reports that a second, equal value changes nothing.
  EXPECT_FALSE(camerametadatarecord_merge(c->camera.metadata, first));
  camerametadata_free(first);
}

TEST_F(GridDatabaseTest, AMigratedFilesNamesOutliveTheNameIdentificationGivesAnOrdinaryOnesDoNot) {
  for (bool migrated : {true, false}) {
    SCOPED_TRACE(migrated);
    // Read before add_grid() raises the count, this is the index of the new grid. It also serves
    // as the serial number, so each pass gets a metadata record of its own instead of the one
    // shared under the first pass's key.
    int i = count;
    add_grid();
    std::string key = "Sony|A1|" + std::to_string(i);
    load(i, R"({"cameras":[{"serial_number":")" + std::to_string(i) + R"(","make":"Sony","model":"A1","name":"Old"}]})",
         migrated);
    // What the camera's own identification does when it is seen.
    camerametadatarecord_t device;
    camerametadatarecord_init(device);
    // Opening by the same key reaches the record the load filled. The default name replaces "Old"
    // from an ordinary file but not from a migrated one.
    ASSERT_TRUE(camerametadatarecord_open_default(device, text_t(key), text_t("default")));
    EXPECT_EQ(test::str(camerametadatarecord_get(device).name), migrated ? "Old" : "default");
    camerametadatarecord_close(device);
  }
}

TEST_F(GridDatabaseTest, OnlyManualOrCameraHoldingNodesThatAreNotRemovedAreSaved) {
  add_grid();
  struct row_t {
    const char* address;
    bool manual;
    u32 cameras;
    gridnodestatus_t status;
    bool saved;
  };
  // Each row isolates one reason: manual without cameras, cameras without manual, neither, and
  // both but removed. The last would be saved if its status did not count.
  const row_t rows[] = {
      {"10.1.0.1", true, 0, GRIDNODESTATUS_Disconnected, true},
      {"10.1.0.2", false, 2, GRIDNODESTATUS_Ready, true},
      {"10.1.0.3", false, 0, GRIDNODESTATUS_Ready, false},
      {"10.1.0.4", true, 1, GRIDNODESTATUS_Removed, false},
  };
  for (const row_t& r : rows) {
    gridnode_t* n = grid_find_node(g(0), text_t(r.address), true);
    n->is_manual = r.manual;
    n->connected_cameras = r.cameras;
    n->status = r.status;
    // The endpoint contains the address, so the text search below finds a node through either
    // member, and an unsaved node must leave no trace of both.
    string_set_std(n->endpoint, std::string("tcp://") + r.address + ":54442");
  }
  grid_save_database(g(0), text_t(db()));
  std::string text = test::file_read(db());
  for (const row_t& r : rows) EXPECT_EQ(text.find(r.address) != std::string::npos, r.saved) << r.address;
  EXPECT_EQ(text.find("\"local\""), std::string::npos);

  add_grid();
  grid_load_database(g(1), text_t(db()), false);
  gridnode_t* manual = grid_find_node(g(1), text_t("10.1.0.1"), false);
  ASSERT_NE(manual, nullptr);
  EXPECT_TRUE(manual->is_manual);
  EXPECT_EQ(test::str(manual->endpoint), "tcp://10.1.0.1:54442");
  // The node was saved only for its cameras, so it returns as an ordinary node: being in the file
  // does not make it manual.
  EXPECT_FALSE(grid_find_node(g(1), text_t("10.1.0.2"), false)->is_manual);
}

TEST_F(GridDatabaseTest, AMissingOrBrokenFileLeavesTheGridEmpty) {
  add_grid();
  // The absent file comes first because the log accumulates: once the broken file is loaded, the
  // check that nothing was set aside could no longer be made.
  grid_load_database(g(0), text_t(folder + "/absent.json"), false);
  EXPECT_TRUE(log.contains("unable to load camera database"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/absent.json.broken"));
  EXPECT_FALSE(log.contains("unreadable file"));
  load(0, "{\"cameras\":[");
  EXPECT_TRUE(log.contains("unable to read camera database"));
  EXPECT_EQ(array_size(grid_camera_list(g(0))), 0u);
}

// What could not be read goes aside before the shutdown save writes the empty grid,
// beside an older copy kept aside before.
TEST_F(GridDatabaseTest, AnUnreadableFileIsKeptAsBrokenBeforeASaveReplacesIt) {
  add_grid();
  // The cases are a cut-off document, an array as root, a missing colon after the byte order mark,
  // a stray zero byte after a complete document, and bytes that are not UTF-8. The last two hold
  // zero bytes, so their lengths are given explicitly; a plain literal would end at the first
  // zero.
  const std::string cases[] = {"{\"cameras\":[{\"serial_number\":\"1\"", "[ {} ]", "\xef\xbb\xbf{\"cameras\" []}",
                               std::string("{\"cameras\":[]}\0", 15), std::string("\xff\xfe{\0}\0", 6)};
  // With this name already taken, the kept copy has to move on to ".broken.1" and leave the older
  // one untouched.
  test::file_write(db() + ".broken", "an older one");
  for (const std::string& bytes : cases) {
    log.clear();
    load(0, bytes);
    EXPECT_EQ(test::file_read(db() + ".broken.1"), bytes);
    EXPECT_TRUE(log.contains("unreadable file kept as: " + db() + " -> " + db() + ".broken.1", LOGLEVEL_Warning))
        << log.dump();
    // This stands for the shutdown save: it overwrites the database file, after which the kept
    // copy is the only place with the original bytes.
    grid_save_database(g(0), text_t(db()));
    EXPECT_EQ(test::file_read(db() + ".broken.1"), bytes);
    EXPECT_EQ(test::file_read(db() + ".broken"), "an older one");
    EXPECT_NE(test::file_read(db()), bytes);
    // Frees the name so that the next case lands on ".broken.1" again.
    std::filesystem::remove(db() + ".broken.1");
  }
}

// A file whose entries were not all taken goes aside too: the entries that were
// taken are loaded, and the shutdown save would otherwise drop the others.
TEST_F(GridDatabaseTest, AFileWithSkippedEntriesIsKeptAsBrokenAndItsGoodEntriesLoad) {
  const std::string good = R"({"serial_number":"1","make":"Sony","model":"A1"})";
  // Each case pairs one good camera with one fault: a camera without a model, a camera that is no
  // object, a node without an address, and nodes given as an object instead of an array.
  const std::string cases[] = {
      R"({"cameras":[)" + good + R"(,{"serial_number":"2","make":"Sony"}]})",
      R"({"cameras":[)" + good + R"(,5]})",
      R"({"cameras":[)" + good + R"(],"nodes":[{"endpoint":"tcp://10.1.0.1:54442"}]})",
      R"({"cameras":[)" + good + R"(],"nodes":{"address":"10.1.0.1"}})",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    int i = count;
    // A new grid for each case keeps the camera count from including an earlier load. Four cases
    // and the final check use five of the six grids the fixture has room for.
    add_grid();
    log.clear();
    load(i, bytes);
    EXPECT_EQ(array_size(grid_camera_list(g(i))), 1u);
    EXPECT_TRUE(log.contains("unable to read camera database", LOGLEVEL_Error)) << log.dump();
    EXPECT_EQ(test::file_read(db() + ".broken"), bytes);
    grid_save_database(g(i), text_t(db()));
    EXPECT_EQ(test::file_read(db() + ".broken"), bytes);
    std::filesystem::remove(db() + ".broken");
  }
  // A file taken whole stays where it is.
  add_grid();
  log.clear();
  load(count - 1, R"({"cameras":[)" + good + R"(],"nodes":[{"address":"10.1.0.1"}]})");
  EXPECT_FALSE(std::filesystem::exists(db() + ".broken"));
  EXPECT_FALSE(log.contains("unable to read camera database"));
}

}  // namespace
}  // namespace zu
