#pragma once
// The camera context menu, bound to one Actions object whose camera selection
// every entry acts on. Before it shows, it enables the entries that make sense
// for the selected cameras (cameramenu_enabled).
#include <QMenu>
#include <QSortFilterProxyModel>

#include "gui/gui_metatypes.h"

class QItemSelection;

namespace zu {

class Actions;
class CameraPresetsModel;

class CameraMenu : public QMenu {
  Q_OBJECT

 public:
  CameraMenu(Actions* actions, QWidget* parent);

  // The entries in menu order, the two submenus' own actions included.
  const QList<QAction*>& entries() const { return m_entries; }
  QMenu* orientationMenu() const { return m_orientation; }
  QMenu* presetsMenu() const { return m_presets; }
  void popupFromScene(zu::gridcamera_t* camera, const QPoint& global);

 public Q_SLOTS:
  void setCamera(zu::gridcamera_t* camera);
  void setCamera(const QItemSelection& selected, const QItemSelection& deselected);
  void popupFromTable(const QPoint& pos);
  void applyPreset();
  void setOrientation();
  void selectInCameraControls();
  void updateForSelection();
  void updatePresetsMenu();
  void updateOrientationMenu();

 private:
  Actions* m_actions;
  CameraPresetsModel* m_presetModel = nullptr;
  QSortFilterProxyModel m_sortedPresets;
  bool m_presetsDirty = true;  // set by every change of the presets
  QMenu* m_orientation = nullptr;
  QMenu* m_presets = nullptr;
  QList<QAction*> m_entries;
};

}  // namespace zu
