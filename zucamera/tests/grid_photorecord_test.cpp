// Photo records on disk: the file a photo is kept in, and bringing an earlier
// run's photos back a slice at a time.
#include <filesystem>
#include <fstream>

#include "grid_fixture.h"

namespace zu {
namespace {

using test::text_t;
namespace fs = std::filesystem;

// Checks photo record files from writing to restoring. With persist_photos on, grid_photo_changed
// writes a photo's event as JSON into the grid's photos folder; grid_photo_restore_all then
// schedules what a folder holds, and grid_photo_restore_tick brings it back in slices. Restore
// tests mostly write through grid 0, copy the folder to grid 1 and restore there, so a photo found
// in grid 1 can only have come from its record. The copy has to precede grid_photo_restore_all,
// and ticks do their work only after it.
const char* const kPhotoKey = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// Stands in for slow files: moving the overridden clock on each added photo makes a tick's time
// limit testable without waiting. The listener keeps a pointer to this object, so it must stay in
// place, and be removed from the grid before it goes out of scope.
struct clockstep_t {
  gridlistener_t l;
  s64 step_us = 0;
  int added = 0;
  clockstep_t() {
    gridlistener_init(l);
    l.userctx = this;
    // Each restored photo takes its step of time.
    l.on_photo_added = [](void* u, gridphoto_t*) {
      auto* c = static_cast<clockstep_t*>(u);
      c->added++;
      clock_override_advance_us(c->step_us);
    };
  }
};

class GridPhotoRecordTest : public test::GridNet {
 protected:
  void SetUp() override {
    GridNet::SetUp();
    // Tests here look for messages in the log, so the Camera category is opened fully before a
    // test body runs.
    log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_Camera, true);
  }
  std::string records(int i) { return folder + "/" + std::to_string(i) + "/photos"; }
  gridphoto_t* add_photo(int i, const std::string& key, photolocation_t location) {
    gridphoto_t* p = grid_find_photo(g(i), text_t(key), true);
    p->photo.location = location;
    gridnode_add_photo(g(i).local_node, p);
    return p;
  }
  // Writes `n` record files into grid i's photo folder through grid i's persisting.
  void persist(int i, int n) {
    g(i).options.persist_photos = true;
    for (int k = 0; k < n; ++k) {
      char key[40];
      // The key must have the form of a UUID or no file is written. For k = 7 it ends in
      // 000000000007; the 36 characters and the terminator fit the 40 bytes.
      std::snprintf(key, sizeof key, "00000000-0000-4000-8000-%012d", k);
      grid_photo_changed(g(i), add_photo(i, key, PHOTOLOCATION_Camera), false);
    }
    // Switched off again so that later changes in grid i add no further files to the folder being
    // copied.
    g(i).options.persist_photos = false;
  }
  void copy_records(int from, int to) {
    // fs::copy creates just the last folder of its target, so the parents have to exist first.
    fs::create_directories(records(to));
    fs::copy(records(from), records(to), fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  }
};

TEST_F(GridPhotoRecordTest, APersistedPhotoIsItsPhotoUpdatedEventAsPrettyJsonWithABom) {
  add_grid();
  gridphoto_t* p = add_photo(0, kPhotoKey, PHOTOLOCATION_LocalDisk);
  photo_t& f = p->photo;
  string_set(f.owner, text_t("Canon Inc.|EOS R5|123"));
  string_set(f.original_name, text_t("IMG_0001.JPG"));
  string_set(f.original_path, text_t("/DCIM/100CANON/IMG_0001.JPG"));
  string_set(f.computed_name, text_t("PXM_12.JPG"));
  string_set(f.date_captured, text_t("2024:03:05 09:07:02"));
  string_set(f.origin, text_t("ui"));
  string_set(f.session_name, text_t("day1"));
  string_set(f.persistent_id, text_t("00ff"));
  f.format = CODEC_JPEG;
  f.width = 6000;
  f.height = 4000;
  f.file_size = 123456;
  f.sequence_num = 12;
  f.batch_num = 3;
  f.session_num = 1;
  f.storage_id = 65537;
  g(0).options.persist_photos = true;
  grid_photo_changed(g(0), p, false);
  std::string path = records(0) + "/" + kPhotoKey + ".json";
  EXPECT_TRUE(log.contains("photo persisted: " + path)) << log.dump();
  // The comparison is byte for byte: the BOM, the field order, the indentation and the lack of a
  // newline after the last brace all count. Fields left unset, such as the aperture, are still
  // written, as empty strings.
  EXPECT_EQ(test::file_read(path), std::string("\xEF\xBB\xBF") + R"({
  "msg_type": "Event",
  "msg_id": "PhotoUpdated",
  "msg_seq_num": 0,
  "msg_user_id": 0,
  "msg_result": true,
  "PhotoSelection": "Single",
  "PhotoKey": "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
  "CameraKey": "Canon Inc.|EOS R5|123",
  "PhotoLocation": "Local Disk",
  "PhotoOriginalName": "IMG_0001.JPG",
  "PhotoOriginalPath": "/DCIM/100CANON/IMG_0001.JPG",
  "PhotoComputedName": "PXM_12.JPG",
  "PhotoDateCaptured": "2024:03:05 09:07:02",
  "PhotoOrigin": "ui",
  "PhotoFormat": "JPEG",
  "PhotoOrientation": "Unknown",
  "PhotoAperture": "",
  "PhotoShutterSpeed": "",
  "PhotoISO": "",
  "PhotoFocalLength": "",
  "PhotoWidth": 6000,
  "PhotoHeight": 4000,
  "PhotoFilesize": 123456,
  "PhotoIsImage": true,
  "PhotoIsHidden": false,
  "PhotoSequenceNum": 12,
  "PhotoBatchNum": 3,
  "PhotoSessionNum": 1,
  "PhotoSessionName": "day1",
  "PhotoStorageID": 65537,
  "PhotoPersistentID": "00ff",
  "NodeKey": "local"
})");
}

TEST_F(GridPhotoRecordTest, PhotoKeysThatAreNoUuidNeverNameARecordFile) {
  add_grid();
  g(0).options.persist_photos = true;
  // The last key has a UUID's length and dashes but ends in a slash, so checking those two alone
  // would let it through.
  for (const char* key : {"../../evil", "photo-1", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4/"}) {
    grid_photo_changed(g(0), add_photo(0, key, PHOTOLOCATION_LocalDisk), false);
    EXPECT_TRUE(log.contains(std::string("not persisting photo with unexpected key: ") + key)) << key;
  }
  // Even the folder is absent, so a refused key leaves nothing on disk.
  EXPECT_FALSE(fs::exists(records(0)));
}

TEST_F(GridPhotoRecordTest, ARestoreOfSixtyOneMillisecondFilesTakesAboutThreeTicks) {
  add_grid();
  persist(0, 60);
  add_grid();
  copy_records(0, 1);
  clockstep_t step;
  step.step_us = 1000;
  grid_add_listener(g(1), &step.l);
  grid_photo_restore_all(g(1));
  EXPECT_TRUE(log.contains("scheduling restore of 60 photos"));
  std::vector<int> per_tick;
  // The cap of 100 ticks turns a restore that makes no progress into a failure instead of an
  // endless loop.
  while (stringarray_size(g(1).restore_list) > 0 && per_tick.size() < 100) {
    int before = step.added;
    grid_photo_restore_tick(g(1));
    per_tick.push_back(step.added - before);
  }
  grid_remove_listener(g(1), &step.l);
  EXPECT_EQ(array_size(grid_photo_list(g(1))), 60u);
  // Stops the test here if no tick ran, as per_tick[0] is read below.
  ASSERT_GE(per_tick.size(), 3u);
  EXPECT_LE(per_tick.size(), 4u);
  // At 1 ms a photo, a slice of about 20 ms restores about 20 photos. With 21 a tick, 60 photos go
  // as 21, 21, 18; with 19 they go as 19, 19, 19, 3, hence three or four ticks.
  EXPECT_GE(per_tick[0], 19);
  EXPECT_LE(per_tick[0], 21);
  EXPECT_TRUE(log.contains("photo restore completed"));
}

TEST_F(GridPhotoRecordTest, TwoRecordsOfOneKeyRestoreTheFirstAndReportTheSecond) {
  add_grid();
  persist(0, 1);
  add_grid();
  copy_records(0, 1);
  std::string first = records(1) + "/00000000-0000-4000-8000-000000000000.json";
  std::string second = records(1) + "/zz-copy.json";
  // The copy holds the same PhotoKey under another file name, so the duplicate shows only in the
  // content. Its name sorts after the first one's.
  fs::copy_file(first, second);
  grid_photo_restore_all(g(1));
  grid_photo_restore_tick(g(1));
  EXPECT_EQ(array_size(grid_photo_list(g(1))), 1u);
  EXPECT_TRUE(log.contains("restoring photo: " + first)) << log.dump();
  EXPECT_TRUE(log.contains("photo already restored: " + second));
}

TEST_F(GridPhotoRecordTest, AnEmptyRecordFolderIsDeletedWithNothingToRestore) {
  add_grid();
  fs::create_directories(records(0));
  grid_photo_restore_all(g(0));
  EXPECT_TRUE(log.contains("no photo objects to restore"));
  EXPECT_FALSE(fs::exists(records(0)));
  // A tick with nothing scheduled must not report a completed restore.
  grid_photo_restore_tick(g(0));
  EXPECT_FALSE(log.contains("photo restore completed"));
}

TEST_F(GridPhotoRecordTest, ARestoredPhotoOnACameraCardHereIsRelinkedByTheCameraServer) {
  for (int i = 0; i < 2; ++i) {
    add_grid();
    // Both grids hold the same camera key as a ready local camera, so grid 1 can tie the restored
    // photo to a camera of its own.
    gridcamera_t* c = grid_find_camera(g(i), text_t("Nikon|Z9|5"), true);
    c->camera.status = CAMERASTATUS_Ready;
    gridnode_add_camera(g(i).local_node, c);
  }
  gridphoto_t* p = add_photo(0, kPhotoKey, PHOTOLOCATION_Camera);
  string_set(p->photo.owner, text_t("Nikon|Z9|5"));
  string_set(p->photo.original_path, text_t("/DCIM/100NIKON/DSC_0001.NEF"));
  p->photo.storage_id = 65537;
  g(0).options.persist_photos = true;
  grid_photo_changed(g(0), p, false);
  copy_records(0, 1);
  grid_photo_restore_all(g(1));
  grid_photo_restore_tick(g(1));
  // Delivers the messages queued by the restore; the camera server's frames are read only after
  // this.
  pump();
  gridphoto_t* back = grid_find_photo(g(1), text_t(kPhotoKey), false);
  ASSERT_NE(back, nullptr);
  // The lookup passes false, so it cannot create the camera: the photo must point to the one added
  // above.
  EXPECT_EQ(back->camera, grid_find_camera(g(1), text_t("Nikon|Z9|5"), false));
  int relinks = 0;
  for (const auto& f : peers[1]->server.frames) {
    if (msg_id(test::as_msg(f)) != GRIDMSG_RelinkPhoto) continue;
    relinks++;
    string_t path;
    string_init(path);
    EXPECT_TRUE(msgdata_get_str(msg_data(test::as_msg(f)), nullptr, CAMERAFIELD_PhotoOriginalPath, path));
    EXPECT_EQ(test::str(path), "/DCIM/100NIKON/DSC_0001.NEF");
    string_free(path);
  }
  EXPECT_EQ(relinks, 1) << log.dump();
}

TEST_F(GridPhotoRecordTest, ARecordWhoseFileWasDeletedIsNotRestoredAsIfItStillExisted) {
  add_grid();
  std::string file = string_to_std(g(0).options.camera.download_path) + "/PXM_1.JPG";
  fs::create_directories(fs::path(file).parent_path());
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // photo is recorded.
  std::ofstream(file) << "jpeg";
  g(0).options.persist_photos = true;
  gridphoto_t* p = add_photo(0, kPhotoKey, PHOTOLOCATION_LocalDisk);
  pathparts_set(p->photo.file_path, text_t(file));
  grid_photo_changed(g(0), p, false);
  std::string record = test::file_read(records(0) + "/" + kPhotoKey + ".json");
  // Deleted without its files: the record stays as it was.
  gridphoto_delete_local(g(0), p, false);
  // Persisting is still on, so this change could rewrite the record with the deleted state; the
  // next line requires the same bytes as before.
  grid_photo_changed(g(0), p, false);
  EXPECT_EQ(test::file_read(records(0) + "/" + kPhotoKey + ".json"), record);
  // The file goes only after the record is final, leaving a record that still describes a photo on
  // disk.
  fs::remove(file);
  add_grid();
  copy_records(0, 1);
  grid_photo_restore_all(g(1));
  grid_photo_restore_tick(g(1));
  EXPECT_EQ(array_size(grid_photo_list(g(1))), 0u);
  EXPECT_TRUE(log.contains("photo file no longer exists, not restored")) << log.dump();
}

}  // namespace
}  // namespace zu
