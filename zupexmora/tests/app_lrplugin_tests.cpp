// The Lightroom link against a Python stand-in for the plug-in (plain TCP
// listeners), and the plug-in installer's layout.
#include "api_support.h"
#include "zu/core/core_file.h"
#include "zu/core/core_record.h"

namespace zu::test {
namespace {

// Opens the record by name on each call, so it shows the value current at that moment. The default
// "unset" keeps a record nobody has written apart from one set to "false".
std::string cache_images() {
  stringrecord_t r;
  stringrecord_init(r);
  stringrecord_open_default(r, ZU_STR("zucamera.cache_images"), ZU_STR("unset"));
  const std::string value = string_to_std(stringrecord_get(r));
  stringrecord_free(r);
  return value;
}

class LightroomTest : public ApiTest {
 protected:
  // Sends an event with the given id and an empty object as body through the grid's relay node,
  // the way grid news reaches the Lightroom link. The writer stays locked until the event is sent,
  // because the popped message still belongs to it.
  void relay(u16 id) {
    msgwriter_t w;
    msgwriter_init(w);
    msgwriter_lock(w);
    msgwriter_push(w, id, MSGDATATYPE_Object);
    msg_t* event = nullptr;
    msgwriter_pop(w, &event);
    msgnode_send_event(grid.node_relayevent, event);
    msgwriter_unlock(w);
    msgwriter_free(w);
  }
};

// The Python script plays the plug-in on two ports and steers the test by the lines it prints. An
// exit code of 0 means its own checks of the replies and events passed.
TEST_F(LightroomTest, ThePlugInsRequestsAreAnsweredLineByLineOnItsOtherConnectionAcrossARestart) {
  const int server_port = free_port(), publisher_port = free_port();
  string_set_std(options().lightroomServerEndpoint, tcp_endpoint(server_port));
  string_set_std(options().lightroomPublisherEndpoint, tcp_endpoint(publisher_port));
  options().enableLightroomPlugin = true;
  lrplugin_reconfigure(lr(), zmq);
  std::string cache_while_connected;
  bool events = false;
  int tick = 0;
  EXPECT_EQ(run_client(
                "lr_plugin.py", {std::to_string(server_port), std::to_string(publisher_port)},
                [&](const std::string& line) {
                  // Has to be sampled inside the callback: once the plug-in has gone the value is
                  // back to "false", as checked further down.
                  if (line == "check-cache") cache_while_connected = cache_images();
                  if (line == "events") events = true;
                },
                [&] {
                  // Nothing is counted until the script asks for events. After that every 20th
                  // call sends both, at 20, 40 and so on, until the script ends.
                  if (!events || ++tick % 20 != 0) return;
                  relay(GRIDMSG_CameraUpdated);
                  relay(GRIDMSG_LiveviewUpdated);  // the plug-in takes live view regardless
                }),
            0)
      << client_output;
  EXPECT_EQ(cache_while_connected, "true");
  // The link learns of the lost connection only while it is pumped, so the condition pumps before
  // it looks.
  EXPECT_TRUE(wait_until([&] {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a real process: no clock seam
    return !lrplugin_is_connected(lr());
  }));
  EXPECT_EQ(cache_images(), "false");
  // Two connections and two disconnections come from the plug-in's restart. The server line
  // further down appears once, so this side stayed open throughout.
  EXPECT_EQ(log.count("lightroom plugin: connected", LOGLEVEL_Info), 2u);
  EXPECT_EQ(log.count("lightroom plugin: disconnected", LOGLEVEL_Info), 2u);
  EXPECT_EQ(log.count("ignoring Lightroom request to shutdown", LOGLEVEL_Info), 1u);
  EXPECT_EQ(log.count("opened Lightroom plugin request server on:  " + tcp_endpoint(server_port)), 1u);
  lrplugin_close(lr());
  EXPECT_EQ(log.count("closed Lightroom plugin", LOGLEVEL_Info), 1u);
}

TEST_F(LightroomTest, WithoutThePlugInRepliesAndEventsAreDroppedAndNothingIsRead) {
  string_set_std(options().lightroomServerEndpoint, tcp_endpoint(free_port()));
  string_set_std(options().lightroomPublisherEndpoint, tcp_endpoint(free_port()));
  options().enableLightroomPlugin = true;
  lrplugin_reconfigure(lr(), zmq);
  // Twenty rounds give the link time to try to connect, though nothing listens on either port.
  for (int i = 0; i < 20; ++i) pump();
  EXPECT_FALSE(lrplugin_is_connected(lr()));
  EXPECT_EQ(lr().link.request_in, 0u);
  // With no connection the event is dropped with a warning and not queued, so events_sent stays 0.
  lrplugin_publish(lr(), ZU_STR("{}"));
  EXPECT_EQ(lr().link.events_sent, 0u);
  EXPECT_TRUE(log.contains("failed to send Lightroom plugin", LOGLEVEL_Warning)) << log.dump();
}

class LightroomInstallTest : public AppTest {};

TEST_F(LightroomInstallTest, OnlyTopLevelFilesAreCopiedAndTheLocationFileNamesTheProgram) {
  const std::string root = make_temp_dir("lrinstall");
  write_file(root + "/plugin/Info.lua", "return {}\n");
  write_file(root + "/plugin/Link.lua", "-- link\n");
  write_file(root + "/plugin/sub/Deep.lua", "-- not copied\n");
  write_file(root + "/modules/Pexmora4.lrplugin/Link.lua", "old");  // replaced
  const std::string target = root + "/modules/Pexmora4.lrplugin";
  path_t source_path, target_path;
  path_init(source_path);
  path_init(target_path);
  path_set(source_path, text_t(root + "/plugin"));
  path_set(target_path, text_t(target));
  // Copies Info.lua and Link.lua, overwriting the old Link.lua, skips the sub folder, and writes
  // the program path given as third argument into PX4Location.txt.
  EXPECT_TRUE(lrplugin_install_files(source_path, target_path, text_t("/opt/tavrix 4/tavrix4")));
  EXPECT_EQ(read_file(target + "/Info.lua"), "return {}\n");
  EXPECT_EQ(read_file(target + "/Link.lua"), "-- link\n");
  EXPECT_FALSE(std::filesystem::exists(target + "/sub"));
  EXPECT_EQ(read_file(target + "/PX4Location.txt"), "/opt/tavrix 4/tavrix4");  // no BOM, no newline
  EXPECT_EQ(log.count("copying plugin file:  " + target + "/Info.lua", LOGLEVEL_Info), 1u);
  // A missing plug-in folder fails, and the location file is still written.
  path_set(source_path, text_t(root + "/none"));
  // None of the folders below "new" exist yet, so the installer has to create the whole chain
  // before it can write the location file.
  path_set(target_path, text_t(root + "/new/Adobe/Lightroom/Modules/Pexmora4.lrplugin"));
  EXPECT_FALSE(lrplugin_install_files(source_path, target_path, text_t("/x")));
  EXPECT_EQ(read_file(root + "/new/Adobe/Lightroom/Modules/Pexmora4.lrplugin/PX4Location.txt"), "/x");
  path_free(source_path);
  path_free(target_path);
}

TEST_F(LightroomInstallTest, TheShippedPlugInInstallsUnderTheUsersApplicationData) {
  ASSERT_TRUE(lrplugin_install()) << log.dump();
  const std::string target = std::string(std::getenv("XDG_DATA_HOME")) + "/Adobe/Lightroom/Modules/Pexmora4.lrplugin";
  EXPECT_TRUE(std::filesystem::exists(target + "/Info.lua"));
  // /proc/self/exe links to the running executable, here the test program, so the location file
  // must name the process that did the installing.
  EXPECT_EQ(read_file(target + "/PX4Location.txt"), std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_TRUE(log.contains("installing Lightroom plugin to: " + target));
}

}  // namespace
}  // namespace zu::test
