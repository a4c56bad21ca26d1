#include "zu/core/core_context.h"

#include <cstdlib>

#include "zu/core/core_ag.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_msgregistry.h"
#include "zu/core/core_platform.h"
#include "zu/core/core_record.h"
#include "zu/core/core_regex.h"
#include "zu/core/core_resource.h"
#include "zu/core/core_utf8.h"

namespace zu {
namespace {

// Process-wide mutexes live in static storage, independent of the reference count.
std::mutex g_context_mutex;
// One lock per process slot: a slot's constructor may use other slots and log.
std::mutex g_slot_mutex[CONTEXT_NUM_SLOTS];

context_t g_context;

struct tlsctx_t {
  s32 ref_count;
  tls_t* obj;
  u32 generation;  // the core's generation this thread's context belongs to
  s32 implicit;    // 1 when get_tls made the context on demand: a reference never dropped
};
thread_local tlsctx_t tlsctx_storage{0, nullptr, 0, 0};

// Counts full teardowns. A thread whose on-demand context was freed by a teardown
// (it never drops its implicit reference) must not reach for it after a restart.
std::atomic<u32> g_generation{1};

tlsctx_t& thread_ctx() {
  tlsctx_t& t = tlsctx_storage;
  if (t.generation != g_generation.load(std::memory_order_relaxed)) {
    t.ref_count = 0;
    t.obj = nullptr;
    t.implicit = 0;
    t.generation = g_generation.load(std::memory_order_relaxed);
  }
  return t;
}

void scratch_init(tls_t& t) {
  t.stack_index = 0;
  array_init(t.scratch);
}

void scratch_free(tls_t& t) {
  for (u64 i = 0; i < array_size(t.scratch); ++i) {
    string_t* s = *array_get(t.scratch, i);
    string_free(*s);
    memory_free(s);
  }
  array_free(t.scratch);
}

void slots_free(userslot_t* slots) {
  for (u32 i = 0; i < CONTEXT_NUM_SLOTS; ++i) {
    if (slots[i].free && slots[i].obj) slots[i].free(slots[i].obj);
    slots[i] = userslot_t{};
  }
}

// Gives the thread a fresh context with the next thread number; under the context mutex.
tls_t* tls_create() {
  tlsctx_t& tlsctx = thread_ctx();
  tls_t* t = tls_alloc();
  if (!zu_ASSERT_TEXT(t != nullptr, "tlsctx.obj != nullptr")) return nullptr;
  tlsctx.obj = t;
  t->id = g_context.next_thread_id++;
  return t;
}

void tls_setup(tls_t& t) {
  scratch_init(t);
  log_tls_init(t.log);
  msgtls_init(t.msg);
}

}  // namespace

context_t& context_raw() { return g_context; }

context_t& get_context() {
  zu_ASSERT_TEXT(g_context.ref_count.load() > 0, "ctx.ref_count > 0");
  return g_context;
}

bool context_thread_has_tls() { return thread_ctx().obj != nullptr; }

bool context_thread_number(u32& id) {
  const tlsctx_t& t = tlsctx_storage;
  if (!t.obj || t.generation != g_generation.load(std::memory_order_relaxed)) return false;
  id = t.obj->id;
  return true;
}

void context_create() {
  tlsctx_t& tlsctx = thread_ctx();
  std::lock_guard<std::mutex> lock(g_context_mutex);
  s32 total = g_context.ref_count.fetch_add(1) + 1;
  tlsctx.ref_count++;
  if (tlsctx.ref_count > 1) return;
  if (total == 1) {
    // Local time follows the system's settings, not an inherited TZ.
    unsetenv("TZ");
    tzset();
    g_context.next_thread_id = 0;
    for (u32 i = 0; i < CONTEXT_NUM_SLOTS; ++i) g_context.slots[i] = userslot_t{};
    corecounters_reset(g_context.stats);
    memory_init(g_context.memory);
    tls_t* t = tls_create();
    g_context.channel_counter.store(0);
    log_init(g_context.log);
    if (t) log_tls_init(t->log);
    g_context.version_counter.store(1);
    string_init(g_context.empty);
    string_init(g_context.app_name);
    string_init(g_context.file_stem);
    string_init(g_context.app_version);
    path_init(g_context.data_folder);
    pathparts_init(g_context.log_path);
    string_init(g_context.dump_path);
    array_init(g_context.ondemand);
    recordtable_init();
    configvalues_init();
    msgcontext_init();
    if (t) msgtls_init(t->msg);
    resourcecache_init();
    if (t) {
      t->stack_index = 0;
      array_init(t->scratch);
    }
    return;
  }
  tls_t* t = tls_create();
  if (t) tls_setup(*t);
}

void context_init(const string_t& display_name, const string_t& version, u64 flags) {
  context_t& ctx = get_context();
  string_set(ctx.app_name, display_name);
  string_set(ctx.file_stem, display_name);
  string_remove_if(ctx.file_stem, [](u32 c) { return !context_is_stem_char(c); });
  string_map(ctx.file_stem, utf8_tolower);
  string_set(ctx.app_version, version);

  // The data folder: roaming application data joined with the display name.
  path_set_folder(ctx.data_folder, FOLDER_AppData);
  path_append(ctx.data_folder, ctx.app_name);
  if (!filesys_exists(ctx.data_folder)) filesys_mkdir(ctx.data_folder);

  if (flags & CONTEXTFLAG_CrashDump) {
    pathparts_scope dump;
    pathparts_joinf_path(dump.get(), ctx.data_folder, "%s_crash.dmp", string_cstr(ctx.file_stem));
    string_set(ctx.dump_path, dump.get().path);
    crash_install_handler(ctx.dump_path);
  }
  if (flags & CONTEXTFLAG_LogFiles) {
    pathparts_joinf_path(ctx.log_path, ctx.data_folder, "%s_log.txt", string_cstr(ctx.file_stem));
    pathparts_scope history;
    pathparts_joinf_path(history.get(), ctx.data_folder, "%s_history.txt", string_cstr(ctx.file_stem));
    log_open(ctx.log_path.path, history.get().path);
  }

  datetime_t now;
  datetime_now(now);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_General, "date: %02d/%02d/%04d %02d:%02d:%02d.%03d", now.day, now.month,
             now.year, now.hour, now.minute, now.second, now.microsecond / 1000);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_General, "%s %s %s", string_cstr(ctx.app_name), PLATFORM_ID,
             string_cstr(ctx.app_version));
}

void context_destroy() {
  tlsctx_t& tlsctx = thread_ctx();
  std::lock_guard<std::mutex> lock(g_context_mutex);
  if (g_context.ref_count.load() == 0) return;
  // The implicit reference of an on-demand context is not the thread's to drop:
  // dropping it could tear the core down and leave this thread on its freed context.
  s32 own = tlsctx.ref_count - tlsctx.implicit;
  if (!zu_ASSERT_TEXT(own > 0, "tlsctx.ref_count > 0")) return;
  if (own == 1) {
    tls_t* t = tlsctx.obj;
    zu_ASSERT_TEXT(t != nullptr, "tlsctx.obj != nullptr");
    if (g_context.ref_count.load() == 1) {
      // This thread's own context goes last, even when it was made on demand: the
      // teardown still logs through it.
      for (u64 i = 0; i < array_size(g_context.ondemand); ++i) {
        tls_t* other = *array_get(g_context.ondemand, i);
        if (other == t) continue;
        tls_free(other);
        memory_free(other);
      }
      array_free(g_context.ondemand);
      // The process's singletons go first: freeing one may use this thread's slots
      // (a JSON document hands its text to the thread's pool), which would otherwise
      // be made anew after they were freed and left behind.
      slots_free(g_context.slots);
      if (t) slots_free(t->slots);
      if (t) scratch_free(*t);
      resourcecache_shutdown();
      if (t) msgtls_destroy(t->msg);
      msgcontext_free();
      configvalues_free();
      recordtable_free();
      string_free(g_context.empty);
      string_free(g_context.app_name);
      string_free(g_context.file_stem);
      string_free(g_context.app_version);
      path_free(g_context.data_folder);
      pathparts_free(g_context.log_path);
      string_free(g_context.dump_path);
      memory_report();
      if (t) log_tls_free(t->log);
      log_free(g_context.log);
      // The ref count must read 0 before the last block goes, so that a log
      // line from here on uses the console-only path.
      g_context.ref_count.fetch_sub(1);
      tlsctx.ref_count--;
      if (t) memory_free(t);
      tlsctx.obj = nullptr;
      tlsctx.implicit = 0;
      g_generation.fetch_add(1);
      memory_init(g_context.memory);
      return;
    }
    // An on-demand context stays in the process list until the teardown frees it.
    if (t && !tlsctx.implicit) {
      tls_free(t);
      memory_free(t);
      tlsctx.obj = nullptr;
    }
  }
  g_context.ref_count.fetch_sub(1);
  tlsctx.ref_count--;
}

tls_t* get_tls() {
  tlsctx_t& tlsctx = thread_ctx();
  if (tlsctx.ref_count != 0) return tlsctx.obj;
  zu_ASSERT_TEXT(tlsctx.obj == nullptr, "tlsctx.obj == nullptr");
  tlsctx.ref_count = 1;
  tlsctx.implicit = 1;
  zu_ASSERT_TEXT(g_context.ref_count.load() > 0, "ctx.ref_count > 0");
  std::lock_guard<std::mutex> lock(g_context_mutex);
  tls_t* t = tls_create();
  if (!t) return nullptr;
  tls_setup(*t);
  array_append(g_context.ondemand, t);
  return t;
}

const string_t& context_file_stem() { return get_context().file_stem; }
const string_t& context_app_name() { return get_context().app_name; }
const string_t& context_app_version() { return get_context().app_version; }
const path_t& context_data_folder() { return get_context().data_folder; }
const pathparts_t& context_log_path() { return get_context().log_path; }
const string_t& string_empty() { return g_context.empty; }

namespace {

// The slot's object, made by `alloc` on first use; `tls` picks the texts of the
// per-thread slots.
void* slot_get(userslot_t& s, userslot_alloc_fn alloc, userslot_free_fn free, bool tls) {
  if (!s.obj) {
    if (!zu_ASSERT_TEXT(alloc != nullptr, "alloc != nullptr")) return nullptr;
    s.obj = alloc();
    s.alloc = alloc;
    s.free = free;
  } else if (s.alloc != alloc) {
    if (tls)
      zu_ASSERT_TEXT(false, "usertls.alloc == alloc");
    else
      zu_ASSERT_TEXT(false, "userctx.alloc == alloc");
  }
  if (s.free != free) {
    if (tls)
      zu_ASSERT_TEXT(false, "usertls.free == free");
    else
      zu_ASSERT_TEXT(false, "userctx.free == free");
  }
  return s.obj;
}

}  // namespace

void* get_userctx(u32 slot, userslot_alloc_fn alloc, userslot_free_fn free) {
  if (!zu_ASSERT_TEXT(contextslot_is_valid(slot), "contextslot_is_valid(slot)")) return nullptr;
  std::lock_guard<std::mutex> lock(g_slot_mutex[slot]);
  return slot_get(g_context.slots[slot], alloc, free, false);
}

void* get_usertls(u32 slot, userslot_alloc_fn alloc, userslot_free_fn free) {
  if (!zu_ASSERT_TEXT(tlsslot_is_valid(slot), "tlsslot_is_valid(slot)")) return nullptr;
  tls_t* t = get_tls();
  if (!t) return nullptr;
  return slot_get(t->slots[slot], alloc, free, true);
}

string_t* string_push_temp() {
  tls_t* t = get_tls();
  if (!t) return nullptr;
  if (t->stack_index == array_size(t->scratch)) {
    void* mem = memory_alloc(sizeof(string_t), alignof(string_t), tag_make("str"), 0);
    if (!zu_ASSERT(mem != nullptr)) return nullptr;
    string_t* s = static_cast<string_t*>(mem);
    string_init(*s);
    if (!array_append(t->scratch, s)) {
      string_free(*s);
      memory_free(s);
      return nullptr;
    }
  }
  return *array_get(t->scratch, t->stack_index++);
}

void string_pop_temp() {
  tls_t* t = get_tls();
  if (t && zu_ASSERT_TEXT(t->stack_index > 0, "obj.stack_index > 0")) t->stack_index--;
}

void string_release_temps() {
  tls_t* t = get_tls();
  if (!t) return;
  for (u64 i = t->stack_index; i < array_size(t->scratch); ++i) {
    string_t* s = *array_get(t->scratch, i);
    string_free(*s);
    string_init(*s);
  }
}

tls_t* tls_alloc() {
  void* mem = memory_alloc(sizeof(tls_t), alignof(tls_t), tag_make("tls"), MEMORYFLAG_DoNotTrack | MEMORYFLAG_ZeroClear);
  return static_cast<tls_t*>(mem);
}

void tls_free(tls_t* t) {
  if (!t) return;
  zu_ASSERT_TEXT(t->stack_index == 0, "obj.stack_index == 0");
  slots_free(t->slots);
  msgtls_destroy(t->msg);
  log_tls_free(t->log);
  scratch_free(*t);
}

bool context_is_stem_char(u32 c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void appversion_init(appversion_t& v) { v = appversion_t{}; }

bool appversion_parse(appversion_t& v, const string_t& text) {
  static const std::regex beta("v([0-9]+)\\.([0-9]+)-beta-([0-9]+)",
                               std::regex::ECMAScript | std::regex::icase);
  static const std::regex plain("v([0-9]+)\\.([0-9]+)", std::regex::ECMAScript | std::regex::icase);
  appversion_init(v);
  std::cmatch m;
  const char* t = string_cstr(text);
  // Numbers too large for an int are no version.
  auto num = [](const std::csub_match& g, s32& out) {
    if (g.length() > 9) return false;
    out = std::atoi(g.str().c_str());
    return true;
  };
  if (std::regex_search(t, m, beta)) {
    if (num(m[1], v.major) && num(m[2], v.minor) && num(m[3], v.beta)) {
      v.is_beta = true;
      return true;
    }
    appversion_init(v);
  }
  if (std::regex_search(t, m, plain) && num(m[1], v.major) && num(m[2], v.minor)) return true;
  appversion_init(v);
  return false;
}

bool appversion_ne(const appversion_t& a, const appversion_t& b) { return a.major != b.major || a.minor != b.minor; }

}  // namespace zu
