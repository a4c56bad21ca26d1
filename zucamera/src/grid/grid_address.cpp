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

bool grid_may_learn_node(grid_t& grid) {
  u64 n = 0;
  for (u64 i = 0; i < array_size(grid.node_list); ++i) {
    const gridnode_t* node = *array_get(grid.node_list, i);
    n += node->is_network && !node->is_private && !node->is_local;
  }
  if (n < GRID_MaxLearnedNodes) {
    grid.node_limit_logged = false;
    return true;
  }
  if (!grid.node_limit_logged)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "GRID node limit reached (%llu nodes): ignoring new nodes",
               (unsigned long long)GRID_MaxLearnedNodes);
  grid.node_limit_logged = true;
  return false;
}

}  // namespace zu
