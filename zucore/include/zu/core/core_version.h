#pragma once
// version_t: a stamp that tells a holder whether shared data changed since it last
// looked. The id names the versioned object (0: none), the counter counts its
// changes. Both members are read and written atomically; the stamp itself stays a
// plain value so that it can live inside arrays and tables.
#include "zu/core/core_types.h"

namespace zu {

struct version_t {
  s64 id;
  s32 counter;
};

void version_init(version_t& v);
void version_clear(version_t& v);
void version_free(version_t& v);
// A new process-unique id, counter 1.
void version_new(version_t& v);
void version_increment(version_t& v);
// The next version: counted up when valid, else a new one.
void version_advance(version_t& v);
void version_copy(version_t& dst, const version_t& src);
bool version_eq(const version_t& a, const version_t& b);
bool version_ne(const version_t& a, const version_t& b);
// Copies `src` into `dst` when they differ; true when it did.
bool version_update(version_t& dst, const version_t& src);
bool version_is_valid(const version_t& v);

}  // namespace zu
