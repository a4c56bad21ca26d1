// Grid records, selections, warnings and live-view pictures, with photos that
// travel between grids.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <unordered_map>

#include "grid/grid_private.h"
#include "grid_fixture.h"
#include "zu/core/core_memory.h"
#include "zu/image/image_codec.h"
#include "zu/image/image_image.h"

namespace zu {
namespace {

using test::counter_t;
using test::str;
using test::text_t;

class GridRecordsTest : public test::GridNet {};

TEST_F(GridRecordsTest, FindNodeByTheLocalAddressGivesTheLocalNode) {
  add_grid();
  u64 before = array_size(g(0).node_list);
  EXPECT_EQ(grid_find_node(g(0), text_t(peers[0]->address), true), g(0).local_node);
  EXPECT_EQ(grid_find_node(g(0), ZU_STR("local"), false), g(0).local_node);
  EXPECT_EQ(array_size(g(0).node_list), before);
  EXPECT_EQ(grid_find_node(g(0), ZU_STR(""), true), nullptr);
  gridnode_t* other = grid_find_node(g(0), ZU_STR("10.9.9.9"), true);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->index, before);
  EXPECT_EQ(grid_find_node(g(0), ZU_STR("10.9.9.9"), true), other);
}

TEST_F(GridRecordsTest, ManyKeysAreFoundAgainAfterSomeAreRemoved) {
  add_grid();
  for (int i = 0; i < 500; ++i) ASSERT_NE(grid_find_photo(g(0), text_t("photo-" + std::to_string(i)), true), nullptr);
  EXPECT_EQ(g(0).photo_table.num_entries, 500u);
  for (int i = 0; i < 500; ++i) {
    gridphoto_t* p = grid_find_photo(g(0), text_t("photo-" + std::to_string(i)), false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->index, u64(i));
  }
  EXPECT_EQ(grid_find_photo(g(0), ZU_STR("photo-500"), false), nullptr);
  EXPECT_EQ(grid_find_photo(g(0), ZU_STR("photo-"), false), nullptr);
  // Removing keys leaves every other key findable (entries after a removed one in
  // its probe run move back) and the removed ones gone.
  gridtable_t& table = g(0).photo_table;
  for (int i = 0; i < 500; i += 3) gridtable_remove(table, text_t("photo-" + std::to_string(i)));
  EXPECT_EQ(table.num_entries, 500u - 167u);
  for (int i = 0; i < 500; ++i) {
    void* found = gridtable_find(table, text_t("photo-" + std::to_string(i)));
    if (i % 3 == 0)
      EXPECT_EQ(found, nullptr) << i;
    else
      EXPECT_EQ(found, array_get(g(0).photo_list, u64(i))[0]) << i;
  }
  // Keys put back are found again.
  for (int i = 0; i < 500; i += 3)
    ASSERT_TRUE(gridtable_insert(table, array_get(g(0).photo_list, u64(i))[0], [](const void* o) -> const string_t& {
      return static_cast<const gridphoto_t*>(o)->photo.key;
    }));
  for (int i = 0; i < 500; ++i)
    EXPECT_EQ(grid_find_photo(g(0), text_t("photo-" + std::to_string(i)), false), array_get(g(0).photo_list, u64(i))[0]);
}

// Keys of one hash and one length (48 bytes, whole words, and 49, whose last word
// overlaps), and keys whose first slot is the table's last so their run wraps to its
// start: after each removal the others are found and the removed ones are not.
TEST_F(GridRecordsTest, TableKeysOfOneHashOrAWrappingRunSurviveRemoval) {
  auto numbered = [](const std::string& prefix, u64 i) {
    std::string k = prefix + "00000000";
    for (size_t at = k.size(); i; i /= 10) k[--at] = char('0' + i % 10);
    return k;
  };
  auto hash_of = [](const std::string& k) { return gridtable_hash(k.data(), k.size()); };
  auto one_hash = [&](const std::string& prefix) {
    std::unordered_map<u32, u64> seen;
    for (u64 i = 0;; ++i) {
      auto [it, fresh] = seen.emplace(hash_of(numbered(prefix, i)), i);
      if (!fresh) return std::vector<std::string>{numbered(prefix, it->second), numbered(prefix, i)};
    }
  };
  auto homed = [&](u32 slot) {
    std::vector<std::string> found;
    for (u64 i = 0; found.size() < 2; ++i)
      if (hash_of(numbered("home-", i)) % 64 == slot) found.push_back(numbered("home-", i));
    return found;
  };
  // Homes in the first 64 slots: the last, the first, the last, the first. The run
  // wraps: removing the first key leaves the second where it is (its home) and moves
  // the third back across the end.
  const std::vector<std::string> last = homed(63), first = homed(0);
  std::vector<std::string> keys{last[0], first[0], last[1], first[1]};
  for (const std::string& prefix : {std::string(40, 's'), std::string(41, 'l')})
    for (const std::string& k : one_hash(prefix)) keys.push_back(k);
  ASSERT_EQ(hash_of(keys[4]), hash_of(keys[5]));
  ASSERT_EQ(keys[4].size(), 48u);
  ASSERT_EQ(keys[6].size(), 49u);

  std::deque<text_t> texts;
  for (const std::string& k : keys) texts.emplace_back(k);
  gridtable_t table;
  gridtable_init(table);
  auto key_of = [](const void* o) -> const string_t& { return *static_cast<const string_t*>(o); };
  for (text_t& t : texts) ASSERT_TRUE(gridtable_insert(table, &t.s, key_of));
  ASSERT_EQ(table.capacity, 64u);
  std::vector<bool> removed(keys.size());
  for (size_t r : {0, 4, 7, 1, 5, 3, 2, 6}) {
    gridtable_remove(table, texts[r]);
    removed[r] = true;
    for (size_t i = 0; i < keys.size(); ++i)
      EXPECT_EQ(gridtable_find(table, text_t(keys[i])), removed[i] ? nullptr : &texts[i].s) << r << " " << i;
  }
  EXPECT_EQ(table.num_entries, 0u);
  gridtable_free(table);
}

// Packing moves a photo's texts into one block: the table's pointer to the key
// follows the text.
TEST_F(GridRecordsTest, PackedPhotoWithALongKeyIsFoundAgain) {
  add_grid();
  for (const std::string& key : {std::string(48, 'a'), std::string(49, 'b'), std::string(200, 'c')}) {
    gridphoto_t* p = grid_find_photo(g(0), text_t(key), true);
    ASSERT_NE(p, nullptr);
    gridphoto_pack(g(0), *p);
    EXPECT_EQ(grid_find_photo(g(0), text_t(key), false), p) << key.size();
  }
}

TEST_F(GridRecordsTest, BarcodeDisplayText) {
  struct row_t {
    const char* text;
    const char* shown;
  } rows[] = {
      {"PLAIN-123", "PLAIN-123"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nORG:B\r\nEND:VCARD\r\n", "VCARD, A, B"},
      // The value that passes 50 bytes stays, the ones after it go.
      {"BEGIN:VCARD\r\nFN:0123456789012345678901234567890123456789\r\nORG:abcdefghij\r\nNOTE:gone\r\nEND:VCARD\r\n",
       "VCARD, 0123456789012345678901234567890123456789, abcdefghij"},
  };
  for (const row_t& r : rows) {
    text_t out("");
    gridbarcode_display_text(text_t(r.text), out.s);
    EXPECT_EQ(str(out.s), r.shown) << r.text;
  }
  add_grid();
  EXPECT_EQ(grid_add_barcode(g(0), nullptr, ZU_STR("")), nullptr);
  gridbarcode_t* b = grid_add_barcode(g(0), nullptr, ZU_STR("XYZ"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(str(b->display_text), "XYZ");
  EXPECT_EQ(string_length(b->key), 36u);
}

// A photo that grid 1's camera server reported: on grid 1's own disk.
gridphoto_t* local_photo(grid_t& grid, const char* key) {
  gridphoto_t* p = grid_find_photo(grid, text_t(key), true);
  gridnode_add_photo(grid.local_node, p);
  string_set_const(p->photo.owner, "Canon|R|1");
  p->photo.location = PHOTOLOCATION_LocalDisk;
  p->photo.format = CODEC_JPEG;
  string_set_const(p->photo.name, "PXM_1.JPG");
  pathparts_set(p->photo.file_path, ZU_STR("/photos/PXM_1.JPG"));
  p->photo.sequence_num = 41;
  return p;
}

TEST_F(GridRecordsTest, APhotoFromARemoteNodeIsNotSavedHereAndIsQueuedForTransfer) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  g(0).options.transfer_mode = GRIDTRANSFERMODE_All;
  counter_t c;
  grid_add_listener(g(0), &c.l);
  grid_find_camera(g(0), ZU_STR("Canon|R|1"), true);
  grid_photo_changed(g(1), local_photo(g(1), "p-1"), true);
  pump();
  gridphoto_t* p = grid_find_photo(g(0), ZU_STR("p-1"), false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->node, node(0, 1));
  EXPECT_EQ(p->photo.location, PHOTOLOCATION_LocalDisk);
  EXPECT_FALSE(p->saved);
  EXPECT_EQ(c.photo_saved, 0);
  EXPECT_EQ(c.photo_taken, 1);
  ASSERT_EQ(array_size(g(0).transfer_queue), 1u);
  EXPECT_EQ(p->transfer.status, GRIDTRANSFERSTATUS_IsPending);
  // The paths of grid 1's disk do not become ours.
  EXPECT_TRUE(string_is_empty(p->photo.file_path.path));
  EXPECT_EQ(g(0).sequence_num, 42u);
  grid_remove_listener(g(0), &c.l);
}

TEST_F(GridRecordsTest, APeerCannotPlaceItsPhotoOnThisNode) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  counter_t c;
  grid_add_listener(g(0), &c.l);
  // Grid 1 names grid 0's address as the holder of its photo.
  gridphoto_t* src = local_photo(g(1), "p-2");
  forge_event(1, 0, GRIDMSG_PhotoUpdated, [&](msgwriter_t& w) {
    photo_write(src->photo, w);
    msgwriter_add_str(w, GRIDFIELD_NodeKey, text_t(peers[0]->address));
  });
  pump();
  // A record of a photo held elsewhere than at its sender is not taken at all.
  EXPECT_EQ(grid_find_photo(g(0), ZU_STR("p-2"), false), nullptr);
  EXPECT_EQ(c.photo_saved, 0);
  EXPECT_TRUE(array_is_empty(g(0).local_node->photos));
  // This program's own record (no sender: the restore) may place it here.
  gridphoto_t* p = grid_find_photo(g(0), ZU_STR("p-2"), true);
  msgwriter_lock(writer);
  msgwriter_push(writer, CAMERAFIELD_PhotoInfo, MSGDATATYPE_Object);
  photo_write(src->photo, writer);
  msgwriter_add_str(writer, GRIDFIELD_NodeKey, ZU_STR("local"));
  msg_t* m = nullptr;
  ASSERT_TRUE(msgwriter_pop(writer, &m));
  grid_update_photo(g(0), p, nullptr, msg_data(m));
  msgwriter_unlock(writer);
  EXPECT_TRUE(gridphoto_node_is_local(p));
  EXPECT_EQ(str(p->photo.file_path.path), "/photos/PXM_1.JPG");
  EXPECT_TRUE(p->saved);
  EXPECT_EQ(c.photo_saved, 1);
  grid_remove_listener(g(0), &c.l);
}

TEST_F(GridRecordsTest, LocalFilesOfAPhotoAreDeletedOnce) {
  add_grid();
  gridphoto_t* p = grid_find_photo(g(0), ZU_STR("p-9"), true);
  string_set_const(p->photo.computed_name, "sub/PXM_9");
  string_set_const(p->photo.extension, ".JPG");
  ASSERT_TRUE(gridphoto_make_path(g(0), p, true));
  EXPECT_EQ(str(p->photo.name), "sub/PXM_9.JPG");
  ASSERT_TRUE(filesys_mkdir_str(p->photo.file_path.directory.path));
  FILE* f = std::fopen(string_cstr(p->photo.file_path.path), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  p->photo.location = PHOTOLOCATION_LocalDisk;
  p->saved = true;
  const std::string path = str(p->photo.file_path.path);
  gridphoto_delete_local(g(0), p, true);
  EXPECT_EQ(p->photo.location, PHOTOLOCATION_Deleted);
  EXPECT_FALSE(p->saved);
  EXPECT_FALSE(filesys_exists_str(text_t(path)));
  // The record is still listed as deleted, but no longer names the gone file.
  EXPECT_EQ(str(p->photo.name), "sub/PXM_9.JPG");
  EXPECT_TRUE(string_is_empty(p->photo.file_path.path));
  EXPECT_TRUE(string_is_empty(p->photo.file_path.name));
  // Another photo's file takes the freed name; deleting this photo again leaves it.
  f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  gridphoto_delete_local(g(0), p, true);
  EXPECT_TRUE(filesys_exists_str(text_t(path)));
  EXPECT_EQ(log.count("file deleted: "), 1u);
  // A computed name that climbs out of the download folder gets no path.
  string_set_const(p->photo.computed_name, "../../etc/PXM_9");
  EXPECT_FALSE(gridphoto_make_path(g(0), p, false));
  EXPECT_TRUE(string_is_empty(p->photo.file_path.path));
}

// The operator renames a photo the local camera server reported saved: the file
// keeps its extension, which the record carries in the camera's original name, and
// control characters in the typed name never reach the disk.
TEST_F(GridRecordsTest, RenamingASavedPhotoKeepsItsExtensionAndNoControlCharacters) {
  add_grid();
  const std::string download = str(g(0).options.camera.download_path);
  ASSERT_TRUE(filesys_mkdir_str(text_t(download)) || filesys_exists_str(text_t(download)));
  const std::string saved = download + "/PXM_1.JPG";
  std::ofstream(saved, std::ios::binary) << "jpeg";
  photo_t src;
  photo_init(src);
  string_set_const(src.key, "p-7");
  string_set_const(src.owner, "Canon|R|1");
  src.location = PHOTOLOCATION_LocalDisk;
  string_set_const(src.original_name, "IMG_0001.JPG");
  string_set_const(src.computed_name, "PXM_1");
  string_set_const(src.name, "PXM_1.JPG");
  pathparts_set(src.file_path, text_t(saved));
  msgwriter_lock(writer);
  msg_t* m = nullptr;
  ASSERT_TRUE(msgwriter_push(writer, CAMERAFIELD_PhotoInfo, MSGDATATYPE_Object) && photo_write(src, writer) &&
              msgwriter_pop(writer, &m));
  gridphoto_t* p = grid_find_photo(g(0), src.key, true);
  grid_update_photo(g(0), p, g(0).local_node, msg_data(m));
  msgwriter_unlock(writer);
  photo_free(src);
  ASSERT_TRUE(p->saved);

  grid_photo_rename(g(0), p, text_t("holiday\x1b[31m\nred\x7f"));
  pump();
  EXPECT_EQ(str(p->photo.name), "holiday_[31m_red_.JPG");
  EXPECT_TRUE(filesys_exists_str(text_t(download + "/holiday_[31m_red_.JPG")));
  EXPECT_FALSE(filesys_exists_str(text_t(saved)));
}

// A rig keeps every photo's record: one photo reported taken and then saved, as
// the camera server reports a download, costs one block for the record and one
// for all its texts; Delete All gives back what named and checked the files.
TEST_F(GridRecordsTest, APhotoRecordStaysWithinTwoKilobytesAndDeletingGivesBackItsFileTexts) {
  add_grid();
  g(0).options.persist_photos = true;  // each photo has its record file, as in the program
  grid_find_camera(g(0), ZU_STR("Nikon|D5300|TEST_0_0"), true)->node = g(0).local_node;
  const std::string download = str(g(0).options.camera.download_path);
  constexpr u32 kPhotos = 200;
  auto apply = [&](const photo_t& p) {
    msgwriter_lock(writer);
    msg_t* m = nullptr;
    ASSERT_TRUE(msgwriter_push(writer, CAMERAFIELD_PhotoInfo, MSGDATATYPE_Object) && photo_write(p, writer) &&
                msgwriter_pop(writer, &m));
    grid_update_photo(g(0), grid_find_photo(g(0), p.key, true), g(0).local_node, msg_data(m));
    msgwriter_unlock(writer);
  };
  // Live blocks with their headers, from the core's dump. The channel and message
  // blocks are left out: the delete's notice brings up the thread's queues on
  // first use, which is no record's cost.
  const std::string dump = std::string(std::getenv("HOME")) + "/blocks.csv";  // the test program's own
  auto live = [&] {
    memory_dump(dump.c_str());
    std::ifstream in(dump);
    std::string line;
    std::getline(in, line);
    f64 bytes = 0;
    while (std::getline(in, line)) {
      char tag[8] = {};
      unsigned long long size = 0;
      if (std::sscanf(line.c_str(), "%*u, %7[^,], %llu", tag, &size) != 2) continue;
      if (!std::strcmp(tag, "chn") || !std::strcmp(tag, "msg") || !std::strcmp(tag, "nod")) continue;
      bytes += f64(size + HEADER_SIZE);
    }
    std::remove(dump.c_str());
    return bytes;
  };
  const f64 live0 = live();
  for (u32 n = 0; n < kPhotos; ++n) {
    photo_t p;
    photo_init(p);
    string_set_uuid(p.key);
    string_set_const(p.owner, "Nikon|D5300|TEST_0_0");
    p.location = PHOTOLOCATION_Camera;
    string_printf(p.original_name, "DSC_%04u.JPG", n);
    string_printf(p.original_path, "/store_00010001/DCIM/100D5300/DSC_%04u.JPG", n);
    string_printf(p.computed_name, "PXM_%05u", n);
    string_set_const(p.date_captured, "2026-12-17 17:40:12");
    string_set_const(p.aperture, "f/5.6");
    string_set_const(p.shutter_speed, "1/125");
    string_set_const(p.iso, "200");
    string_set_const(p.focal_length, "35 mm");
    string_printf(p.persistent_id, "%016x", n);
    p.format = CODEC_JPEG;
    p.storage_id = 0x00010001;
    apply(p);
    p.location = PHOTOLOCATION_LocalDisk;
    string_printf(p.name, "PXM_%05u.JPG", n);
    pathparts_set(p.file_path, text_t(download + "/" + str(p.name)));
    string_printf(p.hash, "%032x", n);
    apply(p);
    photo_free(p);
  }
  ASSERT_EQ(array_size(grid_photo_list(g(0))), kPhotos);
  gridphoto_t* last = *array_get(grid_photo_list(g(0)), kPhotos - 1);
  ASSERT_TRUE(last->saved);
  ASSERT_TRUE(filesys_exists_str(last->record_path.path));
  // Tracked bytes with each block's header: what the records hold resident.
  auto cost = [&] { return live() - live0; };
  const f64 per_photo = cost() / kPhotos;
  EXPECT_LE(per_photo, 2048.0);

  photoselection_t all;
  selection_init(all);
  all.mode = PHOTOSELECTION_All;
  const std::string record = str(last->record_path.path);
  grid_photo_delete(g(0), all, true);
  selection_free(all);
  EXPECT_FALSE(filesys_exists_str(text_t(record)));
  EXPECT_EQ(last->photo.location, PHOTOLOCATION_Deleted);
  // Still listed as deleted with its row's texts; the file's texts are gone.
  EXPECT_EQ(str(last->photo.name), "PXM_00199.JPG");
  EXPECT_EQ(str(last->photo.iso), "200");
  EXPECT_TRUE(string_is_empty(last->photo.file_path.path));
  EXPECT_TRUE(string_is_empty(last->photo.hash));
  EXPECT_LE(cost() / kPhotos, per_photo - 100.0);
}

gridcamera_t* connected_camera(grid_t& grid, const char* key, const char* iso) {
  gridcamera_t* c = grid_find_camera(grid, text_t(key), true);
  c->camera.status = CAMERASTATUS_Ready;
  c->camera.power.source = CAMERAPOWERSOURCE_AC;
  string_set_const(c->camera.properties[CAMERAPROPERTYTYPE_ISO].value, iso);
  return c;
}

TEST_F(GridRecordsTest, PropertyWarningsIgnoreUnknownValues) {
  struct row_t {
    const char* first;
    const char* second;
    bool warned;
  } rows[] = {
      {"unknown", "200", false}, {"200", "unknown", false}, {"", "200", false},
      {"100", "200", true},      {"200", "200", false},
  };
  add_grid();
  grid_t& grid = g(0);
  int rows_run = 0;
  for (const row_t& r : rows) {
    connected_camera(grid, "Canon|R|1", r.first);
    connected_camera(grid, "Canon|R|2", r.second);
    grid_update_warnings(grid);
    EXPECT_EQ(grid.warnings.property[CAMERAPROPERTYTYPE_ISO], r.warned) << r.first << " / " << r.second;
    EXPECT_FALSE(grid.warnings.property[CAMERAPROPERTYTYPE_Aperture]);
    rows_run++;
  }
  EXPECT_EQ(rows_run, 5);
}

TEST_F(GridRecordsTest, CameraWarnings) {
  add_grid();
  counter_t c;
  grid_add_listener(g(0), &c.l);
  gridcamera_t* a = connected_camera(g(0), "Canon|R|1", "100");
  gridcamera_t* b = connected_camera(g(0), "Canon|R|2", "100");
  grid_update_warnings(g(0));
  EXPECT_EQ(c.warnings, 0);
  b->camera.batch_num = 3;
  a->camera.power.source = CAMERAPOWERSOURCE_Battery;
  a->camera.power.battery_level = 9;
  grid_update_warnings(g(0));
  EXPECT_EQ(c.warnings, 1);
  EXPECT_TRUE(g(0).warnings.batch);
  EXPECT_TRUE(g(0).warnings.power);
  grid_update_warnings(g(0));
  EXPECT_EQ(c.warnings, 1);
  b->camera.status = CAMERASTATUS_Lost;
  grid_update_warnings(g(0));
  EXPECT_TRUE(g(0).warnings.status);
  EXPECT_FALSE(g(0).warnings.batch);  // a lost camera is no longer compared
  grid_remove_listener(g(0), &c.l);
}

TEST_F(GridRecordsTest, VersionWarningNeedsAReadyNodeWithAnotherVersion) {
  struct row_t {
    const char* other;
    bool warned;
  } rows[] = {{"v4.1.0", false}, {"v4.1.5", false}, {"v4.2.0", true}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.other);
    int a = count;
    add_grid("v4.1.0");
    add_grid(r.other);
    link_both(a, a + 1);
    grid_update_warnings(g(a));
    EXPECT_FALSE(g(a).warnings.version);  // still Pending
    pump();
    // The version comes with the node's own announcement.
    grid_node_changed(g(a + 1), g(a + 1).local_node, true);
    pump();
    ASSERT_EQ(str(node(a, a + 1)->version), r.other);
    grid_update_warnings(g(a));
    EXPECT_EQ(g(a).warnings.version, r.warned);
  }
  EXPECT_EQ(count, 6);
}

TEST_F(GridRecordsTest, SelectionsReadBackFromMessages) {
  add_grid();
  grid_t& grid = g(0);
  gridcamera_t* cam = grid_find_camera(grid, ZU_STR("Canon|R|1"), true);
  gridnode_t* other = grid_find_node(grid, ZU_STR("10.9.9.9"), true);
  auto build = [&](auto fill) {
    msgwriter_lock(writer);
    msgwriter_push(writer, GRIDMSG_DetectCameras, MSGDATATYPE_Object);
    fill();
    msg_t* m = nullptr;
    msgwriter_pop(writer, &m);
    return m;
  };
  stringarray_t keys;
  stringarray_init(keys);
  // A NodeKey without NodeSelection names one node.
  nodeselection_t ns;
  selection_init(ns);
  msg_t* m = build([&] { msgwriter_add_str(writer, GRIDFIELD_NodeKey, ZU_STR("10.9.9.9")); });
  EXPECT_TRUE(nodeselection_read(grid, msg_data(m), ns, false));
  EXPECT_EQ(ns.mode, NODESELECTION_Single);
  EXPECT_EQ(ns.node, other);
  msgwriter_unlock(writer);
  // One known and one unknown camera key: Multiple of the known one.
  cameraselection_t cs;
  cameraselection_init(cs);
  stringarray_append(keys, ZU_STR("Canon|R|1"));
  stringarray_append(keys, ZU_STR("Nikon|Z|9"));
  m = build([&] {
    msgwriter_add_str(writer, CAMERAFIELD_CameraSelection, ZU_STR("Multiple"));
    msgwriter_add_astr(writer, CAMERAFIELD_CameraKeys, keys);
  });
  EXPECT_TRUE(cameraselection_read(grid, msg_data(m), cs, false));
  EXPECT_EQ(cs.mode, CAMERASELECTION_Multiple);
  ASSERT_EQ(array_size(cs.cameras), 1u);
  EXPECT_EQ(*array_get(cs.cameras, 0), cam);
  EXPECT_EQ(grid_find_camera(grid, ZU_STR("Nikon|Z|9"), false), nullptr);
  msgwriter_unlock(writer);
  // Only unknown keys, an unknown single key, an unknown mode: nothing selected.
  stringarray_clear(keys);
  stringarray_append(keys, ZU_STR("Nikon|Z|9"));
  m = build([&] {
    msgwriter_add_str(writer, CAMERAFIELD_CameraSelection, ZU_STR("Multiple"));
    msgwriter_add_astr(writer, CAMERAFIELD_CameraKeys, keys);
  });
  EXPECT_FALSE(cameraselection_read(grid, msg_data(m), cs, false));
  msgwriter_unlock(writer);
  m = build([&] {
    msgwriter_add_str(writer, CAMERAFIELD_CameraSelection, ZU_STR("Single"));
    msgwriter_add_str(writer, CAMERAFIELD_CameraKey, ZU_STR("Nikon|Z|9"));
  });
  EXPECT_FALSE(cameraselection_read(grid, msg_data(m), cs, false));
  EXPECT_TRUE(cameraselection_read(grid, msg_data(m), cs, true));  // a handler may create it
  msgwriter_unlock(writer);
  m = build([&] { msgwriter_add_str(writer, CAMERAFIELD_CameraSelection, ZU_STR("Sideways")); });
  EXPECT_FALSE(cameraselection_read(grid, msg_data(m), cs, false));
  msgwriter_unlock(writer);
  // Written and read back: the local node travels under this computer's address.
  nodeselection_t written;
  selection_init(written);
  written.mode = NODESELECTION_Multiple;
  array_append(written.nodes, grid.local_node);
  array_append(written.nodes, other);
  m = build([&] { EXPECT_TRUE(nodeselection_write(grid, writer, written)); });
  text_t first("");
  stringarray_t got;
  stringarray_init(got);
  ASSERT_TRUE(msgdata_copy_astr(msg_data(m), nullptr, GRIDFIELD_NodeKeys, got));
  EXPECT_EQ(str(stringarray_get(got, 0)), peers[0]->address);
  EXPECT_TRUE(nodeselection_read(grid, msg_data(m), ns, false));
  ASSERT_EQ(array_size(ns.nodes), 2u);
  EXPECT_EQ(*array_get(ns.nodes, 0), grid.local_node);
  msgwriter_unlock(writer);
  stringarray_free(got);
  selection_free(written);
  selection_free(ns);
  cameraselection_free(cs);
  stringarray_free(keys);
}

TEST_F(GridRecordsTest, SelectionValidityAndResolution) {
  add_grid();
  grid_t& grid = g(0);
  gridcamera_t* a = grid_find_camera(grid, ZU_STR("Canon|R|1"), true);
  gridcamera_t* b = grid_find_camera(grid, ZU_STR("Canon|R|2"), true);
  camerametadatarecord_set_group(b->camera.metadata, ZU_STR("Left"));
  cameraselection_t cs;
  cameraselection_init(cs);
  cs.mode = CAMERASELECTION_Group;
  EXPECT_FALSE(cameraselection_is_valid(cs));
  string_set_const(cs.group, "Left");
  EXPECT_TRUE(cameraselection_is_valid(cs));
  grid_resolve_cameras(grid, cs, grid.camera_work);
  ASSERT_EQ(array_size(grid.camera_work), 1u);
  EXPECT_EQ(*array_get(grid.camera_work, 0), b);
  EXPECT_EQ(grid_first_camera(grid, cs), b);
  cs.mode = CAMERASELECTION_All;
  EXPECT_EQ(grid_first_camera(grid, cs), a);
  cameraselection_t copy;
  cameraselection_init(copy);
  cameraselection_set(copy, cs);
  cameraselection_clear(cs);
  EXPECT_EQ(copy.mode, CAMERASELECTION_All);
  EXPECT_EQ(str(copy.group), "Left");
  nodeselection_t ns;
  selection_init(ns);
  ns.mode = NODESELECTION_Multiple;
  EXPECT_FALSE(selection_is_valid(ns));
  array_append(ns.nodes, grid.local_node);
  EXPECT_TRUE(selection_is_valid(ns));
  ns.mode = NODESELECTION_None;
  EXPECT_FALSE(selection_is_valid(ns));
  allow_asserts();
  grid_resolve_nodes(grid, ns, grid.node_work);
  EXPECT_TRUE(array_is_empty(grid.node_work));
  EXPECT_EQ(asserts(), 1u);
  selection_free(ns);
  cameraselection_free(copy);
  cameraselection_free(cs);
}

TEST_F(GridRecordsTest, LiveviewImageIsDecodedOncePerFrame) {
  add_grid();
  gridcamera_t* cam = grid_find_camera(g(0), ZU_STR("Canon|R|1"), true);
  version_t seen;
  version_init(seen);
  EXPECT_EQ(gridcamera_liveview_image(cam, seen), nullptr);  // no frame yet
  // A broken frame: logged once, not decoded again.
  const u8 junk[] = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3};
  buffer_t bytes;
  buffer_init_const(bytes, junk, sizeof junk);
  gridcamera_set_liveview_frame(cam, bytes);
  EXPECT_EQ(gridcamera_liveview_image(cam, seen), nullptr);
  EXPECT_EQ(gridcamera_liveview_image(cam, seen), nullptr);
  EXPECT_EQ(log.count("failed to decode live view frame", LOGLEVEL_Error), 1u);
  // A good frame.
  image_t img;
  image_init(img);
  EXPECT_TRUE(image_create(img, 16, 8, PIXELFORMAT_L_8, ORIENTATION_None));
  u32 stride = 0;
  u8* px = nullptr;
  if (image_lock(img, nullptr, stride, px)) {
    for (u32 i = 0; i < stride * 8; ++i) px[i] = u8(i * 7);
    image_unlock(img);
  }
  imagecodec_t codec;
  imagecodec_init(codec);
  buffer_t jpeg;
  buffer_init(jpeg);
  bool encoded = imagecodec_encode(codec, CODEC_JPEG, img, jpeg);
  image_free(img);
  ASSERT_TRUE(encoded);
  gridcamera_set_liveview_frame(cam, jpeg);
  const decodedimage_t* d = gridcamera_liveview_image(cam, seen);
  ASSERT_NE(d, nullptr) << (buffer_free(jpeg), "");
  EXPECT_EQ(d->image.info.width, 16u);
  EXPECT_TRUE(version_eq(seen, cam->camera.liveview.frame_version));
  version_t again;
  version_init(again);
  EXPECT_EQ(gridcamera_liveview_image(cam, again), d);
  EXPECT_TRUE(version_eq(again, seen));
  buffer_free(jpeg);
}

}  // namespace
}  // namespace zu
