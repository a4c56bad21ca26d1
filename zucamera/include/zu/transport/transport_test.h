#pragma once
// The test transport kind and its driver: simulated cameras, so everything above
// the transport runs without hardware. "zucamera.num_test_devices" says how many
// are attached; each one is a Nikon D5300 that answers the few operations needed to
// connect, poll, focus, capture, download and list its card, with the delays of a
// real camera; its card keeps its photos while it is unplugged.
// Photos come from the files of "zucamera.test_photo_path" or are one generated
// JPEG, and they arrive no faster than a USB 2 camera sends them.
#include "zu/core/core_datetime.h"
#include "zu/core/core_record.h"
#include "zu/transport/transport.h"
#include "zu/transport/transport_drivers.h"

namespace zu {

// More simulated cameras than this are not listed: the setting is a plain text.
constexpr s32 TESTDRIVER_MaxDevices = 1000;

// The delays a simulated camera keeps. Tests shorten them; the defaults are the
// camera's own.
struct testtimings_t {
  s64 focus_first_ms;   // the autofocus before the first photo
  s64 focus_ms;         // later autofocus
  s64 capture_ms;       // from InitiateCapture to the photo being ready
  f64 bytes_per_ms;     // transfer speed of GetObject (30 MiB/s)
};

testtimings_t testtimings_default();
testtimings_t testtimings_get();
void testtimings_set(const testtimings_t& timings);

struct testtransport_t {
  string_t serial;  // the id's path
  timer_t timer;    // the running autofocus or capture
  bool capture_pending;
  bool busy;
  u32 photo_counter;  // photos taken in this connection
  stringrecord_t photo_path;
};

void testtransport_init(testtransport_t& obj);
bool testtransport_open(testtransport_t& obj, const transportid_t& id);
void testtransport_free(testtransport_t& obj);
// Forgets every simulated camera's card (a driver starting afresh).
void testcards_clear();
// After the command's trigger latch, which the kind's part waits on.
u32 testtransport_execute(testtransport_t& obj, u32 protocol, u32 code, const u32* params, u32 count);
u32 testtransport_read(testtransport_t& obj, u32 protocol, u32 code, const u32* params, u32 count,
                       mtpbuffer_t& buffer);
u32 testtransport_write(testtransport_t& obj, u32 code);

// The data sets a simulated camera answers, each after a reset of the buffer.
bool testtransport_write_deviceinfo(const testtransport_t& obj, mtpbuffer_t& buffer);
bool testtransport_write_objectinfo(u32 handle, u32 size, const datetime_t& capture, mtpbuffer_t& buffer);

// The kind's part (installed for TRANSPORTTYPE_Test by the transport manager).
const transportkind_t* testtransport_kind();

struct testdriver_t {
  stringrecord_t num_test_devices;
  stringrecord_t test_photo_path;
  s32 number;  // simulated cameras last read
};

void testdriver_init(testdriver_t& obj);
void testdriver_start(testdriver_t& obj);
void testdriver_free(testdriver_t& obj);
bool testdriver_list(testdriver_t& obj, array_t<transportid_t>& out);
u32 testdriver_poll(testdriver_t& obj);
bool testdriver_photo_path(testdriver_t& obj, u32 handle, string_t& out);
// The driver in the driver set's form; the state is a testdriver_t.
const trdriverops_t* testdriver_ops();

// The photo of object `handle`: the file at handle modulo the count of the
// folder's files, or the generated JPEG (encoded once per process). False only
// when neither can be had. `path` is left empty for the generated one.
bool testphoto_find(const string_t& folder, u32 handle, string_t& path);
bool testphoto_load(const string_t& folder, u32 handle, buffer_t& data, string_t& path);
// The size in bytes the photo of `handle` will have; 0 when there is none.
u64 testphoto_size(const string_t& folder, u32 handle);
// The generated photo, shared (6000 x 4000, encoded on first use).
bool testphoto_generated(buffer_t& out);

}  // namespace zu
