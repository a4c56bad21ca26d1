#pragma once
// The pictures the grid models decorate cells and headers with, by the icon
// registry's entry ids. The registry belongs to the windowed application; until
// one is installed the models give no decoration.
#include <QVariant>

namespace zu {

enum modelicon_t : int {
  MODELICON_CrossSmall = 10,
  MODELICON_Exclamation = 19,
  MODELICON_Location2 = 20,
  MODELICON_Location3 = 21,
  MODELICON_Location4 = 22,
  MODELICON_Location1 = 23,
  MODELICON_DriveNetwork = 24,
  MODELICON_Network = 29,
  MODELICON_NodeStatus = 31,
  MODELICON_NodeStatusBusy = 33,
  MODELICON_NodeStatusAway = 35,
  MODELICON_CameraStatus = 36,
  MODELICON_CameraStatusAway = 37,
  MODELICON_CameraStatusBusy = 38,
  MODELICON_CameraStatusNetworkOffline = 39,
  MODELICON_CameraStatusOffline = 40,
  MODELICON_None = -1,
};

// Gives the registry's pixmap of an entry.
using modelicon_fn = QVariant (*)(int id);
void modelicons_install(modelicon_fn fn);
QVariant modelicon(int id);

}  // namespace zu
