#pragma once
// The trigger controls dock: the shutter button of the selected cameras, the
// grid's synchronised trigger and latches, and the current camera's power zoom.
// Commands go to the application's commands object; the panel only follows the
// current camera, and its refresh sets widgets with signals blocked.
#include <QWidget>

#include "gui/gui_metatypes.h"

namespace Ui {
class TriggerControls;
}

namespace zu {

class Actions;

// Whether a camera update with these flags changes what the panel shows.
bool triggercontrols_refreshes(u32 flags);

class TriggerControls : public QWidget {
  Q_OBJECT

 public:
  explicit TriggerControls(QWidget* parent = nullptr);
  ~TriggerControls() override;

 public Q_SLOTS:
  void updateControls();
  void setPowerZoomSpin(int value);
  void setPowerZoomSlider(int value);

 private:
  Ui::TriggerControls* m_ui;
  Actions* m_actions;
  gridlistener_t m_listener{};
};

}  // namespace zu
