// The filter models: every switch against every status or flag it tests, over
// the grid models or over rows a test builds itself, under the item model tester.
#include <QSignalSpy>
#include <QStandardItemModel>

#include "gui/model/model_barcodegrid.h"
#include "gui/model/model_cameragrid.h"
#include "gui/model/model_filteredbarcode.h"
#include "gui/model/model_filteredcamera.h"
#include "gui/model/model_filterednode.h"
#include "gui/model/model_filteredphoto.h"
#include "gui/model/model_nodegrid.h"
#include "gui/model/model_photogrid.h"
#include "gui/model/model_registry.h"
#include "gui/model/model_text.h"
#include "gridgui_support.h"

namespace zu::test {
namespace {

// Checks the filter models, usually by building grid records, putting a grid model over them and a
// filter over that, then comparing the visible rows with an expected list. shown() is the common
// probe: it turns a proxy into a list of cell texts, so one comparison covers both which rows pass
// and their order. Tests often write a record's field directly, which tells the models nothing; a
// grid notice, a model reset or a switch of the filter has to follow before the proxy judges the
// row again. The last test takes its sources from the registry instead.
class FilterModelTest : public GuiGridTest {
 protected:
  // The source rows the proxy shows, by the record names in column `column`.
  static QStringList shown(QAbstractItemModel& proxy, int column) {
    QStringList names;
    for (int r = 0; r < proxy.rowCount(); ++r) names << proxy.index(r, column).data().toString();
    return names;
  }
};

// Seven cameras cover six statuses and differ in group and node, so a switch has rows it must hide
// and rows it must leave. The steps build on each other: a switch stays as set until it is turned
// back, so a new step has to undo the earlier ones it does not want.
TEST_F(FilterModelTest, CameraSwitchesHideByStatusGroupAndNode) {
  add_camera("c|1|1", "absent", CAMERASTATUS_Absent, "left");
  // The capital letter makes this camera the probe for case: filtering by "left" must drop it.
  add_camera("c|1|2", "lost", CAMERASTATUS_Lost, "Left");
  add_camera("c|1|3", "disconnected", CAMERASTATUS_Disconnected);
  add_camera("c|1|4", "ready", CAMERASTATUS_Ready, "left");
  add_camera("c|1|5", "busy", CAMERASTATUS_Busy);
  gridcamera_t* error = add_camera("c|1|6", "error", CAMERASTATUS_Error, "left");
  gridnode_t* other = add_node("10.0.0.2", "other");
  // Linking the camera to a second node takes it away from the local one, as the node filter below
  // expects: "studio" does not list it and "other" lists it alone.
  gridnode_add_camera(other, error);
  gridcamera_t* nowhere = add_camera("c|1|7", "nowhere", CAMERASTATUS_Ready, "left");
  // Leaves the camera with no node. Unlike a camera with a blank group, it cannot be found by a
  // blank filter text either.
  gridnode_remove_camera(grid().local_node, nowhere);
  // The node filter goes by name, so the local node needs one before it can be selected.
  string_set_std(grid().local_node->name, "studio");
  CameraGridModel source;
  FilteredCameraModel proxy;
  auto t1 = model_tester(&source), t2 = model_tester(&proxy);
  proxy.setSourceModel(&source);
  const int name = CAMERACOLUMN_Name;
  const QStringList all = {"absent", "lost", "disconnected", "ready", "busy", "error", "nowhere"};
  EXPECT_EQ(shown(proxy, name), all);
  proxy.showAbsent(false);
  EXPECT_EQ(shown(proxy, name), QStringList({"lost", "disconnected", "ready", "busy", "error", "nowhere"}));
  proxy.showLost(false);
  EXPECT_EQ(shown(proxy, name), QStringList({"disconnected", "ready", "busy", "error", "nowhere"}));
  // Lost cameras stay hidden while absent ones return, which shows that neither switch overwrites
  // the other.
  proxy.showAbsent(true);
  EXPECT_EQ(shown(proxy, name), QStringList({"absent", "disconnected", "ready", "busy", "error", "nowhere"}));
  proxy.showLost(true);

  proxy.setGroup(QStringLiteral("left"));
  EXPECT_EQ(shown(proxy, name), all) << "a group text alone hides nothing";
  proxy.filterGroup(true);
  EXPECT_EQ(shown(proxy, name), QStringList({"absent", "ready", "error", "nowhere"})) << "case-sensitive";
  // The group filter is still on, so the new text alone must change the visible rows at once.
  proxy.setGroup(QString());
  EXPECT_EQ(shown(proxy, name), QStringList({"disconnected", "busy"})) << "empty group: cameras without one";
  proxy.filterGroup(false);

  proxy.setNode(QStringLiteral("studio"));
  proxy.filterNode(true);
  EXPECT_EQ(shown(proxy, name), QStringList({"absent", "lost", "disconnected", "ready", "busy"}));
  proxy.setNode(QStringLiteral("other"));
  EXPECT_EQ(shown(proxy, name), QStringList({"error"}));
  proxy.setNode(QString());
  EXPECT_EQ(shown(proxy, name), QStringList()) << "a camera without a node never passes";

  // A camera that goes Lost leaves the views that hide lost cameras at once.
  proxy.filterNode(false);
  proxy.showLost(false);
  // Index 3 is "ready": the list keeps the order in which the cameras were added, counted from 0.
  gridcamera_t* ready = *array_get(grid_camera_list(grid()), 3);
  ready->camera.status = CAMERASTATUS_Lost;
  // The status was written straight into the record, so this notice is what makes the source model
  // announce the row and the proxy drop it.
  grid_camera_changed(grid(), ready, CAMERAUPDATEFLAG_Status, 0, 0, false);
  EXPECT_FALSE(shown(proxy, name).contains("ready"));
}

// A number column keeps its text and sorts by its number: 5 % before 10 %, a
// blank cell before every number, and clocks and up times by the time they stand for.
TEST_F(FilterModelTest, NumberColumnsSortByTheirNumbersNotTheirTexts) {
  // The order 10, 9, 5 is wrong for ascending numbers, and a sort by text would give 10, 5, 9, so
  // neither an unsorted view nor a text sort can pass for 5, 9, 10.
  const int values[] = {10, 9, 5};
  constexpr s64 kDayMs = 86400000, kHourMs = 3600000;
  // Starting now puts the local node's up time at zero, below the 5, 9 and 10 hours of the other
  // nodes.
  grid().local_node->start_time = clock_epoch_ms();
  int extra = 0;
  for (int i = 0; i < 3; i++) {
    const int v = values[i];
    gridcamera_t* c = add_camera("c|1|" + std::to_string(i), "cam", CAMERASTATUS_Ready);
    c->camera.power.source = CAMERAPOWERSOURCE_Battery;
    c->camera.power.battery_level = v;
    string_set_std(c->battery_text, std::to_string(v) + " %");
    c->camera.download_rate = f32(v);
    c->camera.batch_num = u32(v);
    c->camera.powerzoom.position = v;
    c->camera.num_cards = u32(v);
    c->camera.datetime_offset = v * 2 * kDayMs;  // 10 days ahead is in the next month
    camerametadatarecord_set_trigger_index(c->camera.metadata, v);
    gridphoto_t* p = add_photo("p" + std::to_string(i), "photo", PHOTOLOCATION_LocalDisk, true);
    p->photo.batch_num = u32(v);
    p->photo.session_num = u32(v);
    // A value of 5 gives 500x500, which as text would sort after 1000x1000.
    p->photo.width = p->photo.height = u32(v) * 100;
    // 1048576 bytes make one MB in the cell, so 5 shows as 5.00 MB; the shifts by 30 and 20 below
    // do the same for GB and MB.
    p->photo.file_size = u64(v) * 1048576u;
    gridnode_t* n = add_node("10.0.0." + std::to_string(10 + i), "node");
    n->status = GRIDNODESTATUS_Ready;
    // Status and link count are both needed: a node without a link would count as absent, and one
    // that is still pending leaves figures such as its bandwidth blank.
    n->connect_count = 1;
    n->connected_cameras = u32(v);
    n->transfer_rate = f32(v);
    n->rate_in = f32(v);
    n->ping_time = u32(v);
    n->disk_space = u64(v) << 30;
    n->memory_use = u64(v) << 20;
    n->clock_offset = v * 2 * kDayMs;
    // Moves the start back by v hours, so the up time cell reads 5h, 9h or 10h.
    n->start_time = clock_epoch_ms() - v * kHourMs;
    // v cameras and photos of the node's own, left out of the camera and photo views.
    for (int k = 0; k < v; k++, extra++) {
      // The running number keeps the ids unique across the nodes: 10 + 9 + 5 makes 24 extra
      // cameras. Being absent, they drop out of the camera view but still count for their node.
      gridnode_add_camera(n, add_camera("x|1|" + std::to_string(extra), "extra", CAMERASTATUS_Absent));
      gridphoto_t* hidden = add_photo("x" + std::to_string(extra), "extra", PHOTOLOCATION_LocalDisk, false);
      hidden->photo.is_hidden = true;
      gridnode_add_photo(n, hidden);
    }
  }
  CameraGridModel cameras;
  PhotoGridModel photos;
  NodeGridModel nodes;
  FilteredCameraModel camera_proxy;
  FilteredPhotoModel photo_proxy;
  FilteredNodeModel node_proxy;
  camera_proxy.setSourceModel(&cameras);
  photo_proxy.setSourceModel(&photos);
  node_proxy.setSourceModel(&nodes);
  // This switch and the next hide the extras, which leaves the three cameras and three photos that
  // the cases list. The node view keeps four rows, the local node among them.
  camera_proxy.showAbsent(false);
  photo_proxy.showHidden(false);
  node_proxy.showAbsent(true);
  auto t1 = model_tester(&camera_proxy), t2 = model_tester(&photo_proxy), t3 = model_tester(&node_proxy);
  auto t4 = model_tester(&cameras), t5 = model_tester(&photos), t6 = model_tester(&nodes);
  // The offsets are v * 2 days, so 5, 9 and 10 become 10, 18 and 20 days ahead.
  const QStringList clocks = {qclock(10 * kDayMs), qclock(18 * kDayMs), qclock(20 * kDayMs)};
  // The expected rows are cell texts, not numbers: the order must follow the value while the cell
  // keeps its formatted text.
  const struct {
    QSortFilterProxyModel* proxy;
    int column;
    QStringList ascending;
  } cases[] = {
      {&camera_proxy, CAMERACOLUMN_Power, {"5 %", "9 %", "10 %"}},
      {&camera_proxy, CAMERACOLUMN_USBRate, {"5.00", "9.00", "10.00"}},
      {&camera_proxy, CAMERACOLUMN_Batch, {"5", "9", "10"}},
      {&camera_proxy, CAMERACOLUMN_PowerZoom, {"5", "9", "10"}},
      {&camera_proxy, CAMERACOLUMN_Cards, {"5", "9", "10"}},
      {&camera_proxy, CAMERACOLUMN_Clock, clocks},
      {&camera_proxy, CAMERACOLUMN_TriggerIndex, {"5", "9", "10"}},
      {&photo_proxy, PHOTOCOLUMN_Batch, {"5", "9", "10"}},
      {&photo_proxy, PHOTOCOLUMN_SessionNumber, {"5", "9", "10"}},
      {&photo_proxy, PHOTOCOLUMN_Size, {"500x500", "900x900", "1000x1000"}},
      {&photo_proxy, PHOTOCOLUMN_Filesize, {"5.00 MB", "9.00 MB", "10.00 MB"}},
      // The local node first: its cameras are the three above, its figures none.
      {&node_proxy, NODECOLUMN_Cameras, {"3", "5", "9", "10"}},
      {&node_proxy, NODECOLUMN_Connected, {"0", "5", "9", "10"}},
      {&node_proxy, NODECOLUMN_Photos, {"0", "5", "9", "10"}},
      {&node_proxy, NODECOLUMN_TXRate, {"", "5.00", "9.00", "10.00"}},
      {&node_proxy, NODECOLUMN_Bandwidth, {"", "5.00", "9.00", "10.00"}},
      {&node_proxy, NODECOLUMN_Latency, {"", "5 ms", "9 ms", "10 ms"}},
      {&node_proxy, NODECOLUMN_DiskSpace, {"", "5.00 GB", "9.00 GB", "10.00 GB"}},
      {&node_proxy, NODECOLUMN_MemoryUsage, {"", "5.00 MB", "9.00 MB", "10.00 MB"}},
      {&node_proxy, NODECOLUMN_Clock, QStringList{qclock(0)} + clocks},
      {&node_proxy, NODECOLUMN_UpTime, {"0us", "5h", "9h", "10h"}},
  };
  for (const auto& c : cases) {
    c.proxy->sort(c.column, Qt::AscendingOrder);
    EXPECT_EQ(shown(*c.proxy, c.column), c.ascending)
        << c.proxy->headerData(c.column, Qt::Horizontal).toString().toStdString();
  }
  // Blank cells sort below every number: a disconnected camera, a node that does not answer.
  gridcamera_t* first = *array_get(grid_camera_list(grid()), 0);
  // Record 0 is the camera with 10 cards. Once it is disconnected its cell goes blank, so the 10
  // vanishes from the list and the blank leads.
  first->camera.status = CAMERASTATUS_Disconnected;
  grid_camera_changed(grid(), first, CAMERAUPDATEFLAG_Status, 0, 0, false);
  camera_proxy.sort(CAMERACOLUMN_Cards, Qt::AscendingOrder);
  EXPECT_EQ(shown(camera_proxy, CAMERACOLUMN_Cards), QStringList({"", "5", "9"}));
  // The node added last is the one with a rate of 5. Pending blanks its figure, and together with
  // the local node that makes two blanks before 9.00 and 10.00.
  gridnode_t* node = *array_get(grid_node_list(grid()), array_size(grid_node_list(grid())) - 1);
  node->status = GRIDNODESTATUS_Pending;
  // No notice is sent for the status written above; the reset makes the proxy read the node rows
  // again.
  nodes.reset();
  node_proxy.sort(NODECOLUMN_Bandwidth, Qt::AscendingOrder);
  EXPECT_EQ(shown(node_proxy, NODECOLUMN_Bandwidth), QStringList({"", "", "9.00", "10.00"}));
}

// Absent means more than the status field here: a node that was found but has no link counts, and
// so does a removed one in spite of its link count of 1. A node marked manual stays without a
// link, and the local node stays too.
TEST_F(FilterModelTest, NodeSwitchesHideAbsentRemovedAndPrivateNodes) {
  add_node("10.0.0.2", "discovered");
  gridnode_t* manual = add_node("10.0.0.3", "manual");
  manual->is_manual = true;
  gridnode_t* linked = add_node("10.0.0.4", "linked");
  linked->connect_count = 1;
  gridnode_t* removed = add_node("10.0.0.5", "removed");
  removed->connect_count = 1;
  removed->status = GRIDNODESTATUS_Removed;
  gridnode_t* api = grid_find_node(grid(), text_t("api"), true);
  string_set_std(api->name, "API");
  // The private node is hidden from the start: the first list below lacks it with no switch
  // touched.
  grid_node_set_private(grid(), api);
  string_set_std(grid().local_node->name, "local");
  NodeGridModel source;
  FilteredNodeModel proxy;
  auto t1 = model_tester(&source), t2 = model_tester(&proxy);
  proxy.setSourceModel(&source);
  const int name = NODECOLUMN_Name;
  EXPECT_EQ(shown(proxy, name), QStringList({"local", "discovered", "manual", "linked", "removed"}));
  proxy.showPrivate(true);
  EXPECT_TRUE(shown(proxy, name).contains("API"));
  proxy.showPrivate(false);
  proxy.showAbsent(false);
  EXPECT_EQ(shown(proxy, name), QStringList({"local", "manual", "linked"}));
  proxy.showAbsent(true);
  // Five rows, not six: showAbsent() must not bring the private node back.
  EXPECT_EQ(proxy.rowCount(), 5);
}

// Photo flags against the four switches: each case is the switch turned off and
// the rows that stay.
TEST_F(FilterModelTest, PhotoSwitchesAreIndependent) {
  add_photo("p1", "plain", PHOTOLOCATION_LocalDisk, true);
  add_photo("p2", "hidden", PHOTOLOCATION_LocalDisk, true)->photo.is_hidden = true;
  add_photo("p3", "deleted", PHOTOLOCATION_Deleted, false);
  // Two flags on one photo, so it is missing from the lists of both showHidden and showDeleted
  // below.
  gridphoto_t* both = add_photo("p4", "hidden deleted", PHOTOLOCATION_Deleted, false);
  both->photo.is_hidden = true;
  add_photo("p5", "on card", PHOTOLOCATION_Camera, false);
  add_photo("p6", "video", PHOTOLOCATION_LocalDisk, true)->photo.is_image = false;
  add_photo("p7", "orphaned", PHOTOLOCATION_Orphaned, true);
  PhotoGridModel source;
  FilteredPhotoModel proxy;
  auto t1 = model_tester(&source), t2 = model_tester(&proxy);
  proxy.setSourceModel(&source);
  const int name = PHOTOCOLUMN_Name;
  // With no switch touched the filter hides nothing, flagged photos included.
  EXPECT_EQ(proxy.rowCount(), 7);
  // The pointer to a member function lets one loop drive all four switches.
  struct switchcase_t {
    void (FilteredPhotoModel::*slot)(bool);
    QStringList stay;
  };
  const switchcase_t cases[] = {
      {&FilteredPhotoModel::showHidden, {"plain", "deleted", "on card", "video", "orphaned"}},
      {&FilteredPhotoModel::showDeleted, {"plain", "hidden", "on card", "video", "orphaned"}},
      {&FilteredPhotoModel::showOnCard, {"plain", "hidden", "video", "orphaned"}},
      {&FilteredPhotoModel::showVideos, {"plain", "hidden", "deleted", "hidden deleted", "on card", "orphaned"}},
  };
  // Turning the switch on again restores the seven rows, so a case starts from the same state as
  // the one before and their order does not matter.
  for (const switchcase_t& c : cases) {
    (proxy.*c.slot)(false);
    EXPECT_EQ(shown(proxy, name), c.stay);
    (proxy.*c.slot)(true);
    EXPECT_EQ(proxy.rowCount(), 7);
  }
  // A hidden deleted photo needs both switches.
  proxy.showHidden(false);
  // The deleted switch is on, so the hidden flag alone keeps the photo out.
  proxy.showDeleted(true);
  EXPECT_FALSE(shown(proxy, name).contains("hidden deleted"));

  // A card photo appears once it is saved here, through the model's row change.
  proxy.showHidden(true);
  proxy.showOnCard(false);
  // Index 4 is p5, the fifth photo added.
  gridphoto_t* card = *array_get(grid_photo_list(grid()), 4);
  card->saved = true;
  card->photo.location = PHOTOLOCATION_LocalDisk;
  // Until this notice the proxy keeps its old verdict on the row, although both fields have
  // changed.
  grid_photo_changed(grid(), card, false);
  EXPECT_TRUE(shown(proxy, name).contains("on card"));
}

// The flag is set after the proxy has its source, and both rows still show, because hidden
// barcodes pass by default. Turning the switch off filters the rows anew, so no notice is needed
// for the flag.
TEST_F(FilterModelTest, BarcodeSwitchHidesHiddenBarcodes) {
  grid_add_barcode(grid(), nullptr, text_t("one"));
  gridbarcode_t* two = grid_add_barcode(grid(), nullptr, text_t("two"));
  BarcodeGridModel source;
  FilteredBarcodeModel proxy;
  auto t1 = model_tester(&source), t2 = model_tester(&proxy);
  proxy.setSourceModel(&source);
  two->is_hidden = true;
  EXPECT_EQ(shown(proxy, BARCODECOLUMN_Info), QStringList({"one", "two"}));
  proxy.showHidden(false);
  EXPECT_EQ(shown(proxy, BARCODECOLUMN_Info), QStringList({"one"}));
}

// Rows a test builds itself: a row without a record is kept and reported.
TEST_F(FilterModelTest, RowsWithoutARecordAreKeptAndReported) {
  gridphoto_t* p = add_photo("p1", "hidden", PHOTOLOCATION_LocalDisk, true);
  p->photo.is_hidden = true;
  // Row 0 carries a hidden photo and row 1 has nothing under GUIROLE_Record, so the two rows take
  // different paths through the filter.
  QStandardItemModel rows(2, 1);
  rows.setData(rows.index(0, 0), gui_variant(p), GUIROLE_Record);
  FilteredPhotoModel proxy;
  auto t1 = model_tester(&proxy);
  proxy.setSourceModel(&rows);
  // Has to come before the switch, since filtering row 1 without a photo raises the assert that
  // the test looks for at its end.
  allow_asserts();
  proxy.showHidden(false);
  EXPECT_EQ(proxy.rowCount(), 1);
  // A count of one does not say which row is left. Mapping back to source row 1 shows that the
  // hidden photo went and the row without a record stayed.
  EXPECT_EQ(proxy.mapToSource(proxy.index(0, 0)).row(), 1);
  EXPECT_NE(last_assert().find("photo != nullptr"), std::string::npos);
}

}  // namespace
}  // namespace zu::test

namespace zu::test {
namespace {

// The application's models, once made, are every new filter's source; a filter
// made before them takes one later.
TEST_F(FilterModelTest, FiltersTakeTheApplicationsModelsOnceTheyExist) {
  add_camera("c|1|1", "one", CAMERASTATUS_Ready);
  // Constructed while the registry is still empty, so it finds no source; setSourceModel() gives
  // it one below.
  FilteredCameraModel early;
  EXPECT_EQ(early.sourceModel(), nullptr);
  gui_models_create();
  FilteredCameraModel camera_view;
  FilteredNodeModel node_view;
  FilteredPhotoModel photo_view;
  FilteredBarcodeModel barcode_view;
  auto tester = model_tester(&camera_view);
  EXPECT_EQ(camera_view.sourceModel(), static_cast<QAbstractItemModel*>(gui_models().cameras));
  EXPECT_EQ(node_view.sourceModel(), static_cast<QAbstractItemModel*>(gui_models().nodes));
  EXPECT_EQ(photo_view.sourceModel(), static_cast<QAbstractItemModel*>(gui_models().photos));
  EXPECT_EQ(barcode_view.sourceModel(), static_cast<QAbstractItemModel*>(gui_models().barcodes));
  EXPECT_EQ(camera_view.rowCount(), 1);
  early.setSourceModel(gui_models().cameras);
  EXPECT_EQ(early.rowCount(), 1);
  // The filters are still alive here, and so is the tester on camera_view: deleting the models
  // must reach them as an orderly loss of their source.
  gui_models_free();
  EXPECT_EQ(gui_models().cameras, nullptr);
  EXPECT_EQ(camera_view.sourceModel(), nullptr) << "a deleted source leaves the filter empty, not dangling";
}

}  // namespace
}  // namespace zu::test
