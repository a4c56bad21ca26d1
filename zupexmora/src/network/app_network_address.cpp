// Which local address the link listens on: the machine's interfaces, the choice
// by hardware address, the check that a chosen address is still present, and the
// hardware address behind an address. The interface list comes through a seam so
// tests describe a machine without touching its real interfaces.
#include <arpa/inet.h>

#include <QNetworkInterface>

#include "zu/app/app_network.h"
#include "zu/core/core_log.h"

namespace zu {

namespace {

bool parse_ipv4(const std::string& text, u32& out) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  out = ntohl(a.s_addr);
  return true;
}

bool is_link_local(u32 ip) { return (ip & 0xffff0000u) == 0xa9fe0000u; }  // 169.254.0.0/16
bool is_loopback_address(u32 ip) { return (ip >> 24) == 127; }

// Refills link.scratch and returns a reference to it, so the result holds only until the next call
// on the same link. Without an interfaces callback the list is empty and the callers find nothing.
const std::vector<netinterface_t>& machine(appnetwork_t& link) {
  link.scratch.clear();
  if (link.interfaces) link.interfaces(link.scratch, link.interfaces_userctx);
  return link.scratch;
}

}  // namespace

// Appends to `out` without clearing it. IPv6 addresses are listed too, as text;
// appnetwork_choose_address drops them when they fail to parse.
void netinterfaces_platform(std::vector<netinterface_t>& out, void*) {
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    netinterface_t n;
    n.index = u32(i.index());
    n.name = i.humanReadableName().toStdString();
    n.mac = i.hardwareAddress().toStdString();
    n.up = i.flags().testFlag(QNetworkInterface::IsUp);
    n.loopback = i.flags().testFlag(QNetworkInterface::IsLoopBack);
    for (const QNetworkAddressEntry& e : i.addressEntries()) n.addresses.push_back(e.ip().toString().toStdString());
    out.push_back(std::move(n));
  }
}

// A non-empty wanted_mac is strict: if no usable address carries it, the result is false and `out`
// stays empty, with no fallback to another interface. link.addresses is refilled in either case
// with the usable addresses found, link-local ones included.
bool appnetwork_choose_address(appnetwork_t& link, const string_t& wanted_mac, string_t& out) {
  string_clear(out);
  stringarray_clear(link.addresses);
  const std::vector<netinterface_t>& all = machine(link);
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Network, "found %d network interfaces to check", int(all.size()));
  const std::string wanted = string_to_std(wanted_mac);
  std::string first, match, link_local;
  for (const netinterface_t& i : all) {
    for (const std::string& a : i.addresses) {
      const char* text = a.c_str();
      u32 ip = 0;
      if (i.loopback || !parse_ipv4(a, ip) || is_loopback_address(ip)) {
        log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Network, "ignoring host address (unusable): %s (%s, %s)", text,
                   i.mac.c_str(), i.name.c_str());
        continue;
      }
      if (!i.up) {
        log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Network, "ignoring host address (down):     %s (%s, %s)", text,
                   i.mac.c_str(), i.name.c_str());
        continue;
      }
      string_t entry;
      string_init_const(entry, text);
      stringarray_append(link.addresses, entry);
      bool is_first = false, is_match = false;
      if (!is_link_local(ip)) {
        if (first.empty()) first = a, is_first = true;
        // The hardware address is compared as exact text, so case and separators count. The first
        // matching address wins.
        if (match.empty() && !wanted.empty() && i.mac == wanted) match = a, is_match = true;
      } else if (link_local.empty()) {
        link_local = a;
      }
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "checking host address (up):       %s (%s, %s)%s%s", text,
                 i.mac.c_str(), i.name.c_str(), is_first ? "+" : "", is_match ? "*" : "");
    }
  }
  std::string chosen = match;
  if (chosen.empty() && wanted.empty()) {
    chosen = first;
    if (chosen.empty() && !link_local.empty()) {
      chosen = link_local;
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network,
                 "local IP address indicates possible problem with network connectivity: %s", chosen.c_str());
    }
  }
  if (chosen.empty()) return false;
  string_set_std(out, chosen);
  return true;
}

// Compares text against the addresses of all interfaces in a fresh list; the `up` flag plays no
// part.
bool appnetwork_check_interface(appnetwork_t& link, const string_t& address) {
  if (string_is_empty(address)) return false;
  const std::string wanted = string_to_std(address);
  for (const netinterface_t& i : machine(link))
    for (const std::string& a : i.addresses)
      if (a == wanted) return true;
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Network, "network interface is down: %s", string_cstr(address));
  return false;
}

// When no interface holds the address, `mac` and `index` are left as they were.
bool appnetwork_lookup_mac(appnetwork_t& link, const string_t& address, string_t& mac, u32& index) {
  const std::string wanted = string_to_std(address);
  for (const netinterface_t& i : machine(link))
    for (const std::string& a : i.addresses) {
      if (a != wanted) continue;
      index = i.index;
      string_set_std(mac, i.mac);
      log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "MAC address: %s (%s)", i.mac.c_str(), string_cstr(address));
      return true;
    }
  return false;
}

}  // namespace zu
