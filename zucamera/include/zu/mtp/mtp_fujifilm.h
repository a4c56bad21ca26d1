#pragma once
// Fujifilm cameras: the standard hooks, less what these cameras do not do.
#include "zu/mtp/mtp_device.h"

namespace zu {

// Fills the hook table of a Fujifilm camera after identification.
void mtpfujifilm_install(mtpdevice_t& obj);
bool mtpfujifilm_connect(mtpdevice_t& obj);

}  // namespace zu
