#pragma once
// What a device session keeps for a Canon body between calls: where photos go,
// the bulb and drive-mode overrides, the mirror lock-up item, and the photos the
// camera reported while the session was being set up.
#include "zu/core/inline/core_array.h"
#include "zu/mtp/mtp_objectinfo.h"

namespace zu {

struct mtpcanon_t {
  s32 capture_destination;  // 0 card, 1 host, 2 both, 3 unknown
  bool af_by_doaf;
  bool is_mirrorless;
  bool bulb_by_ae_mode;
  bool in_setup;
  bool transfer_requested;
  bool video_forced_card;
  s32 wanted_destination;      // Storage index shown in place of the camera's; -1 none
  s32 card_destination_value;  // first CaptureDestination value reported; -1 none
  u32 offered_destinations;     // CaptureDestination values the camera listed itself (bit n: value n)
  s32 saved_drive_mode;        // self-timer mode replaced while in bulb; -1 none
  u32 camera_status;           // 0 idle
  s32 mirrorlockup_item;
  s32 mirrorlockup_group;
  u32 sensor_width;
  u32 sensor_height;
  s32 zoom_x;
  s32 zoom_y;
  array_t<u32> deferred_objects;
  array_t<mtpobjectinfo_t> deferred_transfers;
};

void mtpcanon_init(mtpcanon_t& obj);
void mtpcanon_free(mtpcanon_t& obj);
// The members a new connection starts from.
void mtpcanon_reset(mtpcanon_t& obj);

}  // namespace zu
