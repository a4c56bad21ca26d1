#pragma once
// What the USB kind asks of the machine's USB: list the still-image devices,
// read a device's serial number, open and claim a camera's interface and give it
// back. The USB library stands behind it; the tests put a scripted bus in its
// place, so listing, identity and a whole camera session run without hardware.
#include <string>
#include <vector>

#include "zu/transport/transport_usbptp.h"

namespace zu {

// One still-image device as a listing finds it.
struct usbfound_t {
  std::string where;     // "BUS-P1.P2": where it is plugged in
  std::string path;      // "USBROOT(BUS)#USB(P1)#USB(P2)"
  std::string instance;  // the same while the device stays attached; a re-plug or reset gives another
  u16 vendor;
  u16 product;
  u8 serial_index;       // string descriptor of the serial number, 0 = none
  void* ref;             // the bus's own, until forget
};

// An opened camera with its interface claimed.
struct usbopened_t {
  void* handle;
  usbpipe_t pipe;  // interrupt_in null when the camera has no event endpoint
};

struct usbbus_t {
  void* ctx;
  bool (*acquire)(void* ctx);  // false: no USB on this machine
  void (*release)(void* ctx);
  bool (*list)(void* ctx, std::vector<usbfound_t>& out);  // false: the listing failed (logged)
  void (*forget)(void* ctx, std::vector<usbfound_t>& found);
  // Opens the device for the one read; false when it could not be read.
  bool (*read_serial)(void* ctx, const usbfound_t& dev, std::string& serial);
  // Logs why a camera cannot be opened; `name` names it in that line.
  bool (*open)(void* ctx, const usbfound_t& dev, const std::string& name, usbopened_t& out);
  // release: give the interface back (a gone or hung camera is not asked).
  void (*close)(void* ctx, usbopened_t& dev, bool release);
};

// The bus in use; null puts the USB library's own back. Not while a USB camera
// is open.
void usb_set_bus(const usbbus_t* bus);
const usbbus_t& usb_bus();

// The id of a listed device, "usb:BUS-P1.P2:VID:PID:SERIAL". Its serial number is
// read once per attached device and kept: a later listing reads nothing, so a
// serial read that fails then cannot give a working camera another id.
std::string usb_device_id(const usbbus_t& bus, const usbfound_t& dev);
// Drops what is kept of devices no longer attached.
void usb_forget_absent(const std::vector<usbfound_t>& present);

}  // namespace zu
