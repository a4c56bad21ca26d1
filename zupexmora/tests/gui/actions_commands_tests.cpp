// The user commands against a started grid whose camera server is a stand-in:
// selections from table rows, what each command sends, and the prompts answered
// by a script instead of a human.
#include <QDesktopServices>
#include <QSignalSpy>
#include <QUrl>
#include <QStandardItemModel>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "gui/gui_actions.h"
#include "gui/model/model_text.h"
#include "zu/app/app_qt.h"
#include "gridgui_support.h"
#include "widget_support.h"

namespace zu::test {

// What the desktop was asked to open, in place of opening it.
class DesktopRecorder : public QObject {
  Q_OBJECT

 public:
  std::vector<QString> opened;

 public Q_SLOTS:
  // QDesktopServices calls this by its name, the string "open" given to setUrlHandler, so it has
  // to stay a slot that takes one QUrl. A rename here compiles but cuts the link to the handler.
  void open(const QUrl& url) { opened.push_back(url.toLocalFile()); }
};

namespace {

// Two ready cameras in groups "left" and "right", and a second node that carries the right camera.
// With the cameras on different nodes, a test can tell whether the node selection followed a
// camera.
class ActionsTest : public GuiGridTest {
 protected:
  void SetUp() override {
    GuiGridTest::SetUp();
    // The commands get a pointer to the fixture's own member, so a test scripts the next answer by
    // changing `prompts` at any time, even after its Actions exists.
    actions_override_prompts(&prompts);
    left = add_camera("Canon|R5|1", "Left", CAMERASTATUS_Ready, "left");
    right = add_camera("Canon|R5|2", "Right", CAMERASTATUS_Ready, "right");
    other = add_node("10.0.0.2", "other");
    gridnode_add_camera(other, right);
  }
  // Rows carrying the records (null: a row without one) as a table gives them.
  template <class T>
  QModelIndexList rows(std::initializer_list<T*> records) {
    // Clearing resets the model, which invalidates the indexes an earlier call returned. Use each
    // result before calling this again, as the tests do by passing it straight to a command.
    table.clear();
    for (T* r : records) {
      auto* item = new QStandardItem(QStringLiteral("row"));
      // A null record leaves the role unset instead of storing a null pointer, so the row looks
      // like one that never had a record.
      if (r) item->setData(gui_variant(r), GUIROLE_Record);
      table.appendRow(item);
    }
    QModelIndexList out;
    for (int i = 0; i < table.rowCount(); ++i) out << table.index(i, 0);
    return out;
  }
  // The first field of a camera command sent, as its text (state, step ...).
  std::string command_text(u16 id, int nth = -1) {
    // Messages still under way have to reach the server before its frames are searched, or the
    // newest command could be missed.
    pump();
    std::vector<const bytes_t*> frames;
    for (const bytes_t& f : server.frames)
      if (msg_id(as_msg(f)) == id) frames.push_back(&f);
    // With no such command the result is an empty text, so the caller's comparison fails with a
    // readable message instead of indexing an empty list.
    if (frames.empty()) return "";
    // The default of -1 takes the newest matching frame and 0 the oldest one kept. A given `nth`
    // must be below the number of matching frames, as nothing here checks it. Call forget() first
    // when counting from 0, so that earlier commands are not in the count.
    const bytes_t* f = nth < 0 ? frames.back() : frames[size_t(nth)];
    gridcommand_t values;
    gridcommand_init(values);
    gridcommand_read(id, msg_data(as_msg(*f)), values);
    // The text is copied out before gridcommand_free releases the values it came from.
    std::string text = string_to_std(values.text[0]);
    gridcommand_free(values);
    return text;
  }
  std::string metadata_group(gridcamera_t* c) { return string_to_std(camerametadatarecord_get(c->camera.metadata).group); }

  ScriptedPrompts prompts;
  QStandardItemModel table;
  gridcamera_t* left = nullptr;
  gridcamera_t* right = nullptr;
  gridnode_t* other = nullptr;
};

TEST_F(ActionsTest, StartsWithEmptySingleSelectionsAndRegistersItsTypesByName) {
  Actions a;
  EXPECT_EQ(a.cameraSelection().mode, CAMERASELECTION_Single);
  EXPECT_EQ(a.cameraSelection().camera, nullptr);
  EXPECT_EQ(a.photoSelection().mode, PHOTOSELECTION_Single);
  EXPECT_EQ(a.currentPhoto(), nullptr);
  EXPECT_EQ(a.nodeSelection().node, nullptr);
  // Looked up by name first: qMetaTypeId registers its type as it goes, so
  // asking it first would make the lookup pass whatever the commands registered.
  const char* names[] = {"zu::gridcamera_t *", "zu::gridnode_t *",  "zu::gridphoto_t *",
                         "zu::gridbarcode_t *", "camerapreset_t *", "zu::orientation_t"};
  int by_name[std::size(names)];
  // An unregistered name looks up as 0, which no registered type has, so a type the commands
  // failed to register shows up as a mismatch below.
  for (size_t i = 0; i < std::size(names); ++i) by_name[i] = QMetaType::type(names[i]);
  const int ids[] = {qMetaTypeId<gridcamera_t*>(),   qMetaTypeId<gridnode_t*>(),     qMetaTypeId<gridphoto_t*>(),
                     qMetaTypeId<gridbarcode_t*>(), qMetaTypeId<camerapreset_t*>(), qMetaTypeId<orientation_t>()};
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(by_name[i], ids[i]) << names[i];
}

TEST_F(ActionsTest, CameraRowsGiveSingleOrMultipleSelectionsAndFollowTheFirstCamerasNode) {
  Actions a;
  QSignalSpy cameras(&a, &Actions::cameraSelectionChanged);
  QSignalSpy nodes(&a, &Actions::nodeSelectionChanged);
  a.selectCameraList(rows<gridcamera_t>({right}));
  EXPECT_EQ(a.cameraSelection().mode, CAMERASELECTION_Single);
  EXPECT_EQ(a.cameraSelection().camera, right);
  EXPECT_EQ(a.nodeSelection().node, other);

  // The middle row has no record and is dropped: three rows give two cameras, and `right` moves up
  // to index 1. The node comes from `left`, the first camera, and so goes back to the local one.
  a.selectCameraList(rows<gridcamera_t>({left, nullptr, right}));
  EXPECT_EQ(a.cameraSelection().mode, CAMERASELECTION_Multiple);
  EXPECT_EQ(a.cameraSelection().camera, left);
  ASSERT_EQ(array_size(a.cameraSelection().cameras), 2u);
  EXPECT_EQ(*array_get(a.cameraSelection().cameras, 1), right);
  EXPECT_EQ(a.nodeSelection().node, grid().local_node);

  // On a multiple selection this changes only the current camera. The mode and the list of two
  // stay as they were.
  a.setCamera(right);
  EXPECT_EQ(a.cameraSelection().mode, CAMERASELECTION_Multiple);
  EXPECT_EQ(array_size(a.cameraSelection().cameras), 2u) << "the list stays";
  EXPECT_EQ(a.cameraSelection().camera, right);

  // Counted after setCamera, so the comparison below covers the empty list alone. The node is
  // still the local one there although `right`, which is on `other`, had been made the current
  // camera.
  const int node_signals = nodes.size();
  a.selectCameraList({});
  EXPECT_EQ(a.cameraSelection().mode, CAMERASELECTION_Single);
  EXPECT_EQ(a.cameraSelection().camera, nullptr);
  EXPECT_EQ(array_size(a.cameraSelection().cameras), 0u);
  EXPECT_EQ(a.nodeSelection().node, grid().local_node) << "left as it was";
  EXPECT_EQ(nodes.size(), node_signals);
  // One signal for each of the four changes so far: the single row, the three rows, setCamera and
  // the empty list.
  EXPECT_EQ(cameras.size(), 4);

  a.selectCameraGroup(QStringLiteral("left"), left);
  EXPECT_EQ(a.cameraSelection().mode, CAMERASELECTION_Group);
  EXPECT_EQ(string_to_std(a.cameraSelection().group), "left");
  // Selecting all cameras must also drop the group name left by the selection before it, while the
  // node follows the camera that is passed in.
  a.selectAllCameras(right);
  EXPECT_EQ(a.cameraSelection().mode, CAMERASELECTION_All);
  EXPECT_EQ(string_to_std(a.cameraSelection().group), "");
  EXPECT_EQ(a.nodeSelection().node, other);
}

TEST_F(ActionsTest, NodeAndPhotoRowsKeepRowOrderAndSkipRowsWithoutARecord) {
  Actions a;
  gridnode_t* n3 = add_node("10.0.0.3", "three");
  // The node added last is put in the first row, so the checks can tell row order from the order
  // in which the grid got its nodes.
  a.selectNodeList(rows<gridnode_t>({n3, grid().local_node, other}));
  EXPECT_EQ(a.nodeSelection().mode, NODESELECTION_Multiple);
  ASSERT_EQ(array_size(a.nodeSelection().nodes), 3u);
  EXPECT_EQ(*array_get(a.nodeSelection().nodes, 0), n3);
  EXPECT_EQ(*array_get(a.nodeSelection().nodes, 2), other);
  EXPECT_EQ(a.nodeSelection().node, n3);

  gridphoto_t* p = add_photo("p1", "IMG_1.JPG", PHOTOLOCATION_LocalDisk, true);
  // Two rows with only one record still give a Multiple selection: for photos the mode follows the
  // number of rows, not the number of records found. The next case goes further, with two rows, no
  // record at all and still Multiple.
  a.selectPhotoList(rows<gridphoto_t>({nullptr, p}));
  EXPECT_EQ(a.photoSelection().mode, PHOTOSELECTION_Multiple);
  EXPECT_EQ(a.currentPhoto(), p) << "the first entry of the list, not the first row";
  a.selectPhotoList(rows<gridphoto_t>({nullptr, nullptr}));
  EXPECT_EQ(a.photoSelection().mode, PHOTOSELECTION_Multiple);
  EXPECT_EQ(a.currentPhoto(), nullptr);
  a.selectPhotoList(rows<gridphoto_t>({p}));
  EXPECT_EQ(a.photoSelection().mode, PHOTOSELECTION_Single);
  EXPECT_EQ(a.currentPhoto(), p);
  a.selectPhotoList({});
  EXPECT_EQ(a.photoSelection().mode, PHOTOSELECTION_Single);
  EXPECT_EQ(a.currentPhoto(), nullptr);
}

TEST_F(ActionsTest, MultiShootShootsEveryCameraWhateverIsSelected) {
  Actions a;
  QSignalSpy shooting(&a, &Actions::aboutToShoot);
  a.selectCamera(left);
  // The command sets the grid's selection to All but leaves the one held by Actions alone, which
  // is why the plain shoot after it is back to Single with `left`.
  a.cameraMultiShoot();
  EXPECT_EQ(grid().camera_selection.mode, CAMERASELECTION_All);
  EXPECT_TRUE(log.contains("SHOOT: multiple cameras"));
  a.cameraShoot();
  EXPECT_EQ(grid().camera_selection.mode, CAMERASELECTION_Single);
  EXPECT_TRUE(log.contains("SHOOT: Left"));
  EXPECT_EQ(shooting.size(), 2);
  // One message for each command, even though the first one covers both cameras.
  EXPECT_EQ(sent(), (std::vector<u16>{GRIDMSG_Shoot, GRIDMSG_Shoot}));
}

TEST_F(ActionsTest, CommandsSendTheirValues) {
  Actions a;
  a.selectCamera(left);
  forget();
  a.cameraPressShutterButton();
  // One press is two messages, and their order matters: the button goes to Full first and is then
  // released with Off.
  EXPECT_EQ(sent(), (std::vector<u16>{GRIDMSG_SetShutterButton, GRIDMSG_SetShutterButton}));
  EXPECT_EQ(command_text(GRIDMSG_SetShutterButton, 0), "Full");
  EXPECT_EQ(command_text(GRIDMSG_SetShutterButton, 1), "Off");
  a.cameraLiveviewFocusFar2();
  EXPECT_EQ(command_text(GRIDMSG_LiveviewFocus), "Far2");

  // The timer is given in seconds and kept in milliseconds: 2.5 becomes 2500, and 0.0019 is 1.9
  // ms, which is cut to 1 rather than rounded to 2.
  a.cameraSetBulbTimer(2.5);
  EXPECT_EQ(grid().bulb_timer, 2500);
  a.cameraSetBulbTimer(0.0019);
  EXPECT_EQ(grid().bulb_timer, 1) << "truncated to whole milliseconds";

  a.cameraSetTriggerInterval(120);
  EXPECT_EQ(a.triggerInterval(), 120);
  EXPECT_EQ(options().triggerInterval, 120);

  // A preset's properties reach the cameras through the property commands.
  camerapreset_t* preset = camerapresets_add(*appcontext_presets(app), text_t("studio"));
  // The colour temperature is set before the ISO, yet the ISO is expected first: the order of
  // sending belongs to camerapreset_apply. Only these two properties are filled in, and the ones
  // left empty send nothing.
  string_set_std(preset->colour_temp, "5600");
  string_set_std(preset->iso, "200");
  forget();
  camerapreset_apply(preset, a.presetActions());
  EXPECT_EQ(sent(), (std::vector<u16>{GRIDMSG_SetProperty, GRIDMSG_SetProperty}));
  EXPECT_EQ(command_text(GRIDMSG_SetProperty, 0), "ISO");
  EXPECT_EQ(command_text(GRIDMSG_SetProperty, 1), "ColourTemperature");
}

// Every prompted command, declined and then accepted: declined sends nothing and
// changes nothing.
// The photo menu offers both for several photos: each selected photo is acted on,
// after one question for all of them.
TEST_F(ActionsTest, RecomputeAndRollbackActOnEverySelectedPhoto) {
  Actions a;
  std::vector<gridphoto_t*> photos;
  for (u32 i = 0; i < 5; i++) {
    gridphoto_t* p = add_photo("p" + std::to_string(i), "IMG_" + std::to_string(i) + ".JPG", PHOTOLOCATION_LocalDisk,
                               true);
    p->camera = left;
    // The five photos get the numbers 10 to 14, so photos[1] has 11 and photos[3] has 13.
    p->photo.sequence_num = 10 + i;
    p->photo.batch_num = 3;
    // A marker that no recomputing would produce: a photo that still has it afterwards was not
    // touched.
    string_set_std(p->photo.computed_name, "stale");
    photos.push_back(p);
  }
  grid_set_sequence_num(grid(), 15);
  // The later photo comes first in the selection. A rollback that simply took the first entry
  // would end at 13, whereas the expected 11 is the lowest number among the selected photos.
  a.selectPhotoList(rows<gridphoto_t>({photos[3], photos[1]}));
  a.photoRecomputeName();
  EXPECT_NE(string_to_std(photos[1]->photo.computed_name), "stale");
  EXPECT_NE(string_to_std(photos[3]->photo.computed_name), "stale");
  EXPECT_EQ(string_to_std(photos[2]->photo.computed_name), "stale") << "not selected";

  prompts.answer = true;
  // Emptied so that the count below covers the rollback's questions alone.
  prompts.asked.clear();
  a.photoDeleteAndRollback();
  ASSERT_EQ(prompts.asked.size(), 1u) << "one question for both";
  EXPECT_TRUE(prompts.asked[0].label.contains(qtext(photos[1]->photo.name)));
  EXPECT_TRUE(prompts.asked[0].label.contains(qtext(photos[3]->photo.name)));
  const std::vector<u16> ids = sent();
  EXPECT_NE(std::find(ids.begin(), ids.end(), u16(GRIDMSG_Delete)), ids.end());
  EXPECT_EQ(grid_sequence_num(grid()), 11u) << "rolled back to the earliest selected photo";
}

TEST_F(ActionsTest, DeclinedPromptsSendNothing) {
  Actions a;
  gridphoto_t* p = add_photo("p1", "IMG_1.JPG", PHOTOLOCATION_LocalDisk, true);
  // The link between photo and node has two sides, the node's list and the photo's own pointer,
  // and both are set here by hand.
  gridnode_add_photo(grid().local_node, p);
  p->node = grid().local_node;
  a.selectCamera(left);
  a.selectNode(grid().local_node);
  a.selectPhoto(p);
  struct promptcase_t {
    const char* name;
    void (Actions::*slot)();
  };
  const promptcase_t cases[] = {
      {"format", &Actions::cameraFormat},         {"format all", &Actions::cameraFormatAll},
      {"clean", &Actions::nodeClean},             {"clean local", &Actions::nodeCleanLocal},
      {"clean all", &Actions::nodeCleanAll},      {"delete", &Actions::photoDelete},
      {"delete all", &Actions::photoDeleteAll},   {"rollback", &Actions::photoDeleteAndRollback},
      {"rename camera", &Actions::cameraRename},  {"set group", &Actions::cameraSetGroup},
      {"trigger index", &Actions::cameraSetTriggerIndex}, {"rename node", &Actions::nodeRename},
      {"rename photo", &Actions::photoRename},    {"add node", &Actions::nodeAdd},
  };
  // A valid address and a number within range, so that a declined command stops because of the
  // answer and not because its input was refused.
  prompts.text = QStringLiteral("192.168.1.20");
  prompts.number = 5;
  const u64 nodes_before = array_size(grid_node_list(grid()));
  for (const promptcase_t& c : cases) {
    forget();
    prompts.answer = false;
    // Yes-or-no confirmations and the other questions are counted apart. The sum lets one loop
    // check that each command asked something, whichever kind it uses.
    const size_t asked = prompts.asked.size() + size_t(prompts.confirmations);
    (a.*c.slot)();
    EXPECT_GT(prompts.asked.size() + size_t(prompts.confirmations), asked) << c.name << " asked nothing";
    EXPECT_TRUE(sent().empty()) << c.name;
  }
  EXPECT_EQ(metadata_group(left), "left");
  EXPECT_EQ(string_to_std(p->photo.name), "IMG_1.JPG");
  EXPECT_NE(p->photo.location, PHOTOLOCATION_Deleted);
  EXPECT_EQ(array_size(grid_node_list(grid())), nodes_before);

  prompts.answer = true;
  forget();
  a.cameraFormat();
  EXPECT_EQ(sent(), (std::vector<u16>{GRIDMSG_Format}));
  forget();
  a.nodeCleanLocal();
  EXPECT_EQ(sent(), (std::vector<u16>{GRIDMSG_CleanNode}));
  // The same text serves two commands: it is a fine group name, blank included, but nodeAdd must
  // turn it down as an address even though the prompt was accepted.
  prompts.text = QStringLiteral("right side");
  a.cameraSetGroup();
  EXPECT_EQ(metadata_group(left), "right side");
  a.nodeAdd();
  EXPECT_EQ(array_size(grid_node_list(grid())), nodes_before) << "not an IPv4 address";
  prompts.text = QStringLiteral("192.168.1.20");
  a.nodeAdd();
  gridnode_t* added = grid_find_node(grid(), text_t("192.168.1.20"), false);
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(added->is_manual);
}

// The commands with the window's own prompts, which need a QApplication.
using ActionsPromptTest = GuiWidgetTest;

// With confirmations off the delete command asks nothing and the photo's
// downloaded file goes with its row.
TEST_F(ActionsPromptTest, DeleteWithoutConfirmationRemovesTheDownloadedFile) {
  options().confirmDeleteOperations = false;
  // A real file in the grid's download folder, because the test checks the disk as well as the
  // record. The photo finds it through the file_path set below.
  const std::string file = string_to_std(grid().options.camera.download_path) + "/IMG_1.JPG";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("jpeg", f);
  std::fclose(f);
  gridphoto_t* p = add_photo("p1", "IMG_1.JPG", PHOTOLOCATION_LocalDisk, true);
  pathparts_set(p->photo.file_path, text_t(file));
  Actions a;
  a.selectPhoto(p);
  a.photoDelete();
  // The record is not removed: it stays and is marked as deleted, so `p` can still be read here.
  EXPECT_EQ(p->photo.location, PHOTOLOCATION_Deleted);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ActionsTest, NodeAddRefusesAnythingButAPlainIPv4Address) {
  Actions a;
  // Each text fails in its own way: nothing typed, a host name, a part above 255, an added port, a
  // scheme in front, trailing characters, and an IPv6 address.
  const char* refused[] = {"", "localhost", "10.0.0.300", "10.0.0.7:5000", "tcp://10.0.0.7", "10.0.0.7;rm", "::1"};
  const u64 nodes_before = array_size(grid_node_list(grid()));
  for (const char* text : refused) {
    const int before = prompts.refusals;
    prompts.text = QString::fromUtf8(text);
    a.nodeAdd();
    EXPECT_EQ(prompts.refusals, before + 1) << text;
  }
  EXPECT_EQ(array_size(grid_node_list(grid())), nodes_before);
  // Blanks around the address are accepted and trimmed, since the node is then found under the
  // bare text.
  prompts.text = QStringLiteral(" 10.0.0.7 ");
  a.nodeAdd();
  EXPECT_NE(grid_find_node(grid(), text_t("10.0.0.7"), false), nullptr);
}

TEST_F(ActionsTest, InputDialogsStartFromTheSelectionsValues) {
  Actions a;
  camerametadatarecord_set_trigger_index(left->camera.metadata, 7);
  prompts.answer = false;
  a.selectCamera(left);
  a.cameraSetTriggerIndex();
  ASSERT_EQ(prompts.asked.size(), 1u);
  const ScriptedPrompts::asked_t& q = prompts.asked.back();
  EXPECT_EQ(q.title, "Set Camera Trigger Index");
  EXPECT_EQ(q.label, "Specify new trigger index for camera:");
  EXPECT_EQ(q.value, 7);
  EXPECT_EQ(q.min, -1);
  EXPECT_EQ(q.max, 99);
  EXPECT_EQ(q.step, 1);
  // With all cameras selected there is no single value to start from: the index begins at 0
  // although `left` has 7, and the group begins empty although `left` is in "left".
  a.selectAllCameras(left);
  a.cameraSetTriggerIndex();
  EXPECT_EQ(prompts.asked.back().value, 0);
  a.cameraSetGroup();
  EXPECT_EQ(prompts.asked.back().initial, "");
  a.selectCamera(nullptr);
  const size_t asked = prompts.asked.size();
  a.cameraSetGroup();
  a.cameraRename();
  a.cameraSetTriggerIndex();
  EXPECT_EQ(prompts.asked.size(), asked) << "a Single selection without a camera asks nothing";

  // The photo has no name yet, so the rename dialog has to start from the computed name instead of
  // an empty field.
  gridphoto_t* p = add_photo("p1", "", PHOTOLOCATION_Camera, false);
  string_set_std(p->photo.computed_name, "Left_0001.CR3");
  a.selectPhoto(p);
  a.photoRename();
  EXPECT_EQ(prompts.asked.back().title, "Rename Photo");
  EXPECT_EQ(prompts.asked.back().initial, "Left_0001.CR3");
}

TEST_F(ActionsTest, ActivatingAPhotoViewsOrDownloadsItByWhereItIs) {
  // No windowed application here to show the photo in: viewing reports it.
  allow_asserts();
  Actions a;
  QSignalSpy viewed(&a, &Actions::viewPhoto);
  struct activatecase_t {
    const char* name;
    photolocation_t where;
    bool saved;
    bool image;
    int views;
    std::vector<u16> sends;
  };
  const activatecase_t cases[] = {
      {"on the card", PHOTOLOCATION_Camera, false, true, 0, {GRIDMSG_Download}},
      {"saved here", PHOTOLOCATION_LocalDisk, true, true, 1, {}},
      {"a video saved here", PHOTOLOCATION_LocalDisk, true, false, 0, {}},
      {"deleted", PHOTOLOCATION_Deleted, true, true, 0, {}},
      {"orphaned", PHOTOLOCATION_Orphaned, true, true, 0, {}},
  };
  int n = 0;
  for (const activatecase_t& c : cases) {
    gridphoto_t* p = add_photo("p" + std::to_string(n++), c.name, c.where, c.saved);
    p->photo.is_image = c.image;
    p->camera = left;
    gridnode_add_photo(grid().local_node, p);
    p->node = grid().local_node;
    forget();
    viewed.clear();
    // The selection is emptied first, so a current photo found afterwards can only have been set
    // by photoActivate.
    a.selectPhoto(nullptr);
    a.photoActivate(rows<gridphoto_t>({p}).first());
    EXPECT_EQ(viewed.size(), c.views) << c.name;
    // The assertion shows that viewing went beyond its signal and tried to reach the window.
    if (c.views) {
      EXPECT_NE(last_assert().find("app != nullptr"), std::string::npos) << c.name;
    }
    EXPECT_EQ(sent(), c.sends) << c.name;
    // Deleted and orphaned photos are not even selected. The video is selected like any photo on
    // the local disk, but is neither shown nor downloaded.
    const bool taken = c.where == PHOTOLOCATION_Camera || c.where == PHOTOLOCATION_LocalDisk;
    EXPECT_EQ(a.currentPhoto(), taken ? p : nullptr) << c.name;
  }
  a.selectPhotoList(rows<gridphoto_t>({*array_get(grid_photo_list(grid()), 1), *array_get(grid_photo_list(grid()), 0)}));
  viewed.clear();
  a.photoView();
  EXPECT_EQ(viewed.size(), 0) << "two photos: nothing to view";
}

TEST_F(ActionsTest, ScanForBarcodeScansTheSelectedPhotosInSelectionOrder) {
  std::vector<gridphoto_t*> p;
  for (int i = 0; i < 4; ++i)
    p.push_back(add_photo("p" + std::to_string(i), "IMG_" + std::to_string(i) + ".JPG", PHOTOLOCATION_LocalDisk, true));
  appbarcode_t& svc = open_barcode_service();
  // The photos whose scans the command asked for, in order; then their answers.
  auto scanned = [&] {
    std::vector<gridphoto_t*> out;
    // The queue is read before waiting, because waiting dispatches the answers until no scan is
    // pending and would leave nothing to list. Waiting here also means that the next command
    // starts with an empty queue.
    for (u64 i = 0; i < array_size(svc.pending.tasks); ++i) out.push_back(task_data(*array_get(svc.pending.tasks, i))->photo);
    EXPECT_TRUE(barcode_service_wait_idle(svc));
    return out;
  };
  Actions a;
  a.selectPhoto(p[1]);
  a.photoScanBarcode();
  EXPECT_EQ(scanned(), std::vector<gridphoto_t*>{p[1]});
  a.selectPhotoList(rows<gridphoto_t>({p[3], nullptr, p[0]}));
  a.photoScanBarcode();
  EXPECT_EQ(scanned(), (std::vector<gridphoto_t*>{p[3], p[0]}));
  a.selectPhoto(nullptr);
  a.photoScanBarcode();
  EXPECT_TRUE(scanned().empty());
}

TEST_F(ActionsTest, ActivatingABarcodeMakesItTheBarcodeOption) {
  Actions a;
  gridbarcode_t* b = grid_add_barcode(grid(), left, text_t("ORDER-17"));
  // A number away from 1 makes the reset visible: activating the barcode counts as an edit, so the
  // sequence goes from 40 to 1, while the batch number stays because its own option is off.
  grid_set_sequence_num(grid(), 40);
  options().resetSequenceNumOnEdit = true;
  options().resetBatchNumOnEdit = false;
  const u32 batch = grid_batch_num(grid());
  a.barcodeActivate(rows<gridbarcode_t>({b}).first());
  EXPECT_EQ(string_to_std(options().barcode), "ORDER-17");
  EXPECT_EQ(string_to_std(grid().options.camera.barcode), "ORDER-17") << "pushed to the grid";
  EXPECT_EQ(grid_sequence_num(grid()), 1u);
  EXPECT_EQ(grid_batch_num(grid()), batch);
}

TEST_F(ActionsTest, CleaningRemoteNodesWithNoneSendsNothing) {
  // Only the local node and the network node of the fixture: take that one away.
  other->is_network = false;
  Actions a;
  forget();
  a.nodeCleanRemote();
  // The question is still asked when there is no remote node, and after it no message goes out.
  EXPECT_EQ(prompts.confirmations, 1);
  EXPECT_TRUE(sent().empty());
}

// The programs started, each as its name and arguments joined by "|".
std::vector<std::string> g_started;
// Takes the place of the real program start and reports success, so photoEdit carries on as if the
// editor had come up.
bool record_start(const QString& program, const QStringList& arguments) {
  g_started.push_back((QStringList{program} + arguments).join(QLatin1Char('|')).toStdString());
  return true;
}

// Editing a photo opens it where the user sees it: in the editor the options
// name, else in the desktop's program for the file (as opening it does), never in
// the terminal editor that VISUAL or EDITOR names. A path with blanks is one argument.
TEST_F(ActionsTest, EditOpensThePhotoInTheNamedEditorElseInTheDesktopsProgram) {
  DesktopRecorder desktop;
  // The handler applies to the whole process and refers to the local `desktop`, so it has to be
  // removed before this test returns.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
  shell_override_start(record_start);
  // Names no program has, so that nothing starts even where they would be used.
  const char* kept[2] = {std::getenv("VISUAL"), std::getenv("EDITOR")};
  // The texts are copied because the setenv calls below may invalidate what getenv returned. The
  // pointers in `kept` are used later only to tell an unset variable from one set to an empty
  // text.
  const std::string kept_text[2] = {kept[0] ? kept[0] : "", kept[1] ? kept[1] : ""};
  setenv("VISUAL", "no-such-terminal-editor", 1);
  setenv("EDITOR", "no-such-terminal-editor", 1);
  const std::string file = "/photos/Spring Shoot/IMG 0001.JPG";
  gridphoto_t* p = add_photo("p1", "IMG 0001.JPG", PHOTOLOCATION_LocalDisk, true);
  pathparts_set(p->photo.file_path, text_t(file));
  Actions a;
  a.selectPhotoList(rows<gridphoto_t>({p}));
  const struct {
    bool custom;
    const char* editor;
    const char* started;  // empty: the desktop opened the file
  } cases[] = {
      {true, "/usr/bin/gimp", "/usr/bin/gimp|/photos/Spring Shoot/IMG 0001.JPG"},
      {false, "/usr/bin/gimp", ""},
      {true, "", ""},  // chosen but not named
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.editor) + (c.custom ? " chosen" : " not chosen"));
    options().useCustomEditor = c.custom;
    string_set_std(options().customEditor, c.editor);
    desktop.opened.clear();
    g_started.clear();
    a.photoEdit();
    // Both recorders are compared in each case, so a photo opened in the editor and on the desktop
    // at once would fail, as would one opened in neither.
    const bool by_desktop = *c.started == 0;
    EXPECT_EQ(desktop.opened, by_desktop ? std::vector<QString>{QString::fromStdString(file)} : std::vector<QString>{});
    EXPECT_EQ(g_started, by_desktop ? std::vector<std::string>{} : std::vector<std::string>{c.started});
  }
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  shell_override_start(nullptr);
  const char* names[2] = {"VISUAL", "EDITOR"};
  // A variable that was unset before is removed again rather than left as an empty text, so later
  // tests see the environment as it was.
  for (int i = 0; i < 2; ++i) {
    if (kept[i])
      setenv(names[i], kept_text[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

}  // namespace
}  // namespace zu::test

#include "actions_commands_tests.moc"
