// Every model and filter over the running application with simulated cameras:
// cameras arrive as rows, connecting and shooting through the user commands
// changes their cells and brings the photos in as rows, and no model ever
// resets. The item model tester watches all of them throughout.
#include <QSignalSpy>

#include "gui/gui_actions.h"
#include "gui/model/model_barcodegrid.h"
#include "gui/model/model_cameragrid.h"
#include "gui/model/model_cameragroups.h"
#include "gui/model/model_filteredcamera.h"
#include "gui/model/model_filterednode.h"
#include "gui/model/model_filteredphoto.h"
#include "gui/model/model_nodegrid.h"
#include "gui/model/model_photogrid.h"
#include "gridgui_support.h"
#include "zu/app/app_logic.h"
#include "zu/transport/transport_test.h"

namespace zu::test {
namespace {

// Runs the whole application loop inside the test process, with every model attached before any
// data exists. The fixture shortens the simulated camera timings, start() stores the settings and
// initialises the logic, and tick_until() then drives updates until a condition holds. The test
// follows one path: cameras arrive, are selected and connected, are edited through the table,
// shoot, and one photo is hidden and shown again. Since nothing moves without ticks, results of
// the commands are waited for and not read straight after the call.
class LiveGridTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The timings outlive a single test, so the values found here are put back in TearDown for
    // whatever runs next.
    saved = testtimings_get();
    testtimings_t t = testtimings_default();
    t.focus_first_ms = 20;
    t.focus_ms = 5;
    t.capture_ms = 20;
    t.bytes_per_ms = 1e9;
    testtimings_set(t);
    photos = make_temp_dir("gui_live_photos");
  }
  void TearDown() override {
    // Shutdown is tied to the flag that start() sets after applogic_init, so a test that ends
    // before start() does not shut down logic that was never initialised.
    if (started) applogic_shutdown(logic());
    applogic_restore_signals();
    testtimings_set(saved);
    AppTest::TearDown();
  }
  void start(int cameras) {
    setting_set("zucamera.num_test_devices", std::to_string(cameras));
    const std::string samples = make_temp_dir("gui_live_samples");
    write_file(samples + "/sample.jpg", std::string("\xff\xd8\xff\xd9", 4));
    setting_set("zucamera.test_photo_path", samples);
    applogic_init(logic());
    started = true;
    path_set(options().photoPath, text_t(photos));
  }
  template <class Pred>
  bool tick_until(Pred done) {
    return applogic_update_until(logic(), done);
  }
  static int count(QAbstractItemModel& m, int column, const QString& text) {
    int n = 0;
    // Each comparison adds 0 or 1, and only an exact match of the whole cell text counts.
    for (int r = 0; r < m.rowCount(); ++r) n += m.index(r, column).data().toString() == text;
    return n;
  }

  testtimings_t saved{};
  std::string photos;
  bool started = false;
};

TEST_F(LiveGridTest, SimulatedCamerasAndTheirPhotosReachEveryModelAsInsertsAndChanges) {
  CameraGridModel cameras;
  NodeGridModel nodes;
  PhotoGridModel photos_model;
  BarcodeGridModel barcodes;
  CameraGroupsModel groups;
  FilteredCameraModel shown_cameras;
  FilteredNodeModel shown_nodes;
  FilteredPhotoModel shown_photos;
  shown_cameras.setSourceModel(&cameras);
  shown_nodes.setSourceModel(&nodes);
  shown_photos.setSourceModel(&photos_model);
  shown_cameras.showAbsent(false);
  shown_photos.showOnCard(false);
  // Declared after the models so that testers and spies are destroyed first, while the models they
  // watch still exist.
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
  std::vector<std::unique_ptr<QSignalSpy>> resets;
  for (QAbstractItemModel* m : std::initializer_list<QAbstractItemModel*>{
           &cameras, &nodes, &photos_model, &barcodes, &groups, &shown_cameras, &shown_nodes, &shown_photos}) {
    testers.push_back(model_tester(m));
    resets.push_back(std::make_unique<QSignalSpy>(m, &QAbstractItemModel::modelReset));
  }
  QSignalSpy camera_rows(&cameras, &QAbstractItemModel::rowsInserted);
  QSignalSpy camera_cells(&cameras, &QAbstractItemModel::dataChanged);

  start(3);
  ASSERT_TRUE(tick_until([&] { return cameras.rowCount() == 3; })) << log.dump();
  // Only a lower bound is checked, because three cameras may arrive in one insert or in several.
  EXPECT_GE(camera_rows.size(), 1);
  EXPECT_GE(nodes.rowCount(), 1);

  Actions actions;
  actions.selectAllCameras(nullptr);
  actions.cameraConnect();
  ASSERT_TRUE(tick_until([&] { return count(cameras, CAMERACOLUMN_Status, "Ready") == 3; })) << log.dump();
  EXPECT_GT(camera_cells.size(), 0);
  EXPECT_EQ(shown_cameras.rowCount(), 3);
  EXPECT_FALSE(cameras.index(0, CAMERACOLUMN_Make).data().toString().isEmpty());

  // Renaming through the table reaches the grid and comes back into the cell.
  ASSERT_TRUE(cameras.setData(cameras.index(0, CAMERACOLUMN_Name), QStringLiteral("Front"), Qt::EditRole));
  EXPECT_EQ(cameras.index(0, CAMERACOLUMN_Name).data().toString(), "Front");
  ASSERT_TRUE(cameras.setData(cameras.index(1, CAMERACOLUMN_Group), QStringLiteral("rig"), Qt::EditRole));
  EXPECT_EQ(groups.stringList(), QStringList({"rig"}));

  actions.cameraShoot();
  // The wait is on the view that leaves out photos still on the card. Three cameras with one shot
  // each give three rows there, and by then all three must be on the local disk.
  ASSERT_TRUE(tick_until([&] { return shown_photos.rowCount() == 3; })) << log.dump();
  EXPECT_EQ(photos_model.rowCount(), 3);
  EXPECT_EQ(count(photos_model, PHOTOCOLUMN_Location, "Local Disk"), 3);

  // Hiding a photo through the commands takes it out of a view that hides them.
  shown_photos.showHidden(false);
  // The index belongs to the source model, so the selection does not depend on how the filter
  // orders its rows.
  actions.selectPhotoList({photos_model.index(1, 0)});
  actions.photoHide();
  ASSERT_TRUE(tick_until([&] { return shown_photos.rowCount() == 2; })) << log.dump();
  // Changing the filter works at once, without a tick: the count goes from 2 back to 3.
  shown_photos.showHidden(true);
  EXPECT_EQ(shown_photos.rowCount(), 3);

  // The spies were also attached during both showHidden() switches, so these too must appear as
  // removed and inserted rows. The number printed is the position in the list above, from 0 for
  // cameras to 7 for shown_photos.
  for (size_t i = 0; i < resets.size(); ++i) EXPECT_EQ(resets[i]->size(), 0) << "model " << i << " reset";
}

}  // namespace
}  // namespace zu::test
