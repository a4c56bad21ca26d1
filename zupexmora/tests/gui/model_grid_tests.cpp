// The table models over hand-built grid records: rows as records arrive, the
// cells each change announces, cell texts and pictures, edits as grid actions,
// and the camera groups in first-appearance order. Every model runs under the
// item model tester.
#include <QSignalSpy>

#include "gui/model/model_barcodegrid.h"
#include "gui/model/model_cameragrid.h"
#include "gui/model/model_cameragroups.h"
#include "gui/model/model_icons.h"
#include "gui/model/model_nodegrid.h"
#include "gui/model/model_photogrid.h"
#include "gridgui_support.h"

namespace zu::test {
namespace {

// Decorations become their registry id, so tests read which picture a cell has.
QVariant icon_id(int id) { return id; }

// Reads the table models cell by cell, as a view would, and compares texts, pictures, edit flags
// and signals with the records underneath. While a test runs, pictures are replaced by their id
// numbers, and text() and icon() turn a cell into a plain value. Cells are computed from the
// record when asked for, so a test can write a field and read the new cell at once. Signals are
// another matter: they need a call into the grid or the model, and a spy counts them only from its
// own construction, so it is made after the setup it should not see.
class GridModelTest : public GuiGridTest {
 protected:
  // The base fixture comes up first and goes down last, so the picture function is installed only
  // while that fixture stands.
  void SetUp() override {
    GuiGridTest::SetUp();
    modelicons_install(icon_id);
  }
  // The picture function is not held by the fixture object, so it has to be taken out here or it
  // would carry over into later tests.
  void TearDown() override {
    modelicons_install(nullptr);
    GuiGridTest::TearDown();
  }
  static QString text(QAbstractItemModel& m, int row, int column) { return m.index(row, column).data().toString(); }
  // A cell without a picture gives an invalid variant, whose toInt() would be 0. Mapping it to
  // MODELICON_None lets tests compare "no picture" like any other id.
  static int icon(QAbstractItemModel& m, int row, int column) {
    QVariant v = m.index(row, column).data(Qt::DecorationRole);
    return v.isValid() ? v.toInt() : MODELICON_None;
  }
};

// Two cameras exist before the model and one comes after it, so both ways of getting rows are
// tested. The late one must arrive as an insertion: a reset would show the same rows but cost an
// attached view its selection.
TEST_F(GridModelTest, ModelsStartWithTheRecordsThereAndInsertEachNewOneAtTheEnd) {
  add_camera("Canon|R5|1", "Left", CAMERASTATUS_Ready);
  add_camera("Canon|R5|2", "Right", CAMERASTATUS_Ready);
  CameraGridModel cameras;
  auto tester = model_tester(&cameras);
  EXPECT_EQ(cameras.rowCount(), 2);
  EXPECT_EQ(cameras.columnCount(), 30);
  QSignalSpy inserted(&cameras, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&cameras, &QAbstractItemModel::modelReset);
  add_camera("Canon|R5|3", "Middle", CAMERASTATUS_Ready);
  ASSERT_EQ(inserted.size(), 1);
  // Arguments 1 and 2 of rowsInserted are the first and last new row; with two rows there before,
  // both are 2.
  EXPECT_EQ(inserted[0][1].toInt(), 2);
  EXPECT_EQ(inserted[0][2].toInt(), 2);
  EXPECT_EQ(text(cameras, 2, CAMERACOLUMN_Name), "Middle");
  // The record is asked for in column 5, away from the name, and must be the grid's own object,
  // not a copy.
  EXPECT_EQ(cameras.index(2, 5).data(GUIROLE_Record).value<gridcamera_t*>(), *array_get(grid_camera_list(grid()), 2));
  // Finding a record that exists announces nothing.
  grid_find_camera(grid(), text_t("Canon|R5|3"), true);
  EXPECT_EQ(inserted.size(), 1);
  EXPECT_EQ(reset.size(), 0);

  PhotoGridModel photos;
  BarcodeGridModel barcodes;
  NodeGridModel nodes;
  auto t1 = model_tester(&photos), t2 = model_tester(&barcodes), t3 = model_tester(&nodes);
  // The grid has a local node from the start, so the node rows are counted against what was there.
  const int nodes_before = nodes.rowCount();
  add_photo("p1", "IMG_1.JPG", PHOTOLOCATION_LocalDisk, true);
  grid_add_barcode(grid(), nullptr, text_t("BC-1"));
  add_node("10.0.0.2", "studio");
  EXPECT_EQ(photos.rowCount(), 1);
  EXPECT_EQ(barcodes.rowCount(), 1);
  EXPECT_EQ(nodes.rowCount(), nodes_before + 1);
  EXPECT_EQ(text(barcodes, 0, BARCODECOLUMN_Info), "BC-1");
}

// Each row: update flags, then the column spans expected in dataChanged.
struct updatecase_t {
  const char* name;
  u32 flags;
  std::vector<std::pair<int, int>> spans;
};

// Some flags touch no cell, some a single cell, the others the whole row, columns 0 to 29. Frame
// and zoom together give two signals of one cell each, while Status with zoom gives just one,
// because the whole row already includes column 25.
TEST_F(GridModelTest, CameraUpdateAnnouncesOnlyTheCellsItsFlagsCanChange) {
  gridcamera_t* cam = add_camera("Canon|R5|1", "Left", CAMERASTATUS_Ready);
  // With a second row present, a signal that names the wrong row or spans both fails the row
  // checks below.
  add_camera("Canon|R5|2", "Right", CAMERASTATUS_Ready);
  CameraGridModel model;
  auto tester = model_tester(&model);
  const updatecase_t cases[] = {
      {"DeviceInfo alone", CAMERAUPDATEFLAG_DeviceInfo, {}},
      {"bookkeeping flags", CAMERAUPDATEFLAG_DeviceAttached | CAMERAUPDATEFLAG_Photo | CAMERAUPDATEFLAG_TaskComplete |
                                CAMERAUPDATEFLAG_ShutterButton | CAMERAUPDATEFLAG_PendingDownload,
       {}},
      {"PowerZoom alone", CAMERAUPDATEFLAG_PowerZoom, {{25, 25}}},
      {"a live-view frame", CAMERAUPDATEFLAG_LiveviewImage, {{10, 10}}},
      {"frame and zoom", CAMERAUPDATEFLAG_LiveviewImage | CAMERAUPDATEFLAG_PowerZoom, {{10, 10}, {25, 25}}},
      {"Status", CAMERAUPDATEFLAG_Status, {{0, 29}}},
      {"Status with zoom", CAMERAUPDATEFLAG_Status | CAMERAUPDATEFLAG_PowerZoom, {{0, 29}}},
      {"MemoryCard", CAMERAUPDATEFLAG_MemoryCard, {{0, 29}}},
      {"PropertyValue", CAMERAUPDATEFLAG_PropertyValue, {{0, 29}}},
  };
  for (const updatecase_t& c : cases) {
    // Made anew in each round, so counting starts at zero for every case.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    grid_camera_changed(grid(), cam, c.flags, 0, 0, false);
    // Has to end the test on a mismatch, because the loop below uses the span's index to pick the
    // signal.
    ASSERT_EQ(size_t(changed.size()), c.spans.size()) << c.name;
    for (size_t i = 0; i < c.spans.size(); ++i) {
      const QModelIndex from = changed[int(i)][0].toModelIndex(), to = changed[int(i)][1].toModelIndex();
      EXPECT_EQ(from.row(), 0) << c.name;
      EXPECT_EQ(to.row(), 0) << c.name;
      EXPECT_EQ(from.column(), c.spans[i].first) << c.name;
      EXPECT_EQ(to.column(), c.spans[i].second) << c.name;
    }
  }
}

// One record with its fields filled in is read while disconnected and again once ready. Names,
// group, node, rate, trigger index and orientation stand without a connection; battery, batch,
// camera settings, cards and clock go blank although the record still holds their values.
TEST_F(GridModelTest, DisconnectedCameraShowsOnlyWhatStandsWithoutAConnection) {
  gridcamera_t* cam = add_camera("Canon|R5|77", "Left 1", CAMERASTATUS_Disconnected, "left");
  camera_t& c = cam->camera;
  string_set_std(c.make, "Canon");
  string_set_std(c.model, "R5");
  string_set_std(c.serial_number, "77");
  string_set_std(cam->battery_text, "80 %");
  string_set_std(c.properties[CAMERAPROPERTYTYPE_ISO].value, "400");
  string_set_std(c.properties[CAMERAPROPERTYTYPE_WhiteBalance].value, "Daylight");
  // Writeable alone does not make the cell editable; the flag checks below want a connection too.
  // White balance is left without this flag and so stays locked even when the camera is ready.
  c.properties[CAMERAPROPERTYTYPE_ISO].is_writeable = true;
  c.download_rate = 12.5f;
  c.batch_num = 4;
  c.num_cards = 2;
  c.powerzoom.position = 30;
  camerametadatarecord_set_trigger_index(c.metadata, 7);
  camerametadatarecord_set_orientation(c.metadata, ORIENTATION_Rotate90);
  string_set_std(grid().local_node->name, "studio");
  CameraGridModel model;
  auto tester = model_tester(&model);

  // Pairs of column and expected text. Column 8 is easy to get wrong: the rate of 12.5 still shows
  // without a connection, with two decimals.
  const std::vector<std::pair<int, const char*>> disconnected = {
      {0, "Disconnected"}, {1, "Left 1"}, {2, "left"}, {3, "studio"}, {4, "Canon"}, {5, "R5"}, {6, "77"},
      {7, ""}, {8, "12.50"}, {9, ""}, {10, ""}, {13, ""}, {18, ""}, {25, ""}, {26, ""}, {27, ""},
      {28, "7"}, {29, "Rotate90"}};
  for (const auto& [column, expected] : disconnected)
    EXPECT_EQ(text(model, 0, column).toStdString(), expected) << "column " << column;
  EXPECT_EQ(icon(model, 0, 0), APPICON_CameraStatusOffline);
  EXPECT_EQ(icon(model, 0, 1), MODELICON_None);
  EXPECT_FALSE(model.flags(model.index(0, 13)) & Qt::ItemIsEditable) << "writeable but not connected";
  // Name, group, node and trigger index accept edits while the camera is away. The next line holds
  // the counterpart: status, make, battery and orientation do not.
  for (int column : {1, 2, 3, 28}) EXPECT_TRUE(model.flags(model.index(0, column)) & Qt::ItemIsEditable) << column;
  for (int column : {0, 4, 7, 29}) EXPECT_FALSE(model.flags(model.index(0, column)) & Qt::ItemIsEditable) << column;

  c.status = CAMERASTATUS_Ready;
  const std::vector<std::pair<int, const char*>> connected = {
      {7, "80 %"}, {9, "4"}, {10, "Off"}, {13, "400"}, {18, "Daylight"}, {25, "30"}, {26, "2"}};
  for (const auto& [column, expected] : connected)
    EXPECT_EQ(text(model, 0, column).toStdString(), expected) << "column " << column;
  // The value depends on the time of the run, so just the length is checked: 10 for the date, 1
  // for the space and 8 for the time make 19.
  EXPECT_EQ(text(model, 0, 27).size(), 19) << "dd.mm.yyyy hh:mm:ss";
  EXPECT_TRUE(model.flags(model.index(0, 13)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.flags(model.index(0, 18)) & Qt::ItemIsEditable) << "not writeable";
  EXPECT_EQ(icon(model, 0, 0), APPICON_CameraStatus);
  // A rate of zero gives a blank cell, not 0.00.
  c.download_rate = 0;
  EXPECT_EQ(text(model, 0, 8), "");
  // Columns run from 0 to 29 and there is a single row, so this line and the next each ask one
  // step past the end and must get nothing.
  EXPECT_FALSE(model.index(0, 30).isValid());
  EXPECT_FALSE(model.index(1, 0).data().isValid());
}

// Calls the status mapping directly, without a model. Lost and Error share one picture, so a
// picture does not identify its status, and Unknown has none.
TEST_F(GridModelTest, CameraStatusPicturesByStatus) {
  const std::pair<camerastatus_t, int> cases[] = {
      {CAMERASTATUS_Absent, APPICON_CameraStatusNetworkOffline}, {CAMERASTATUS_Lost, APPICON_CameraStatusBusy},
      {CAMERASTATUS_Disconnected, APPICON_CameraStatusOffline},  {CAMERASTATUS_Ready, APPICON_CameraStatus},
      {CAMERASTATUS_Busy, APPICON_CameraStatusAway},             {CAMERASTATUS_Error, APPICON_CameraStatusBusy},
      {CAMERASTATUS_Unknown, MODELICON_None}};
  for (const auto& [status, expected] : cases) EXPECT_EQ(camerastatus_icon(status), expected) << status;
}

// The refused edits come first and must leave no trace: no message, no signal, no new text. Three
// accepted edits follow, of which just the shutter speed leaves as a message.
TEST_F(GridModelTest, CameraEditsBecomeGridActionsAndAnEmptyTextChangesNothing) {
  gridcamera_t* cam = add_camera("Canon|R5|1", "Left", CAMERASTATUS_Ready, "left");
  // A property cell needs this flag to be editable, even on a ready camera.
  cam->camera.properties[CAMERAPROPERTYTYPE_ShutterSpeed].is_writeable = true;
  CameraGridModel model;
  auto tester = model_tester(&model);
  // Drops whatever the setup may have sent, so sent() speaks for the edits alone.
  forget();
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  EXPECT_FALSE(model.setData(model.index(0, CAMERACOLUMN_Group), QString(), Qt::EditRole));
  EXPECT_FALSE(model.setData(model.index(0, CAMERACOLUMN_TriggerIndex), QString(), Qt::EditRole));
  // The right column with the wrong role: DisplayRole is not an edit. The next line turns it
  // round, with the right role on a column that takes no edits.
  EXPECT_FALSE(model.setData(model.index(0, CAMERACOLUMN_Group), QStringLiteral("x"), Qt::DisplayRole));
  EXPECT_FALSE(model.setData(model.index(0, CAMERACOLUMN_Make), QStringLiteral("Nikon"), Qt::EditRole));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(text(model, 0, CAMERACOLUMN_Group), "left");
  EXPECT_EQ(changed.size(), 0);

  EXPECT_TRUE(model.setData(model.index(0, CAMERACOLUMN_Group), QStringLiteral("right"), Qt::EditRole));
  // The column after the aperture is the shutter speed, the property made writeable above.
  EXPECT_TRUE(model.setData(model.index(0, CAMERACOLUMN_Aperture + 1), QStringLiteral("1/250"), Qt::EditRole));
  EXPECT_TRUE(model.setData(model.index(0, CAMERACOLUMN_TriggerIndex), QStringLiteral("12"), Qt::EditRole));
  // Group and trigger index are the grid's own records; the property goes to the camera.
  EXPECT_EQ(sent(), (std::vector<u16>{GRIDMSG_SetProperty}));
  EXPECT_EQ(text(model, 0, CAMERACOLUMN_Group), "right");
  EXPECT_EQ(text(model, 0, CAMERACOLUMN_TriggerIndex), "12");
  const msgdata_t* body = last_body(GRIDMSG_SetProperty);
  // Ends the test before string_init(), so a missing message leaves no string behind to free.
  ASSERT_NE(body, nullptr);
  string_t s;
  string_init(s);
  EXPECT_TRUE(msgdata_get_str(body, nullptr, CAMERAFIELD_CameraPropertyValue, s));
  EXPECT_EQ(string_to_std(s), "1/250");
  string_free(s);
  // The edited cell itself is announced once per edit (besides the grid's own notices).
  int own = 0;
  // Equal corners mean a signal for one cell, which tells the model's own notice from the wider
  // ones of the grid. Three accepted edits give 3.
  for (const QList<QVariant>& args : changed)
    if (args[0].toModelIndex() == args[1].toModelIndex()) own++;
  EXPECT_EQ(own, 3);
}

// The cameras' groups are B, none, A, B: the second adds no row and the fourth repeats the first,
// which leaves B, A. Moving the first camera to C gives C, none, A, B. B survives through the
// fourth camera, but now appears after A, so the list becomes C, A, B.
TEST_F(GridModelTest, GroupsListEachGroupOnceInFirstAppearanceOrder) {
  gridcamera_t* first = add_camera("c|1|1", "one", CAMERASTATUS_Ready, "B");
  add_camera("c|1|2", "two", CAMERASTATUS_Ready);
  add_camera("c|1|3", "three", CAMERASTATUS_Ready, "A");
  add_camera("c|1|4", "four", CAMERASTATUS_Ready, "B");
  CameraGroupsModel groups;
  auto tester = model_tester(&groups);
  EXPECT_EQ(groups.stringList(), (QStringList{"B", "A"}));
  QSignalSpy reset(&groups, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&groups, &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(&groups, &QAbstractItemModel::dataChanged);
  // A selection of just one camera; cameraselection_init() and cameraselection_free() form a pair
  // around its use.
  cameraselection_t sel;
  cameraselection_init(sel);
  sel.mode = CAMERASELECTION_Single;
  sel.camera = first;
  grid_camera_set_group(grid(), sel, text_t("C"));
  cameraselection_free(sel);
  EXPECT_EQ(groups.stringList(), (QStringList{"C", "A", "B"}));
  // The first row's name changed and a row came at the end; "A" stays untouched.
  ASSERT_EQ(changed.size(), 2);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
  // Row 2 is seen by two spies: it is announced as inserted and also as changed, for its text.
  EXPECT_EQ(changed[1][0].toModelIndex().row(), 2);
  EXPECT_EQ(inserted.size(), 1);
  EXPECT_EQ(reset.size(), 0);
  // Nothing new: nothing announced.
  groups.cameraGroupsUpdated();
  EXPECT_EQ(changed.size(), 2);
}

// Network node states: what the Status cell says and shows.
TEST_F(GridModelTest, NodeStatusTextsAndPictures) {
  gridnode_t* n = add_node("10.0.0.2", "studio");
  NodeGridModel model;
  auto tester = model_tester(&model);
  // The node's index serves as its row. The local node has a row too, so row 0 cannot be assumed.
  const int row = int(n->index);
  // The status field alone does not decide the cell: the link count and the manual flag are inputs
  // too.
  struct nodecase_t {
    gridnodestatus_t status;
    s32 connects;
    bool manual;
    const char* text;
    int icon;
  };
  // With no link and no manual flag, Ready and Pending both read Absent, while Removed keeps its
  // own text. A manual node may show Pending without a link, and with a link count of 1 the status
  // field speaks for itself.
  const nodecase_t cases[] = {
      {GRIDNODESTATUS_Ready, 0, false, "Absent", APPICON_Network},
      {GRIDNODESTATUS_Pending, 0, false, "Absent", APPICON_Network},
      {GRIDNODESTATUS_Removed, 0, false, "Removed", APPICON_CrossSmall},
      {GRIDNODESTATUS_Pending, 0, true, "Pending", APPICON_NodeStatusAway},
      {GRIDNODESTATUS_Ready, 1, false, "Ready", APPICON_NodeStatus},
      {GRIDNODESTATUS_Busy, 1, false, "Busy", APPICON_NodeStatusAway},
      {GRIDNODESTATUS_Error, 1, false, "Error", APPICON_NodeStatusBusy},
      {GRIDNODESTATUS_Disconnected, 1, false, "Disconnected", APPICON_Network},
  };
  for (const nodecase_t& c : cases) {
    n->status = c.status;
    n->connect_count = c.connects;
    n->is_manual = c.manual;
    EXPECT_EQ(text(model, row, NODECOLUMN_Status).toStdString(), c.text);
    EXPECT_EQ(icon(model, row, NODECOLUMN_Status), c.icon) << c.text;
  }
}

// Both nodes get the same figures, so a difference between their cells comes from which node it is
// and from its status. The local node shows neither bandwidth nor latency. The remote one shows
// its latency even while pending, but bandwidth and clock fill in only once it is Ready.
TEST_F(GridModelTest, NodeCellsShowTheirFiguresOnlyWhereTheyMeanSomething) {
  gridnode_t* remote = add_node("10.0.0.2", "studio");
  gridnode_t* local = grid().local_node;
  for (gridnode_t* n : {local, remote}) {
    n->rate_in = 1.5f;
    n->rate_out = 0.25f;
    n->disk_space = u64(3) << 29;  // 1.5 GB
    // Zero memory counts as no figure and gives a blank cell, unlike a photo's file size, which
    // shows 0.00 MB.
    n->memory_use = 0;
    n->ping_time = 12;
  }
  remote->status = GRIDNODESTATUS_Pending;
  // A link count of 1 keeps the node from counting as absent, so its status takes effect.
  remote->connect_count = 1;
  remote->network_mode = GRIDNETWORKMODE_Master;
  NodeGridModel model;
  auto tester = model_tester(&model);
  const int l = int(local->index), r = int(remote->index);
  EXPECT_EQ(text(model, l, NODECOLUMN_Bandwidth), "");
  EXPECT_EQ(text(model, l, NODECOLUMN_Latency), "") << "the local node is no network node";
  EXPECT_FALSE(text(model, l, NODECOLUMN_Clock).isEmpty());
  EXPECT_FALSE(text(model, l, NODECOLUMN_UpTime).isEmpty());
  EXPECT_EQ(text(model, l, NODECOLUMN_DiskSpace), "1.50 GB");
  EXPECT_EQ(text(model, l, NODECOLUMN_MemoryUsage), "");
  EXPECT_EQ(text(model, r, NODECOLUMN_Bandwidth), "") << "pending";
  EXPECT_EQ(text(model, r, NODECOLUMN_Clock), "");
  EXPECT_EQ(text(model, r, NODECOLUMN_UpTime), "");
  EXPECT_EQ(text(model, r, NODECOLUMN_Latency), "12 ms");
  remote->status = GRIDNODESTATUS_Ready;
  // Bandwidth is both directions together: 1.5 in plus 0.25 out.
  EXPECT_EQ(text(model, r, NODECOLUMN_Bandwidth), "1.75");
  EXPECT_FALSE(text(model, r, NODECOLUMN_Clock).isEmpty());
  EXPECT_EQ(text(model, r, NODECOLUMN_Mode), "Master");
  EXPECT_EQ(text(model, r, NODECOLUMN_Address), "10.0.0.2");

  // Only the name is editable; an empty name is refused.
  EXPECT_TRUE(model.flags(model.index(r, NODECOLUMN_Name)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.flags(model.index(r, NODECOLUMN_Status)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.setData(model.index(r, NODECOLUMN_Name), QString(), Qt::EditRole));
  EXPECT_FALSE(model.setData(model.index(r, NODECOLUMN_Version), QStringLiteral("9"), Qt::EditRole));
  EXPECT_EQ(text(model, r, NODECOLUMN_Name), "studio");
  QSignalSpy stats(&model, &QAbstractItemModel::dataChanged);
  // New statistics touch one run of columns, Bandwidth to Latency, so a view need not repaint the
  // rest of the row.
  model.nodeStatsUpdated(remote);
  ASSERT_EQ(stats.size(), 1);
  EXPECT_EQ(stats[0][0].toModelIndex().column(), NODECOLUMN_Bandwidth);
  EXPECT_EQ(stats[0][1].toModelIndex().column(), NODECOLUMN_Latency);
}

// Location field and saved flag decide together: the first two photos both say LocalDisk, but the
// one that is not saved here reads Network.
TEST_F(GridModelTest, PhotoTextsAndPicturesByLocation) {
  gridcamera_t* cam = add_camera("Canon|R5|1", "Left", CAMERASTATUS_Ready);
  gridphoto_t* here = add_photo("p1", "IMG_1.JPG", PHOTOLOCATION_LocalDisk, true);
  gridphoto_t* elsewhere = add_photo("p2", "IMG_2.JPG", PHOTOLOCATION_LocalDisk, false);
  gridphoto_t* card = add_photo("p3", "", PHOTOLOCATION_Camera, false);
  gridphoto_t* gone = add_photo("p4", "IMG_4.JPG", PHOTOLOCATION_Deleted, false);
  // This photo's own name is empty, so its name cells fall back to the computed name.
  string_set_std(card->photo.computed_name, "Left_0003.JPG");
  here->camera = cam;
  here->photo.width = 6000;
  here->photo.height = 4000;
  // 3 << 20 is three times 1048576 bytes, shown as 3.00 MB.
  here->photo.file_size = 3u << 20;
  here->photo.format = CODEC_JPEG;
  // One side of zero is enough to blank the size cell, even with a height of 4000.
  elsewhere->photo.width = 0;
  elsewhere->photo.height = 4000;
  elsewhere->photo.format = CODEC_Unknown;
  PhotoGridModel model;
  auto tester = model_tester(&model);
  struct photocase_t {
    int row;
    const char* location;
    const char* name;
    int icon;
  };
  const photocase_t cases[] = {{0, "Local Disk", "IMG_1.JPG", APPICON_Location1},
                               {1, "Network", "IMG_2.JPG", APPICON_DriveNetwork},
                               {2, "Camera", "Left_0003.JPG", APPICON_Location2},
                               {3, "Deleted", "IMG_4.JPG", APPICON_Location3}};
  for (const photocase_t& c : cases) {
    EXPECT_EQ(text(model, c.row, PHOTOCOLUMN_Location).toStdString(), c.location);
    EXPECT_EQ(text(model, c.row, PHOTOCOLUMN_Name).toStdString(), c.name);
    // NameAndLocation pairs the text of the Name column with the picture of the Location column;
    // Name by itself has no picture.
    EXPECT_EQ(text(model, c.row, PHOTOCOLUMN_NameAndLocation).toStdString(), c.name);
    EXPECT_EQ(icon(model, c.row, PHOTOCOLUMN_Location), c.icon) << c.location;
    EXPECT_EQ(icon(model, c.row, PHOTOCOLUMN_NameAndLocation), c.icon) << c.location;
    EXPECT_EQ(icon(model, c.row, PHOTOCOLUMN_Name), MODELICON_None);
  }
  EXPECT_EQ(text(model, 0, PHOTOCOLUMN_Camera), "Left");
  // No camera was set on this photo, and the cell says so in a word instead of staying blank.
  EXPECT_EQ(text(model, 1, PHOTOCOLUMN_Camera), "unknown");
  EXPECT_EQ(text(model, 0, PHOTOCOLUMN_Size), "6000x4000");
  EXPECT_EQ(text(model, 1, PHOTOCOLUMN_Size), "");
  EXPECT_EQ(text(model, 0, PHOTOCOLUMN_Format), "JPEG");
  EXPECT_EQ(text(model, 1, PHOTOCOLUMN_Format), "");
  EXPECT_EQ(text(model, 0, PHOTOCOLUMN_Filesize), "3.00 MB");
  EXPECT_EQ(text(model, 1, PHOTOCOLUMN_Filesize), "0.00 MB");
  // The hidden flag outranks the location: this deleted photo and the local one below end up with
  // the same picture.
  gone->photo.is_hidden = true;
  EXPECT_EQ(icon(model, 3, PHOTOCOLUMN_Location), APPICON_Location4);
  here->photo.is_hidden = true;
  EXPECT_EQ(icon(model, 0, PHOTOCOLUMN_Location), APPICON_Location4);
  EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

// The changed photo lies between two others, so a row that is off by one in either direction would
// show. Photo notices carry no update flags, and the whole row, columns 0 to 16, goes out in one
// signal.
TEST_F(GridModelTest, PhotoUpdateAnnouncesEveryColumnOfItsRowOnly) {
  add_photo("p1", "IMG_1.JPG", PHOTOLOCATION_LocalDisk, true);
  gridphoto_t* middle = add_photo("p2", "IMG_2.JPG", PHOTOLOCATION_Camera, false);
  add_photo("p3", "IMG_3.JPG", PHOTOLOCATION_LocalDisk, true);
  PhotoGridModel model;
  auto tester = model_tester(&model);
  ASSERT_EQ(model.columnCount(), 17);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  grid_photo_changed(grid(), middle, false);
  ASSERT_EQ(changed.size(), 1);
  const QModelIndex from = changed[0][0].toModelIndex(), to = changed[0][1].toModelIndex();
  EXPECT_EQ(from.row(), 1);
  EXPECT_EQ(to.row(), 1);
  EXPECT_EQ(from.column(), 0);
  EXPECT_EQ(to.column(), 16);
}

// The test changes a record, has the grid work out its warnings and then looks at the header. The
// picture must appear with its cause and go away with it, and the header signal must tell a view
// to redraw.
TEST_F(GridModelTest, HeaderWarningPictureFollowsTheGridWarnings) {
  gridcamera_t* cam = add_camera("Canon|R5|1", "Left", CAMERASTATUS_Ready);
  CameraGridModel model;
  auto tester = model_tester(&model);
  QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
  // The same fallback as icon(), for a header section instead of a cell.
  auto header_icon = [&](int section) {
    QVariant v = model.headerData(section, Qt::Horizontal, Qt::DecorationRole);
    return v.isValid() ? v.toInt() : MODELICON_None;
  };
  EXPECT_EQ(header_icon(CAMERACOLUMN_Status), MODELICON_None);
  cam->camera.status = CAMERASTATUS_Lost;
  grid_update_warnings(grid());
  EXPECT_EQ(header_icon(CAMERACOLUMN_Status), APPICON_Exclamation);
  EXPECT_EQ(header_icon(CAMERACOLUMN_Power), MODELICON_None);
  // One signal covers sections 0 to 24, a wider range than the Status section that got the
  // picture.
  ASSERT_EQ(headers.size(), 1);
  EXPECT_EQ(headers[0][1].toInt(), 0);
  EXPECT_EQ(headers[0][2].toInt(), 24);
  cam->camera.status = CAMERASTATUS_Ready;
  grid_update_warnings(grid());
  EXPECT_EQ(header_icon(CAMERACOLUMN_Status), MODELICON_None);
  EXPECT_EQ(model.headerData(CAMERACOLUMN_Node, Qt::Horizontal).toString(), "Node");
  EXPECT_EQ(model.headerData(19, Qt::Horizontal).toString(), "Colour Temp");
  EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
  // The 30 columns are numbered from 0, so section 30 is one past the end and has no title.
  EXPECT_FALSE(model.headerData(30, Qt::Horizontal).isValid());
  // 129 is Qt::AlignLeft (1) plus Qt::AlignVCenter (128).
  EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 129);

  // The node table warns on its Version column when a linked node runs another version.
  NodeGridModel nodes;
  auto node_tester = model_tester(&nodes);
  QSignalSpy node_headers(&nodes, &QAbstractItemModel::headerDataChanged);
  gridnode_t* n = add_node("10.0.0.2", "studio");
  // The local node's version is the yardstick: v4.27 on the other node differs from v4.28 here.
  string_set_std(grid().local_node->version, "v4.28");
  string_set_std(n->version, "v4.27");
  n->status = GRIDNODESTATUS_Ready;
  grid_update_warnings(grid());
  ASSERT_EQ(node_headers.size(), 1);
  EXPECT_EQ(node_headers[0][1].toInt(), NODECOLUMN_Version);
  // First and last section are the same, so nothing but the Version title is announced.
  EXPECT_EQ(node_headers[0][2].toInt(), NODECOLUMN_Version);
  EXPECT_EQ(nodes.headerData(NODECOLUMN_Version, Qt::Horizontal, Qt::DecorationRole).toInt(), APPICON_Exclamation);
  EXPECT_FALSE(nodes.headerData(NODECOLUMN_Name, Qt::Horizontal, Qt::DecorationRole).isValid());
}

}  // namespace
}  // namespace zu::test
