#pragma once
// Transport kind USB: PTP cameras on the still-image interface (class 6,
// subclass 1, protocol 1) through libusb. The driver lists them and reports
// hot-plug arrivals and removals; the kind's part runs the PTP transactions of
// one opened camera and queues its interrupt events from an event thread.
#include <string>
#include <vector>

#include "zu/transport/transport.h"
#include "zu/transport/transport_drivers.h"

namespace zu {

// Stands in for the library's start-up (tests: a machine where it fails); null
// puts the library's own back. Returns the library's error code, never success.
using usbinit_fn = s32 (*)();
void usb_set_init(usbinit_fn fn);

// The USB driver; its start also installs the kind's part.
const trdriverops_t* trdriver_usb();
const transportkind_t* transportkind_usb();

// The port group of a location path "USBROOT(bus)#USB(port)#USB(port)...": the
// index of the root (the text before the first "#USB(") among the roots met so
// far, in order of first appearance; -1 when the path has no USB hop.
s32 usbport_index(std::vector<std::string>& roots, const std::string& path);

}  // namespace zu
