// The embedded interpreter run on the test's own thread: output into the log,
// outcomes, fresh globals, the apphooks replies and events through a stand-in hub.
#include <functional>

#include "app_support.h"
#include "zu/app/app_ids.h"
#include "zu/app/app_python.h"
#include "zu/core/core_stringarray.h"

namespace zu::test {
namespace {

// Holds the answers for the script's requests. Without serve, reply and event stay as set, so a
// second request would get the same event and reply again.
struct hub_t {
  bool nack = false;         // answer with a bare Nack
  std::string reply;         // else reply with this JSON
  std::string event;         // published before the answer when not empty
  // When set, picks the reply and the event for each request instead.
  std::function<void(const std::string& request, std::string& reply, std::string& event)> serve;
  // Texts in arrival order. hub_handle adds the current request before it calls serve, so serve
  // finds its own request already counted here.
  std::vector<std::string> requests;
  msgnode_t node;
  msgwriter_t writer;
};

// Answers one request from the script: records its JSON text, lets serve choose the answer if it
// is set, then sends the optional event followed by a nack or a reply. Messages that are not
// requests are ignored, and userctx must be the hub_t given when the node was attached.
void hub_handle(msgnode_t*, const msg_t* msg, void* userctx) {
  hub_t& hub = *static_cast<hub_t*>(userctx);
  if (msg_type(msg) != MSGTYPE_Request) return;
  string_t text;
  string_init(text);
  msgdata_get_str(msg_data(msg), nullptr, APPFIELD_JSONContent, text);
  hub.requests.push_back(string_to_std(text));
  string_free(text);
  if (hub.serve) {
    // Without this, an event chosen for one request would go out again with the next one. The
    // reply is not cleared, so serve has to set it whenever the last one no longer fits.
    hub.event.clear();
    hub.serve(hub.requests.back(), hub.reply, hub.event);
  }
  // Wraps a JSON text as the single field of a new message and returns what the pop hands out. It
  // uses the hub's one writer, so it may be called only while that writer is locked.
  auto build = [&](u16 id, const std::string& json) {
    msg_t* out = nullptr;
    text_t body(json);
    msgwriter_push(hub.writer, id, MSGDATATYPE_Object);
    msgwriter_add_str(hub.writer, APPFIELD_JSONContent, body);
    msgwriter_pop(hub.writer, &out);
    return out;
  };
  msgwriter_lock(hub.writer);
  // The event goes out before the answer, so a script that already has its reply can expect the
  // event too.
  if (!hub.event.empty()) msgnode_send_event(hub.node, build(APPMSG_APIEvent, hub.event));
  if (hub.nack)
    msgnode_send_nack(hub.node, msg, nullptr);
  else
    msgnode_send_reply(hub.node, msg, build(APPMSG_APICommand, hub.reply));
  msgwriter_unlock(hub.writer);
}

class PythonTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    appids_register_all();
    dir = make_temp_dir("python");
    ASSERT_TRUE(pythoninterp_acquire(interp));
    msgnode_init(hub.node);
    msgwriter_init(hub.writer);
    // The node keeps working with the address of hub, so TearDown detaches it before the node and
    // the writer are freed.
    msgnode_attach(hub.node, hub_handle, &hub);
    pythoninterp_set_hub(interp, hub.node.id);
    string_init(result);
  }
  void TearDown() override {
    string_free(result);
    msgnode_detach(hub.node);
    msgnode_free(hub.node);
    msgwriter_free(hub.writer);
    AppTest::TearDown();
  }
  std::string script(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    write_file(path, text);
    return path;
  }
  // Writes the source to script.py and runs it, so a second call in a test replaces the first
  // script. The locals are a flat list of names and values: {"name", "value"} gives the script a
  // variable name holding 'value'.
  bool run(const std::string& text, const std::vector<std::string>& locals = {},
           const std::vector<std::string>& argv = {}) {
    text_t path(script("script.py", text));
    stringarray_t a, l;
    stringarray_init(a);
    stringarray_init(l);
    for (const std::string& s : argv) stringarray_append(a, text_t(s));
    for (const std::string& s : locals) stringarray_append(l, text_t(s));
    // The interpreter takes argv before the locals, the reverse of this helper's own parameters.
    const bool ok = pythoninterp_run(interp, path, a, l, result);
    stringarray_free(a);
    stringarray_free(l);
    return ok;
  }
  // Counts entries whose whole text and level match, so a check for 1 also fails when a line is
  // logged twice.
  size_t lines_equal(const std::string& text, u32 level) {
    size_t n = 0;
    for (const logline_t& line : log.lines())
      if (line.text == text && line.level == level) ++n;
    return n;
  }

  std::string dir;
  pythoninterp_t interp{};
  hub_t hub;
  string_t result;
};

// Text is held until a write ends in a newline: 'first ' waits for 'second\n' and both become one
// entry. A single write of 'a\nb\n' stays one entry with its inner newline, and only the last
// newline is dropped. 'tail' has no newline and comes out when the script ends.
TEST_F(PythonTest, OutputIsLoggedOneLineAtATimeAndTheRestAtTheEnd) {
  EXPECT_TRUE(run("import sys\n"
                  "sys.stdout.write('first ')\n"
                  "sys.stdout.write('second\\n')\n"
                  "sys.stdout.write('a\\nb\\n')\n"
                  "sys.stderr.write('bad\\n')\n"
                  "sys.stdout.write('tail')\n"));
  EXPECT_EQ(lines_equal("first second", LOGLEVEL_Info), 1u) << log.dump();
  EXPECT_EQ(lines_equal("a\nb", LOGLEVEL_Info), 1u) << log.dump();
  EXPECT_EQ(lines_equal("bad", LOGLEVEL_Error), 1u) << log.dump();
  EXPECT_EQ(lines_equal("tail", LOGLEVEL_Info), 1u) << log.dump();
  EXPECT_TRUE(log.contains("script completed", LOGLEVEL_Info));
}

TEST_F(PythonTest, OutputThatNeverEndsItsLineIsLoggedInPieces) {
  // 3000 writes of 1000 characters make 3,000,000 without a newline. They must arrive as three
  // entries whose sizes add up to the full amount, so nothing is lost or doubled where the text is
  // cut. Changing the size at which held text is logged can change the count of three.
  EXPECT_TRUE(run("import sys\nfor _ in range(3000):\n    sys.stdout.write('x' * 1000)\n"));
  size_t pieces = 0, total = 0;
  for (const logline_t& line : log.lines())
    if (!line.text.empty() && line.text.find_first_not_of('x') == std::string::npos) {
      ++pieces;
      total += line.text.size();
    }
  EXPECT_EQ(pieces, 3u);
  EXPECT_EQ(total, 3000000u);
}

TEST_F(PythonTest, ExceptionLogsItsTracebackAtErrorAndFails) {
  EXPECT_FALSE(run("def inner():\n    raise ValueError('broken value')\ninner()\n"));
  bool found = false;
  // rfind with position 0 tests whether the text starts with the heading, so the message and the
  // traceback have to be in one log entry, not one entry per line.
  for (const logline_t& line : log.lines())
    if (line.level == LOGLEVEL_Error && line.text.rfind("script failed, reported error:\nTraceback", 0) == 0) {
      found = true;
      EXPECT_NE(line.text.find("in inner"), std::string::npos) << line.text;
      EXPECT_NE(line.text.find("ValueError: broken value"), std::string::npos) << line.text;
    }
  EXPECT_TRUE(found) << log.dump();
}

// The file cannot be compiled, so none of it runs, yet the caller sees the same false and the log
// an Error entry, as with an exception raised at run time.
TEST_F(PythonTest, SyntaxErrorIsReportedLikeAnyException) {
  EXPECT_FALSE(run("def broken(:\n"));
  EXPECT_TRUE(log.contains("SyntaxError", LOGLEVEL_Error)) << log.dump();
}

// SystemExit must end just the script, not the process that embeds Python. The run counts as
// failed even though the script chose to end.
TEST_F(PythonTest, SysExitIsLoggedAsExitedAndFails) {
  EXPECT_FALSE(run("import sys\nprint('before')\nsys.exit(3)\nprint('after')\n"));
  EXPECT_EQ(lines_equal("script exited", LOGLEVEL_Warning), 1u) << log.dump();
  EXPECT_TRUE(log.contains("before"));
  EXPECT_FALSE(log.contains("after"));
  // The process is still here and the next script runs.
  EXPECT_TRUE(run("x = 1\n"));
}

struct exitcase_t {
  const char* call;
  const char* reason;  // the Error line before "script exited", or none
};

// A script that gives up says why, as Python itself would print it.
TEST_F(PythonTest, AnExitsReasonIsLoggedBeforeExited) {
  // A text is logged as it stands, a non-zero number gets a heading, and another object is logged
  // in its printed form. Status 0 and no status give no reason, but run still returns false for
  // them.
  const exitcase_t cases[] = {
      {"raise SystemExit('no camera found')", "no camera found"},
      {"import sys\nsys.exit(3)", "script exit status: 3"},
      {"import sys\nsys.exit(['a', 1])", "['a', 1]"},
      {"import sys\nsys.exit(0)", nullptr},
      {"import sys\nsys.exit()", nullptr},
  };
  for (const exitcase_t& c : cases) {
    // The counts below are for one case; without clearing, the second case would already find two
    // "script exited" lines.
    log.clear();
    EXPECT_FALSE(run(std::string(c.call) + "\n")) << c.call;
    std::vector<std::string> errors;
    for (const logline_t& line : log.lines())
      if (line.level == LOGLEVEL_Error) errors.push_back(line.text);
    // The whole list of Error entries is compared, so an additional error fails the case as much
    // as a missing one.
    EXPECT_EQ(errors, c.reason ? std::vector<std::string>{c.reason} : std::vector<std::string>{}) << c.call;
    EXPECT_EQ(lines_equal("script exited", LOGLEVEL_Warning), 1u) << c.call;
  }
}

// A function looks up free names in its module's globals. If imports or parameters were put in a
// separate locals dictionary, sep() would raise NameError for os or name, although code at the top
// level could still use them.
TEST_F(PythonTest, FunctionsSeeModuleLevelImportsAndParameters) {
  EXPECT_TRUE(run("import os\n"
                  "def sep():\n"
                  "    return os.sep + name\n"
                  "assert sep() == '/value', sep()\n"
                  "assert __name__ == '__main__'\n",
                  {"name", "value"}))
      << log.dump();
  EXPECT_TRUE(log.contains("script parameter [name]: \"value\"", LOGLEVEL_Info));
}

// Both runs use the same interpreter, so the second passes only if it starts with globals that
// hold neither the first script's variable nor its parameter.
TEST_F(PythonTest, NothingOneRunDefinesIsLeftForTheNext) {
  EXPECT_TRUE(run("leaked = 1\nimport sys\nsys.argv_seen = list(sys.argv)\n", {"param", "1"}));
  EXPECT_TRUE(run("assert 'leaked' not in globals()\nassert 'param' not in globals()\n")) << log.dump();
}

TEST_F(PythonTest, ArgvStartsWithTheScriptPath) {
  EXPECT_TRUE(run("import sys\nassert sys.argv[0].endswith('script.py')\nassert sys.argv[1:] == ['-x', 'two']\n",
                  {}, {"-x", "two"}))
      << log.dump();
  // The log numbers the passed arguments from 0, without the script path: 'two' is argv[1] in the
  // log but sys.argv[2] in Python.
  EXPECT_TRUE(log.contains("script argv[1]: two"));
}

// The failure has to come before the start is logged, so the log never claims that an absent
// script was started.
TEST_F(PythonTest, MissingFileFailsWithoutRunning) {
  text_t path(dir + "/absent.py");
  stringarray_t none;
  stringarray_init(none);
  EXPECT_FALSE(pythoninterp_run(interp, path, none, none, result));
  stringarray_free(none);
  EXPECT_FALSE(log.contains("starting script"));
}

// Twenty calls in under 0.5 s leave less than 25 ms for each on average, so a longer wait inside
// recv_event shows up here.
TEST_F(PythonTest, RecvEventWithoutEventsReturnsNoneAtOnce) {
  EXPECT_TRUE(run("import apphooks, time\n"
                  "start = time.monotonic()\n"
                  "for _ in range(20):\n"
                  "    assert apphooks.recv_event() is None\n"
                  "assert time.monotonic() - start < 0.5, time.monotonic() - start\n"))
      << log.dump();
}

// The hub sends the event first, yet the script reads the reply first and still gets it, so events
// and replies must be held apart. The second recv_event shows that reading an event removes it.
TEST_F(PythonTest, ReplyAndEventReachTheScript) {
  hub.reply = R"({"msg_type": "Reply", "msg_result": true})";
  hub.event = R"({"msg_type": "Event", "msg_id": "CameraUpdated"})";
  EXPECT_TRUE(run("import apphooks\n"
                  "apphooks.send_request('{\"msg_id\": \"Connect\"}')\n"
                  "assert apphooks.recv_reply() == '{\"msg_type\": \"Reply\", \"msg_result\": true}'\n"
                  "assert 'CameraUpdated' in apphooks.recv_event()\n"
                  "assert apphooks.recv_event() is None\n"))
      << log.dump();
  ASSERT_EQ(hub.requests.size(), 1u);
  EXPECT_EQ(hub.requests[0], "{\"msg_id\": \"Connect\"}");
}

// A nack carries no JSON, so the interpreter has to supply a text of its own. The script compares
// it character by character, spaces included, and then checks that it parses.
TEST_F(PythonTest, BareNackReachesTheScriptAsTheDefaultFailureReply) {
  hub.nack = true;
  EXPECT_TRUE(run("import apphooks, json\n"
                  "apphooks.send_request('{}')\n"
                  "r = apphooks.recv_reply()\n"
                  "assert r == '{ \"msg_type\": \"Reply\", \"msg_id\": 0, \"msg_seq_num\": 0, \"msg_result\": false }', r\n"
                  "assert json.loads(r)['msg_result'] is False\n"))
      << log.dump();
}

// With no request outstanding no reply can come, so a call that waited for one would hang the
// script.
TEST_F(PythonTest, RecvReplyWithNothingAskedReturnsNone) {
  EXPECT_TRUE(run("import apphooks\nassert apphooks.recv_reply() is None\n")) << log.dump();
}

TEST_F(PythonTest, EventsPublishedWhileNoScriptRunsAreNotKept) {
  msgwriter_lock(hub.writer);
  msg_t* event = nullptr;
  text_t body("{}");
  msgwriter_push(hub.writer, APPMSG_APIEvent, MSGDATATYPE_Object);
  msgwriter_add_str(hub.writer, APPFIELD_JSONContent, body);
  msgwriter_pop(hub.writer, &event);
  msgnode_send_event(hub.node, event);
  msgwriter_unlock(hub.writer);
  // Delivers the event now, while no script runs. Without this step it could still be waiting in
  // the channel and reach the script started next.
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  EXPECT_TRUE(run("import apphooks\nassert apphooks.recv_event() is None\n")) << log.dump();
}

// A number where text is needed has to become an ordinary Python exception that fails the run.
TEST_F(PythonTest, WrongArgumentRaisesTypeError) {
  EXPECT_FALSE(run("import apphooks\napphooks.write_stdout(5)\n"));
  EXPECT_TRUE(log.contains("TypeError", LOGLEVEL_Error));
}

TEST_F(PythonTest, ScriptsFolderBesideTheProgramIsOnThePath) {
  EXPECT_TRUE(run("import sys\nassert any(p.endswith('/scripts') for p in sys.path), sys.path\n")) << log.dump();
}

// The demonstration script beside the program, against a hub that plays two
// cameras answering in the External API's JSON.
TEST_F(PythonTest, DemonstrationScriptConnectsShootsAndPrintsWhereEachPhotoWasSaved) {
  const std::string program = TAVRIX4_PATH;
  const std::string demo = program.substr(0, program.rfind('/')) + "/scripts/connect_and_shoot.py";
  // Counts the GetCamera requests; the first gets the plain reply without CameraInfo, which stands
  // for no camera yet.
  int asked_cameras = 0;
  hub.serve = [&](const std::string& request, std::string& reply, std::string& event) {
    reply = R"({"msg_type": "Reply", "msg_result": true})";
    // The status depends on the requests received so far, this one included: up to the third the
    // cameras are Disconnected, from the fourth on they are Ready.
    if (request.find("\"GetCamera\"") != std::string::npos) {
      // No camera at first, then two that become Ready after Connect.
      const char* status = hub.requests.size() > 3 ? "Ready" : "Disconnected";
      if (++asked_cameras > 1)
        reply = std::string(R"({"msg_type": "Reply", "msg_result": true, "CameraInfo": [)") +
                R"({"CameraKey": "Nikon|Z 6|1", "CameraStatus": ")" + status + R"("},)" +
                R"({"CameraKey": "Nikon|Z 6|2", "CameraStatus": ")" + status + R"("}]})";
    } else if (request.find("\"Shoot\"") != std::string::npos) {
      // Photo a is listed twice, on the camera and on the local disk, and photo b once on the
      // disk. Only the two disk entries may be printed and counted as saved, which gives "2 of 2".
      event = R"({"msg_type": "Event", "msg_id": "PhotoUpdated", "PhotoInfo": [)"
              R"({"PhotoKey": "a", "PhotoLocation": "Camera", "PhotoFilename": "/card/DSC_1.JPG"},)"
              R"({"PhotoKey": "a", "PhotoLocation": "Local Disk", "PhotoFilename": "/photos/PXM_0001.jpg"},)"
              R"({"PhotoKey": "b", "PhotoLocation": "Local Disk", "PhotoFilename": "/photos/PXM_0002.jpg"}]})";
    }
  };
  text_t path(demo);
  stringarray_t none;
  stringarray_init(none);
  const bool ok = pythoninterp_run(interp, path, none, none, result);
  stringarray_free(none);
  EXPECT_TRUE(ok) << log.dump();
  EXPECT_TRUE(log.contains("cameras found: 2")) << log.dump();
  EXPECT_TRUE(log.contains("photo saved: /photos/PXM_0001.jpg", LOGLEVEL_Info));
  EXPECT_TRUE(log.contains("photo saved: /photos/PXM_0002.jpg", LOGLEVEL_Info));
  EXPECT_FALSE(log.contains("DSC_1.JPG"));  // still on the card
  EXPECT_TRUE(log.contains("2 of 2 photos saved"));
}

// Without a camera the user must learn why nothing happened, not only that it ended.
TEST_F(PythonTest, DemonstrationScriptWithoutACameraSaysNoneWasFound) {
  const std::string program = TAVRIX4_PATH;
  text_t path(program.substr(0, program.rfind('/')) + "/scripts/connect_and_shoot.py");
  // Requests succeed but no reply has CameraInfo, so the script keeps looking until its time is
  // up. The argument 0.2 sets that time in seconds and keeps the test short.
  hub.serve = [&](const std::string&, std::string& reply, std::string&) {
    reply = R"({"msg_type": "Reply", "msg_result": true})";
  };
  stringarray_t argv, none;
  stringarray_init(argv);
  stringarray_init(none);
  stringarray_append(argv, text_t("0.2"));
  EXPECT_FALSE(pythoninterp_run(interp, path, argv, none, result));
  stringarray_free(argv);
  stringarray_free(none);
  EXPECT_TRUE(log.contains("looking for cameras for up to 0.2 s", LOGLEVEL_Info)) << log.dump();
  EXPECT_TRUE(log.contains("no camera found within 0.2 s", LOGLEVEL_Error)) << log.dump();
  EXPECT_EQ(lines_equal("script exited", LOGLEVEL_Warning), 1u);
}

// The search takes the first and the last triple quotes in the file, whatever lies between them,
// so two docstrings give one text with the code between them. With """x""" the text runs from
// offset 3 to the last quotes at offset 4. A single set of quotes encloses nothing and gives an
// empty text. Line ends are kept as they are.
TEST_F(PythonTest, DocstringIsTheTextBetweenTheFirstAndLastTripleQuotes) {
  struct case_t {
    const char* source;
    const char* docstring;
  } cases[] = {
      {"print('no block')\n", ""},
      {"\"\"\"\n{\"a\": 1}\r\n\"\"\"\nx = 1\n", "\n{\"a\": 1}\r\n"},
      {"\"\"\"one\"\"\"\ndef f():\n    \"\"\"two\"\"\"\n", "one\"\"\"\ndef f():\n    \"\"\"two"},
      {"\"\"\"\"\"\"", ""},
      {"\"\"\"x\"\"\"", "x"},
      {"\"\"\"unclosed", ""},
  };
  for (const case_t& c : cases) {
    text_t path(script("doc.py", c.source));
    string_t text;
    string_init(text);
    // The old content proves that an empty result is really written and not just left over.
    string_set_cstr(text, "stale");
    EXPECT_TRUE(pythoninterp_read_docstring(interp, path, text));
    EXPECT_EQ(string_to_std(text), c.docstring) << c.source;
    string_free(text);
  }
  text_t missing(dir + "/none.py");
  string_t text;
  string_init(text);
  // A missing file returns false, whereas a file without a docstring returns true with an empty
  // text, so callers can tell the two apart.
  EXPECT_FALSE(pythoninterp_read_docstring(interp, missing, text));
  string_free(text);
}

}  // namespace
}  // namespace zu::test
