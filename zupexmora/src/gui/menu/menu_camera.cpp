/*
 * Builds the camera context menu and routes its submenu choices to the Actions object. A table or
 * the scene first sets the camera selection there; updateForSelection then refreshes the presets
 * submenu if needed and works out which entries are enabled. Preset changes merely set a flag, so
 * a burst of them costs one rebuild at the next update. Submenu actions carry their value as item
 * data, which the slots read back through sender().
 */
#include "gui/menu/menu_camera.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QItemSelectionModel>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/menu/menu_camera_rules.h"
#include "gui/menu/menu_rows.h"
#include "gui/model/model_camerapresets.h"
#include "gui/model/model_icons.h"
#include "zu/app/app_icons.h"
#include "zu/app/app_presets.h"
#include "zu/core/core_log.h"

namespace zu {

namespace {

QIcon entry_icon(u32 id) { return modelicon_icon(int(id)); }

// These nine rows match CAMERAMENU_ bits 0 to 8 in order. The constructor appends orientation,
// presets and "Select in Camera Controls" as bits 9, 10 and 11, so a new row needs its bit at the
// same position.
const menuentry_t CAMERA_ENTRIES[] = {
    {"Shoot", APPICON_Camera, &Actions::cameraShoot},
    {"Auto Focus", APPICON_CameraLens, &Actions::cameraAutofocus},
    {"Connect", APPICON_Plus, &Actions::cameraConnect},
    {"Disconnect", APPICON_Minus, &Actions::cameraDisconnect},
    {"Identify", APPICON_QuestionWhite, &Actions::cameraIdentify},
    {"Rename", APPICON_EditSigniture, &Actions::cameraRename},
    {"Rename Node", APPICON_EditSigniture, &Actions::nodeRename},
    {"Set Group", APPICON_EditSigniture, &Actions::cameraSetGroup},
    {"Set Trigger Index", APPICON_TriggerIndex, &Actions::cameraSetTriggerIndex},
};

const struct {
  const char* text;
  orientation_t value;
} ORIENTATIONS[] = {{"None", ORIENTATION_None},
                    {"Rotate90", ORIENTATION_Rotate90},
                    {"Rotate180", ORIENTATION_Rotate180},
                    {"Rotate270", ORIENTATION_Rotate270}};

}  // namespace

CameraMenu::CameraMenu(Actions* actions, QWidget* parent) : QMenu(parent), m_actions(actions) {
  m_presetModel = new CameraPresetsModel(this);
  m_sortedPresets.setSourceModel(m_presetModel);
  m_sortedPresets.setSortCaseSensitivity(Qt::CaseSensitive);
  // Keeps the rows sorted when presets are added or renamed later, not just at the sort call
  // below. The case-sensitive order puts "Zoom" before "auto".
  m_sortedPresets.setDynamicSortFilter(true);
  m_sortedPresets.sort(0, Qt::AscendingOrder);
  // Listens to the sorted proxy rather than its source, since the submenu is filled from the
  // proxy's rows and their order.
  auto dirty = [this] { m_presetsDirty = true; };
  connect(&m_sortedPresets, &QAbstractItemModel::rowsInserted, this, dirty);
  connect(&m_sortedPresets, &QAbstractItemModel::rowsRemoved, this, dirty);
  connect(&m_sortedPresets, &QAbstractItemModel::dataChanged, this, dirty);
  connect(&m_sortedPresets, &QAbstractItemModel::layoutChanged, this, dirty);
  connect(&m_sortedPresets, &QAbstractItemModel::modelReset, this, dirty);

  m_entries = menu_add_entries(this, m_actions, CAMERA_ENTRIES);
  m_orientation = new QMenu(QStringLiteral("Set Orientation"), this);
  m_orientation->setIcon(entry_icon(APPICON_ArrowCircle));
  m_entries.append(addMenu(m_orientation));
  m_presets = new QMenu(QStringLiteral("Apply Preset"), this);
  m_presets->setIcon(entry_icon(APPICON_DocumentTask));
  m_entries.append(addMenu(m_presets));
  QAction* select = addAction(QStringLiteral("Select in Camera Controls"));
  connect(select, &QAction::triggered, this, &CameraMenu::selectInCameraControls);
  m_entries.append(select);
  // Stops before the last entry: "Select in Camera Controls" stays enabled even with no camera, as
  // in cameramenu_enabled.
  for (int i = 0; i < m_entries.size() - 1; i++) m_entries[i]->setEnabled(false);
  connect(this, &QMenu::aboutToShow, this, &CameraMenu::updateForSelection);
  // The orientations are fixed, so one fill is enough. The presets wait for the first
  // updateForSelection, as their flag starts true.
  updateOrientationMenu();
}

void CameraMenu::setCamera(gridcamera_t* camera) {
  m_actions->selectCamera(camera);
  updateForSelection();
}

void CameraMenu::setCamera(const QItemSelection& selected, const QItemSelection&) {
  // Qt's selectionChanged signal lists just the newly selected ranges, so the sender is handed
  // over as well.
  m_actions->selectCameraList(menu_selected_rows(sender(), selected));
  updateForSelection();
}

void CameraMenu::popupFromTable(const QPoint& pos) {
  auto* view = qobject_cast<QAbstractItemView*>(sender());
  if (!view) return;
  m_actions->selectCameraList(menu_view_rows(view));
  updateForSelection();
  popup(view->viewport()->mapToGlobal(pos));
}

// Unlike popupFromTable this needs no sender, and `global` is already in screen coordinates.
void CameraMenu::popupFromScene(gridcamera_t* camera, const QPoint& global) {
  m_actions->selectCamera(camera);
  updateForSelection();
  popup(global);
}

void CameraMenu::applyPreset() {
  auto* action = qobject_cast<QAction*>(sender());
  // Works only when triggered by a submenu action; a direct call has no sender and does nothing.
  if (!action || !action->data().canConvert<camerapreset_t*>()) return;
  auto* preset = action->data().value<camerapreset_t*>();
  if (preset) camerapreset_apply(preset, m_actions->presetActions());
}

void CameraMenu::setOrientation() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  QVariant v = action->data();
  // An action without a usable value resets the orientation to none.
  m_actions->cameraSetOrientation(v.canConvert<orientation_t>() ? v.value<orientation_t>() : ORIENTATION_None);
}

void CameraMenu::selectInCameraControls() {
  GUIApplication* app = GUIApplication::running();
  zu_ASSERT(app != nullptr);
  // The target is the application's own Actions object, which need not be the one this menu is
  // bound to. The camera passed may be null, since the entry is enabled without a selection.
  if (app && app->actions()) app->actions()->setCamera(m_actions->cameraSelection().camera);
}

void CameraMenu::updatePresetsMenu() {
  if (!m_presetsDirty) return;
  m_presetsDirty = false;
  // Also deletes the old actions, which the submenu owns, along with their connections and stored
  // preset pointers.
  m_presets->clear();
  for (int row = 0; row < m_sortedPresets.rowCount(); row++) {
    QModelIndex index = m_sortedPresets.index(row, 0);
    QAction* action = m_presets->addAction(index.data().toString());
    action->setData(index.data(Qt::UserRole));
    connect(action, &QAction::triggered, this, &CameraMenu::applyPreset);
  }
}

// The states are worked out on every update: a cache keyed on the camera alone
// would keep "Apply Preset" off after the first preset is added.
void CameraMenu::updateForSelection() {
  // Has to come first: the mask below depends on whether the presets submenu is empty.
  updatePresetsMenu();
  const cameraselection_t& sel = m_actions->cameraSelection();
  gridcamera_t* camera = sel.camera;
  // A null camera becomes Unknown status and no shooting. One Ready camera with mirror lock-up off
  // and a preset present gets 0xFFB, everything but Connect (bit 2).
  u32 on = cameramenu_enabled(camera != nullptr, sel.mode, camera ? camera->camera.status : CAMERASTATUS_Unknown,
                              camera && !camera->camera.mirrorlockup.is_enabled, !m_presets->isEmpty());
  menu_enable(m_entries, on);
}

void CameraMenu::updateOrientationMenu() {
  m_orientation->clear();
  for (const auto& o : ORIENTATIONS) {
    QAction* action = m_orientation->addAction(QString::fromLatin1(o.text));
    action->setData(QVariant::fromValue(o.value));
    connect(action, &QAction::triggered, this, &CameraMenu::setOrientation);
  }
}

}  // namespace zu
