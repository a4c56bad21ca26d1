// The panels the main window's docks hold. Each panel fills its slot here when it
// joins the build, e.g. `[](MainWindow* w) -> QWidget* { return new LogWidget(w); }`.
#include "gui/gui_mainwindow.h"
#include "gui/gui_mainwindow_docks.h"
#include "gui/widget/widget_photolist.h"

namespace zu {

const guipanels_t& guipanels_builtin() {
  static const guipanels_t panels = {{
      nullptr,  // GUIDOCK_CameraControls: CameraControls
      [](MainWindow* w) -> QWidget* { return new PhotoList(w); },
      nullptr,  // GUIDOCK_PresetControls: PresetControls
      nullptr,  // GUIDOCK_FilenameOptions: FilenameOptions
      nullptr,  // GUIDOCK_TriggerControls: TriggerControls
      nullptr,  // GUIDOCK_ScriptControls: ScriptControls
      nullptr,  // GUIDOCK_LogViewer: LogWidget
  }};
  return panels;
}

}  // namespace zu
