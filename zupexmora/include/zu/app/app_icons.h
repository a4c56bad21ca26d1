#pragma once
// The small pictures the window draws again and again (cameras, batteries,
// status dots, locations, commands), each loaded once per windowed run as a
// pixmap and as an icon, so tables and menus share one copy instead of reading a
// file per row. Users take them by id and never delete them. Files are looked up
// under the search prefix "icons": the data folder first, then the built-in
// resources, so a picture placed in the data folder replaces the built-in one.
#include "zu/core/core_types.h"

class QIcon;
class QPixmap;
class QString;

namespace zu {

enum appicon_t : u32 {
  APPICON_CameraLens,
  APPICON_Barcode,
  APPICON_BatteryEmpty,
  APPICON_BatteryFull,
  APPICON_Battery,
  APPICON_BatteryLow,
  APPICON_BatteryPlug,
  APPICON_BatteryExclamation,
  APPICON_FolderOpenImage,
  APPICON_Camera,
  APPICON_CrossSmall,
  APPICON_ClockArrow,
  APPICON_ClockPencil,
  APPICON_Plus,
  APPICON_Cross,
  APPICON_DriveDownload,
  APPICON_Minus,
  APPICON_Monitor,
  APPICON_ImagePencil,
  APPICON_Exclamation,
  APPICON_Location2,
  APPICON_Location3,
  APPICON_Location4,
  APPICON_Location1,
  APPICON_DriveNetwork,
  APPICON_QuestionWhite,
  APPICON_Images,
  APPICON_Information,
  APPICON_ComputerNetwork,
  APPICON_Network,
  APPICON_NetworkIPLocal,
  APPICON_NodeStatus,
  APPICON_NodeStatusOffline,
  APPICON_NodeStatusBusy,
  APPICON_NetworkWireless,
  APPICON_NodeStatusAway,
  APPICON_CameraStatus,
  APPICON_CameraStatusAway,
  APPICON_CameraStatusBusy,
  APPICON_CameraStatusNetworkOffline,
  APPICON_CameraStatusOffline,
  APPICON_ArrowCircle,
  APPICON_DocumentTask,
  APPICON_EditImageCenter,
  APPICON_ArrowCircle2,
  APPICON_EditSigniture,
  APPICON_TriggerIndex,
  APPICON_ImageArrow,
  APPICON_Count
};

struct appiconentry_t {
  QPixmap* pixmap;
  QIcon* icon;
};

struct appicons_t {
  appiconentry_t entries[APPICON_Count];
};

// The file an entry is made from ("icons:/icons/svg/…"); null for an unknown id.
const char* appicon_file(u32 id);

void appicons_init(appicons_t& icons);
// Needs a running Qt application. A built-in file that cannot be read gives a null
// pixmap and an empty icon, stored like any other. A picture from the data folder
// is read only when it is a regular file of a bounded size and drawn once at the
// sizes the window uses; one that cannot be used is logged and the built-in
// picture stands in.
void appicons_load(appicons_t& icons);
// Whether every file below `folder`, through links to files and folders, is a
// regular file of a bounded size, and the folder holds a bounded number of
// entries; each one that is not is logged. Qt opens such a folder's pictures
// itself (the style sheet's), where a named pipe would block it and a huge
// drawing stall it.
bool appicons_folder_usable(const QString& folder);
// Far more files and folders than any set of pictures has: a link to a large
// tree (the whole disk) is not walked to its end.
constexpr int APPICONS_MaxFolderEntries = 4096;
void appicons_release(appicons_t& icons);
// Null before loading, after release and for an unknown id.
QPixmap* appicons_pixmap(const appicons_t& icons, u32 id);
QIcon* appicons_icon(const appicons_t& icons, u32 id);

}  // namespace zu
