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
#include <map>
#include <mutex>
#include <thread>

#include "zu/core/core_log.h"
#include "zu/transport/transport_usbbus.h"
#include "zu/transport/transport_usberror.h"

namespace zu {

namespace {

constexpr u32 k_command_timeout_ms = 30000;  // a capture can keep the response a while
constexpr u32 k_event_timeout_ms = 250;      // how soon the event thread sees a stop
constexpr u32 k_drain_timeout_ms = 100;      // a pipe with leftover data sends it at once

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

// ---- the USB library as the bus -----------------------------------------------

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

bool lib_acquire(void*) { return context_acquire() != nullptr; }
void lib_release(void*) { context_release(); }

bool lib_list(void*, std::vector<usbfound_t>& out) {
  libusb_context* context = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_context_lock);
    context = g_context;
  }
  if (!context) return true;  // no USB here: nothing attached, nothing failed
  libusb_device** list = nullptr;
  ssize_t n = libusb_get_device_list(context, &list);
  if (usb_failed(s32(n < 0 ? n : 0), "USB device listing failed")) return false;
  for (ssize_t i = 0; i < n; ++i) {
    stillimage_t s;
    if (!find_still_image(list[i], s)) continue;
    usbfound_t f{};
    u8 ports[8];
    s32 count = libusb_get_port_numbers(list[i], ports, sizeof(ports));
    char part[64];
    std::snprintf(part, sizeof(part), "%u", unsigned(libusb_get_bus_number(list[i])));
    f.where = part;
    f.path = std::string("USBROOT(") + part + ")";
    for (s32 k = 0; k < count; ++k) {
      std::snprintf(part, sizeof(part), "%s%u", k ? "." : "-", unsigned(ports[k]));
      f.where += part;
      std::snprintf(part, sizeof(part), "#USB(%u)", unsigned(ports[k]));
      f.path += part;
    }
    libusb_device_descriptor desc{};
    libusb_get_device_descriptor(list[i], &desc);
    f.vendor = desc.idVendor;
    f.product = desc.idProduct;
    f.serial_index = desc.iSerialNumber;
    // The address is given anew at every enumeration, so it tells a re-plug apart.
    std::snprintf(part, sizeof(part), ":%04x:%04x@%u", unsigned(f.vendor), unsigned(f.product),
                  unsigned(libusb_get_device_address(list[i])));
    f.instance = f.where + part;
    f.ref = libusb_ref_device(list[i]);
    out.push_back(std::move(f));
  }
  libusb_free_device_list(list, 1);
  return true;
}

void lib_forget(void*, std::vector<usbfound_t>& found) {
  for (usbfound_t& f : found)
    if (f.ref) libusb_unref_device(static_cast<libusb_device*>(f.ref));
  found.clear();
}

bool lib_read_serial(void*, const usbfound_t& dev, std::string& serial) {
  libusb_device_handle* h = nullptr;
  if (libusb_open(static_cast<libusb_device*>(dev.ref), &h) != 0) return false;
  unsigned char text[128] = {};
  s32 rc = libusb_get_string_descriptor_ascii(h, dev.serial_index, text, sizeof(text) - 1);
  libusb_close(h);
  if (rc < 0) return false;
  serial = reinterpret_cast<const char*>(text);
  return true;
}

// ---- the endpoints of one opened camera ------------------------------------------

struct libcamera_t {
  libusb_device_handle* handle = nullptr;
  stillimage_t endpoints;
};

s32 pipe_bulk_out(void* ctx, const u8* data, u32 size) {
  libcamera_t& p = *static_cast<libcamera_t*>(ctx);
  int done = 0;
  s32 rc = libusb_bulk_transfer(p.handle, p.endpoints.bulk_out, const_cast<u8*>(data), s32(size), &done,
                                k_command_timeout_ms);
  return rc < 0 ? rc : done;
}

s32 pipe_bulk_in(void* ctx, u8* data, u32 size) {
  libcamera_t& p = *static_cast<libcamera_t*>(ctx);
  int done = 0;
  s32 rc = libusb_bulk_transfer(p.handle, p.endpoints.bulk_in, data, s32(size), &done, k_command_timeout_ms);
  return rc < 0 ? rc : done;
}

s32 pipe_drain_in(void* ctx, u8* data, u32 size) {
  libcamera_t& p = *static_cast<libcamera_t*>(ctx);
  int done = 0;
  s32 rc = libusb_bulk_transfer(p.handle, p.endpoints.bulk_in, data, s32(size), &done, k_drain_timeout_ms);
  // Bytes that came before the time limit are leftovers too.
  return rc == LIBUSB_ERROR_TIMEOUT && done > 0 ? done : rc < 0 ? rc : done;
}

s32 pipe_clear_halt(void* ctx, bool in) {
  libcamera_t& p = *static_cast<libcamera_t*>(ctx);
  return libusb_clear_halt(p.handle, in ? p.endpoints.bulk_in : p.endpoints.bulk_out);
}

s32 pipe_control(void* ctx, u8 request_type, u8 request, u8* data, u16 size) {
  libcamera_t& p = *static_cast<libcamera_t*>(ctx);
  return libusb_control_transfer(p.handle, request_type, request, 0, u16(p.endpoints.interface), data, size,
                                 k_command_timeout_ms);
}

s32 pipe_reset_device(void* ctx) { return libusb_reset_device(static_cast<libcamera_t*>(ctx)->handle); }

s32 pipe_interrupt_in(void* ctx, u8* data, u32 size, u32& moved) {
  libcamera_t& p = *static_cast<libcamera_t*>(ctx);
  int n = 0;
  s32 rc = libusb_interrupt_transfer(p.handle, p.endpoints.interrupt_in, data, s32(size), &n, k_event_timeout_ms);
  moved = n > 0 ? u32(n) : 0;
  // A stalled event pipe is cleared once per stall and read again.
  if (rc == LIBUSB_ERROR_PIPE && libusb_clear_halt(p.handle, p.endpoints.interrupt_in) == 0)
    return LIBUSB_ERROR_INTERRUPTED;
  return rc;
}

bool lib_open(void*, const usbfound_t& dev, const std::string& name, usbopened_t& out) {
  libcamera_t* p = new libcamera_t();
  libusb_device* d = static_cast<libusb_device*>(dev.ref);
  find_still_image(d, p->endpoints);
  s32 rc = libusb_open(d, &p->handle);
  // Logs why the camera cannot be had and gives back what the open took.
  auto fail = [&](s32 error, s32 special, const char* special_text, const char* text) {
    if (error == special)
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, special_text, name.c_str());
    else
      usb_failed(error, text);
    if (p->handle) libusb_close(p->handle);
    delete p;
    return false;
  };
  if (rc < 0)
    return fail(rc, LIBUSB_ERROR_ACCESS,
                "no permission for USB camera %s: give the user access to USB cameras (see the README)",
                "failed to open USB camera");
  // A kernel driver or a desktop service may hold the interface: the kernel's is
  // detached, another program's is reported.
  libusb_set_auto_detach_kernel_driver(p->handle, 1);
  rc = libusb_claim_interface(p->handle, p->endpoints.interface);
  if (rc < 0)
    return fail(rc, LIBUSB_ERROR_BUSY,
                "USB camera %s is held by another program (close photo importers or file managers using it)",
                "failed to claim USB camera interface");
  out.handle = p;
  out.pipe = usbpipe_t{p,
                       pipe_bulk_out,
                       pipe_bulk_in,
                       pipe_clear_halt,
                       pipe_control,
                       pipe_reset_device,
                       p->endpoints.max_packet,
                       p->endpoints.interrupt_in ? pipe_interrupt_in : nullptr,
                       pipe_drain_in};
  return true;
}

void lib_close(void*, usbopened_t& dev, bool release) {
  libcamera_t* p = static_cast<libcamera_t*>(dev.handle);
  if (!p) return;
  if (release) libusb_release_interface(p->handle, p->endpoints.interface);
  libusb_close(p->handle);
  delete p;
  dev.handle = nullptr;
}

const usbbus_t k_libusb_bus{nullptr,      lib_acquire,     lib_release, lib_list, lib_forget,
                            lib_read_serial, lib_open, lib_close};
std::atomic<const usbbus_t*> g_bus{&k_libusb_bus};

// Serial numbers by device instance: read once per attached device.
std::mutex g_serials_lock;
std::map<std::string, std::string> g_serials;  // under g_serials_lock

// ---- the driver ----------------------------------------------------------------

struct usbdriver_t {
  bool started = false;
  libusb_context* context = nullptr;  // for hot-plug; null on a scripted bus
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
  if (d.started) return true;
  const usbbus_t& bus = usb_bus();
  if (!bus.acquire(bus.ctx)) return false;
  d.started = true;
  if (&bus == &k_libusb_bus) {
    std::lock_guard<std::mutex> lock(g_context_lock);
    d.context = g_context;
  }
  if (d.context && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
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
  if (!d.started) return true;  // no USB here: nothing attached, nothing failed
  const usbbus_t& bus = usb_bus();
  std::vector<usbfound_t> found;
  if (!bus.list(bus.ctx, found)) return false;
  usb_forget_absent(found);
  d.roots.clear();
  s32 count = 0;
  for (const usbfound_t& f : found) {
    transportid_t tid;
    transportid_init(tid);
    tid.kind = TRANSPORTTYPE_USB;
    string_set_std(tid.id, usb_device_id(bus, f));
    string_set_std(tid.path, f.path);
    tid.port = usbport_index(d.roots, f.path);
    if (!array_append(out, tid)) {
      transportid_free(tid);
      continue;
    }
    ++count;
  }
  bus.forget(bus.ctx, found);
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
  if (!d.started) return;
  if (d.has_hotplug) libusb_hotplug_deregister_callback(d.context, d.hotplug);
  d.has_hotplug = false;
  const usbbus_t& bus = usb_bus();
  bus.release(bus.ctx);
  d.context = nullptr;
  d.started = false;
}

const trdriverops_t k_driver{driver_create, driver_destroy, driver_start, driver_list, driver_poll, driver_close};

// ---- the part of one opened camera ------------------------------------------

struct usbpart_t {
  const usbbus_t* bus = nullptr;  // the one it was opened on
  usbopened_t opened{};
  usbptp_t ptp;
  std::thread events_thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> gone{false};
  std::mutex events_lock;
  std::deque<mtpevent_t> events;  // under events_lock
};

void events_run(usbpart_t* p) {
  usbevents_t reader;
  usbevents_init(reader, p->opened.pipe);
  std::vector<mtpevent_t> events;
  while (!p->stop.load(std::memory_order_acquire)) {
    events.clear();
    s32 rc = usbevents_read(reader, events);
    if (!events.empty()) {
      std::lock_guard<std::mutex> lock(p->events_lock);
      p->events.insert(p->events.end(), events.begin(), events.end());
    }
    if (rc >= 0 || rc == USBERROR_Timeout || rc == USBERROR_Interrupted) continue;
    // A garbled container costs that event, not the ones after it.
    if (rc == USBERROR_Overflow) {
      usb_failed(rc, "failed to read USB camera event");
      continue;
    }
    if (rc == USBERROR_NoDevice) {
      p->gone.store(true, std::memory_order_release);
      return;
    }
    usb_failed(rc, "failed to read USB camera event");
    return;
  }
}

usbpart_t* usbpart_of(transport_t& t) { return static_cast<usbpart_t*>(t.part); }

// Finds the attached device with this id, without reading any serial number
// again; `found` keeps the listing, for the caller to forget.
const usbfound_t* find_device(const usbbus_t& bus, const std::string& wanted, std::vector<usbfound_t>& found) {
  if (!bus.list(bus.ctx, found)) return nullptr;
  for (const usbfound_t& f : found)
    if (usb_device_id(bus, f) == wanted) return &f;
  return nullptr;
}

void part_close(transport_t& t, bool skip) {
  usbpart_t* p = usbpart_of(t);
  if (!p || !p->opened.handle) return;
  p->stop.store(true, std::memory_order_release);
  if (p->events_thread.joinable()) p->events_thread.join();
  // A camera that is gone or hung is not asked to end its session or give its
  // interface back; a hung one that is still there is reset, or the reopen would
  // find it hung again.
  if (skip && !p->gone.load(std::memory_order_acquire)) usbptp_recover(p->ptp);
  if (!skip) usbptp_close_session(p->ptp);
  p->bus->close(p->bus->ctx, p->opened, !skip);
  p->opened.handle = nullptr;
  p->events.clear();
  p->bus->release(p->bus->ctx);
  p->bus = nullptr;
}

bool part_open(transport_t& t) {
  if (!t.part) t.part = new usbpart_t();
  usbpart_t& p = *usbpart_of(t);
  zu_ASSERT(p.opened.handle == nullptr);
  if (p.opened.handle) return false;
  const std::string wanted = string_to_std(t.id.id);
  const usbbus_t& bus = usb_bus();
  if (!bus.acquire(bus.ctx)) return false;
  std::vector<usbfound_t> found;
  const usbfound_t* dev = find_device(bus, wanted, found);
  bool ok = dev && bus.open(bus.ctx, *dev, wanted, p.opened);
  if (!dev) log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "USB camera %s is no longer attached", wanted.c_str());
  bus.forget(bus.ctx, found);
  if (!ok) {
    p.opened.handle = nullptr;
    bus.release(bus.ctx);
    return false;
  }
  p.bus = &bus;
  usbptp_init(p.ptp, p.opened.pipe);
  p.stop.store(false);
  p.gone.store(false);
  if (p.opened.pipe.interrupt_in) p.events_thread = std::thread(events_run, &p);
  // Nothing but GetDeviceInfo may be asked outside a session. Its answer must
  // not be taken from what an earlier run left on the pipe.
  if (!usbptp_clear_leftover(p.ptp) || !usbptp_open_session(p.ptp)) {
    part_close(t, p.ptp.removed);
    return false;
  }
  return true;
}

void part_free(transport_t& t) {
  usbpart_t* p = usbpart_of(t);
  if (p && p->opened.handle) part_close(t, true);
  delete p;
  t.part = nullptr;
}

u32 part_poll(transport_t& t) {
  usbpart_t* p = usbpart_of(t);
  if (!p || !p->opened.handle) return 0;
  std::deque<mtpevent_t> events;
  {
    std::lock_guard<std::mutex> lock(p->events_lock);
    events.swap(p->events);
  }
  for (const mtpevent_t& e : events) transport_push_event(t, e.code, e.param);
  return p->ptp.removed || p->gone.load(std::memory_order_acquire) ? TRANSPORTPOLL_Removed : 0;
}

u32 part_execute(transport_t& t, s32 latch, u32, u32 operation, const u32* params, u32 count) {
  usbpart_t* p = usbpart_of(t);
  if (!p || !p->opened.handle) return TRANSPORT_ResponseGeneralError;
  return usbptp_execute(p->ptp, t, latch, operation, params, count);
}

u32 part_read(transport_t& t, s32, u32, u32 operation, const u32* params, u32 count, mtpbuffer_t& buffer) {
  usbpart_t* p = usbpart_of(t);
  if (!p || !p->opened.handle) return TRANSPORT_ResponseGeneralError;
  return usbptp_read(p->ptp, operation, params, count, buffer);
}

u32 part_write(transport_t& t, s32 latch, u32, u32 operation, const u32* params, u32 count,
               const mtpbuffer_t& buffer) {
  usbpart_t* p = usbpart_of(t);
  if (!p || !p->opened.handle) return TRANSPORT_ResponseGeneralError;
  return usbptp_write(p->ptp, t, latch, operation, params, count, buffer);
}

bool part_has_hung(transport_t& t) {
  usbpart_t* p = usbpart_of(t);
  return p && usbptp_has_hung(p->ptp.last_error);
}

const transportkind_t k_kind{part_open,    part_close, part_free,  part_poll,
                             part_execute, part_read,  part_write, part_has_hung};

}  // namespace

void usb_set_bus(const usbbus_t* bus) { g_bus.store(bus ? bus : &k_libusb_bus, std::memory_order_release); }
const usbbus_t& usb_bus() { return *g_bus.load(std::memory_order_acquire); }

std::string usb_device_id(const usbbus_t& bus, const usbfound_t& dev) {
  std::string serial;
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(g_serials_lock);
    auto it = g_serials.find(dev.instance);
    if (it != g_serials.end()) {
      serial = it->second;
      known = true;
    }
  }
  if (!known) {
    // Read outside the lock: it is a transfer. A camera without access keeps an
    // id without serial, by where it is plugged in, for as long as it stays.
    if (dev.serial_index && !bus.read_serial(bus.ctx, dev, serial)) serial.clear();
    std::lock_guard<std::mutex> lock(g_serials_lock);
    g_serials.emplace(dev.instance, serial);
  }
  char part[32];
  std::snprintf(part, sizeof(part), ":%04x:%04x:", unsigned(dev.vendor), unsigned(dev.product));
  return "usb:" + dev.where + part + serial;
}

void usb_forget_absent(const std::vector<usbfound_t>& present) {
  std::lock_guard<std::mutex> lock(g_serials_lock);
  for (auto it = g_serials.begin(); it != g_serials.end();) {
    bool here = false;
    for (const usbfound_t& f : present) here = here || f.instance == it->first;
    it = here ? std::next(it) : g_serials.erase(it);
  }
}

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
