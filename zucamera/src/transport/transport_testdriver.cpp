// The test driver lists "zucamera.num_test_devices" simulated cameras, spread over
// six port groups so that up to six of them each get a download pool of their own.
#include <new>

#include "zu/core/core_log.h"
#include "zu/transport/transport_test.h"

namespace zu {

namespace {

constexpr s32 TESTDRIVER_PortGroups = 6;

// A decimal count; anything that is not one is 0.
s32 parse_count(const string_t& text) {
  // Works digit by digit: "12" goes through 1 to 12, while "1x" gives 0. The limit is tested after
  // each digit, so a long number cannot overflow; it returns the maximum at once, and characters
  // after that point are not looked at.
  const char* p = string_cstr(text);
  if (!p || *p == '\0') return 0;
  s64 value = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    if (value > TESTDRIVER_MaxDevices) {
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "zucamera.num_test_devices above %d: %s", TESTDRIVER_MaxDevices,
                 log_quote(logquote_t(), text));
      return TESTDRIVER_MaxDevices;
    }
  }
  return s32(value);
}

// Returns null when memory runs out; the callbacks below that use the state check for that.
void* ops_create() {
  void* mem = memory_alloc(sizeof(testdriver_t), alignof(testdriver_t), tag_make("cam"), MEMORYFLAG_ZeroClear);
  if (!mem) return nullptr;
  testdriver_t* obj = new (mem) testdriver_t{};
  testdriver_init(*obj);
  return obj;
}

// Frees the records first, then destroys the object, then returns its memory, undoing ops_create
// in reverse.
void ops_destroy(void* state) {
  if (!state) return;
  testdriver_free(*static_cast<testdriver_t*>(state));
  static_cast<testdriver_t*>(state)->~testdriver_t();
  memory_free(state);
}

bool ops_start(void* state) {
  if (!state) return false;
  testdriver_start(*static_cast<testdriver_t*>(state));
  return true;
}

bool ops_list(void* state, array_t<transportid_t>& out) {
  return state && testdriver_list(*static_cast<testdriver_t*>(state), out);
}

u32 ops_poll(void* state) { return state ? testdriver_poll(*static_cast<testdriver_t*>(state)) : 0; }

void ops_close(void*) {}

}  // namespace

void testdriver_init(testdriver_t& obj) {
  testcards_clear();  // a new run's cameras come with empty cards
  stringrecord_init(obj.num_test_devices);
  stringrecord_init(obj.test_photo_path);
  obj.number = 0;
}

// With the default of "0" no simulated camera is listed until the setting is changed.
void testdriver_start(testdriver_t& obj) {
  stringrecord_open_default(obj.num_test_devices, ZU_STR("zucamera.num_test_devices"), ZU_STR("0"));
  stringrecord_open_default(obj.test_photo_path, ZU_STR("zucamera.test_photo_path"), ZU_STR(""));
}

void testdriver_free(testdriver_t& obj) {
  stringrecord_free(obj.num_test_devices);
  stringrecord_free(obj.test_photo_path);
}

bool testdriver_list(testdriver_t& obj, array_t<transportid_t>& out) {
  // The count taken up here is also the one testdriver_poll compares with, so a poll does not
  // report a change that a listing has already picked up.
  if (stringrecord_changed(obj.num_test_devices))
    obj.number = parse_count(stringrecord_get(obj.num_test_devices));
  transportid_t id;
  transportid_init(id);
  for (s32 i = 0; i < obj.number; ++i) {
    id.kind = TRANSPORTTYPE_Test;
    // Camera 7 becomes "test07" with path "TEST_1_7" on port 1, since 7 % 6 is 1. Camera 1 has the
    // same port, so the two share a download pool.
    string_printf(id.id, "test%02d", i);
    string_printf(id.path, "TEST_%d_%d", i % TESTDRIVER_PortGroups, i);
    id.port = i % TESTDRIVER_PortGroups;
    // Each entry gets strings of its own, because id is overwritten in the next round. An appended
    // copy belongs to the array; one that could not be appended is freed here.
    transportid_t copy;
    transportid_init(copy);
    transportid_set(copy, id);
    if (!array_append(out, copy)) transportid_free(copy);
  }
  transportid_free(id);
  return true;
}

u32 testdriver_poll(testdriver_t& obj) {
  if (!stringrecord_changed(obj.num_test_devices)) return 0;
  s32 number = parse_count(stringrecord_get(obj.num_test_devices));
  // Going from 5 to 3 reports a removal, from 3 to 5 an arrival. A new text with the same count,
  // such as "4" changed to "04", reports nothing.
  u32 bits = number < obj.number ? TRANSPORTPOLL_Removed : number > obj.number ? TRANSPORTPOLL_Arrived : 0;
  obj.number = number;
  return bits;
}

bool testdriver_photo_path(testdriver_t& obj, u32 handle, string_t& out) {
  return testphoto_find(stringrecord_get(obj.test_photo_path), handle, out);
}

// One static table serves all drivers, since their state travels in the void pointer. The entries
// are positional and must keep the field order of trdriverops_t.
const trdriverops_t* testdriver_ops() {
  static const trdriverops_t ops{ops_create, ops_destroy, ops_start, ops_list, ops_poll, ops_close};
  return &ops;
}

}  // namespace zu
