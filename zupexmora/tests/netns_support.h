#pragma once
// Two network namespaces joined by a veth pair (10.231.0.1 and 10.231.0.2, both
// ends created inside the namespaces, so the machine's own interfaces never see
// a frame), and child processes run inside them whose output is read for
// markers. Needs root; the maker reports why it could not.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zu::test {

struct netns_pair_t {
  std::string a, b;  // namespace names
  bool made = false;
};

inline bool netns_sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool netns_run(const std::string& ns, const std::string& command) {
  return netns_sh("ip netns exec " + ns + " " + command);
}

inline std::string netns_address(int side) { return "10.231.0." + std::to_string(side); }

inline bool netns_pair_make(netns_pair_t& p, const std::string& tag) {
  p.a = "zu" + tag + "a" + std::to_string(getpid());
  p.b = "zu" + tag + "b" + std::to_string(getpid());
  if (geteuid() != 0 || !netns_sh("ip netns add " + p.a)) return false;
  if (!netns_sh("ip netns add " + p.b)) {
    netns_sh("ip netns del " + p.a);
    return false;
  }
  p.made = true;
  const std::string sides[2] = {p.a, p.b};
  bool ok = netns_run(p.a, "ip link add va type veth peer name vb netns " + p.b);
  for (int i = 0; i < 2 && ok; ++i) {
    const std::string dev = i == 0 ? "va" : "vb";
    ok = netns_run(sides[i], "ip link set lo up") &&
         netns_run(sides[i], "ip addr add " + netns_address(i + 1) + "/24 dev " + dev) &&
         netns_run(sides[i], "ip link set " + dev + " up") &&
         netns_run(sides[i], "ip route add default dev " + dev);
  }
  return ok;
}

inline void netns_pair_free(netns_pair_t& p) {
  if (!p.made) return;
  netns_sh("ip netns del " + p.a);
  netns_sh("ip netns del " + p.b);
  p.made = false;
}

struct netns_child_t {
  pid_t pid = -1;
  std::string path;  // its standard output and error
  std::string seen;
};

// Runs this program inside the namespace with extra environment; its output goes
// to a file, so a child never waits for the test to read it.
inline netns_child_t netns_spawn(const std::string& ns, const std::vector<std::string>& args,
                                 const std::vector<std::pair<std::string, std::string>>& env,
                                 const std::string& out_path) {
  netns_child_t c;
  c.path = out_path;
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return c;
  std::vector<std::string> words = {"ip", "netns", "exec", ns, "/proc/self/exe"};
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) words.back().assign(self, size_t(n));
  words.insert(words.end(), args.begin(), args.end());
  c.pid = fork();
  if (c.pid == 0) {
    dup2(out, 1);
    dup2(out, 2);
    close(out);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp("ip", argv.data());
    _exit(127);
  }
  close(out);
  return c;
}

// Rereads the child's output until the marker shows (true) or the time is up.
inline bool netns_wait_for(netns_child_t& c, const std::string& marker, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    std::ifstream in(c.path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    c.seen = text.str();
    if (c.seen.find(marker) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    usleep(50000);
  }
}

inline void netns_child_end(netns_child_t& c) {
  if (c.pid > 0) {
    kill(c.pid, SIGTERM);
    waitpid(c.pid, nullptr, 0);
  }
  c.pid = -1;
}

}  // namespace zu::test
