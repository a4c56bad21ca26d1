// The script parameters store and its file.
#include "zu/app/app_scriptparams.h"

#include <new>

#include "app_storefile.h"
#include "zu/core/core_memory.h"

namespace zu {
namespace {

// Keeps a value and an enabled flag for each script parameter, in a table of heap entries found by
// binary search on a combined key, and moves that table to and from a JSON file. Loading and
// setting both go through find_or_add, so a known key is overwritten rather than added twice.
// Getting and setting build their key in the store's scratch string, so even a lookup writes to
// the store. scriptparameters_init has to come before the other calls.
const storefiletexts_t kScriptParamTexts = {"unable to load script parameters",     "unable to read script parameters",
                                            "script parameters file deleted: %s", "failed to write script parameters",
                                            "script parameters saved to: %s",     "failed to save script parameters"};

// The strings live inside the block, so they are released before it. This also serves an entry
// that never reached the table.
void entry_free(scriptparameter_t* e) {
  string_free(e->key);
  string_free(e->value);
  memory_free(e);
}

// An empty key yields nothing; a missing one is added where the search ended.
scriptparameter_t* find_or_add(scriptparameters_t& store, const string_t& key) {
  if (string_is_empty(key)) return nullptr;
  u64 index = 0;
  // The search relies on the table being sorted by key. On a miss, index is where the key belongs,
  // and inserting anywhere else would make later searches miss entries.
  if (array_bfind(store.table, key, index)) return *array_get(store.table, index);
  void* mem = memory_alloc(sizeof(scriptparameter_t), alignof(scriptparameter_t), tag_make("spw"), 0);
  if (!mem) return nullptr;
  // memory_alloc gives raw memory, so the object is constructed in place before its strings are
  // initialised.
  scriptparameter_t* e = new (mem) scriptparameter_t();
  string_init(e->key);
  string_init(e->value);
  string_set(e->key, key);
  e->is_enabled = false;
  // After a failed insert the table does not hold the entry, so it has to be freed here.
  if (!array_insert(store.table, e, index)) {
    entry_free(e);
    return nullptr;
  }
  return e;
}

const string_t& make_key(scriptparameters_t& store, const pathparts_t& script, const string_t& name) {
  // Script name "resize" and parameter "width" give "resize|width". Only script.name goes in, so
  // scripts with equal names share their parameters. The result is the scratch string itself,
  // valid until the next call overwrites it.
  string_printf(store.scratch, "%s|%s", string_cstr(script.name), string_cstr(name));
  return store.scratch;
}

// False when anything in the file was left behind (no list, an element without a
// key, a value that is not a text, a flag that is not true or false).
bool load_entries(scriptparameters_t& store, const jsonnode_t* root) {
  const jsonnode_t* list = jsonnode_type(root) == JSONTYPE_Object ? jsonnode_find(root, ZU_STR("scriptparameters"))
                                                                   : nullptr;
  if (!list || jsonnode_type(list) != JSONTYPE_Array) return false;
  bool whole = true;
  // One bad item does not stop the loop; the rest are still taken. Two items with the same key
  // share one entry: values "1" then "2" leave "2", and a field the second one omits keeps what
  // the first one set.
  for (const jsonnode_t* item = jsonnode_next(list, nullptr); item; item = jsonnode_next(list, item)) {
    const jsonnode_t* key = jsonnode_type(item) == JSONTYPE_Object ? jsonnode_find(item, ZU_STR("key")) : nullptr;
    scriptparameter_t* e = key && jsonnode_type(key) == JSONTYPE_String ? find_or_add(store, jsonnode_string(key)) : nullptr;
    if (!e) {
      whole = false;
      continue;
    }
    // A value or flag of another type ("value": 5) is left behind like an entry
    // without a key.
    const jsonnode_t* value = jsonnode_find(item, ZU_STR("value"));
    if (value && jsonnode_type(value) == JSONTYPE_String)
      string_set(e->value, jsonnode_string(value));
    else if (value)
      whole = false;
    const jsonnode_t* enabled = jsonnode_find(item, ZU_STR("is_enabled"));
    if (enabled) {
      // Anything but true disables the entry: false is accepted as such, while a null or 5 also
      // marks the file as not wholly taken.
      e->is_enabled = jsonnode_type(enabled) == JSONTYPE_True;
      if (!e->is_enabled && jsonnode_type(enabled) != JSONTYPE_False) whole = false;
    }
  }
  return whole;
}

// Writes the names and nesting that load_entries looks up, so a change to either has to be made in
// both. Items come out in table order, sorted by key.
bool write_entries(const scriptparameters_t& store, jsonwriter_t& w) {
  jsonblock_t root, list;
  if (!jsonwriter_begin(w, JSONTYPE_Object, root, true)) return false;
  if (!jsonwriter_begin_named(w, JSONTYPE_Array, list, ZU_STR("scriptparameters"), true)) return false;
  for (u64 i = 0; i < array_size(store.table); ++i) {
    const scriptparameter_t* e = *array_get(store.table, i);
    jsonblock_t item;
    if (!jsonwriter_begin(w, JSONTYPE_Object, item, true)) return false;
    jsonwriter_add_string(w, ZU_STR("key"), e->key);
    jsonwriter_add_string(w, ZU_STR("value"), e->value);
    jsonwriter_add_bool(w, ZU_STR("is_enabled"), e->is_enabled);
    jsonwriter_end(w);
  }
  jsonwriter_end(w);
  jsonwriter_end(w);
  return true;
}

}  // namespace

void scriptparameters_init(scriptparameters_t& store) {
  string_init(store.scratch);
  array_init(store.table);
}

void scriptparameters_free(scriptparameters_t& store) {
  // The table holds pointers, so the entries are freed before the array that leads to them.
  for (u64 i = 0; i < array_size(store.table); ++i) entry_free(*array_get(store.table, i));
  array_free(store.table);
  string_free(store.scratch);
}

// Merges into what the store already holds: entries the file does not mention stay. If
// load_entries returns false the file is set aside, but the entries it did take remain.
void scriptparameters_load(scriptparameters_t& store, const string_t& path) {
  storefile_load(
      path, kScriptParamTexts,
      [](const string_t& p, const string_t&) {
        log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "script parameters loaded from: %s", string_cstr(p));
      },
      [&store](const jsonnode_t* root) { return load_entries(store, root); });
}

void scriptparameters_save(scriptparameters_t& store, const string_t& path) {
  // The first argument makes an empty table delete the file instead of writing an empty list.
  storefile_save(array_is_empty(store.table), path, kScriptParamTexts,
                 [&store](jsonwriter_t& w) { return write_entries(store, w); });
}

bool scriptparameters_get(scriptparameters_t& store, const pathparts_t& script, const string_t& name,
                          bool& is_enabled, string_t& value) {
  u64 index = 0;
  // On a miss both outputs are left untouched, so defaults the caller put there survive.
  if (!array_bfind(store.table, make_key(store, script, name), index)) return false;
  const scriptparameter_t* e = *array_get(store.table, index);
  string_set(value, e->value);
  is_enabled = e->is_enabled;
  return true;
}

void scriptparameters_set(scriptparameters_t& store, const pathparts_t& script, const string_t& name,
                          bool is_enabled, const string_t& value) {
  scriptparameter_t* e = find_or_add(store, make_key(store, script, name));
  if (!e) return;
  string_set(e->value, value);
  e->is_enabled = is_enabled;
}

}  // namespace zu
