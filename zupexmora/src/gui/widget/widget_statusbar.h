#pragma once
// The status strip beside the main tabs: how many cameras are ready (or "Busy"
// while the grid awaits replies), the transfer bar with its Cancel button, and a
// button that shoots with the application's selection. A photo folder that cannot
// take photos (read-only, full, no permission) shows as a warning beside them,
// checked every few seconds, as photos arrive and as each one is saved.
#include <QWidget>

#include "zu/core/core_string.h"

namespace Ui {
class StatusBarWidget;
}

namespace zu {

struct grid_t;

// "Busy", "%d ready" or "%d of %d ready"; absent cameras count nowhere.
QString statusbar_text(bool busy, s32 connected, s32 available, s32 lost);

// What the photo folder's check asks: 0 or the errno of the failure.
using photofolderprobe_fn = s32 (*)(const string_t& folder);

class StatusBarWidget : public QWidget {
  Q_OBJECT

 public:
  static constexpr u64 kFolderCheckNs = 5000000000ull;
  // A burst of photos asks the folder once: each ask makes a file in it.
  static constexpr u64 kFolderBurstNs = 1000000000ull;

  explicit StatusBarWidget(QWidget* parent = nullptr);
  ~StatusBarWidget() override;

  // Beside a tab widget's tabs: at most the room they leave.
  QSize sizeHint() const override;

  // Test seam: the folder check in place of making a file in the folder.
  void setFolderProbe(photofolderprobe_fn probe) { m_probe = probe; }

 public Q_SLOTS:
  void updateStatus();
  void updateTransfers();
  // Shows, logs or clears the photo folder's warning when its state changed.
  void checkPhotoFolder();
  // A photo taken or saved: the folder is asked again, at once while it fails.
  void photoArrived();

 private:
  photofolderprobe_fn m_probe;
  s32 m_folderError = 0;
  u64 m_nextFolderCheck = 0;
  Ui::StatusBarWidget* m_ui;
  bool m_busy = false;
  s32 m_connected = -1;
  s32 m_available = -1;
  s32 m_lost = -1;
};

}  // namespace zu
