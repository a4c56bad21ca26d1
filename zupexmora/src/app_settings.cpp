// Settings values given from outside: the environment and API clients (SetConfig)
// reach the same keys, the ones the program reads. Any other name is left alone, so
// an unrelated variable never turns into a record and a client never reaches every
// value of the process.
#include "zu/app/app_settings.h"

#include <cstdlib>
#include <string>

#include "zu/app/app_api.h"
#include "zu/core/core_log.h"
#include "zu/core/core_record.h"

namespace zu {
namespace {

constexpr string_t kKeys[] = {
    ZU_STR("zu.resource_cache"),        ZU_STR("zucamera.cache_images"),       ZU_STR("zucamera.num_test_devices"),
    ZU_STR("zucamera.test_photo_path"), ZU_STR("zuimage.max_texture_size"),    APPAPI_TimeoutKey,
    ZU_STR("zupexmora.texture_agelimit"), ZU_STR("zupexmora.texture_loadlimit"),
};

}  // namespace

bool appsettings_is_known(const string_t& key) {
  for (const string_t& k : kKeys)
    if (string_eq(k, key)) return true;
  return false;
}

void appsettings_variable(string_t& out, const string_t& key) {
  std::string name = string_to_std(key);
  for (char& c : name) c = c == '.' ? '_' : (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  string_set_std(out, name);
}

u32 appsettings_from_environment() {
  u32 count = 0;
  string_t name;
  string_init(name);
  for (const string_t& key : kKeys) {
    appsettings_variable(name, key);
    const char* value = std::getenv(string_cstr(name));
    if (!value) continue;
    string_t text;
    string_init(text);
    string_set_cstr(text, value);
    // The holder the core keeps for a key opened with a default holds the value
    // after this one is freed.
    stringrecord_t record;
    stringrecord_init(record);
    if (stringrecord_open_default(record, key, text)) {
      stringrecord_set(record, text);  // false when the value was already this one
      log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "setting %s from the environment: %s", string_cstr(key), value);
      ++count;
    }
    stringrecord_free(record);
    string_free(text);
  }
  string_free(name);
  return count;
}

}  // namespace zu
