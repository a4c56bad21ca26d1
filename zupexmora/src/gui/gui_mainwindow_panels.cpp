// The panels the main window's docks hold. Each panel fills its slot here when it
// joins the build, e.g. `[](MainWindow* w) -> QWidget* { return new LogWidget(w); }`.
#include "gui/gui_mainwindow.h"
#include "gui/gui_mainwindow_docks.h"
#include "gui/widget/widget_cameracontrols.h"
#include "gui/widget/widget_filenameoptions.h"
#include "gui/widget/widget_log.h"
#include "gui/widget/widget_photolist.h"
#include "gui/widget/widget_presetcontrols.h"
#include "gui/widget/widget_scriptcontrols.h"
#include "gui/widget/widget_triggercontrols.h"

namespace zu {

const guipanels_t& guipanels_builtin() {
  static const guipanels_t panels = {{
      [](MainWindow* w) -> QWidget* { return new CameraControls(w); },
      [](MainWindow* w) -> QWidget* { return new PhotoList(w); },
      [](MainWindow* w) -> QWidget* { return new PresetControls(w); },
      [](MainWindow* w) -> QWidget* { return new FilenameOptions(w); },
      [](MainWindow* w) -> QWidget* { return new TriggerControls(w); },
      [](MainWindow* w) -> QWidget* { return new ScriptControls(w); },
      [](MainWindow* w) -> QWidget* { return new LogWidget(w); },
  }};
  return panels;
}

}  // namespace zu
