// The Canon battery reading: BatteryLevel where the camera has it, else the three
// steps of BatteryPower; BatterySelect tells battery from mains.
#include "zu/mtp/mtp_canon.h"

namespace zu {

void mtpcanon_read_power(mtpdevice_t& obj) {
  s32 level = 0;
  if (const mtppropertyinfo_t* info = mtpdevice_property(obj, MTPPROP_BatteryLevel, false)) {
    level = mtpvalue_to_int(info->current_value);
  } else if (const mtppropertyinfo_t* power = mtpdevice_property(obj, MTPPROP_CanonBatteryPower, false)) {
    switch (mtpvalue_to_uint(power->current_value)) {
      case 0: level = 10; break;
      case 1: level = 50; break;
      case 2: level = 100; break;
      default: level = 0; break;
    }
  }
  u32 source = 2;  // unknown
  if (const mtppropertyinfo_t* select = mtpdevice_property(obj, MTPPROP_CanonBatterySelect, false))
    source = mtpvalue_to_uint(select->current_value) == 0 ? 1 : 0;
  mtpdevice_set_power(obj, source, level);
}

}  // namespace zu
