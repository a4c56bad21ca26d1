#pragma once
// The fixtures of the models' and commands' tests: the application context with
// its grid started and its local node answered by a stand-in camera server that
// records every request; no application object is needed.
#include <QAbstractItemModelTester>
#include <chrono>

#include "app_support.h"
#include "barcode_support.h"
#include "grid_fixture.h"
#include "gui/gui_prompts.h"
#include "zu/app/app_logic.h"

namespace zu::test {

// Fails the program at the first broken model rule.
inline std::unique_ptr<QAbstractItemModelTester> model_tester(QAbstractItemModel* model) {
  return std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
}

// Runs the logic's updates as the window's tick does until `done` holds; bounded in
// real time, since the camera thread runs on its own.
template <class Pred>
bool applogic_update_until(applogic_t& logic, Pred done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    applogic_update(logic, 16, TIMEUNIT_Milliseconds);
  }
  return true;
}

// The grid started, its local node answered by `server`, downloads into `folder`.
inline void start_served_grid(grid_t& g, server_t& server, const std::string& folder) {
  string_set_std(g.options.camera.download_path, folder);
  ASSERT_TRUE(grid_start(g));
  grid_set_local_address(g, text_t("10.0.0.1"), text_t("tcp://10.0.0.1:7000"));
  msgnode_init(server.node);
  ASSERT_TRUE(msgnode_attach(server.node, server_handler, &server));
  grid_open_node(g, g.local_node, ZU_STR("thread"), server.node.id, nullptr, nullptr, nullptr);
}

inline void stop_served_grid(grid_t& g, server_t& server) {
  grid_stop(g);
  msgnode_detach(server.node);
  msgnode_free(server.node);
}

class GuiGridTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    clock_override_set(s64(1700000000) * 1000000, 1000000000ull);
    start_served_grid(grid(), server, make_temp_dir("gui_download"));
  }
  void TearDown() override {
    actions_override_prompts(nullptr);
    // A barcode thread left running would keep the application context, and with it
    // this test's grid, alive into the next test.
    if (barcode_open) {
      appbarcode_close(*appcontext_barcode(app));
      appbarcode_set_grid(*appcontext_barcode(app), appbarcodegrid_t{});
    }
    barcode_thread_stop(logic());
    stop_served_grid(grid(), server);
    AppTest::TearDown();
  }
  grid_t& grid() { return *appcontext_grid(app); }
  // The barcode service open on this thread for the test, nothing recorded on the grid.
  appbarcode_t& open_barcode_service() {
    appbarcode_t& svc = *appcontext_barcode(app);
    barcode_service_start(svc, appbarcodegrid_t{});
    barcode_open = true;
    return svc;
  }
  // Delivers what the grid sent to the stand-in server.
  void pump() { msgchannel_dispatch(0, TIMEUNIT_Zero); }
  // The ids of the requests the server received, in order.
  std::vector<u16> sent() {
    pump();
    std::vector<u16> ids;
    for (const msg_t& m : server.requests) ids.push_back(msg_id(&m));
    return ids;
  }
  void forget() {
    pump();
    server.requests.clear();
    server.frames.clear();
  }
  const msgdata_t* last_body(u16 id) {
    pump();
    for (auto it = server.frames.rbegin(); it != server.frames.rend(); ++it)
      if (msg_id(as_msg(*it)) == id) return msg_data(as_msg(*it));
    return nullptr;
  }

  gridcamera_t* add_camera(const std::string& key, const std::string& name, camerastatus_t status,
                           const std::string& group = "") {
    gridcamera_t* c = grid_find_camera(grid(), text_t(key), true);
    c->camera.status = status;
    camerametadatarecord_set_name(c->camera.metadata, text_t(name));
    if (!group.empty()) camerametadatarecord_set_group(c->camera.metadata, text_t(group));
    gridnode_add_camera(grid().local_node, c);
    return c;
  }
  gridphoto_t* add_photo(const std::string& key, const std::string& name, photolocation_t where, bool saved) {
    gridphoto_t* p = grid_find_photo(grid(), text_t(key), true);
    p->photo.location = where;
    string_set_std(p->photo.name, name);
    p->photo.is_image = true;
    p->saved = saved;
    return p;
  }
  gridnode_t* add_node(const std::string& key, const std::string& name) {
    gridnode_t* n = grid_find_node(grid(), text_t(key), true);
    n->is_network = true;
    string_set_std(n->name, name);
    return n;
  }

  server_t server;
  bool barcode_open = false;
};

// Answers every prompt as a test tells it and keeps what was asked.
class ScriptedPrompts : public ActionsPrompts {
 public:
  bool answer = true;  // OK or Cancel
  QString text;        // what getText gives on OK
  int number = 0;      // what getInt gives on OK
  deleteanswer_t deletion{true, false};

  struct asked_t {
    QString title, label, initial;
    int value = 0, min = 0, max = 0, step = 0;
  };
  std::vector<asked_t> asked;
  int confirmations = 0;
  int refusals = 0;

  bool getText(QWidget*, const QString& title, const QString& label, const QString& initial, QString& out) override {
    asked.push_back({title, label, initial});
    if (answer) out = text;
    return answer;
  }
  bool getInt(QWidget*, const QString& title, const QString& label, int value, int min, int max, int step,
              int& out) override {
    asked.push_back({title, label, QString(), value, min, max, step});
    if (answer) out = number;
    return answer;
  }
  bool warn(QWidget*, const QString& title, const QString& label) override {
    asked.push_back({title, label, QString()});
    return answer;
  }
  void refuse(QWidget*, const QString& title, const QString& label) override {
    asked.push_back({title, label, QString()});
    refusals++;
  }
  bool confirmClean() override { return confirmations++, answer; }
  bool confirmFormat() override { return confirmations++, answer; }
  deleteanswer_t confirmDelete(const photoselection_t&) override {
    confirmations++;
    return answer ? deletion : deleteanswer_t{false, false};
  }
  QString file;  // what getOpenFileName gives on OK
  QString getOpenFileName(QWidget*, const QString& caption, const QString& folder, const QString& filter) override {
    asked.push_back({caption, filter, folder});
    return answer ? file : QString();
  }
};

}  // namespace zu::test
