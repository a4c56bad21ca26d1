/*
 * Stamps a piece of data with an id and a change counter, so that a holder of an earlier copy can
 * compare both and learn whether anything changed since.
 */
#include "zu/core/core_version.h"

#include <atomic>

#include "zu/core/core_context.h"

namespace zu {
namespace {

// atomic_ref takes a non-const object here, so the const is cast away; the value is only loaded.
s64 load_id(const version_t& v) { return std::atomic_ref<s64>(const_cast<s64&>(v.id)).load(); }
s32 load_counter(const version_t& v) { return std::atomic_ref<s32>(const_cast<s32&>(v.counter)).load(); }
void store(version_t& v, s64 id, s32 counter) {
  std::atomic_ref<s64>(v.id).store(id);
  std::atomic_ref<s32>(v.counter).store(counter);
}

}  // namespace

void version_init(version_t& v) { store(v, 0, 0); }
void version_clear(version_t& v) { store(v, 0, 0); }
void version_free(version_t& v) { store(v, 0, 0); }

void version_new(version_t& v) {
  // Ids come from the process counter, which core start-up sets to 1.
  s64 id = s64(get_context().version_counter.fetch_add(1));
  store(v, id, 1);
}

void version_increment(version_t& v) { std::atomic_ref<s32>(v.counter).fetch_add(1); }

// On a cleared stamp (id 0) the first call gives a fresh id with counter 1; the next keeps that id
// and makes the counter 2.
void version_advance(version_t& v) {
  if (version_is_valid(v))
    version_increment(v);
  else
    version_new(v);
}

void version_copy(version_t& dst, const version_t& src) { store(dst, load_id(src), load_counter(src)); }

bool version_eq(const version_t& a, const version_t& b) {
  return load_id(a) == load_id(b) && load_counter(a) == load_counter(b);
}

bool version_ne(const version_t& a, const version_t& b) { return !version_eq(a, b); }

// A second call with an unchanged src returns false.
bool version_update(version_t& dst, const version_t& src) {
  if (version_eq(dst, src)) return false;
  version_copy(dst, src);
  return true;
}

bool version_is_valid(const version_t& v) { return load_id(v) != 0; }

}  // namespace zu
