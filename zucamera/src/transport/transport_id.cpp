/*
 * Sets up, copies, compares and frees transport ids. An id must be initialised before it is set or
 * freed, and two ids are equal when kind and id match, whatever their path and port.
 */
#include "zu/transport/transport_id.h"

namespace zu {

void transportid_init(transportid_t& obj) {
  obj.kind = TRANSPORTTYPE_Unknown;
  string_init(obj.id);
  string_init(obj.path);
  obj.port = -1;
}

void transportid_free(transportid_t& obj) {
  string_free(obj.id);
  string_free(obj.path);
}

void transportid_set(transportid_t& dst, const transportid_t& src) {
  if (&dst == &src) return;
  dst.kind = src.kind;
  string_set(dst.id, src.id);
  string_set(dst.path, src.path);
  dst.port = src.port;
}

bool transportid_eq(const transportid_t& a, const transportid_t& b) {
  return a.kind == b.kind && string_eq(a.id, b.id);
}

}  // namespace zu
