// The capture display panel and the extra display windows on the null GPU back
// end, offscreen: which photos a card preview downloads (once for all displays),
// the toolbar's reset, what a panel writes back when it closes, the background
// picker, the barcode scan of the live view, the Capture tab and the display
// window's full-screen keys.
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <memory>

#include "barcode_support.h"
#include "gpu_support.h"
#include "gridgui_support.h"
#include "gui/dialog/dialog_display.h"
#include "gui/widget/widget_display.h"
#include "gui/widget/widget_display_rules.h"
#include "gui/widget/widget_main.h"
#include "gui/widget/widget_slideraction.h"

namespace zu::test {
namespace {

TEST(CardPreviewTest, DownloadsAnImageKeptOnACardCameraByMode) {
  // The base case. The photos below each differ from it in one field, so a wrong answer points at
  // the field that caused it.
  const cardpreviewphoto_t jpeg{true, true, false, true, true};
  cardpreviewphoto_t raw = jpeg;
  raw.is_jpeg = false;
  cardpreviewphoto_t no_image = jpeg, no_camera = jpeg, saved = jpeg, on_pc = jpeg;
  no_image.is_image = false;
  no_camera.has_camera = false;
  saved.saved = true;
  on_pc.storage_card = false;
  // The three flags are the answers expected for the modes None, All and JPEG. A raw photo is the
  // one case where All and JPEG part; the last four are wanted in no mode.
  const struct {
    const char* name;
    cardpreviewphoto_t photo;
    bool none, all, jpeg_only;
  } cases[] = {
      {"jpeg on the card", jpeg, false, true, true},
      {"raw on the card", raw, false, true, false},
      {"not an image", no_image, false, false, false},
      {"no camera", no_camera, false, false, false},
      {"already here", saved, false, false, false},
      {"storage PC", on_pc, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cardpreview_wants(c.photo, GRIDTRANSFERMODE_None), c.none) << c.name;
    EXPECT_EQ(cardpreview_wants(c.photo, GRIDTRANSFERMODE_All), c.all) << c.name;
    EXPECT_EQ(cardpreview_wants(c.photo, GRIDTRANSFERMODE_JPEG), c.jpeg_only) << c.name;
    EXPECT_FALSE(cardpreview_wants(c.photo, GRIDTRANSFERMODE_Unknown)) << c.name;
  }
  // A null photo is accepted and reads as no image, no camera and no card, which no mode
  // downloads.
  const cardpreviewphoto_t nothing = cardpreview_photo(nullptr);
  EXPECT_FALSE(nothing.is_image || nothing.has_camera || nothing.storage_card);
}

// Runs the panels against a served grid, so the requests they send can be counted, and answers
// their prompts from a script. Tests change the shared options first and then build a panel,
// because a panel takes its starting values from them.
class DisplayWidgetTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    start_served_grid(grid(), server, make_temp_dir("display_download"));
    // File prompts are answered from the script instead of opening a window that waits for a user.
    actions_override_prompts(&prompts);
  }
  void TearDown() override {
    // Taken back first, because the pointer leads to a member of this fixture, which is destroyed
    // after the test.
    actions_override_prompts(nullptr);
    stop_served_grid(grid(), server);
    GpuTest::TearDown();
  }
  grid_t& grid() { return *appcontext_grid(AppTest::app); }
  QToolButton* button(DisplayWidget& w, const char* name) { return w.findChild<QToolButton*>(name); }
  QComboBox* combo(DisplayWidget& w) { return w.findChild<QComboBox*>("comboCardPreviewMode"); }
  static QSlider* slider(SliderAction* a) { return a->defaultWidget()->findChild<QSlider*>(); }
  // How many Download requests the local node received.
  int downloads() {
    // Requests may still be queued when a signal handler returns, so they are dispatched before
    // counting.
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    int n = 0;
    // Adds 1 for a match and 0 otherwise. The list keeps growing, so a test clears it before the
    // photo it wants to count.
    for (const msg_t& m : server.requests) n += msg_id(&m) == GRIDMSG_Download;
    return n;
  }
  // A camera storing on its card, and a photo just taken on it.
  gridphoto_t* photo_on_card(codec_t format) {
    gridcamera_t* c = grid_find_camera(grid(), text_t("cam|1"), true);
    c->camera.status = CAMERASTATUS_Ready;
    // The storage value, the camera link and the image flag together make this a photo that a card
    // preview can ask for.
    string_set_std(c->camera.properties[CAMERAPROPERTYTYPE_Storage].value, "Card");
    gridnode_add_camera(grid().local_node, c);
    gridphoto_t* p = grid_find_photo(grid(), text_t("photo|1"), true);
    p->photo.location = PHOTOLOCATION_Camera;
    p->photo.is_image = true;
    p->photo.format = format;
    p->camera = c;
    p->node = grid().local_node;
    string_set_std(p->photo.owner, "cam|1");
    // The name ends in .jpg for a raw photo too. JPEG mode still leaves such a photo on the card,
    // so the format decides and not the name.
    string_set_std(p->photo.name, "one.jpg");
    return p;
  }

  server_t server;
  ScriptedPrompts prompts;
};

TEST_F(DisplayWidgetTest, ResetPutsOpacityFullBrightnessAtAQuarterAndTheSavedButtons) {
  // The grid starts on and the histogram off, so a panel that ignored the saved options would fail
  // one of the first two checks.
  options().showGrid = true;
  options().showHistogram = false;
  options().cardPreviewMode = GRIDTRANSFERMODE_JPEG;
  DisplayWidget w;
  EXPECT_TRUE(button(w, "buttonGrid")->isChecked());
  EXPECT_FALSE(button(w, "buttonHistogram")->isChecked());
  EXPECT_EQ(combo(w)->currentText().toStdString(), "JPEG");
  EXPECT_EQ(w.options().cardPreviewMode, u32(GRIDTRANSFERMODE_JPEG));

  button(w, "buttonFlip")->click();
  slider(w.opacitySlider())->setValue(30);
  slider(w.brightnessSlider())->setValue(100);
  // Switches the grid off in this panel alone. The shared option stays on until the panel closes,
  // which gives the reset a value to return to.
  button(w, "buttonGrid")->click();
  EXPECT_TRUE(w.options().mirror);
  EXPECT_FLOAT_EQ(w.options().liveviewOpacity, 0.3f);
  EXPECT_FLOAT_EQ(w.options().liveviewBrightness, 4.0f);
  EXPECT_FALSE(w.options().showGrid);

  w.handleReset();
  QSlider* opacity = slider(w.opacitySlider());
  QSlider* brightness = slider(w.brightnessSlider());
  EXPECT_EQ(opacity->value(), opacity->maximum());
  // The second label inside the slider's widget shows the value as text, and it has to follow the
  // reset as well.
  EXPECT_EQ(w.opacitySlider()->defaultWidget()->findChildren<QLabel*>().at(1)->text().toStdString(), "1.00");
  // A quarter of the way up, written without a division that could round: on a slider from 0 to
  // 100 the value is 25, and 25 * 4 is 100. That is a brightness of 1, as the top of 100 gave 4.
  EXPECT_EQ((brightness->value() - brightness->minimum()) * 4, brightness->maximum() - brightness->minimum());
  EXPECT_FALSE(w.options().mirror);
  EXPECT_FLOAT_EQ(w.options().liveviewOpacity, 1.0f);
  EXPECT_FLOAT_EQ(w.options().liveviewBrightness, 1.0f);
  EXPECT_TRUE(w.options().showGrid) << "the saved option again";
  EXPECT_FALSE(w.options().showBackground);
}

TEST_F(DisplayWidgetTest, ClosingWritesTheFourToolbarOptionsAndANewPanelStartsFromThem) {
  // The histogram starts on, so its click switches it off and the write-back is checked in both
  // directions.
  options().showHistogram = true;
  {
    // Closing here is the end of the scope: the panel's destructor writes the options, and the
    // checks after it read them.
    DisplayWidget w;
    button(w, "buttonGrid")->click();
    button(w, "buttonHighlights")->click();
    button(w, "buttonHistogram")->click();
    combo(w)->setCurrentText(QStringLiteral("All"));
  }
  EXPECT_TRUE(options().showGrid);
  EXPECT_TRUE(options().showHighlights);
  EXPECT_FALSE(options().showHistogram);
  EXPECT_EQ(options().cardPreviewMode, s32(GRIDTRANSFERMODE_All));
  DisplayWidget again;
  EXPECT_TRUE(button(again, "buttonGrid")->isChecked());
  EXPECT_TRUE(again.options().showGrid);
  EXPECT_EQ(combo(again)->currentText().toStdString(), "All");
  EXPECT_EQ(again.options().cardPreviewMode, u32(GRIDTRANSFERMODE_All));
  QStringList modes;
  for (int i = 0; i < combo(again)->count(); ++i) modes << combo(again)->itemText(i);
  EXPECT_EQ(modes.join(',').toStdString(), "None,All,JPEG");
  // A mode the options file should not hold reads as None.
  for (s32 stored : {7, -1}) {
    // Neither number is a mode. The combo box and the panel's own option must agree on None, where
    // a plain cast of -1 to u32 would give a huge value.
    options().cardPreviewMode = stored;
    DisplayWidget odd;
    EXPECT_EQ(combo(odd)->currentText().toStdString(), "None") << stored;
    EXPECT_EQ(odd.options().cardPreviewMode, u32(GRIDTRANSFERMODE_None)) << stored;
  }
}

TEST_F(DisplayWidgetTest, ClosingOnePanelLeavesAnotherPanelsChoiceStanding) {
  auto first = std::make_unique<DisplayWidget>();
  auto second = std::make_unique<DisplayWidget>();
  button(*second, "buttonGrid")->click();
  second.reset();
  ASSERT_TRUE(options().showGrid);
  // This panel still holds the grid setting from its own start. If closing wrote back all four
  // options whether or not they were changed here, it would undo what the second panel stored.
  first.reset();  // it never touched the grid button
  EXPECT_TRUE(options().showGrid);
}

TEST_F(DisplayWidgetTest, FirstTickOfBackgroundOpensThePickerAndAChoiceSwitchesItOn) {
  gputracker_start(gpu.tracker);  // as the first frame does: the image needs a running tracker
  auto panel = std::make_unique<DisplayWidget>();
  DisplayWidget& w = *panel;
  QCheckBox* box = w.backgroundCheck();
  ASSERT_EQ(box->text().toStdString(), "Enable Background Image");
  prompts.answer = false;
  // Ticking the box opens the picker within this call, so the question is already recorded on the
  // next line.
  box->setChecked(true);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].title.toStdString(), "Select Background");
  EXPECT_EQ(prompts.asked[0].label.toStdString(), "All Files (*.*)");
  // The picker starts in the photo folder while no background has been chosen.
  EXPECT_EQ(prompts.asked[0].initial.toStdString(), string_cstr(options().photoPath.path));
  EXPECT_TRUE(w.options().showBackground) << "cancelled: on, with no image";
  EXPECT_EQ(w.scene().background, nullptr);

  box->setChecked(false);
  EXPECT_FALSE(w.options().showBackground);
  prompts.answer = true;
  prompts.file = QStringLiteral("/backgrounds/studio.png");
  w.handleSelectBackground();  // the menu's button, with the box off
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(w.options().showBackground) << "a ticked box shows the image";
  EXPECT_EQ(std::string(string_cstr(w.options().backgroundImage.path)), "/backgrounds/studio.png");
  // Two questions in all: the cancelled one and this one. Choosing a file ticks the box, and that
  // tick must not open the picker a second time.
  EXPECT_EQ(prompts.asked.size(), 2u);

  box->setChecked(false);
  box->setChecked(true);
  EXPECT_EQ(prompts.asked.size(), 2u) << "an image was chosen: ticking again asks nothing";
  // The panel, with its background image, goes before the tracker is stopped; this is why it is
  // held by a pointer and not by the scope.
  panel.reset();
  gputracker_stop(gpu.tracker);
}

TEST_F(DisplayWidgetTest, OneShotIsDownloadedOnceWhateverTheNumberOfDisplays) {
  options().cardPreviewMode = GRIDTRANSFERMODE_All;
  auto main = std::make_unique<DisplayWidget>();
  // Both displays receive the photoTaken signal below, yet the photo may be requested once only.
  DisplayDialog extra;
  gridphoto_t* raw = photo_on_card(CODEC_Raw);
  server.requests.clear();
  Q_EMIT app->photoTaken(raw);
  EXPECT_EQ(downloads(), 1);

  // The first display wants JPEG only, the other one everything: the other one's
  // wish is served even though the first speaks for both.
  combo(*main)->setCurrentText(QStringLiteral("JPEG"));
  // A photo marked as saved is not wanted in any mode, so the mark is cleared to make the second
  // round count.
  raw->saved = false;
  server.requests.clear();
  Q_EMIT app->photoTaken(raw);
  EXPECT_EQ(downloads(), 1);

  combo(*extra.displayWidget())->setCurrentText(QStringLiteral("None"));
  server.requests.clear();
  Q_EMIT app->photoTaken(raw);
  EXPECT_EQ(downloads(), 0) << "JPEG mode leaves a RAW photo on the card";

  // The first display is gone, so the request has to come from the one that is left, whichever of
  // them sent it before.
  main.reset();
  combo(*extra.displayWidget())->setCurrentText(QStringLiteral("All"));
  server.requests.clear();
  Q_EMIT app->photoTaken(raw);
  EXPECT_EQ(downloads(), 1) << "the remaining display takes over";
}

TEST_F(DisplayWidgetTest, ScanBarcodeSendsTheLiveViewFrameAwayAndThePhotoOnViewWhenItShowsNoCode) {
  if (!qrencode_installed()) GTEST_SKIP() << "qrencode is not installed";
  appids_register_all();
  const std::string dir = make_temp_dir("display_barcode");
  appbarcode_t& svc = *appcontext_barcode(AppTest::app);
  // Declared before the panel, so it is destroyed after it and the service is there for as long as
  // the panel can send frames.
  BarcodeServiceScope service(svc, logic(), appbarcode_grid_hooks(grid()));
  gridphoto_t* shown = photo_on_card(CODEC_JPEG);
  gridcamera_t* camera = shown->camera;
  camera->camera.liveview.is_enabled = true;
  camera->camera.liveview.num_frames = 1;
  // A live-view frame as the camera sends it: JPEG bytes, decoded when asked for.
  auto show_frame = [&](const std::string& name, const std::string& code) {
    QByteArray jpeg;
    QBuffer out(&jpeg);
    // A failed assertion in here leaves the lambda and not the test, so the checks after the call
    // still run.
    ASSERT_TRUE(barcode_page(dir, name, code).save(&out, "JPEG", 92));
    buffer_t bytes;
    buffer_init_const(bytes, jpeg.constData(), u64(jpeg.size()));
    gridcamera_set_liveview_frame(camera, bytes);
    buffer_free(bytes);
  };
  DisplayWidget w;
  // The camera is put into the scene by hand; the scan takes its frame from there.
  w.scene().camera = camera;

  show_frame("code", "TRAY 5");
  button(w, "buttonScanBarcode")->click();
  // The click came back with the frame still on its way: nothing is recorded yet.
  EXPECT_EQ(appbarcode_num_pending_frames(svc), 1u);
  EXPECT_EQ(array_size(grid_barcode_list(grid())), 0u);
  // Waits until the scan has finished; before this the barcode list is still empty, as checked
  // above.
  ASSERT_TRUE(barcode_service_wait_idle(svc));
  ASSERT_EQ(array_size(grid_barcode_list(grid())), 1u) << log.dump();
  const gridbarcode_t* found = *array_get(grid_barcode_list(grid()), 0);
  EXPECT_EQ(string_to_std(found->text), "TRAY 5");
  // A code read from the live view is tied to the camera, while the one read from the photo below
  // is tied to the photo.
  EXPECT_EQ(found->camera, camera);

  // No code in the frame: the photo on view is scanned instead, as a photo is.
  const std::string file = dir + "/shown.jpg";
  ASSERT_TRUE(barcode_page(dir, "shown", "LOT 12").save(QString::fromStdString(file), "JPEG", 92));
  // The photo gets the path of a real picture with a code in it, so the scan has a file to read.
  pathparts_set(shown->photo.file_path, text_t(file));
  w.scene().photo = shown;
  // An empty code gives a page without a barcode, which is what sends the scan on to the photo.
  show_frame("blank", "");
  button(w, "buttonScanBarcode")->click();
  ASSERT_TRUE(barcode_service_wait_idle(svc));
  EXPECT_TRUE(shown->photo.is_scanned);
  EXPECT_EQ(string_to_std(shown->photo.barcode), "LOT 12");
  // "TRAY 5" from the first scan is still there and the blank frame added nothing, so the photo's
  // code is the second entry.
  ASSERT_EQ(array_size(grid_barcode_list(grid())), 2u);
  const gridbarcode_t* from_photo = *array_get(grid_barcode_list(grid()), 1);
  EXPECT_EQ(from_photo->photo, shown);
  EXPECT_EQ(string_to_std(from_photo->text), "LOT 12");
}

TEST_F(DisplayWidgetTest, TheCaptureTabHoldsTheDisplayAndShowsAViewedPhoto) {
  gridphoto_t* photo = photo_on_card(CODEC_JPEG);
  photo->saved = true;
  options().enablePhotoDisplay = true;
  MainWidget w;
  ASSERT_NE(w.displayWidget(), nullptr);
  EXPECT_EQ(w.displayWidget()->parentWidget(), w.tabs()->widget(0));
  // Starts from another tab, so the jump back to the first one can be seen.
  w.tabs()->setCurrentIndex(2);
  w.handleViewPhoto(photo);
  EXPECT_EQ(w.tabs()->currentIndex(), 0);
  // Viewing leaves the photo in the scene as a request, which can be checked without drawing a
  // frame.
  EXPECT_EQ(w.displayWidget()->scene().view_request, photo);

  options().enablePhotoDisplay = false;
  MainWidget off;
  // The option is read when the main widget is built. With it off the first tab still exists, so
  // the other tabs keep their numbers, but it holds no widgets.
  EXPECT_EQ(off.displayWidget(), nullptr);
  EXPECT_TRUE(off.tabs()->widget(0)->findChildren<QWidget*>().isEmpty());
}

TEST_F(DisplayWidgetTest, DisplayWindowTitleF2TwiceAndEscFromMaximised) {
  std::vector<std::string> status;
  // The connection is bound to this object and ends with it. The list is declared earlier and so
  // outlives the connection that writes to it.
  QObject listener;
  QObject::connect(app, &GUIApplication::statusMessage, &listener,
                   [&](const char* text) { status.push_back(text); });
  DisplayDialog dialog;
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Tavrix 4 Display");
  EXPECT_FALSE(dialog.isModal());
  QAction* full = dialog.findChild<QAction*>("actionFullScreen");
  QAction* exit = dialog.findChild<QAction*>("actionExitFullScreen");
  ASSERT_TRUE(full && exit);
  EXPECT_EQ(full->shortcut().toString().toStdString(), "F2");
  EXPECT_EQ(exit->shortcut().toString().toStdString(), "Esc");
  // A QAction's shortcut works once the action has been added to a widget, so being a child of the
  // dialog is not enough.
  EXPECT_TRUE(dialog.actions().contains(full) && dialog.actions().contains(exit));
  dialog.show();
  full->trigger();
  EXPECT_TRUE(dialog.isFullScreen());
  EXPECT_EQ(status, (std::vector<std::string>{"Press ESC to exit full screen"}));
  // The same action leads back, and to a normal window rather than a maximised one.
  full->trigger();
  EXPECT_FALSE(dialog.isFullScreen());
  EXPECT_FALSE(dialog.isMaximized());

  dialog.showMaximized();
  // Esc also brings a window that is maximised but not full screen back to its normal size.
  exit->trigger();
  EXPECT_FALSE(dialog.isMaximized());
  EXPECT_FALSE(dialog.isFullScreen());

  dialog.displayWidget()->findChild<QToolButton*>("buttonFullscreen")->click();
  EXPECT_TRUE(dialog.isFullScreen()) << "the panel's own button";
  dialog.close();
  // The dialog itself is still alive here, as it stands on the stack; closing has already
  // destroyed its panel and cleared the pointer to it.
  EXPECT_EQ(dialog.displayWidget(), nullptr) << "closing lets the panel go first";
}

}  // namespace
}  // namespace zu::test
