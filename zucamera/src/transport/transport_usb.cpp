// The libusb side of the USB kind: the driver (listing, hot-plug) and the part
// of one opened camera. Everything PTP is in the framing; this file only moves
// bytes. The driver runs on the camera thread; its hot-plug callbacks fire
// inside its non-blocking poll or inside a transfer of an open camera, so they
// only set atomic bits. The event thread of an open camera only reads the
// interrupt endpoint into a locked queue that the transport's poll drains.
#include "zu/transport/transport_usb.h"

#include <libusb.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "zu/core/core_log.h"
#include "zu/transport/transport_usberror.h"
#include "zu/transport/transport_usbptp.h"

namespace zu {

namespace {

constexpr u32 k_command_timeout_ms = 30000;  // a capture can keep the response a while
constexpr u32 k_event_timeout_ms = 250;      // how soon the event thread sees a stop

// ---- the shared library context -------------------------------------------

std::mutex g_context_lock;
libusb_context* g_context = nullptr;
u32 g_context_users = 0;
usbinit_fn g_init = nullptr;  // under g_context_lock

libusb_context* context_acquire() {
  std::lock_guard<std::mutex> lock(g_context_lock);
  if (!g_context) {
    s32 rc = g_init ? g_init() : libusb_init(&g_context);
    if (rc < 0) {
      // A machine without USB access is not an error: there are just no cameras.
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "USB cameras unavailable: %d - %s", rc,
                 string_cstr(usberror_text(rc)));
      g_context = nullptr;
      return nullptr;
    }
  }
  ++g_context_users;
  return g_context;
}

}  // namespace

void usb_set_init(usbinit_fn fn) {
  std::lock_guard<std::mutex> lock(g_context_lock);
  g_init = fn;
}

namespace {

void context_release() {
  std::lock_guard<std::mutex> lock(g_context_lock);
  if (g_context_users && --g_context_users == 0) {
    libusb_exit(g_context);
    g_context = nullptr;
  }
}

// ---- device identity --------------------------------------------------------

struct stillimage_t {
  s32 interface = -1;
  u8 bulk_in = 0, bulk_out = 0, interrupt_in = 0;
  u32 max_packet = 0;
};

bool find_still_image(libusb_device* dev, stillimage_t& out) {
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(dev, &config) < 0 &&
      libusb_get_config_descriptor(dev, 0, &config) < 0)
    return false;
  bool found = false;
  for (u8 i = 0; i < config->bNumInterfaces && !found; ++i) {
    const libusb_interface& itf = config->interface[i];
    for (s32 a = 0; a < itf.num_altsetting && !found; ++a) {
      const libusb_interface_descriptor& d = itf.altsetting[a];
      if (d.bInterfaceClass != 6 || d.bInterfaceSubClass != 1 || d.bInterfaceProtocol != 1) continue;
      stillimage_t s;
      s.interface = d.bInterfaceNumber;
      for (u8 e = 0; e < d.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = d.endpoint[e];
        u8 type = ep.bmAttributes & 3;
        bool in = ep.bEndpointAddress & 0x80;
        if (type == LIBUSB_TRANSFER_TYPE_BULK && in) {
          s.bulk_in = ep.bEndpointAddress;
          s.max_packet = ep.wMaxPacketSize & 0x7FF;
        } else if (type == LIBUSB_TRANSFER_TYPE_BULK) {
          s.bulk_out = ep.bEndpointAddress;
        } else if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT && in) {
          s.interrupt_in = ep.bEndpointAddress;
        }
      }
      if (s.bulk_in && s.bulk_out) {
        out = s;
        found = true;
      }
    }
  }
  libusb_free_config_descriptor(config);
  return found;
}

// "usb:BUS-P1.P2:VID:PID:SERIAL" and "USBROOT(BUS)#USB(P1)#USB(P2)". The serial
// keeps two identical cameras apart; it needs the device opened, so a camera
// without access is still listed, by where it is plugged in.
void device_names(libusb_device* dev, std::string& id, std::string& path) {
  u8 ports[8];
  s32 n = libusb_get_port_numbers(dev, ports, sizeof(ports));
  char part[64];
  std::snprintf(part, sizeof(part), "%u", unsigned(libusb_get_bus_number(dev)));
  std::string where = part;
  path = std::string("USBROOT(") + part + ")";
  for (s32 i = 0; i < n; ++i) {
    std::snprintf(part, sizeof(part), "%s%u", i ? "." : "-", unsigned(ports[i]));
    where += part;
    std::snprintf(part, sizeof(part), "#USB(%u)", unsigned(ports[i]));
    path += part;
  }
  libusb_device_descriptor desc{};
  libusb_get_device_descriptor(dev, &desc);
  unsigned char serial[128] = {};
  libusb_device_handle* h = nullptr;
  if (desc.iSerialNumber && libusb_open(dev, &h) == 0) {
    if (libusb_get_string_descriptor_ascii(h, desc.iSerialNumber, serial, sizeof(serial) - 1) < 0) serial[0] = 0;
    libusb_close(h);
  }
  std::snprintf(part, sizeof(part), ":%04x:%04x:", unsigned(desc.idVendor), unsigned(desc.idProduct));
  id = "usb:" + where + part + reinterpret_cast<const char*>(serial);
}

// ---- the driver ----------------------------------------------------------------

struct usbdriver_t {
  libusb_context* context = nullptr;
  libusb_hotplug_callback_handle hotplug = 0;
  bool has_hotplug = false;
  // Hot-plug callbacks run on whichever thread handles the library's events, and
  // the synchronous transfers of open cameras do that too.
  std::atomic<u32> changes{0};
  std::vector<std::string> roots;
};

int LIBUSB_CALL on_hotplug(libusb_context*, libusb_device* dev, libusb_hotplug_event event, void* user) {
  usbdriver_t& d = *static_cast<usbdriver_t*>(user);
  if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED) {
    stillimage_t s;
    if (!find_still_image(dev, s)) return 0;
    d.changes.fetch_or(TRANSPORTPOLL_Arrived, std::memory_order_relaxed);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "USB camera attached");
  } else {
    // The descriptors of a device that is gone cannot always be read: any
    // removal asks for a new listing, which costs only the listing.
    d.changes.fetch_or(TRANSPORTPOLL_Removed, std::memory_order_relaxed);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "USB device detached");
  }
  return 0;
}

void* driver_create() { return new usbdriver_t(); }
void driver_destroy(void* state) { delete static_cast<usbdriver_t*>(state); }

bool driver_start(void* state) {
  usbdriver_t& d = *static_cast<usbdriver_t*>(state);
  if (!transportkind_get(TRANSPORTTYPE_USB)) transportkind_set(TRANSPORTTYPE_USB, transportkind_usb());
  if (d.context) return true;
  d.context = context_acquire();
  if (!d.context) return false;
  if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
    s32 rc = libusb_hotplug_register_callback(
        d.context, libusb_hotplug_event(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        libusb_hotplug_flag(0), LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        on_hotplug, &d, &d.hotplug);
    d.has_hotplug = !usb_failed(rc, "failed to register USB hot-plug detection");
  }
  // Says which way cameras are found: at once on plugging, or by the periodic listing.
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "USB camera detection started (%s)",
             d.has_hotplug ? "hot-plug" : "listing only");
  return true;
}

bool driver_list(void* state, array_t<transportid_t>& out) {
  usbdriver_t& d = *static_cast<usbdriver_t*>(state);
  if (!d.context) return true;  // no USB here: nothing attached, nothing failed
  libusb_device** list = nullptr;
  ssize_t n = libusb_get_device_list(d.context, &list);
  if (usb_failed(s32(n < 0 ? n : 0), "USB device listing failed")) return false;
  d.roots.clear();
  s32 count = 0;
  for (ssize_t i = 0; i < n; ++i) {
    stillimage_t s;
    if (!find_still_image(list[i], s)) continue;
    std::string id, path;
    device_names(list[i], id, path);
    transportid_t tid;
    transportid_init(tid);
    tid.kind = TRANSPORTTYPE_USB;
    string_set_std(tid.id, id);
    string_set_std(tid.path, path);
    tid.port = usbport_index(d.roots, path);
    if (!array_append(out, tid)) {
      transportid_free(tid);
      continue;
    }
    ++count;
  }
  libusb_free_device_list(list, 1);
  if (count) log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "number of USB cameras: %d", count);
  return true;
}

u32 driver_poll(void* state) {
  usbdriver_t& d = *static_cast<usbdriver_t*>(state);
  if (d.context && d.has_hotplug) {
    timeval zero{0, 0};  // never blocks the camera thread
    libusb_handle_events_timeout_completed(d.context, &zero, nullptr);
  }
  return d.changes.exchange(0, std::memory_order_relaxed);
}

void driver_close(void* state) {
  usbdriver_t& d = *static_cast<usbdriver_t*>(state);
  if (!d.context) return;
  if (d.has_hotplug) libusb_hotplug_deregister_callback(d.context, d.hotplug);
  d.has_hotplug = false;
  context_release();
  d.context = nullptr;
}

const trdriverops_t k_driver{driver_create, driver_destroy, driver_start, driver_list, driver_poll, driver_close};

// ---- the part of one opened camera ------------------------------------------

struct usbpart_t {
  libusb_context* context = nullptr;
  libusb_device_handle* handle = nullptr;
  stillimage_t endpoints;
  usbptp_t ptp;
  std::thread events_thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> gone{false};
  std::mutex events_lock;
  std::deque<mtpevent_t> events;  // under events_lock
};

s32 pipe_bulk_out(void* ctx, const u8* data, u32 size) {
  usbpart_t& p = *static_cast<usbpart_t*>(ctx);
  int done = 0;
  s32 rc = libusb_bulk_transfer(p.handle, p.endpoints.bulk_out, const_cast<u8*>(data), s32(size), &done,
                                k_command_timeout_ms);
  return rc < 0 ? rc : done;
}

s32 pipe_bulk_in(void* ctx, u8* data, u32 size) {
  usbpart_t& p = *static_cast<usbpart_t*>(ctx);
  int done = 0;
  s32 rc = libusb_bulk_transfer(p.handle, p.endpoints.bulk_in, data, s32(size), &done, k_command_timeout_ms);
  return rc < 0 ? rc : done;
}

s32 pipe_clear_halt(void* ctx, bool in) {
  usbpart_t& p = *static_cast<usbpart_t*>(ctx);
  return libusb_clear_halt(p.handle, in ? p.endpoints.bulk_in : p.endpoints.bulk_out);
}

s32 pipe_control(void* ctx, u8 request_type, u8 request, u8* data, u16 size) {
  usbpart_t& p = *static_cast<usbpart_t*>(ctx);
  return libusb_control_transfer(p.handle, request_type, request, 0, u16(p.endpoints.interface), data, size,
                                 k_command_timeout_ms);
}

s32 pipe_reset_device(void* ctx) { return libusb_reset_device(static_cast<usbpart_t*>(ctx)->handle); }

void events_run(usbpart_t* p) {
  u8 bytes[64];
  while (!p->stop.load(std::memory_order_acquire)) {
    int n = 0;
    s32 rc = libusb_interrupt_transfer(p->handle, p->endpoints.interrupt_in, bytes, sizeof(bytes), &n,
                                       k_event_timeout_ms);
    if (rc == LIBUSB_ERROR_TIMEOUT || rc == LIBUSB_ERROR_INTERRUPTED) continue;
    if (rc == LIBUSB_ERROR_NO_DEVICE) {
      p->gone.store(true, std::memory_order_release);
      return;
    }
    if (usb_failed(rc, "failed to read USB camera event")) {
      // A stalled event pipe is cleared once per stall; anything else ends events.
      if (rc == LIBUSB_ERROR_PIPE && libusb_clear_halt(p->handle, p->endpoints.interrupt_in) == 0) continue;
      return;
    }
    mtpevent_t e{};
    if (!usbptp_event_parse(bytes, u32(n), e) || !usbptp_event_filter(e)) continue;
    std::lock_guard<std::mutex> lock(p->events_lock);
    p->events.push_back(e);
  }
}

usbpart_t* part_of(transport_t& t) { return static_cast<usbpart_t*>(t.part); }

libusb_device* find_device(libusb_context* context, const std::string& wanted, libusb_device**& list) {
  ssize_t n = libusb_get_device_list(context, &list);
  if (n < 0) return nullptr;
  for (ssize_t i = 0; i < n; ++i) {
    stillimage_t s;
    if (!find_still_image(list[i], s)) continue;
    std::string id, path;
    device_names(list[i], id, path);
    if (id == wanted) return list[i];
  }
  return nullptr;
}

void part_close(transport_t& t, bool skip) {
  usbpart_t* p = part_of(t);
  if (!p || !p->handle) return;
  p->stop.store(true, std::memory_order_release);
  if (p->events_thread.joinable()) p->events_thread.join();
  // A camera that is gone or hung is not asked to give its interface back; a hung
  // one that is still there is reset, or the reopen would find it hung again.
  if (skip && !p->gone.load(std::memory_order_acquire)) usbptp_recover(p->ptp);
  if (!skip) libusb_release_interface(p->handle, p->endpoints.interface);
  libusb_close(p->handle);
  p->handle = nullptr;
  p->events.clear();
  context_release();
  p->context = nullptr;
}

bool part_open(transport_t& t) {
  if (!t.part) t.part = new usbpart_t();
  usbpart_t& p = *part_of(t);
  zu_ASSERT(p.handle == nullptr);
  if (p.handle) return false;
  const std::string wanted = string_to_std(t.id.id);
  p.context = context_acquire();
  if (!p.context) return false;
  libusb_device** list = nullptr;
  libusb_device* dev = find_device(p.context, wanted, list);
  s32 rc = dev ? libusb_open(dev, &p.handle) : s32(LIBUSB_ERROR_NO_DEVICE);
  if (dev) find_still_image(dev, p.endpoints);
  if (list) libusb_free_device_list(list, 1);
  // Logs why the camera cannot be had and gives back what the open took.
  auto fail = [&](s32 error, s32 special, const char* special_text, const char* text) {
    if (error == special)
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, special_text, wanted.c_str());
    else
      usb_failed(error, text);
    if (p.handle) libusb_close(p.handle);
    p.handle = nullptr;
    context_release();
    p.context = nullptr;
    return false;
  };
  if (rc < 0)
    return fail(rc, LIBUSB_ERROR_ACCESS,
                "no permission for USB camera %s: give the user access to USB cameras (see the README)",
                "failed to open USB camera");
  // A kernel driver or a desktop service may hold the interface: the kernel's is
  // detached, another program's is reported.
  libusb_set_auto_detach_kernel_driver(p.handle, 1);
  rc = libusb_claim_interface(p.handle, p.endpoints.interface);
  if (rc < 0)
    return fail(rc, LIBUSB_ERROR_BUSY,
                "USB camera %s is held by another program (close photo importers or file managers using it)",
                "failed to claim USB camera interface");
  usbptp_init(p.ptp, usbpipe_t{&p, pipe_bulk_out, pipe_bulk_in, pipe_clear_halt, pipe_control,
                               pipe_reset_device, p.endpoints.max_packet});
  p.stop.store(false);
  p.gone.store(false);
  if (p.endpoints.interrupt_in) p.events_thread = std::thread(events_run, &p);
  return true;
}

void part_free(transport_t& t) {
  usbpart_t* p = part_of(t);
  if (p && p->handle) part_close(t, true);
  delete p;
  t.part = nullptr;
}

u32 part_poll(transport_t& t) {
  usbpart_t* p = part_of(t);
  if (!p || !p->handle) return 0;
  std::deque<mtpevent_t> events;
  {
    std::lock_guard<std::mutex> lock(p->events_lock);
    events.swap(p->events);
  }
  for (const mtpevent_t& e : events) transport_push_event(t, e.code, e.param);
  return p->ptp.removed || p->gone.load(std::memory_order_acquire) ? TRANSPORTPOLL_Removed : 0;
}

u32 part_execute(transport_t& t, s32 latch, u32, u32 operation, const u32* params, u32 count) {
  usbpart_t* p = part_of(t);
  if (!p || !p->handle) return TRANSPORT_ResponseGeneralError;
  return usbptp_execute(p->ptp, t, latch, operation, params, count);
}

u32 part_read(transport_t& t, s32, u32, u32 operation, const u32* params, u32 count, mtpbuffer_t& buffer) {
  usbpart_t* p = part_of(t);
  if (!p || !p->handle) return TRANSPORT_ResponseGeneralError;
  return usbptp_read(p->ptp, operation, params, count, buffer);
}

u32 part_write(transport_t& t, s32 latch, u32, u32 operation, const u32* params, u32 count,
               const mtpbuffer_t& buffer) {
  usbpart_t* p = part_of(t);
  if (!p || !p->handle) return TRANSPORT_ResponseGeneralError;
  return usbptp_write(p->ptp, t, latch, operation, params, count, buffer);
}

bool part_has_hung(transport_t& t) {
  usbpart_t* p = part_of(t);
  return p && usbptp_has_hung(p->ptp.last_error);
}

const transportkind_t k_kind{part_open,    part_close, part_free,  part_poll,
                             part_execute, part_read,  part_write, part_has_hung};

}  // namespace

const trdriverops_t* trdriver_usb() { return &k_driver; }
const transportkind_t* transportkind_usb() { return &k_kind; }

s32 usbport_index(std::vector<std::string>& roots, const std::string& path) {
  size_t hop = path.find("#USB(");
  if (hop == std::string::npos) return -1;
  std::string root = path.substr(0, hop);
  for (size_t i = 0; i < roots.size(); ++i)
    if (roots[i] == root) return s32(i);
  roots.push_back(root);
  return s32(roots.size() - 1);
}

}  // namespace zu
