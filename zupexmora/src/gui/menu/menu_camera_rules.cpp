#include "gui/menu/menu_camera_rules.h"

namespace zu {

u32 cameramenu_enabled(bool has_camera, cameraselectionmode_t mode, camerastatus_t status, bool can_shoot,
                       bool presets_ready) {
  u32 on = CAMERAMENU_SelectInControls;
  if (!has_camera) return on;
  // Naming, grouping and orientation are the grid's own records: always allowed.
  on |= CAMERAMENU_SetGroup | CAMERAMENU_SetTriggerIndex | CAMERAMENU_SetOrientation;
  const u32 live = (can_shoot ? CAMERAMENU_Shoot : 0u) | CAMERAMENU_AutoFocus | CAMERAMENU_Disconnect |
                   CAMERAMENU_Identify | (presets_ready ? CAMERAMENU_ApplyPreset : 0u);
  if (mode != CAMERASELECTION_Single) return on | live | CAMERAMENU_Connect;
  on |= CAMERAMENU_Rename;
  switch (status) {
    case CAMERASTATUS_Disconnected:
      return on | CAMERAMENU_Connect | CAMERAMENU_RenameNode;
    case CAMERASTATUS_Ready:
    case CAMERASTATUS_Busy:
    case CAMERASTATUS_Error:
      return on | live | CAMERAMENU_RenameNode;
    default:  // Absent, Lost: the camera is not there to act on
      return on;
  }
}

}  // namespace zu
