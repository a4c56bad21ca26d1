// The capture display panel.
#include "gui/widget/widget_display.h"

#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/gui_prompts.h"
#include "gui/menu/menu_camera.h"
#include "gui/menu/menu_photo.h"
#include "gui/model/model_text.h"
#include "gui/widget/widget_display_rules.h"
#include "gui/widget/widget_displayoptions.h"
#include "gui/widget/widget_slideraction.h"
#include "gui/widget/window_bgfx.h"
#include "ui_widget_display.h"
#include "zu/app/app_context.h"
#include "zu/app/app_options.h"
#include "zu/core/core_filesys.h"
#include "zu/grid/grid_records.h"

namespace zu {

namespace {

// Every panel alive, oldest first: a photo taken reaches each of them, and only
// the oldest acts on it for all, so a photo is downloaded once however many
// displays want it.
QList<DisplayWidget*> g_displays;

// A tool button does not take ownership of its menu, hence the parent.
QMenu* instant_menu(QToolButton* button, QWidget* parent) {
  QMenu* menu = new QMenu(parent);
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
  return menu;
}

// Both sliders start at 1, the value handleReset also restores. For opacity, with a maximum of 1,
// that is the top of the range; for brightness, with a maximum of 4, it is a quarter of the way
// up.
SliderAction* slider_menu(QToolButton* button, QWidget* parent, float max, const QString& text) {
  SliderAction* slider = new SliderAction(parent);
  slider->setRange(0, max);
  slider->setValue(1);
  slider->setText(text);
  instant_menu(button, parent)->addAction(slider);
  return slider;
}

}  // namespace

DisplayWidget::DisplayWidget(QWidget* parent) : QWidget(parent), m_ui(new Ui::DisplayWidget) {
  m_window = new BGFXWindow();
  m_cameraModel = new FilteredCameraModel();
  m_photoModel = new FilteredPhotoModel();
  scene_init(m_scene);
  displayoptions_init(m_options);

  m_ui->setupUi(this);
  // The modes in their order, so an item's index is its mode.
  for (u32 mode = 0; mode < gridtransfermode_names.count; ++mode)
    m_ui->comboCardPreviewMode->addItem(qtext(gridtransfermode_name(mode)));

  m_opacity = slider_menu(m_ui->buttonTransparency, this, 1, QStringLiteral("Live View Opacity"));
  m_brightness = slider_menu(m_ui->buttonBrightness, this, 4, QStringLiteral("Live View Brightness"));

  QWidget* background = new QWidget(this);
  QVBoxLayout* column = new QVBoxLayout(background);
  m_backgroundCheck = new QCheckBox(QStringLiteral("Enable Background Image"), background);
  QPushButton* select = new QPushButton(QStringLiteral("Select Background ..."), background);
  column->addWidget(m_backgroundCheck);
  column->addWidget(select);
  QWidgetAction* backgroundAction = new QWidgetAction(this);
  backgroundAction->setDefaultWidget(background);
  instant_menu(m_ui->buttonBackground, this)->addAction(backgroundAction);
  connect(m_backgroundCheck, &QCheckBox::toggled, this, &DisplayWidget::handleEnableBackground);
  connect(select, &QPushButton::pressed, this, &DisplayWidget::handleSelectBackground);

  GUIApplication* app = GUIApplication::running();
  zu_ASSERT(app != nullptr);

  m_cameraModel->showLost(true);
  m_cameraModel->showAbsent(false);
  m_cameraModel->filterGroup(false);
  m_cameraModel->setDynamicSortFilter(true);
  m_cameraModel->setSortCaseSensitivity(Qt::CaseSensitive);
  m_photoModel->showHidden(false);
  m_photoModel->showDeleted(false);
  m_photoModel->showOnCard(true);
  m_photoModel->showVideos(false);

  // The window is handed the addresses of two members, so the destructor has to delete it before
  // it frees the scene and the options.
  m_window->setScene(&m_scene);
  m_window->setDisplayOptions(&m_options);
  // The container takes ownership of the window, so from here on m_window must not be deleted on
  // its own.
  m_container = QWidget::createWindowContainer(m_window, this);
  QVBoxLayout* surface = new QVBoxLayout(m_ui->frameDisplay);
  surface->setSpacing(0);
  surface->setContentsMargins(0, 0, 0, 0);
  surface->addWidget(m_container);

  // The commands object comes first because both menus are built on it. The options then carry
  // plain pointers to the window, menus and models, which the destructor still has to release.
  m_actions = new Actions(this);
  m_options.window = m_window;
  m_options.cameraMenu = new CameraMenu(m_actions, this);
  m_options.photoMenu = new PhotoMenu(m_actions, this);
  m_options.cameraModel = m_cameraModel;
  m_options.photoModel = m_photoModel;

  QWidgetAction* optionsAction = new QWidgetAction(this);
  DisplayOptionsWidget* optionsForm = new DisplayOptionsWidget(&m_options);
  optionsForm->layout()->setContentsMargins(0, 0, 0, 0);
  // The form edits m_options through the pointer it was given. The action takes ownership of the
  // form, which is why deleting the menu's actions in the destructor deletes the form too.
  optionsAction->setDefaultWidget(optionsForm);
  QMenu* optionsMenu = new QMenu(this);
  optionsMenu->addAction(optionsAction);
  m_ui->buttonDisplayOptions->setMenu(optionsMenu);

  // Runs before the connections below, so moving the combo and sliders to their starting values
  // does not call handleUpdateOptions for each one; handleReset calls it once at its end. The
  // background box is already connected, but clearing a clear box emits nothing.
  handleReset();

  connect(m_ui->buttonFlip, &QToolButton::clicked, this, &DisplayWidget::handleDisplayFlip);
  connect(m_ui->buttonScanBarcode, &QToolButton::clicked, this, &DisplayWidget::handleScanBarcode);
  for (QToolButton* b : {m_ui->buttonGrid, m_ui->buttonHighlights, m_ui->buttonHistogram})
    connect(b, &QToolButton::clicked, this, &DisplayWidget::handleUpdateOptions);
  // The panel does not change its window itself: the click goes out as its own signal for the host
  // to act on.
  connect(m_ui->buttonFullscreen, &QToolButton::clicked, this, &DisplayWidget::fullScreenToggled);
  for (SliderAction* s : {m_opacity, m_brightness})
    connect(s, &SliderAction::valueChanged, this, &DisplayWidget::handleUpdateOptions);
  connect(m_ui->comboCardPreviewMode, &QComboBox::currentTextChanged, this, &DisplayWidget::handleUpdateOptions);
  if (app) {
    connect(app, &GUIApplication::photoSaved, this, &DisplayWidget::handleViewPhoto);
    connect(app, &GUIApplication::photoTaken, this, &DisplayWidget::handlePhotoTaken);
  }
  connect(m_photoModel, &QAbstractItemModel::rowsInserted, this, &DisplayWidget::handleAdjustScene);
  connect(m_photoModel, &QAbstractItemModel::rowsRemoved, this, &DisplayWidget::handleAdjustScene);
  connect(m_photoModel, &QAbstractItemModel::dataChanged, this, &DisplayWidget::handleAdjustScene);

  m_reset = new QAction(QStringLiteral("Reset"), m_ui->frameToolbar);
  m_ui->frameToolbar->setContextMenuPolicy(Qt::ActionsContextMenu);
  m_ui->frameToolbar->addAction(m_reset);
  connect(m_reset, &QAction::triggered, this, &DisplayWidget::handleReset);
  // Joined last, once the panel is fully built, because the first panel in the list reads the
  // options of all the others.
  g_displays.append(this);
}

DisplayWidget::~DisplayWidget() {
  // Leaves the list before anything is torn down, so no other panel reads options that are being
  // freed. If this was the oldest panel, the next one in the list takes over its part.
  g_displays.removeAll(this);
  if (m_ui) {
    appoptions_t& app = app_options();
    // The values follow the field order of savedtoolbar_t: grid, histogram, highlights, mode.
    // Swapping two of the flags would still compile. Example for the comparison below: this panel
    // read the grid as on and left it on, while another panel saved it as off; now equals m_saved,
    // so off stands.
    const savedtoolbar_t now = {m_ui->buttonGrid->isChecked(), m_ui->buttonHistogram->isChecked(),
                                m_ui->buttonHighlights->isChecked(),
                                s32(previewMode())};
    // Only what this panel changed: another panel's later choice stands.
    if (now.showGrid != m_saved.showGrid) app.showGrid = now.showGrid;
    if (now.showHistogram != m_saved.showHistogram) app.showHistogram = now.showHistogram;
    if (now.showHighlights != m_saved.showHighlights) app.showHighlights = now.showHighlights;
    if (now.cardPreviewMode != m_saved.cardPreviewMode) app.cardPreviewMode = now.cardPreviewMode;
    // The options form writes back what it changed when it is destroyed, so it goes
    // first, while the options it reads from still live.
    qDeleteAll(m_ui->buttonDisplayOptions->menu()->actions());
    delete m_ui;
    m_ui = nullptr;
  }
  // Both menus are also children of this widget. Deleting them here is sound because Qt removes a
  // deleted child from its parent, and it makes them go before the models do.
  delete m_options.cameraMenu;
  m_options.cameraMenu = nullptr;
  delete m_options.photoMenu;
  m_options.photoMenu = nullptr;
  delete m_container;  // the window goes with its container
  m_container = nullptr;
  m_window = nullptr;
  scene_free(m_scene);
  displayoptions_free(m_options);
  // The filter models were created without a parent, so nothing else deletes them. They go last,
  // after the window and menus that could still reach them through the options.
  delete m_cameraModel;
  delete m_photoModel;
}

// Takes the baseline the destructor compares against. Each reset takes it afresh, so choices that
// other panels have saved since then are picked up at that point.
void DisplayWidget::readSavedOptions() {
  const appoptions_t& app = app_options();
  m_saved = {app.showGrid, app.showHistogram, app.showHighlights, app.cardPreviewMode};
}

void DisplayWidget::handleReset() {
  readSavedOptions();
  // Mirroring, the two sliders and the background have no saved value here and go back to fixed
  // defaults; the other switches return to the application's saved options.
  m_options.mirror = false;
  m_ui->buttonGrid->setChecked(m_saved.showGrid);
  m_ui->buttonHistogram->setChecked(m_saved.showHistogram);
  m_ui->buttonHighlights->setChecked(m_saved.showHighlights);
  // The cast turns a negative saved value into a very large one (-1 becomes 18446744073709551615),
  // so a single check covers both ends. Whatever it refuses becomes item 0.
  const u64 mode = u64(m_saved.cardPreviewMode);
  m_ui->comboCardPreviewMode->setCurrentIndex(gridtransfermode_is_valid(mode) ? int(mode) : 0);
  m_opacity->setValue(1);
  m_brightness->setValue(1);
  // Clears only the switch. The chosen image and m_backgroundUnset stay as they are, so ticking
  // the box again after a reset does not ask for a file.
  m_backgroundCheck->setChecked(false);
  handleUpdateOptions();
}

// Copies the whole toolbar whichever control changed, so one slot serves them all. It writes to
// this panel's options only; the application's saved options are touched in the destructor.
void DisplayWidget::handleUpdateOptions() {
  m_options.cardPreviewMode = previewMode();
  m_options.liveviewOpacity = m_opacity->value();
  m_options.liveviewBrightness = m_brightness->value();
  m_options.showGrid = m_ui->buttonGrid->isChecked();
  m_options.showHighlights = m_ui->buttonHighlights->isChecked();
  m_options.showHistogram = m_ui->buttonHistogram->isChecked();
}

// An item's index is its mode, so index 2 gives mode 2. Item 0 and the -1 of an empty choice both
// give GRIDTRANSFERMODE_None.
gridtransfermode_t DisplayWidget::previewMode() const {
  const int index = m_ui->comboCardPreviewMode->currentIndex();
  return index > 0 ? gridtransfermode_t(index) : GRIDTRANSFERMODE_None;
}

// Mirroring is held in the options alone, with no checked button behind it, so handleUpdateOptions
// leaves it untouched.
void DisplayWidget::handleDisplayFlip() { m_options.mirror = !m_options.mirror; }

// The first tick, with no image chosen yet, opens the file dialog. Cancelling it leaves
// m_backgroundUnset true, so the next tick asks again.
void DisplayWidget::handleEnableBackground(bool enable) {
  m_options.showBackground = enable;
  if (enable && m_backgroundUnset) handleSelectBackground();
}

void DisplayWidget::handleSelectBackground() {
  // A native file dialog can change the working directory of the whole process. The last line puts
  // it back whether or not a file was chosen, so relative paths used elsewhere keep their meaning.
  const QString cwd = QDir::currentPath();
  QString folder;
  // The dialog starts at the current background image while that file still exists, and otherwise
  // in the photo folder.
  if (pathparts_not_empty(m_options.backgroundImage) && filesys_exists_str(m_options.backgroundImage.path)) {
    folder = qtext(m_options.backgroundImage.path);
  } else {
    folder = qtext(app_options().photoPath.path);
  }
  const QString file = m_actions->prompts().getOpenFileName(this, tr("Select Background"), folder, tr("All Files (*.*)"));
  if (!file.isEmpty()) {
    m_backgroundUnset = false;
    const scopedtext_t path(file);
    pathparts_set(m_options.backgroundImage, path);
    scene_set_background(m_scene, path);
    {
      // With signals blocked the tick does not run handleEnableBackground, so showBackground has
      // to be set by hand below.
      const QSignalBlocker block(m_backgroundCheck);
      m_backgroundCheck->setChecked(true);
    }
    // The box now says on: without this the image stayed hidden behind a ticked box.
    m_options.showBackground = true;
  }
  QDir::setCurrent(cwd);
}

// A null photo or a record that is not an image leaves the scene as it was.
void DisplayWidget::handleViewPhoto(gridphoto_t* photo) {
  if (photo && photo->photo.is_image) scene_view_photo(m_scene, photo);
}

void DisplayWidget::handlePhotoTaken(gridphoto_t* photo) {
  // Every panel hears the same photo; the oldest speaks for all of them.
  if (g_displays.isEmpty() || g_displays.first() != this) return;
  // The facts are worked out once and tested against each panel's own mode. With three panels of
  // which only the last wants the photo, wanted still ends up true and one download starts.
  const cardpreviewphoto_t facts = cardpreview_photo(photo);
  bool wanted = false;
  for (const DisplayWidget* d : g_displays)
    wanted = wanted || cardpreview_wants(facts, gridtransfermode_t(d->m_options.cardPreviewMode));
  if (!wanted) return;
  // photoDownload takes no photo and works on the selection, so the selection has to be made
  // first.
  m_actions->selectPhoto(photo);
  m_actions->photoDownload();
}

void DisplayWidget::handleScanBarcode() {
  appcontext_t ctx;
  // The barcode object comes from this context and is used only until the release on the last
  // line. There is no return in between; one added there would skip the release.
  appcontext_acquire(ctx);
  appbarcode_t* barcode = appcontext_barcode(ctx);
  gridcamera_t* camera = m_scene.camera;
  // The frame is scanned on the barcode thread: scanned here, every display would
  // stand still until the readers gave up on it. A frame without a code hands over
  // to the photo on view there.
  bool sent = false;
  if (barcode && camera && camera->camera.liveview.is_enabled && camera->camera.liveview.num_frames != 0) {
    version_t version{};
    if (const decodedimage_t* image = gridcamera_liveview_image(camera, version))
      sent = appbarcode_scan_frame(*barcode, *image, camera, m_scene.photo);
  }
  // Reached when live view is off, has no frame yet or gives no image, and also when the frame was
  // not accepted for scanning.
  if (!sent && barcode && m_scene.photo) appbarcode_scan_photo(*barcode, m_scene.photo);
  appcontext_release(ctx);
}

void DisplayWidget::handleResetLayout() { scene_reset_layout(m_scene); }

// Serves rows inserted, removed and changed alike: Qt lets a slot take fewer arguments than the
// signal sends, so the row details are dropped.
void DisplayWidget::handleAdjustScene() { scene_adjust(m_scene); }

}  // namespace zu
