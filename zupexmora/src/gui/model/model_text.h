#pragma once
// The cell texts the grid models share: UTF-8 texts, fixed-point numbers in the
// C locale, clock readings, and a core string made from a QString for one scope.
#include <QString>

#include "zu/core/core_string.h"

namespace zu {

inline QString qtext(const string_t& s) { return QString::fromUtf8(string_cstr(s), int(string_length(s))); }
// "%.2f", whatever the locale.
inline QString qfixed(double v) { return QString::number(v, 'f', 2); }
// This computer's clock plus an offset in milliseconds, as "dd.mm.yyyy hh:mm:ss".
QString qclock(s64 offset_ms);
// Milliseconds as the core's duration text.
QString qduration(s64 ms);

struct scopedtext_t {
  string_t s;
  explicit scopedtext_t(const QString& q);
  ~scopedtext_t();
  scopedtext_t(const scopedtext_t&) = delete;
  scopedtext_t& operator=(const scopedtext_t&) = delete;
  operator const string_t&() const { return s; }
};

}  // namespace zu
