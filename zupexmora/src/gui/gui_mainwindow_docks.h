#pragma once
// The main window's seven docks: their names, titles, default places and the
// Display-menu entries bound to them, and the panel each one holds. A dock whose
// panel is not part of the build is left out with its menu entry; a panel joins
// by filling its slot in `guipanels_builtin` (gui_mainwindow_panels.cpp).
#include <Qt>

#include "zu/core/core_types.h"

class QWidget;

namespace zu {

class MainWindow;

// In the order the default layout adds them to their areas (and their title bars
// are made): camera controls and recent photos on the left, the four right-hand
// panels top to bottom, the log at the bottom.
enum guidock_t : u32 {
  GUIDOCK_CameraControls,
  GUIDOCK_PhotoList,
  GUIDOCK_PresetControls,
  GUIDOCK_FilenameOptions,
  GUIDOCK_TriggerControls,
  GUIDOCK_ScriptControls,
  GUIDOCK_LogViewer,
  GUIDOCK_Count
};

struct guidockinfo_t {
  const char* dock_name;
  const char* title;
  Qt::DockWidgetArea area;
  const char* action_name;
  const char* action_text;  // with its mnemonic
  bool scrolls;             // a form that scrolls in its dock; lists scroll themselves
};

extern const guidockinfo_t kGuiDocks[GUIDOCK_Count];
// The order of the docks' entries in the Display menu.
extern const guidock_t kGuiDockMenuOrder[GUIDOCK_Count];
// The order the panels are built in (camera controls and the script panel first).
extern const guidock_t kGuiDockBuildOrder[GUIDOCK_Count];

// Makes a dock's panel with the window as its parent.
using guipanel_fn = QWidget* (*)(MainWindow* window);

struct guipanels_t {
  guipanel_fn make[GUIDOCK_Count];
};

// The panels of this build; a null slot is a panel not built yet.
const guipanels_t& guipanels_builtin();

}  // namespace zu
