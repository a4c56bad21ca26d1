#pragma once
// A budget for the log lines one outside sender (a peer, an address) can cause:
// whatever it sends, it can make us write only a few lines a window, and the
// lines held back are counted and reported once the next window opens.
#include "zu/core/core_datetime.h"

namespace zu {

constexpr u32 LOGLIMIT_Lines = 5;
constexpr s64 LOGLIMIT_Seconds = 10;

struct loglimit_t {
  timer_t window;
  u32 lines;    // written in this window
  u32 dropped;  // held back in this window
};

void loglimit_init(loglimit_t& l);
// True when one more line may be written now. The first line of a new window is
// preceded by "%u log lines from %s dropped" (Warning, `category`) when any were.
bool loglimit_allow(loglimit_t& l, u32 category, const char* who);

}  // namespace zu
