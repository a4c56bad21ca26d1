/*
 * Turns clock offsets and durations into display text, and holds a core string for exactly the
 * lifetime of its wrapper.
 */
#include "gui/model/model_text.h"

#include "zu/app/app_qt.h"
#include "zu/core/core_datetime.h"

namespace zu {

QString qclock(s64 offset_ms) {
  datetime_t t;
  datetime_init(t);
  datetime_now(t);
  datetime_add(t, offset_ms, TIMEUNIT_Milliseconds);
  return QString::asprintf("%02u.%02u.%04u %02u:%02u:%02u", unsigned(t.day), unsigned(t.month), unsigned(t.year),
                           unsigned(t.hour), unsigned(t.minute), unsigned(t.second));
}

QString qduration(s64 ms) {
  string_t s;
  string_init(s);
  duration_format(ms, TIMEUNIT_Milliseconds, s);
  // Decoding gives the QString storage of its own, so the core string can be freed before the
  // return.
  QString q = qtext(s);
  string_free(s);
  return q;
}

scopedtext_t::scopedtext_t(const QString& q) {
  string_init(s);
  string_from_qstring(s, q);
}

scopedtext_t::~scopedtext_t() { string_free(s); }

}  // namespace zu
