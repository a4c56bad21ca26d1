// A grid and a camera server in one process: a grid command reaches the simulated
// cameras and their photos come back as the grid's photo records.
#include <filesystem>
#include <fstream>

#include "server_fixture.h"
#include "zu/grid/grid.h"

namespace zu::test {
namespace {

class CameraServerGridTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    gridsetup_t setup;
    gridsetup_init(setup);
    string_set(setup.name, ZU_STR("node-0"));
    string_set(setup.version, ZU_STR("v4.1.0"));
    path_set(setup.data_folder, text_t(folder + "/data"));
    grid_init(grid, setup);
    gridsetup_free(setup);
    string_set_std(grid.options.camera.download_path, folder + "/download");
    string_set_std(grid.options.camera.fallback_path, folder + "/download-fallback");
    ASSERT_TRUE(grid_start(grid));
  }
  void TearDown() override {
    grid_stop(grid);
    if (server.node) cameraserver_stop(server);
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    grid_free(grid);
    ServerTest::TearDown();
  }
  void command(u16 id) {
    cameraselection_t sel;
    cameraselection_init(sel);
    sel.mode = CAMERASELECTION_All;
    gridcommand_t values;
    gridcommand_init(values);
    grid_camera_command(grid, id, &sel, values);
    gridcommand_free(values);
    cameraselection_free(sel);
  }
  grid_t grid{};
};

TEST_F(CameraServerGridTest, ShootAllOnThreeCamerasLeavesThreeNamedFilesAndThreePhotoRecords) {
  start(3);
  grid_open_node(grid, grid.local_node, ZU_STR("thread"), node.id, nullptr, nullptr, nullptr);
  command(GRIDMSG_Connect);
  ASSERT_TRUE(pump([&] { return log.contains("camera response: Connect - ok"); })) << log.dump();
  command(GRIDMSG_Shoot);
  ASSERT_TRUE(pump([&] { return log.contains("camera response: Shoot"); })) << log.dump();
  EXPECT_TRUE(log.contains("camera response: Shoot - ok"));
  std::vector<std::string> names;
  EXPECT_TRUE(pump([&] {
    names.clear();
    std::error_code ec;
    bool writing = false;  // a photo still under its temporary name
    for (const auto& e : std::filesystem::directory_iterator(folder + "/download", ec)) {
      names.push_back(e.path().filename().string());
      writing = writing || names.back()[0] == '.';
    }
    return !writing && names.size() == 3 && array_size(grid_photo_list(grid)) == 3;
  })) << log.dump();
  EXPECT_EQ(array_size(grid_photo_list(grid)), 3u);
  ASSERT_EQ(names.size(), 3u);
  // Every file is one of the photo records' computed names.
  for (u64 i = 0; i < array_size(grid_photo_list(grid)); ++i) {
    std::string computed = string_to_std((*array_get(grid_photo_list(grid), i))->photo.computed_name);
    EXPECT_NE(std::find(names.begin(), names.end(), computed), names.end()) << computed;
  }
}

TEST_F(CameraServerGridTest, BatchNumberAndDeleteFromTheGridReachTheCamerasAndTheFiles) {
  set_download_folder(folder + "/download", "Disk");  // photos leave the cards once downloaded
  start(2);
  grid_open_node(grid, grid.local_node, ZU_STR("thread"), node.id, nullptr, nullptr, nullptr);
  command(GRIDMSG_Connect);
  ASSERT_TRUE(pump([&] { return log.contains("camera response: Connect - ok"); })) << log.dump();
  grid_set_batch_num(grid, 7);
  EXPECT_TRUE(pump([&] {
    u64 at7 = 0;
    for (u64 i = 0; i < array_size(grid_camera_list(grid)); ++i)
      at7 += (*array_get(grid_camera_list(grid), i))->camera.batch_num == 7;
    return at7 == 2;
  })) << log.dump();
  command(GRIDMSG_Shoot);
  ASSERT_TRUE(pump([&] {
    u64 saved = 0;
    for (u64 i = 0; i < array_size(grid_photo_list(grid)); ++i) saved += (*array_get(grid_photo_list(grid), i))->saved;
    return saved == 2;
  })) << log.dump();
  photoselection_t all;
  selection_init(all);
  all.mode = PHOTOSELECTION_All;
  grid_photo_delete(grid, all, true);
  selection_free(all);
  ASSERT_TRUE(pump([&] { return log.contains("camera response: Delete"); })) << log.dump();
  EXPECT_TRUE(log.contains("camera response: Delete - ok"));
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(folder + "/download", ec)) << log.dump();
  for (u64 i = 0; i < array_size(grid_photo_list(grid)); ++i) {
    const photo_t& p = (*array_get(grid_photo_list(grid), i))->photo;
    EXPECT_EQ(p.location, PHOTOLOCATION_Deleted);
    EXPECT_EQ(p.batch_num, 7u);
  }
}

// A camera unplugged and plugged in again still holds on its card the photos it
// took: each record of a photo still on the card is linked again to its object
// there, so the photo can still be downloaded.
TEST_F(CameraServerGridTest, ACameraThatComesBackHasThePhotosStillOnItsCardLinkedAgain) {
  start(1);
  grid_open_node(grid, grid.local_node, ZU_STR("thread"), node.id, nullptr, nullptr, nullptr);
  command(GRIDMSG_Connect);
  ASSERT_TRUE(pump([&] { return log.contains("camera response: Connect - ok"); })) << log.dump();
  // Nothing can be written to the photo folders yet: the photo stays on the card.
  const std::string download = folder + "/download", fallback = folder + "/download-fallback";
  for (const std::string& path : {download, fallback}) {
    std::filesystem::remove_all(path);
    std::ofstream(path) << "not a folder";
  }
  command(GRIDMSG_Shoot);
  ASSERT_TRUE(pump([&] { return array_size(grid_photo_list(grid)) == 1 && log.contains("failed to save photo"); }))
      << log.dump();
  gridphoto_t* photo = *array_get(grid_photo_list(grid), 0);
  gridcamera_t* camera = *array_get(grid_camera_list(grid), 0);
  ASSERT_TRUE(pump([&] { return camera->camera.status == CAMERASTATUS_Ready; })) << log.dump();
  EXPECT_EQ(photo->photo.location, PHOTOLOCATION_Camera);
  const std::string photo_key = string_to_std(photo->photo.key);

  set("zucamera.num_test_devices", "0");
  ASSERT_TRUE(pump([&] {
    return camera->camera.status == CAMERASTATUS_Absent || camera->camera.status == CAMERASTATUS_Lost;
  })) << log.dump();
  EXPECT_TRUE(photo_keys().empty());
  set("zucamera.num_test_devices", "1");
  ASSERT_TRUE(pump([&] { return hashtable_size(trmanager_devices(m)) == 1; })) << log.dump();
  command(GRIDMSG_Connect);
  ASSERT_TRUE(pump([&] { return log.contains("relinked camera object: TEST_1.jpg"); })) << log.dump();
  ASSERT_TRUE(pump([&] { return photo_keys() == std::vector<std::string>{photo_key}; })) << log.dump();

  // The folders can be written now: the relinked photo comes down from the card.
  for (const std::string& path : {download, fallback}) std::filesystem::remove(path);
  photoselection_t one;
  selection_init(one);
  one.mode = PHOTOSELECTION_Single;
  one.photo = photo;
  grid_photo_download(grid, one);
  selection_free(one);
  ASSERT_TRUE(pump([&] { return photo->saved && photo->photo.location == PHOTOLOCATION_LocalDisk; })) << log.dump();
  EXPECT_EQ(files_in(download), 1) << log.dump();
  EXPECT_EQ(array_size(grid_photo_list(grid)), 1u);
}

}  // namespace
}  // namespace zu::test
