#pragma once
// The process-wide core context and the per-thread context, with their user slots
// and the per-thread stack of scratch strings.
#include <atomic>
#include <mutex>

#include "zu/core/core_log.h"
#include "zu/core/core_memory.h"
#include "zu/core/core_msgnode.h"
#include "zu/core/core_path.h"
#include "zu/core/core_stats.h"
#include "zu/core/inline/core_array.h"

namespace zu {

enum contextslot_t : u32 {
  CONTEXTSLOT_Database = 0,
  CONTEXTSLOT_Reserved0,
  CONTEXTSLOT_Reserved1,
  CONTEXTSLOT_Reserved2,
  CONTEXTSLOT_Slot0,
  CONTEXTSLOT_Slot1,
  CONTEXTSLOT_Slot2,
  CONTEXTSLOT_Slot3,
};

enum tlsslot_t : u32 {
  TLSSLOT_Database = 0,
  TLSSLOT_ImageCodec,
  TLSSLOT_PixelEngine,
  TLSSLOT_Reserved0,
  TLSSLOT_Slot0,
  TLSSLOT_Slot1,
  TLSSLOT_Slot2,
  TLSSLOT_Slot3,
};
constexpr u32 CONTEXT_NUM_SLOTS = 8;

enum contextflag_t : u64 {
  CONTEXTFLAG_LogFiles = 1,
  CONTEXTFLAG_CrashDump = 2,
};

using userslot_alloc_fn = void* (*)();
using userslot_free_fn = void (*)(void* obj);

struct userslot_t {
  void* obj;
  userslot_alloc_fn alloc;
  userslot_free_fn free;
};

struct tls_t {
  u32 id;
  u64 stack_index;
  array_t<string_t*> scratch;
  logtls_t log;
  msgtls_t msg;
  userslot_t slots[CONTEXT_NUM_SLOTS];
  // Channel writes this thread is waiting on for room (read atomically by other
  // writers, so that two threads never wait on each other's full channels).
  u32 waiting_writes;
};
inline u32 element_key(const tls_t& t) { return t.id; }

struct context_t {
  std::atomic<s32> ref_count;
  u32 next_thread_id;
  corecounters_t stats;
  memorystate_t memory;
  logstate_t log;
  std::atomic<u32> version_counter;
  std::atomic<u32> channel_counter;
  msgcontext_t msg;
  string_t empty;
  string_t app_name;
  string_t file_stem;
  string_t app_version;
  path_t data_folder;
  pathparts_t log_path;
  string_t dump_path;
  array_t<tls_t*> ondemand;
  userslot_t slots[CONTEXT_NUM_SLOTS];
};

struct appversion_t {
  s32 major;
  s32 minor;
  s32 beta;
  bool is_beta;
};

void context_create();
void context_init(const string_t& display_name, const string_t& version, u64 flags);
void context_destroy();
context_t& get_context();
// The context without the reference check, for code that must work while the core is down.
context_t& context_raw();
tls_t* get_tls();
// True when the calling thread holds a reference or already has a thread context.
bool context_thread_has_tls();
// The calling thread's number when it has a context; reads only thread-local and
// atomic data, so a signal handler may call it.
bool context_thread_number(u32& id);

const string_t& context_file_stem();
const string_t& context_app_name();
const string_t& context_app_version();
const path_t& context_data_folder();
const pathparts_t& context_log_path();
const string_t& string_empty();

void* get_userctx(u32 slot, userslot_alloc_fn alloc, userslot_free_fn free);
void* get_usertls(u32 slot, userslot_alloc_fn alloc, userslot_free_fn free);

string_t* string_push_temp();
void string_pop_temp();
// Frees the storage of this thread's scratch strings that are not in use. A count of
// live blocks taken after it sees only what the work in between kept (the fuzz
// targets' leak check), not scratch texts that grew or emptied meanwhile.
void string_release_temps();

tls_t* tls_alloc();
void tls_free(tls_t* tls);

// The file-stem rule: keeps '_' and ASCII letters and digits.
bool context_is_stem_char(u32 c);

void appversion_init(appversion_t& v);
bool appversion_parse(appversion_t& v, const string_t& text);
bool appversion_ne(const appversion_t& a, const appversion_t& b);

}  // namespace zu
