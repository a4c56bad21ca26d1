// The Canon members of a device session: their starting values and the ones each
// new connection starts from.
#include "zu/mtp/mtp_canon_state.h"

namespace zu {

void mtpcanon_init(mtpcanon_t& obj) {
  mtpcanon_reset(obj);
  obj.af_by_doaf = true;
  obj.is_mirrorless = false;
  obj.in_setup = false;
  obj.sensor_width = 0;
  obj.sensor_height = 0;
  array_init(obj.deferred_objects);
  array_init(obj.deferred_transfers);
}

void mtpcanon_free(mtpcanon_t& obj) {
  array_free(obj.deferred_objects);
  for (u64 i = 0; i < array_size(obj.deferred_transfers); ++i) mtpobjectinfo_free(*array_get(obj.deferred_transfers, i));
  array_free(obj.deferred_transfers);
}

void mtpcanon_reset(mtpcanon_t& obj) {
  obj.capture_destination = 3;
  obj.bulb_by_ae_mode = false;
  obj.transfer_requested = false;
  obj.video_forced_card = false;
  obj.wanted_destination = -1;
  obj.card_destination_value = -1;
  obj.offered_destinations = 0;
  obj.saved_drive_mode = -1;
  obj.camera_status = 0;
  obj.mirrorlockup_item = -1;
  obj.mirrorlockup_group = -1;
  obj.zoom_x = 0;
  obj.zoom_y = 0;
}

}  // namespace zu
