#include "zu/camera/camera.h"

namespace zu {
namespace {
bool is_zero(u32 c) { return c == '0'; }
}  // namespace

void camera_normalise_serial(string_t& serial) {
  string_trim(serial, utf8_is_space);
  string_trim_left(serial, is_zero);
  if (string_is_empty(serial)) string_set_const(serial, "0");
}

}  // namespace zu
