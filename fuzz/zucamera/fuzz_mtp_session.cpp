// A whole PTP device session against a camera whose every answer comes from the
// input: the response code and data phase of each transaction, the events and
// the moments tasks start. Setup, connect, polls, property reads, captures,
// reshoots, relinks, the downloads the events queue and disconnect must survive
// any answers: no crash, no assertion, no block left behind, and every task that
// started is reported exactly once.
#include <vector>

#include "fuzz_support.h"
#include "zu/mtp/mtp_device.h"

namespace {

using namespace zu;

// The camera's answers, read from the input in order; an exhausted input
// answers every further transaction with GeneralError and has no events.
struct script_t {
  const u8* data;
  size_t size;
  size_t at;

  bool empty() const { return at >= size; }
  u32 u8_() { return at < size ? data[at++] : 0; }
  u32 u16_() { return u8_() | (u8_() << 8); }
};

u32 response(script_t& s) {
  static const u32 failures[] = {0x2002, 0x2003, 0x2019, 0x0001, 0x2005, 0x200A};
  if (s.empty()) return 0x2002;
  u32 r = s.u8_();
  return r < 200 ? 0x2001 : failures[r % 6];
}

u32 on_execute(u32, u32, const u32*, u32, void* userctx) { return response(*static_cast<script_t*>(userctx)); }

u32 on_read(u32, u32, const u32*, u32, mtpbuffer_t& buffer, void* userctx) {
  script_t& s = *static_cast<script_t*>(userctx);
  u32 r = response(s);
  size_t n = s.u16_();
  if (n > s.size - s.at) n = s.size - s.at;
  fuzz::load(buffer, s.data + s.at, n);
  s.at += n;
  return r;
}

u32 on_write(u32, u32, const u32*, u32, const mtpbuffer_t&, void* userctx) {
  return response(*static_cast<script_t*>(userctx));
}

bool on_has_event(void* userctx) {
  script_t& s = *static_cast<script_t*>(userctx);
  return !s.empty() && (s.data[s.at] & 1);
}

bool on_pop_event(mtpevent_t& event, void* userctx) {
  script_t& s = *static_cast<script_t*>(userctx);
  if (s.empty() || !(s.u8_() & 1)) return false;
  // Standard (0x4000) and vendor (0xC000) event codes.
  u32 code = s.u16_();
  event.code = (code & 0x8000 ? 0xC000 : 0x4000) | (code & 0x1F);
  event.param = s.u16_() | (s.u8_() & 1 ? 0x5000 : 0xD000);
  return true;
}

void on_set_latch(u32, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::checks_begin();
  {
    script_t s{data, size, 0};
    mtpdevice_t dev;
    mtpdevice_init(dev);
    std::vector<u32> started;
    std::vector<u32> reported;
    auto collect = [&] {
      for (u64 i = 0; i < array_size(dev.completed_tasks); ++i)
        reported.push_back(array_get(dev.completed_tasks, i)->task_id);
      mtpdevice_clear_updates(dev);
    };
    if (mtpdevice_setup(dev, on_execute, on_read, on_write, on_has_event, on_pop_event, on_set_latch, &s)) {
      mtpdevice_connect(dev);
      for (u32 round = 0; round < 64 && !s.empty(); ++round) {
        u32 action = s.u8_();
        if (action % 4 == 0 && mtpdevice_begin_task(dev, round + 1, string_empty())) {
          started.push_back(round + 1);
          if (action & 0x10) dev.camera.capture.is_pending = true;  // as a capture would
        } else if (action % 4 == 1) {
          mtpdevice_property(dev, 0x5000 | (s.u8_() & 0x1F), action & 0x20);
        } else if (action % 4 == 2) {
          // Camera tasks end through the device's own report, at once or later.
          const u32 kind = (action >> 2) % 3;
          if (kind == 0) {
            started.push_back(round + 1);
            mtpdevice_capture(dev, string_empty(), round + 1);
          } else if (kind == 1 && array_not_empty(dev.objects)) {
            started.push_back(round + 1);
            mtpdevice_reshoot(dev, *array_get(dev.objects, s.u8_() % array_size(dev.objects)), round + 1);
          } else if (kind == 2) {
            const char* names[] = {"IMG_0001.JPG", "DCIM/100/IMG_0002.CR3", "../x.JPG", ""};
            string_t path;
            string_init_const(path, names[s.u8_() % 4]);
            mtpdevice_relink_photo(dev, ZU_STR("key"), path, string_empty(), 0, ZU_STR("PXM_1"), string_empty(), 0,
                                   0, 1);
          }
        }
        mtpdevice_poll(dev);
        if (mtpdevice_needs_download(dev)) mtpdevice_download(dev);
        collect();
      }
      mtpdevice_disconnect(dev);
      collect();
    }
    mtpdevice_free(dev);
    // Every started task ends once; refused ones are reported at once as well.
    for (u32 id : started) {
      size_t n = 0;
      for (u32 r : reported) n += r == id;
      if (n != 1) {
        std::fprintf(stderr, "task %u reported %zu times\n", id, n);
        abort();
      }
    }
  }
  fuzz::checks_end();
  return 0;
}
