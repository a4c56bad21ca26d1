// The id registries and the endpoint-name table.
#include "zu/core/core_msgregistry.h"

#include <mutex>

#include "zu/core/core_context.h"
#include "zu/core/inline/core_hashtable.h"

namespace zu {
namespace {

// Two id spaces tie 16-bit ids to names, one for messages and one for fields, and a third table
// gives endpoints readable names. Registering a name stores it both in an array indexed by id and
// as a key in a hash table, so it can be looked up from either side. msgregistry_init has to run
// first: before it, and again after msgregistry_free, registrations are ignored and lookups answer
// 0, an empty string or false. One mutex guards the id spaces and another the endpoint names.
struct idname_t {
  string_t key;
  u16 id;
};

struct nodename_t {
  u32 key;
  string_t name;
};

// One id space: names by id, ids by name. Each name lives in a block of its own
// that is never moved or changed, so a reference to it outlives later
// registrations; a name replaced by a second registration is kept until shutdown.
struct idspace_t {
  array_t<string_t*> names;
  array_t<string_t*> retired;
  hashtable_t<idname_t> ids;  // made on the first registration
};

// `ready` is written with both mutexes held, so holding either one is enough to read it. The id
// spaces belong to the registry mutex, `nodes` to the node-name mutex.
struct registry_t {
  bool ready;
  idspace_t messages;
  idspace_t fields;
  hashtable_t<nodename_t> nodes;  // made on the first name
};

std::mutex g_registry_mutex;
std::mutex g_nodename_mutex;
registry_t g_registry;

// Overwrites the hash table without freeing it, so the space must be new or already emptied by
// idspace_free.
void idspace_init(idspace_t& s) {
  array_init(s.names);
  array_set_tag(s.names, tag_make("reg"));
  array_init(s.retired);
  array_set_tag(s.retired, tag_make("reg"));
  s.ids = hashtable_t<idname_t>{};
}

void name_release(string_t* s) {
  if (!s) return;
  string_free(*s);
  memory_free(s);
}

// Ends the life of each reference idspace_name gave out. Ids without a name are null entries,
// which name_release accepts.
void idspace_free(idspace_t& s) {
  for (u64 i = 0; i < array_size(s.names); ++i) name_release(*array_get(s.names, i));
  for (u64 i = 0; i < array_size(s.retired); ++i) name_release(*array_get(s.retired, i));
  array_free(s.names);
  array_free(s.retired);
  for (idname_t& e : s.ids) string_free(e.key);
  hashtable_free(s.ids);
}

string_t* name_create(const string_t& text) {
  void* mem = memory_alloc(sizeof(string_t), alignof(string_t), tag_make("reg"), 0);
  if (!mem) return nullptr;
  string_t* s = static_cast<string_t*>(mem);
  string_init(*s);
  string_set(*s, text);
  return s;
}

// Grows the name array to hold `id`, the new entries without a name.
bool idspace_reserve(idspace_t& s, u16 id) {
  u64 old = array_size(s.names);
  if (id < old) return true;
  string_t** p = nullptr;
  if (!array_lock(s.names, u64(id) + 1, p)) return false;
  // Ids may arrive in any order: with 2 entries and id 5, entries 2 to 5 become null and the size
  // becomes 6, so a lookup of id 3 finds null instead of an unset pointer.
  for (u64 i = old; i <= id; ++i) p[i] = nullptr;
  array_set_size(s.names, u64(id) + 1);
  return true;
}

void idspace_register(idspace_t& s, u16 id, const string_t& str) {
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  if (!g_registry.ready) return;
  bool ok = idspace_reserve(s, id);
  if (!zu_ASSERT(ok)) return;
  string_t** entry = array_get(s.names, id);
  string_t* name = *entry;
  if (!name || string_ne(*name, str)) {
    // A different name for a taken id trips the assertion, but if execution goes on, the new name
    // replaces the old one.
    zu_ASSERT_TEXT(!name || string_is_empty(*name) || string_eq(*name, str),
                   "string_is_empty(name) || string_eq(name, str)");
    string_t* fresh = name_create(str);
    if (!zu_ASSERT_TEXT(fresh != nullptr, "ok")) return;
    // The old block is kept because a caller of idspace_name may still hold a reference to it.
    if (name && !array_append(s.retired, name)) name_release(name);
    *entry = fresh;
  }
  idname_t e;
  string_init(e.key);
  string_set(e.key, str);
  e.id = id;
  idname_t* at = nullptr;
  ok = hashtable_ready(s.ids, true) && hashtable_insert(s.ids, e, at);
  // The key passes to the table only when the insert succeeds; otherwise it is still owned here.
  if (!ok) string_free(e.key);
  zu_ASSERT(ok);
}

// 0 stands for "no such id", which is why the registering functions assert that an id is not 0.
u16 idspace_find(idspace_t& s, const string_t& name) {
  if (string_is_empty(name)) return 0;
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  if (!g_registry.ready) return 0;
  idname_t* e = nullptr;
  return hashtable_ready(s.ids, false) && hashtable_find(s.ids, name, e) ? e->id : 0;
}

// The caller uses the reference after the mutex is released. Growing the array moves only the
// pointers to the strings, not the strings.
const string_t& idspace_name(idspace_t& s, u16 id) {
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  if (!g_registry.ready || id >= array_size(s.names)) return string_empty();
  const string_t* name = *array_get(s.names, id);
  return name ? *name : string_empty();
}

}  // namespace

void msgregistry_init() {
  // Taking both in one scoped_lock avoids a deadlock whatever order another thread locks them in.
  std::scoped_lock lock(g_registry_mutex, g_nodename_mutex);
  idspace_init(g_registry.messages);
  idspace_init(g_registry.fields);
  g_registry.nodes = hashtable_t<nodename_t>{};
  g_registry.ready = true;
}

void msgregistry_free() {
  std::scoped_lock lock(g_registry_mutex, g_nodename_mutex);
  if (!g_registry.ready) return;
  // Cleared before the tables go, so a call that was waiting for either mutex sees it and leaves
  // them alone.
  g_registry.ready = false;
  idspace_free(g_registry.messages);
  idspace_free(g_registry.fields);
  for (nodename_t& e : g_registry.nodes) string_free(e.name);
  hashtable_free(g_registry.nodes);
}

void msg_register_id(u16 id, const string_t& name) {
  zu_ASSERT_TEXT(id != 0, "id != 0");
  idspace_register(g_registry.messages, id, name);
}

void msgdata_register_field(u16 id, const string_t& name) {
  zu_ASSERT_TEXT(id != 0, "field != 0");
  idspace_register(g_registry.fields, id, name);
}

u16 msg_id_by_name(const string_t& name) { return idspace_find(g_registry.messages, name); }
u16 msgdata_field_by_name(const string_t& name) { return idspace_find(g_registry.fields, name); }
const string_t& msg_id_name(u16 id) { return idspace_name(g_registry.messages, id); }
const string_t& msgdata_field_name(u16 id) { return idspace_name(g_registry.fields, id); }

// Unlike an id's name, an endpoint's name is changed in place, so no reference to it may leave the
// mutex; msgnode_get_name copies for that reason.
void msgnode_set_name(u32 id, const string_t& name) {
  std::lock_guard<std::mutex> lock(g_nodename_mutex);
  if (!g_registry.ready) return;
  nodename_t* e = nullptr;
  if (!hashtable_ready(g_registry.nodes, true)) return;
  if (hashtable_find(g_registry.nodes, id, e)) {
    if (string_eq(e->name, name)) return;
    string_set(e->name, name);
  } else {
    nodename_t fresh;
    fresh.key = id;
    string_init(fresh.name);
    string_set(fresh.name, name);
    if (!hashtable_insert(g_registry.nodes, fresh, e)) {
      string_free(fresh.name);
      return;
    }
  }
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Message, "msgnode id %u: %s", id, string_cstr(name));
}

bool msgnode_get_name(u32 id, string_t& name) {
  std::lock_guard<std::mutex> lock(g_nodename_mutex);
  nodename_t* e = nullptr;
  if (!g_registry.ready || !hashtable_ready(g_registry.nodes, false) || !hashtable_find(g_registry.nodes, id, e)) {
    string_clear(name);
    return false;
  }
  // Copied into the caller's storage, which is reused.
  string_set_n(name, string_cstr(e->name), string_length(e->name));
  return true;
}

}  // namespace zu
