#pragma once
// The camera presets dock: the presets by name, the values of the listed one, and
// Add (from the current camera), Remove and Apply. Choosing a preset in the list
// applies it to the selected cameras at once.
#include <QWidget>
#include <array>

#include "zu/app/app_presets.h"

class QLabel;
class QModelIndex;
class QSortFilterProxyModel;

namespace Ui {
class PresetControls;
}

namespace zu {

class Actions;
class AddPresetDialog;
class CameraPresetsModel;

class PresetControls : public QWidget {
  Q_OBJECT

 public:
  explicit PresetControls(QWidget* parent = nullptr);
  ~PresetControls() override;

  AddPresetDialog* addPresetDialog();

 public Q_SLOTS:
  void showAddPresetDialog();
  void applyCameraPreset();
  void deleteCameraPreset();
  void activateCameraPreset(int index);
  void updateCameraPreset(int index);
  void updateCameraPresetRow(const QModelIndex& parent, int first, int last);
  void updateCameraPresetData(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);

 private:
  camerapreset_t* presetAt(int index) const;
  void apply(camerapreset_t* preset);
  void enableButtons();

  Ui::PresetControls* m_ui;
  Actions* m_actions;
  AddPresetDialog* m_dialog = nullptr;
  CameraPresetsModel* m_model = nullptr;
  QSortFilterProxyModel* m_proxy = nullptr;
  std::array<std::pair<QLabel*, QLabel*>, CAMERAPRESETPROPERTY_Count> m_rows{};
};

}  // namespace zu
