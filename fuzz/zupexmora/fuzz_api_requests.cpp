// API request texts -> the API hub, sent the way a running script sends them:
// each text is parsed, converted to a message and answered (SetConfig and
// Shutdown by the hub, the rest refused, since this hub has no grid), and the
// answer is written back as JSON. Fails when an answer does not come, is no
// JSON, or when an input leaves an assertion, a pending request or a block behind.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "zu/app/app_context.h"
#include "zu/app/app_ids.h"
#include "zu/app/app_info.h"
#include "zu/camera/camera_ag.h"
#include "zu/core/core_msgnode.h"

using namespace zu;

namespace {

msgnode_t g_script;
msgwriter_t g_writer;
int g_answers = 0;

void on_answer(msgnode_t*, const msg_t* msg, void*) {
  if (msg_type(msg) != MSGTYPE_Reply) return;
  g_answers++;
  string_t text;
  string_init(text);
  if (!msg_is_nack(msg) && msgdata_get_str(msg_data(msg), nullptr, APPFIELD_JSONContent, text))
    fuzz::require_json(text, 0);
}

void one_round(const char* data, size_t size) {
  // Texts never hold a NUL (the links turn a frame with one into no text).
  string_t text;
  string_init(text);
  const void* nul = memchr(data, 0, size);
  string_set_n(text, data, nul ? size_t(static_cast<const char*>(nul) - data) : size);
  msgwriter_lock(g_writer);
  msgwriter_push(g_writer, APPMSG_APICommand, MSGDATATYPE_Object);
  msgwriter_add_str(g_writer, APPFIELD_JSONContent, text);
  msg_t* msg = nullptr;
  msgwriter_pop(g_writer, &msg);
  appcontext_t ctx;
  appcontext_acquire(ctx);
  appapi_t& hub = *appcontext_api(ctx);
  g_answers = 0;
  msgnode_send_request(g_script, hub.node.id, 0, msg);
  msgwriter_unlock(g_writer);
  string_free(text);
  for (int i = 0; i < 4; ++i) msgchannel_dispatch(0, TIMEUNIT_Zero);
  if (g_answers != 1 || !array_is_empty(hub.pending.tasks)) {
    fprintf(stderr, "%d answers, %d requests pending\n", g_answers, int(array_size(hub.pending.tasks)));
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    fuzz::start();
    static char folder[] = "/tmp/zu_fuzz_api_XXXXXX";
    if (mkdtemp(folder)) setenv("XDG_DATA_HOME", folder, 1);
    set_appinfo(&tavrix4_appinfo);
    context_init(tavrix4_appinfo.display_name, tavrix4_appinfo.version, 0);
    appids_register_all();
    camerafield_register();
    gridfield_register();
    gridmsg_register();
    appcontext_t ctx;
    appcontext_acquire(ctx);
    appapi_t& hub = *appcontext_api(ctx);
    msgnode_attach(hub.node, appapi_handle_message, &hub);
    msgnode_init(g_script);
    msgnode_attach(g_script, on_answer, nullptr);
    msgwriter_init(g_writer);
    // Values that live until shutdown once set, and storage kept for the next
    // text, are made here: a round sees only what an input leaves behind.
    const char* warm[] = {
        R"({"msg_type": "Request", "msg_id": "SetConfig", "ConfigKey": "zu.resource_cache", "ConfigValue": "5"})",
        R"({"msg_type": "Request", "msg_id": "SetConfig", "ConfigKey": "zucamera.cache_images", "ConfigValue": "x"})",
        R"({"msg_type": "Request", "msg_id": "SetConfig", "ConfigKey": "zucamera.num_test_devices", "ConfigValue": "0"})",
        R"({"msg_type": "Request", "msg_id": "SetConfig", "ConfigKey": "zucamera.test_photo_path", "ConfigValue": ""})",
        R"({"msg_type": "Request", "msg_id": "SetConfig", "ConfigKey": "zuimage.max_texture_size", "ConfigValue": "1"})",
        R"({"msg_type": "Request", "msg_id": "SetConfig", "ConfigKey": "zupexmora.api_timeout", "ConfigValue": "60"})",
        R"({"msg_type": "Request", "msg_id": "SetConfig", "ConfigKey": "zupexmora.texture_agelimit", "ConfigValue": "1"})",
        R"({"msg_type": "Request", "msg_id": "SetConfig", "ConfigKey": "zupexmora.texture_loadlimit", "ConfigValue": "1"})",
        R"({"msg_type": "Request", "msg_id": "Shoot", "CameraSelection": "All", "Nested": [1, {"a": 2}]})",
        "{ broken",
    };
    for (const char* w : warm) one_round(w, strlen(w));
    return true;
  }();
  (void)started;
  const fuzz::round_t round = fuzz::round_begin();
  one_round(reinterpret_cast<const char*>(data), size);
  fuzz::round_end(round);
  return 0;
}
