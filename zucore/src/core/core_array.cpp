/*
 * Reports a failed array operation by an assertion and an error log.
 */
#include "zu/core/inline/core_array.h"

#include "zu/core/core_log.h"

namespace zu {

void array_report_failure() {
  zu_ASSERT_TEXT(false, "ok");
  log_cstr(LOGLEVEL_Error, LOGCATEGORY_General, "ARRAY OPERATION FAILED");
}

}  // namespace zu
