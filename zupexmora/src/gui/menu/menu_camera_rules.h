#pragma once
// Which entries of the camera context menu make sense for a selection: one bit
// per entry, from the selection's mode, its current camera's status, whether the
// camera may shoot (no mirror lock-up) and whether any preset exists.
#include "zu/camera/camera_ag.h"

namespace zu {

enum cameramenuentry_t : u32 {
  CAMERAMENU_Shoot = 1u << 0,
  CAMERAMENU_AutoFocus = 1u << 1,
  CAMERAMENU_Connect = 1u << 2,
  CAMERAMENU_Disconnect = 1u << 3,
  CAMERAMENU_Identify = 1u << 4,
  CAMERAMENU_Rename = 1u << 5,
  CAMERAMENU_RenameNode = 1u << 6,
  CAMERAMENU_SetGroup = 1u << 7,
  CAMERAMENU_SetTriggerIndex = 1u << 8,
  CAMERAMENU_SetOrientation = 1u << 9,
  CAMERAMENU_ApplyPreset = 1u << 10,
  CAMERAMENU_SelectInControls = 1u << 11,
};

// `has_camera` false: only "Select in Camera Controls".
u32 cameramenu_enabled(bool has_camera, cameraselectionmode_t mode, camerastatus_t status, bool can_shoot,
                       bool presets_ready);

}  // namespace zu
