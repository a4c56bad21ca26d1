// What a network node's address and endpoint must look like: a peer is known by
// a plain IPv4 address and may name only its own listener there.
#include <arpa/inet.h>

#include <cstring>

#include "grid_private.h"

namespace zu {

bool grid_is_ipv4_address(const string_t& text) {
  in_addr a{};
  return string_not_empty(text) && inet_pton(AF_INET, string_cstr(text), &a) == 1;
}

bool grid_endpoint_names(const string_t& endpoint, const string_t& address) {
  const char* e = string_cstr(endpoint);
  const u64 n = string_length(address);
  if (std::strncmp(e, "tcp://", 6) != 0 || n == 0 || std::strncmp(e + 6, string_cstr(address), n) != 0) return false;
  const char* p = e + 6 + n;
  if (*p++ != ':') return false;
  u32 port = 0, digits = 0;
  for (; *p >= '0' && *p <= '9' && digits < 6; ++p, ++digits) port = port * 10 + u32(*p - '0');
  return *p == 0 && digits > 0 && port >= 1 && port <= 65535;
}

}  // namespace zu
