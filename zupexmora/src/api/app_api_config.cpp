// The configuration keys that API clients and scripts may set, and setting one.
// Any other key is refused: a client must not reach every value of the process.
#include "zu/app/app_api.h"
#include "zu/core/core_context.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

constexpr string_t kSettableKeys[] = {
    ZU_STR("zu.resource_cache"),
    ZU_STR("zucamera.cache_images"),
    ZU_STR("zucamera.num_test_devices"),
    ZU_STR("zucamera.test_photo_path"),
    ZU_STR("zuimage.max_texture_size"),
    APPAPI_TimeoutKey,
    ZU_STR("zupexmora.texture_agelimit"),
    ZU_STR("zupexmora.texture_loadlimit"),
};

}  // namespace

bool appapi_config_is_settable(const string_t& key) {
  for (const string_t& k : kSettableKeys)
    if (string_eq(k, key)) return true;
  return false;
}

bool appapi_set_config(const string_t& key, const string_t& value) {
  if (!appapi_config_is_settable(key)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "refused config[%s]: not a setting API clients may change",
               string_cstr(key));
    return false;
  }
  stringrecord_t record;
  stringrecord_init(record);
  stringrecord_open_default(record, key, string_empty());
  stringrecord_set(record, value);
  stringrecord_free(record);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "set config[%s]: %s", string_cstr(key), string_cstr(value));
  return true;
}

}  // namespace zu
