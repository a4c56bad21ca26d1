#pragma once
// Helpers of the camera record that the PTP layer needs as well.
#include "zu/core/core_string.h"

namespace zu {

// In place: white space (tab, line feed, carriage return, blank) trimmed at both
// ends, then every leading '0' removed; an empty result becomes "0". Cameras pad
// their serial numbers differently over USB and in their files; this is the form
// camera keys use.
void camera_normalise_serial(string_t& serial);

}  // namespace zu
