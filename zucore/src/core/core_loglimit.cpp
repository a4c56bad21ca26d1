// The per-sender log budget.
#include "zu/core/core_loglimit.h"

#include "zu/core/core_log.h"

namespace zu {

void loglimit_init(loglimit_t& l) {
  timer_init(l.window);
  l.lines = 0;
  l.dropped = 0;
}

bool loglimit_allow(loglimit_t& l, u32 category, const char* who) {
  if (!timer_update(l.window)) {
    // Drops are reported by the first call after the window runs out, so they stay unreported
    // while the sender is silent.
    if (l.dropped > 0)
      log_printf(LOGLEVEL_Warning, category, "%u log lines from %s dropped", l.dropped, who ? who : "");
    timer_start(l.window, LOGLIMIT_Seconds, TIMEUNIT_Seconds);
    l.lines = 0;
    l.dropped = 0;
  }
  if (l.lines < LOGLIMIT_Lines) {
    l.lines++;
    return true;
  }
  // Only counted here: `lines` stays at LOGLIMIT_Lines, so further calls are refused until a new
  // window resets both counts.
  l.dropped++;
  return false;
}

}  // namespace zu
