#pragma once
// The API tests' ground: a grid on this thread whose local node leads to a
// stand-in camera server (it answers, refuses or holds what it gets), the hub of
// the application context opened on that grid, a ZeroMQ context for the links,
// and Python clients run as child processes whose output lines drive a test.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zmq.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app_support.h"
#include "zu/app/app_ids.h"
#include "zu/core/core_msgregistry.h"
#include "zu/grid/grid.h"

extern char** environ;

namespace zu::test {

enum standinmode_t { STANDIN_Reply, STANDIN_Nack, STANDIN_Hold };

struct standin_t {
  msgnode_t node;
  standinmode_t mode = STANDIN_Reply;
  std::vector<msg_t> requests;
  std::vector<msg_t> held;
};

inline void standin_handler(msgnode_t* node, const msg_t* msg, void* userctx) {
  standin_t* s = static_cast<standin_t*>(userctx);
  if (msg_type(msg) != MSGTYPE_Request) return;
  s->requests.push_back(*msg);
  if (s->mode == STANDIN_Hold)
    s->held.push_back(*msg);
  else if (s->mode == STANDIN_Nack)
    msgnode_send_nack(*node, msg, nullptr);
  else
    msgnode_send_reply(*node, msg, nullptr);
}

// A child process with its output read line by line as it comes.
struct child_t {
  pid_t pid = -1;
  int out = -1;
  std::string pending;
  std::string all;
  int status = -1;

  // With `env`, the child sees only those variables.
  bool start(const std::vector<std::string>& args, const std::vector<std::string>* env = nullptr) {
    std::vector<std::string> a = args, e = env ? *env : std::vector<std::string>{};
    std::vector<char*> argv, envp;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out = fds[0];
    fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
    return rc == 0;
  }
  // The next whole line, when one has come.
  bool line(std::string& text) {
    char buf[4096];
    ssize_t n;
    while (out >= 0 && (n = read(out, buf, sizeof buf)) > 0) {
      pending.append(buf, size_t(n));
      all.append(buf, size_t(n));
    }
    const size_t end = pending.find('\n');
    if (end == std::string::npos) return false;
    text = pending.substr(0, end);
    pending.erase(0, end + 1);
    return true;
  }
  // Reads what has come so far; true once `needle` has been printed.
  bool printed(const std::string& needle) {
    std::string ignored;
    while (line(ignored)) {
    }
    return all.find(needle) != std::string::npos;
  }
  bool exited() {
    if (status >= 0) return true;
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) != pid) return false;
    status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return true;
  }
  ~child_t() {
    if (status < 0 && pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
};

// A TCP port nobody listens on now.
inline int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

inline std::string tcp_endpoint(int port) { return "tcp://127.0.0.1:" + std::to_string(port); }

class ApiTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    appids_register_all();
    folder = make_temp_dir("api");
    gridsetup_t setup;
    gridsetup_init(setup);
    string_set_cstr(setup.name, "apitest");
    string_set_cstr(setup.version, "v4.28");
    path_set(setup.data_folder, text_t(folder));
    grid_init(grid, setup);
    gridsetup_free(setup);
    EXPECT_TRUE(grid_start(grid));
    msgnode_init(server.node);
    EXPECT_TRUE(msgnode_attach(server.node, standin_handler, &server));
    grid_open_node(grid, grid.local_node, ZU_STR("thread"), server.node.id, nullptr, nullptr, nullptr);
    zmq = zmq_ctx_new();
    appapi_open(hub(), grid);
  }
  void TearDown() override {
    externalapi_close(api());
    lrplugin_close(lr());
    appapi_close(hub(), grid);
    grid_stop(grid);
    msgnode_detach(server.node);
    msgnode_free(server.node);
    grid_free(grid);
    zmq_ctx_term(zmq);
    AppTest::TearDown();
  }

  appapi_t& hub() { return *appcontext_api(app); }
  externalapi_t& api() { return *appcontext_externalapi(app); }
  lrplugin_t& lr() { return *appcontext_lrplugin(app); }

  // Runs the messages of this thread and both links once.
  void pump() {
    externalapi_update(api());
    lrplugin_update(lr());
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    appapi_update(hub());
  }
  // Answers every request the stand-in holds.
  void release(bool ok = true) {
    std::vector<msg_t> held = std::move(server.held);
    server.held.clear();
    for (const msg_t& m : held)
      ok ? msgnode_send_reply(server.node, &m, nullptr) : msgnode_send_nack(server.node, &m, nullptr);
  }
  // Opens the External API on two fresh loopback ports.
  void open_api() {
    server_endpoint = tcp_endpoint(free_port());
    publisher_endpoint = tcp_endpoint(free_port());
    string_set_std(options().apiServerEndpoint, server_endpoint);
    string_set_std(options().apiPublisherEndpoint, publisher_endpoint);
    options().enableAPI = true;
    externalapi_reconfigure(api(), zmq);
    ASSERT_NE(api().link.server_socket, nullptr);
  }

  // Runs the Python client's scenario while pumping; every line it prints goes
  // to `on_line`, and `on_pump` runs after each pump. The client's exit code (0
  // when all its checks held).
  int run_client(const std::string& script, const std::vector<std::string>& args,
                 const std::function<void(const std::string&)>& on_line = nullptr,
                 const std::function<void()>& on_pump = nullptr) {
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(API_CLIENTS) + "/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    child_t child;
    EXPECT_TRUE(child.start(argv));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string text;
    while (!child.exited()) {
      pump();
      while (child.line(text))
        if (on_line) on_line(text);
      if (on_pump) on_pump();
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the client never finished:\n" << child.all;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a real process: no clock seam
    }
    while (child.line(text))
      if (on_line) on_line(text);
    client_output = child.all;
    return child.status;
  }

  std::string folder;
  grid_t grid{};
  standin_t server;
  void* zmq = nullptr;
  std::string server_endpoint, publisher_endpoint;
  std::string client_output;
};

}  // namespace zu::test
