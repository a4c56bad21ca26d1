// The configuration keys that API clients and scripts may set, and setting one.
// Any other key is refused: a client must not reach every value of the process.
#include "zu/app/app_api.h"
#include "zu/app/app_settings.h"
#include "zu/core/core_context.h"
#include "zu/core/core_log.h"

namespace zu {

bool appapi_config_is_settable(const string_t& key) { return appsettings_is_known(key); }

bool appapi_set_config(const string_t& key, const string_t& value) {
  if (!appapi_config_is_settable(key)) {
    logquote_t quote;
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "refused config[%s]: not a setting API clients may change",
               log_quote(quote, key));
    return false;
  }
  stringrecord_t record;
  stringrecord_init(record);
  stringrecord_open_default(record, key, string_empty());
  stringrecord_set(record, value);
  stringrecord_free(record);
  logquote_t quoted_value;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "set config[%s]: %s", string_cstr(key), log_quote(quoted_value, value));
  return true;
}

}  // namespace zu
