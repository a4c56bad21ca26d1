#pragma once
// Records: named, reference-counted blocks shared by threads, each with eight slots
// that hold one object under their own mutex and a version stamp, so a holder
// learns with one comparison whether the slot changed since it last looked.
// Configuration values are string records under dotted keys ("zu.resource_cache"),
// created with a default by their first opener and kept until shutdown.
#include "zu/core/core_ag.h"
#include "zu/core/core_memory.h"
#include "zu/core/core_string.h"
#include "zu/core/core_version.h"

namespace zu {

constexpr u32 RECORD_NUM_SLOTS = 8;
// The slot of a handle that is not open.
constexpr u32 RECORDSLOT_None = RECORD_NUM_SLOTS;

struct recordblock_t;

struct record_t {
  recordblock_t* impl;
  u32 slot;
  version_t version;  // the slot version this handle last read or wrote
};

void record_init(record_t& h);
bool record_open(record_t& h, u32 slot, const string_t& name);
void record_close(record_t& h);
inline bool record_is_valid(const record_t& h) { return h.impl != nullptr; }
// True when the slot changed since this handle last read or wrote it; a freshly
// opened handle sees a change first.
bool record_changed(record_t& h);
// Locks the slot and gives its object (null when empty). Every true result is
// followed by record_unlock.
bool record_lock(record_t& h, void*& data);
// Stores `data` with the function that frees it and unlocks. The slot version
// moves on when `force` is set or the object or its free function changed; the
// handle takes the slot version, so it does not see its own store as a change.
void record_unlock(record_t& h, void* data, memory_atfree_fn function, void* userctx, bool force);

// A configuration value holder: a record handle on the Config slot and the
// holder's own copy of the value, which only its own calls change.
struct stringrecord_t {
  record_t record;
  string_t cache;
};

void stringrecord_init(stringrecord_t& h);
bool stringrecord_open(stringrecord_t& h, const string_t& key);
// Opens a configuration value; the first opener of a key sets its default, and
// the value then lives until shutdown even while nobody holds it.
bool stringrecord_open_default(stringrecord_t& h, const string_t& key, const string_t& value);
bool stringrecord_changed(stringrecord_t& h);
bool stringrecord_lock(stringrecord_t& h, string_t*& s);
void stringrecord_unlock(stringrecord_t& h, string_t* s, bool force);
// True when the shared value changed.
bool stringrecord_set(stringrecord_t& h, const string_t& value);
// The holder's copy, refreshed when the shared value changed.
const string_t& stringrecord_get(stringrecord_t& h);
void stringrecord_free(stringrecord_t& h);
void stringrecord_atfree(void* ptr, void* userctx);

// Core start-up and shutdown.
void recordtable_init();
void recordtable_free();
void configvalues_init();
void configvalues_free();

}  // namespace zu
