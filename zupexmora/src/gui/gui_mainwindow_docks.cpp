/*
 * Constant tables from which the main window builds its docks and their Display-menu entries: one
 * describes each dock, two order the dock ids.
 */
#include "gui/gui_mainwindow_docks.h"

namespace zu {

// Rows are indexed by guidock_t, so they must keep the enum's order. Saved layouts find a dock by
// its first string; renaming it loses the stored place.
const guidockinfo_t kGuiDocks[GUIDOCK_Count] = {
    {"dockCameraControls", "Camera Controls", Qt::LeftDockWidgetArea, "actionCameraControls", "&Camera Controls", true},
    {"dockPhotoList", "Recent Photos", Qt::LeftDockWidgetArea, "actionPhotos", "Recent &Photos", false},
    {"dockPresetControls", "Camera Presets", Qt::RightDockWidgetArea, "actionCameraPresets", "Camera Pr&esets", true},
    {"dockFilenameOptions", "Filename Options", Qt::RightDockWidgetArea, "actionFilenameOptions", "Filename &Options", true},
    {"dockTriggerControls", "Trigger Controls", Qt::RightDockWidgetArea, "actionTriggerControls", "&Trigger Controls", true},
    {"dockScriptControls", "Script Controls", Qt::RightDockWidgetArea, "actionScriptControls", "&Script Controls", true},
    {"dockLogViewer", "Log Viewer", Qt::BottomDockWidgetArea, "actionLog", "&Log", false},
};

// Entries are ids: the second, GUIDOCK_ScriptControls, picks row 5 of kGuiDocks.
const guidock_t kGuiDockMenuOrder[GUIDOCK_Count] = {
    GUIDOCK_CameraControls,  GUIDOCK_ScriptControls,  GUIDOCK_PhotoList,      GUIDOCK_LogViewer,
    GUIDOCK_PresetControls, GUIDOCK_FilenameOptions, GUIDOCK_TriggerControls,
};

// List each id once: a dropped entry becomes zero, GUIDOCK_CameraControls, and builds that panel
// twice.
const guidock_t kGuiDockBuildOrder[GUIDOCK_Count] = {
    GUIDOCK_CameraControls,  GUIDOCK_ScriptControls,  GUIDOCK_PhotoList, GUIDOCK_PresetControls,
    GUIDOCK_FilenameOptions, GUIDOCK_TriggerControls, GUIDOCK_LogViewer,
};

}  // namespace zu
