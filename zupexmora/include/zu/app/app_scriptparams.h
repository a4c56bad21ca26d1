#pragma once
// The values the operator gave a script's parameters, and whether each is switched
// on, remembered per script file name and parameter name in a sorted table of
// texts, kept in "%s_scriptparameters.json". Main thread only.
#include "zu/core/core_path.h"
#include "zu/core/inline/core_array.h"

namespace zu {

struct scriptparameter_t {
  string_t key;  // "<script file name>|<parameter name>"
  string_t value;
  bool is_enabled;
};

struct scriptparameters_t {
  string_t scratch;  // the key of the current lookup
  array_t<scriptparameter_t*> table;  // sorted by key
};

void scriptparameters_init(scriptparameters_t& store);
void scriptparameters_free(scriptparameters_t& store);
void scriptparameters_load(scriptparameters_t& store, const string_t& path);
void scriptparameters_save(scriptparameters_t& store, const string_t& path);
// False, with the outputs untouched, when there is no entry. Only the script's file
// name counts: the same script in another folder shares its entries.
bool scriptparameters_get(scriptparameters_t& store, const pathparts_t& script, const string_t& name,
                          bool& is_enabled, string_t& value);
void scriptparameters_set(scriptparameters_t& store, const pathparts_t& script, const string_t& name,
                          bool is_enabled, const string_t& value);

}  // namespace zu
