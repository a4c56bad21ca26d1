// Camera commands between linked grids: what a request must carry to be taken,
// how a command spreads once without echoes, GetCamera's answer, and the JSON way
// in that API clients use.
#include <functional>

#include "grid_fixture.h"
#include "zu/core/core_msgjson.h"

namespace zu {
namespace {

using test::bytes_t;
using test::str;
using test::text_t;

// Tells a missing field from one with an empty or default value, which num and field_text do not
// do clearly on their own.
bool has(const bytes_t& b, u16 id) { return msgdata_find(test::msg_root(b), nullptr, id) != nullptr; }
// The -999 stands for a missing or unreadable field. It is kept apart from -1, which the commands
// really send or hold for a number that was not given.
s64 num(const bytes_t& b, u16 id) {
  s64 v = -999;
  const msgdata_t* d = msgdata_find(test::msg_root(b), nullptr, id);
  if (d) msgdata_to_s64(d, v);
  return v;
}
// A missing field and an empty one both come back as "". Use has() where the difference matters.
std::string field_text(const bytes_t& b, u16 id) {
  string_t s;
  string_init(s);
  msgdata_get_str(test::msg_root(b), nullptr, id, s);
  std::string out = str(s);
  string_free(s);
  return out;
}
// The body of a message, without the header ids that differ per hop.
bytes_t body(const bytes_t& b) {
  // Copies from the root data to the end of the frame. Two frames that crossed different hops can
  // then be compared byte for byte by content.
  const u8* start = reinterpret_cast<const u8*>(test::msg_root(b));
  return bytes_t(start, b.data() + b.size());
}

using writefields_fn = std::function<void(msgwriter_t&)>;

// The selection most rows start from. It has the signature of writefields_fn, so a row that needs
// nothing more can name it directly as its fields.
void single(msgwriter_t& w) {
  msgwriter_add_str(w, CAMERAFIELD_CameraSelection, ZU_STR("Single"));
  msgwriter_add_str(w, CAMERAFIELD_CameraKey, text_t(test::kCameraKey));
}

// Commands enter in two ways here: request() sends a message as an outside client would, with
// fields that may be wrong or missing, while the later tests call grid_camera_command. built()
// only writes the message, to give something to compare with.
class GridCommandTest : public test::GridNet {
 protected:
  // With a null node the camera is known to the grid but has no route, which the tests for Single
  // commands and for GetCamera rely on. As in any direct setup, nothing is announced to other
  // grids.
  gridcamera_t* add_camera(int i, const char* key, gridnode_t* on, camerastatus_t status) {
    gridcamera_t* c = grid_find_camera(g(i), text_t(key), true);
    c->camera.status = status;
    if (on) gridnode_add_camera(on, c);
    return c;
  }

  // Sends a request of the id with the fields from the client to grid i.
  void request(test::client_t& c, int i, u16 id, const writefields_fn& fields) {
    // The message is built in the fixture's shared writer: push opens the root, fields fills it,
    // and the pop closes it and hands out m. Since m points to what the writer built, it is marked
    // as a request and sent before the unlock. A failed ASSERT here leaves only this helper, not
    // the calling test.
    msgwriter_lock(writer);
    msgwriter_push(writer, id, MSGDATATYPE_Object);
    fields(writer);
    msg_t* m = nullptr;
    ASSERT_TRUE(msgwriter_pop(writer, &m));
    m->msg_type = MSGTYPE_Request;
    EXPECT_TRUE(msgnode_send_request(c.node, g(i).node_grid.id, 0, m));
    msgwriter_unlock(writer);
  }

  // The request a grid builds for the command, whole.
  bytes_t built(int i, u16 id, const cameraselection_t* sel, const gridcommand_t& v) {
    // Uses a writer of its own, so the shared one is left alone. The bytes are copied out before
    // that writer is unlocked and freed, and the result stays empty when the grid refuses to write
    // the command.
    msgwriter_t w;
    msgwriter_init(w);
    msgwriter_lock(w);
    msg_t* m = nullptr;
    bytes_t out;
    if (gridmsg_camera_write(g(i), w, &m, id, sel, v)) {
      const u8* p = reinterpret_cast<const u8*>(m);
      out.assign(p, p + msg_num_bytes(m));
    }
    msgwriter_unlock(w);
    msgwriter_free(w);
    return out;
  }
};

TEST_F(GridCommandTest, CameraRequestsAreTakenOnlyWithEveryRequiredFieldAndAKnownName) {
  // The flags nack and to_server are separate because a command can be accepted and still stay
  // inside the grid, as the rename does. The check runs only for rows that reach the server.
  struct row_t {
    const char* label;
    u16 id;
    writefields_fn fields;
    bool nack;
    bool to_server;
    std::function<void(const bytes_t&)> check;
  };
  auto none = [](const bytes_t&) {};
  std::vector<row_t> rows = {
      {"shoot without a bulb time", GRIDMSG_Shoot, single, false, true,
       [](const bytes_t& b) {
         // num would give -999 for a missing field, so the -1 is really in the message passed on.
         // It keeps "no bulb time" apart from the 0 of the next row, which must arrive as 0.
         EXPECT_EQ(num(b, GRIDFIELD_BulbTimer), -1);
         EXPECT_EQ(field_text(b, CAMERAFIELD_PhotoOrigin), "");
       }},
      {"shoot with bulb time 0", GRIDMSG_Shoot,
       [](msgwriter_t& w) {
         single(w);
         msgwriter_add_s64(w, GRIDFIELD_BulbTimer, 0);
         msgwriter_add_str(w, CAMERAFIELD_PhotoOrigin, ZU_STR("ui"));
       },
       false, true,
       [](const bytes_t& b) {
         EXPECT_EQ(num(b, GRIDFIELD_BulbTimer), 0);
         EXPECT_EQ(field_text(b, CAMERAFIELD_PhotoOrigin), "ui");
       }},
      {"property of type Unknown", GRIDMSG_SetProperty,
       [](msgwriter_t& w) {
         single(w);
         // The type Unknown is refused just like a name that does not exist.
         msgwriter_add_str(w, CAMERAFIELD_CameraPropertyType, ZU_STR("Unknown"));
         msgwriter_add_str(w, CAMERAFIELD_CameraPropertyValue, ZU_STR("100"));
       },
       true, false, none},
      {"property of a made-up type", GRIDMSG_SetProperty,
       [](msgwriter_t& w) {
         single(w);
         msgwriter_add_str(w, CAMERAFIELD_CameraPropertyType, ZU_STR("Sharpness9"));
         msgwriter_add_str(w, CAMERAFIELD_CameraPropertyValue, ZU_STR("100"));
       },
       true, false, none},
      {"property without a value", GRIDMSG_SetProperty,
       [](msgwriter_t& w) {
         single(w);
         msgwriter_add_str(w, CAMERAFIELD_CameraPropertyType, ZU_STR("ISO"));
       },
       true, false, none},
      {"property ISO 400", GRIDMSG_SetProperty,
       [](msgwriter_t& w) {
         single(w);
         // Written in lower case on purpose: the type's name is matched without regard to case.
         msgwriter_add_str(w, CAMERAFIELD_CameraPropertyType, ZU_STR("iso"));
         msgwriter_add_str(w, CAMERAFIELD_CameraPropertyValue, ZU_STR("400"));
       },
       false, true, [](const bytes_t& b) { EXPECT_EQ(field_text(b, CAMERAFIELD_CameraPropertyValue), "400"); }},
      {"frame rate with only the video rate", GRIDMSG_LiveviewFPS,
       [](msgwriter_t& w) {
         single(w);
         msgwriter_add_s32(w, CAMERAFIELD_CameraLiveviewVideoFPS, 15);
       },
       false, true,
       [](const bytes_t& b) {
         // One of the two rates is enough. The one that was not given must be left out of the
         // message passed on, and not filled with a placeholder. The next row has neither and is
         // refused.
         EXPECT_FALSE(has(b, CAMERAFIELD_CameraLiveviewFPS));
         EXPECT_EQ(num(b, CAMERAFIELD_CameraLiveviewVideoFPS), 15);
       }},
      {"frame rate with neither rate", GRIDMSG_LiveviewFPS, single, true, false, none},
      {"rename by group", GRIDMSG_RenameCamera,
       [](msgwriter_t& w) {
         // A name belongs to one camera, so a rename is taken only with a Single selection. The
         // group row is refused although its name is present.
         msgwriter_add_str(w, CAMERAFIELD_CameraSelection, ZU_STR("Group"));
         msgwriter_add_str(w, CAMERAFIELD_CameraGroup, ZU_STR("left"));
         msgwriter_add_str(w, CAMERAFIELD_CameraName, ZU_STR("Left 1"));
       },
       true, false, none},
      {"rename one camera (the grid's own work)", GRIDMSG_RenameCamera,
       [](msgwriter_t& w) {
         // Accepted with a normal reply, but no camera server hears of it. Its effect is checked
         // after the loop.
         single(w);
         msgwriter_add_str(w, CAMERAFIELD_CameraName, ZU_STR("Left 1"));
       },
       false, false, none},
      {"enable live view without the flag", GRIDMSG_EnableLiveview, single, true, false, none},
      {"shutter button of a made-up state", GRIDMSG_SetShutterButton,
       [](msgwriter_t& w) {
         single(w);
         msgwriter_add_str(w, CAMERAFIELD_CameraShutterButton, ZU_STR("Pressed"));
       },
       true, false, none},
      {"power zoom in a made-up direction", GRIDMSG_PowerZoomDirection,
       [](msgwriter_t& w) {
         single(w);
         msgwriter_add_str(w, CAMERAFIELD_CameraPowerZoomDirection, ZU_STR("Up"));
       },
       true, false, none},
      {"a made-up orientation", GRIDMSG_SetCameraOrientation,
       [](msgwriter_t& w) {
         single(w);
         msgwriter_add_str(w, CAMERAFIELD_CameraOrientation, ZU_STR("Sideways"));
       },
       true, false, none},
      {"position without y", GRIDMSG_LiveviewPosition,
       [](msgwriter_t& w) {
         single(w);
         msgwriter_add_s32(w, CAMERAFIELD_CameraLiveviewPositionX, 3);
       },
       true, false, none},
      {"clock offset as text", GRIDMSG_SyncClocks,
       [](msgwriter_t& w) {
         single(w);
         msgwriter_add_str(w, CAMERAFIELD_CameraDateTimeOffset, ZU_STR("soon"));
       },
       true, false, none},
      {"a camera this grid does not know", GRIDMSG_Connect,
       [](msgwriter_t& w) {
         msgwriter_add_str(w, CAMERAFIELD_CameraSelection, ZU_STR("Single"));
         // Every required field is there and well formed. The request fails only because no camera
         // with this key is in the grid's table.
         msgwriter_add_str(w, CAMERAFIELD_CameraKey, ZU_STR("Nikon|Z9|1"));
       },
       true, false, none},
      {"release latch carries no selection", GRIDMSG_ReleaseLatch,
       [](msgwriter_t& w) { msgwriter_add_s32(w, CAMERAFIELD_CameraLatchIndex, 2); }, false, true,
       [](const bytes_t& b) { EXPECT_EQ(num(b, CAMERAFIELD_CameraLatchIndex), 2); }},
  };
  add_grid();
  gridcamera_t* cam = add_camera(0, test::kCameraKey, g(0).local_node, CAMERASTATUS_Ready);
  test::client_t& api = add_client(0, "api");
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.label);
    // The grid, camera and client are shared by all rows, so replies and frames of the row before
    // are dropped first.
    api.got.clear();
    test::server_t& server = peers[0]->server;
    server.frames.clear();
    request(api, 0, r.id, r.fields);
    pump();
    // Exactly one reply is due whether the request is taken or refused. The ASSERT also guards the
    // access to the first element below.
    ASSERT_EQ(api.got.size(), 1u);
    EXPECT_EQ(msg_type(&api.got[0]), MSGTYPE_Reply);
    EXPECT_EQ(msg_is_nack(&api.got[0]), r.nack);
    ASSERT_EQ(server.frames.size(), r.to_server ? 1u : 0u);
    if (r.to_server) {
      EXPECT_EQ(msg_id(test::as_msg(server.frames[0])), r.id);
      r.check(server.frames[0]);
    }
    // Neither an accepted nor a refused request may leave a task waiting in the grid once its
    // reply is out.
    EXPECT_TRUE(array_is_empty(g(0).tasks.tasks));
  }
  // The accepted rename shows only in the metadata record, as it sent nothing to the server.
  EXPECT_EQ(str(camerametadatarecord_get(cam->camera.metadata).name), "Left 1");
}

// Two rows: with both cameras Absent the answer has 0 entries, with both Ready it has 2. No camera
// at all is still a good reply with an empty array, neither a nack nor a message without the list.
TEST_F(GridCommandTest, GetCameraAnswersEveryCameraThatIsNotAbsent) {
  struct row_t {
    camerastatus_t second;
    u64 expected;
  } rows[] = {{CAMERASTATUS_Absent, 0}, {CAMERASTATUS_Ready, 2}};
  add_grid();
  // Neither camera is attached to a node. The answer comes from the grid's own table, which is
  // also why the camera server must see no frame.
  gridcamera_t* a = add_camera(0, test::kCameraKey, nullptr, CAMERASTATUS_Absent);
  gridcamera_t* b = add_camera(0, "Sony|A7|9", nullptr, CAMERASTATUS_Absent);
  test::client_t& api = add_client(0, "api");
  for (const row_t& r : rows) {
    // The row's status goes to both cameras, whatever the field's name suggests.
    a->camera.status = r.second;
    b->camera.status = r.second;
    api.frames.clear();
    request(api, 0, GRIDMSG_GetCamera,
            [](msgwriter_t& w) { msgwriter_add_str(w, CAMERAFIELD_CameraSelection, ZU_STR("All")); });
    pump();
    ASSERT_EQ(api.frames.size(), 1u);
    const bytes_t& reply = api.frames[0];
    EXPECT_FALSE(msg_is_nack(test::as_msg(reply)));
    const msgdata_t* list = msgdata_find(test::msg_root(reply), nullptr, CAMERAFIELD_CameraInfo);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(msgdata_type(list), u32(MSGDATATYPE_Array));
    EXPECT_EQ(test::msgdata_count(list), r.expected);
    EXPECT_TRUE(peers[0]->server.frames.empty());
    EXPECT_TRUE(array_is_empty(g(0).tasks.tasks));
  }
}

// GetCamera keeps each camera's answer between requests: after every kind of change
// its answer must still be what the camera's record writes now.
TEST_F(GridCommandTest, GetCameraOfAllCamerasWritesWhatTheRecordsHoldAfterEveryKindOfChange) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  // One camera is local to grid 0 and the other belongs to grid 1. Grid 0 learns of the second
  // only through the change announced below and the pump after it, so that the first check already
  // finds two.
  gridcamera_t* a = add_camera(0, test::kCameraKey, g(0).local_node, CAMERASTATUS_Ready);
  gridcamera_t* b = add_camera(1, "Sony|A7|9", g(1).local_node, CAMERASTATUS_Ready);
  grid_camera_changed(g(1), b, CAMERAUPDATEFLAG_All, CAMERAPROPERTYMASK_All, CAMERAPROPERTYMASK_All, true);
  pump();
  test::client_t& api = add_client(0, "api");
  jsonwriter_t jw;
  jsonwriter_init(jw);
  msgwriter_t fresh;
  msgwriter_init(fresh);
  // Every property kind, with texts that need escapes, non-ASCII and bytes that are no UTF-8.
  auto odd_properties = [](camera_t& c, const std::string& tag) {
    // Each property gets three texts, and its value is the one at t % 3, so the current values
    // cycle through all three kinds. For t = 4 that is the text at index 1, the one with the
    // backslash and control characters, and the property is writeable because 4 is even. The tag
    // makes the texts of the two cameras differ.
    for (u32 t = 0; t < CAMERAPROPERTYTYPE_Count; ++t) {
      camerapropertyinfo_t& p = c.properties[t];
      stringarray_clear(p.range);
      for (const std::string& v : {std::string("f/\"5.6\""), "1\\3 \x01\t" + tag, "\xC3\xB1 \xE2\x82\xAC \xFF" + tag})
        stringarray_append(p.range, text_t(v));
      string_set(p.value, stringarray_get(p.range, t % 3));
      p.is_writeable = t % 2 == 0;
    }
  };
  auto list_text = [&](const msgdata_t* list) {
    // Turns a list into JSON so that the comparison is by content and a difference can be read in
    // the output. The text is copied before the unlock, while the writer still holds it.
    jsonwriter_lock(jw);
    jsonblock_t block;
    jsonwriter_begin(jw, JSONTYPE_Object, block, true);
    EXPECT_TRUE(jsonwriter_add_msgdata(jw, CAMERAFIELD_CameraInfo, list));
    std::string text = str(jsonwriter_end(jw));
    jsonwriter_unlock(jw);
    return text;
  };
  // The CameraInfo list of the reply, and the same cameras written by the records now.
  auto check = [&](const char* label, u64 expected) {
    SCOPED_TRACE(label);
    // Drops earlier replies, so that the one frame asserted below is the answer to this request.
    api.frames.clear();
    request(api, 0, GRIDMSG_GetCamera,
            [](msgwriter_t& w) { msgwriter_add_str(w, CAMERAFIELD_CameraSelection, ZU_STR("All")); });
    pump();
    ASSERT_EQ(api.frames.size(), 1u);
    const msgdata_t* list = msgdata_find(test::msg_root(api.frames[0]), nullptr, CAMERAFIELD_CameraInfo);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(test::msgdata_count(list), expected);
    // Builds the expected message in three levels: the root object, the CameraInfo array, and one
    // object for each camera. Every push needs its own pop: one in the loop, one for the array,
    // and a last one that closes the root and returns the message.
    msgwriter_lock(fresh);
    msgwriter_push(fresh, GRIDMSG_GetCamera, MSGDATATYPE_Object);
    msgwriter_push(fresh, CAMERAFIELD_CameraInfo, MSGDATATYPE_Array);
    string_t key;
    string_init(key);
    // Walks the reply and looks up each camera by its key, so the expected list comes out in the
    // reply's order. The order in which the grid keeps its cameras therefore does not matter here.
    for (const msgdata_t* c = msgdata_next(list, nullptr); c; c = msgdata_next(list, c)) {
      ASSERT_TRUE(msgdata_get_str(c, nullptr, CAMERAFIELD_CameraKey, key));
      gridcamera_t* cam = grid_find_camera(g(0), key, false);
      ASSERT_NE(cam, nullptr);
      msgwriter_push(fresh, CAMERAFIELD_CameraInfo, MSGDATATYPE_Object);
      // All flags and both masks are fully set, so the record writes everything it has. A field
      // missing from the kept answer then shows as a difference.
      ASSERT_TRUE(camera_write(cam->camera, fresh, CAMERAUPDATEFLAG_All, ~u32(0), ~u32(0)));
      msgwriter_pop(fresh);
    }
    msg_t* want = nullptr;
    msgwriter_pop(fresh);
    ASSERT_TRUE(msgwriter_pop(fresh, &want));
    EXPECT_TRUE(msg_validate(test::as_msg(api.frames[0])));
    EXPECT_EQ(list_text(list), list_text(msgdata_find(msg_data(want), nullptr, CAMERAFIELD_CameraInfo)));
    // The expected message lies in this writer, so the comparison above has to come before the
    // unlock.
    msgwriter_unlock(fresh);
    string_free(key);
  };

  check("first answer", 2);
  // Nothing changed since the last request, so this is the case where a kept answer can be used
  // again and must still be equal.
  check("unchanged", 2);
  a->camera.status = CAMERASTATUS_Busy;
  a->camera.power = {CAMERAPOWERSOURCE_Battery, 42};
  a->camera.download_rate = 1e-7f;
  a->camera.datetime_offset = -86400000;
  odd_properties(a->camera, "a");
  // The fields above were written straight into the record, which the grid does not notice by
  // itself. This call tells it that its kept answer for the camera is out of date.
  grid_camera_changed(g(0), a, CAMERAUPDATEFLAG_All, CAMERAPROPERTYMASK_All, CAMERAPROPERTYMASK_All, false);
  check("a local camera changed", 2);
  odd_properties(b->camera, "b");
  b->camera.liveview.af_region.max.y = 0.333f;
  grid_camera_changed(g(1), b, CAMERAUPDATEFLAG_All, CAMERAPROPERTYMASK_All, CAMERAPROPERTYMASK_All, true);
  // The change was made on grid 1, and the client asks grid 0. Without the pump grid 0 would not
  // have received it yet.
  pump();
  check("a peer's camera changed on the peer", 2);
  // The camera's own thread holds the same metadata record and tells the grid nothing.
  camerametadatarecord_t other;
  // Opens a second handle on the first camera's record, by the same key. No grid function is
  // called for the changes made through it, so the answer has to follow the record itself and
  // cannot rely on grid_camera_changed alone.
  camerametadatarecord_init(other);
  ASSERT_TRUE(camerametadatarecord_open(other, text_t(test::kCameraKey)));
  ASSERT_TRUE(camerametadatarecord_set_name(other, text_t("Left \"1\" \\ \x02 \xC3\xA9t\xC3\xA9")));
  check("the metadata changed by another holder", 2);
  // A second change through the same handle, which is closed before the grid is asked. Noticing
  // only the first change, or only while the other holder is open, would fail here.
  ASSERT_TRUE(camerametadatarecord_set_group(other, text_t("g")));
  camerametadatarecord_close(other);
  check("the metadata changed again", 2);
  request(api, 0, GRIDMSG_RenameCamera, [](msgwriter_t& w) {
    single(w);
    msgwriter_add_str(w, CAMERAFIELD_CameraName, ZU_STR("Right\n2"));
  });
  // Pumped here so that the reply to the rename arrives now and is cleared by check, which expects
  // a single frame.
  pump();
  check("renamed by request", 2);
  a->camera.status = CAMERASTATUS_Absent;
  // Only the status flag is passed and both property masks are 0. That must be enough to take the
  // camera out of the list, which drops from 2 to 1.
  grid_camera_changed(g(0), a, CAMERAUPDATEFLAG_Status, 0, 0, false);
  check("a camera gone", 1);
  a->camera.status = CAMERASTATUS_Ready;
  // Again only the status is announced, yet the camera must come back with its whole record and
  // not with its status alone.
  grid_camera_changed(g(0), a, CAMERAUPDATEFLAG_Status, 0, 0, false);
  check("the camera back", 2);
  msgwriter_free(fresh);
  jsonwriter_free(jw);
}

TEST_F(GridCommandTest, ACommandForAllCamerasReachesEachCameraServerOnceAndReadsBackAsWritten) {
  // Values for one command: n0 and n1 go to its numbers, t0 and t1 to its texts. A -1 or an empty
  // text stands for a value the row does not give.
  struct row_t {
    u16 id;
    s64 n0, n1;
    bool enable;
    const char* t0;
    const char* t1;
  } rows[] = {
      {GRIDMSG_Connect, -1, -1, false, "", ""},
      {GRIDMSG_Shoot, 2500, -1, false, "ui", ""},
      {GRIDMSG_LiveviewFocus, -1, -1, false, "Far2", ""},
      {GRIDMSG_LiveviewPosition, 120, -40, false, "", ""},
      {GRIDMSG_EnableLiveviewDOF, -1, -1, true, "", ""},
      {GRIDMSG_SetProperty, -1, -1, false, "Aperture", "5.6"},
      {GRIDMSG_SyncClocks, -86400000, -1, false, "", ""},
      {GRIDMSG_LiveviewFPS, 10, -1, false, "", ""},
      {GRIDMSG_SetShutterButton, -1, -1, false, "Half", ""},
      {GRIDMSG_IncrementProperty, -1, -1, false, "ShutterSpeed", ""},
      {GRIDMSG_PowerZoomDirection, -1, -1, false, "Wide3", ""},
      {GRIDMSG_PowerZoomPosition, 77, -1, false, "", ""},
      {GRIDMSG_EngageLatch, 3, -1, false, "", ""},
      {GRIDMSG_ReleaseTrigger, 40, -1, false, "", ""},
      {GRIDMSG_CancelTrigger, -1, -1, false, "", ""},
  };
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  add_camera(0, test::kCameraKey, g(0).local_node, CAMERASTATUS_Ready);
  // On grid 1 the camera has no node. A command for all cameras must reach that grid's camera
  // server all the same.
  add_camera(1, test::kCameraKey, nullptr, CAMERASTATUS_Ready);
  cameraselection_t all;
  cameraselection_init(all);
  all.mode = CAMERASELECTION_All;
  for (const row_t& r : rows) {
    SCOPED_TRACE(str(gridmsg_name(r.id)));
    gridcommand_t v;
    gridcommand_init(v);
    v.number[0] = r.n0;
    v.number[1] = r.n1;
    v.enable = r.enable;
    string_set_cstr(v.text[0], r.t0);
    string_set_cstr(v.text[1], r.t1);
    // Both servers start each row empty, so a count of 1 means the command came once and was not
    // echoed back by the other grid.
    peers[0]->server.frames.clear();
    peers[1]->server.frames.clear();
    grid_camera_command(g(0), r.id, &all, v);
    pump();
    // Grid 1 runs the command again, which reaches only its own camera server.
    ASSERT_EQ(peers[0]->server.frames.size(), 1u);
    ASSERT_EQ(peers[1]->server.frames.size(), 1u);
    // built() writes the same command afresh on each grid, and the header is left out of the
    // comparison. For grid 1 a match means that the values survived being read from the request
    // and written again.
    EXPECT_EQ(body(peers[0]->server.frames[0]), body(built(0, r.id, &all, v)));
    EXPECT_EQ(body(peers[1]->server.frames[0]), body(built(1, r.id, &all, v)));
    gridcommand_free(v);
  }
  cameraselection_free(all);
}

TEST_F(GridCommandTest, GroupAndNameAreTheGridsOwnWorkOnEveryNodeAndNeverReachACameraServer) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  gridcamera_t* here = add_camera(0, test::kCameraKey, g(0).local_node, CAMERASTATUS_Ready);
  gridcamera_t* there = add_camera(1, test::kCameraKey, nullptr, CAMERASTATUS_Ready);
  cameraselection_t all;
  cameraselection_init(all);
  all.mode = CAMERASELECTION_All;
  gridcommand_t v;
  gridcommand_init(v);
  // Puts the cameras into "right" first, so that the Group selection below has something to match.
  // The final group must be "left": taking the selection's field for the new group would leave
  // them in "right".
  string_set_cstr(v.text[0], "right");
  grid_camera_command(g(0), GRIDMSG_SetCameraGroup, &all, v);
  pump();
  // A Group selection and the new group share the field: the last one is the group.
  cameraselection_t right;
  cameraselection_init(right);
  right.mode = CAMERASELECTION_Group;
  string_set_cstr(right.group, "right");
  string_set_cstr(v.text[0], "left");
  grid_camera_command(g(0), GRIDMSG_SetCameraGroup, &right, v);
  pump();
  cameraselection_free(right);
  // The orientation travels as a name in the same text slot that held the group, and must end up
  // in the record as ORIENTATION_Rotate90.
  string_set_cstr(v.text[0], "Rotate90");
  grid_camera_command(g(0), GRIDMSG_SetCameraOrientation, &all, v);
  pump();
  for (gridcamera_t* c : {here, there}) {
    EXPECT_EQ(str(camerametadatarecord_get(c->camera.metadata).group), "left");
    EXPECT_EQ(camerametadatarecord_get(c->camera.metadata).orientation, ORIENTATION_Rotate90);
  }
  // Three commands have run by now, and none of them may have left a frame at either camera
  // server.
  EXPECT_TRUE(peers[0]->server.frames.empty());
  EXPECT_TRUE(peers[1]->server.frames.empty());
  gridcommand_free(v);
  cameraselection_free(all);
}

TEST_F(GridCommandTest, ARequestFromANetworkNodeReachesOnlyTheLocalCameraServer) {
  star();
  add_camera(0, test::kCameraKey, g(0).local_node, CAMERASTATUS_Ready);
  // Linking the three grids leaves traffic behind, which would spoil the counts below.
  for (int i = 0; i < 3; ++i) peers[i]->server.frames.clear();
  cameraselection_t all;
  cameraselection_init(all);
  all.mode = CAMERASELECTION_All;
  gridcommand_t v;
  gridcommand_init(v);
  // Grid 1 has no camera of its own here, but its camera server still gets the command once. Grid
  // 0 hears it over the link and hands it to its own server.
  grid_camera_command(g(1), GRIDMSG_Autofocus, &all, v);
  pump();
  EXPECT_EQ(peers[1]->server.frames.size(), 1u);
  EXPECT_EQ(peers[0]->server.frames.size(), 1u);
  // Grid 0 heard it from a network node: it never passes it on to grid 2.
  EXPECT_TRUE(peers[2]->server.frames.empty());
  gridcommand_free(v);
  cameraselection_free(all);
}

TEST_F(GridCommandTest, ASingleCameraGoesOnlyToItsNodeAndNowhereWithoutOne) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  // The camera is known to grid 0 but attached to no node, while grid 1 holds a camera with the
  // same key. The first command must not fall back to asking everyone, so grid 1 stays silent too.
  gridcamera_t* c = add_camera(0, test::kCameraKey, nullptr, CAMERASTATUS_Ready);
  add_camera(1, test::kCameraKey, g(1).local_node, CAMERASTATUS_Ready);
  cameraselection_t one;
  cameraselection_init(one);
  one.mode = CAMERASELECTION_Single;
  one.camera = c;
  gridcommand_t v;
  gridcommand_init(v);
  grid_camera_command(g(0), GRIDMSG_Identify, &one, v);
  pump();
  EXPECT_TRUE(peers[0]->server.frames.empty());
  EXPECT_TRUE(peers[1]->server.frames.empty());
  // Attaches the camera to the node that stands for grid 1 in grid 0's table. This alone gives the
  // same command a route, and it then reaches grid 1's server and not the local one.
  gridnode_add_camera(node(0, 1), c);
  grid_camera_command(g(0), GRIDMSG_Identify, &one, v);
  pump();
  EXPECT_TRUE(peers[0]->server.frames.empty());
  EXPECT_EQ(peers[1]->server.frames.size(), 1u);
  gridcommand_free(v);
  cameraselection_free(one);
}

TEST_F(GridCommandTest, AJsonRequestFromAnApiClientReachesTheConnectTask) {
  // The JSON below names its message, field and values as text. The names have to be registered
  // before msgwriter_from_json can turn them into ids.
  camerafield_register();
  gridfield_register();
  gridmsg_register();
  add_grid();
  add_camera(0, test::kCameraKey, g(0).local_node, CAMERASTATUS_Disconnected);
  test::client_t& api = add_client(0, "api");
  jsondoc_t doc;
  jsondoc_init(doc);
  ASSERT_TRUE(jsondoc_parse(doc, ZU_STR("{\"msg_type\":\"Request\",\"msg_id\":\"Connect\",\"CameraSelection\":\"All\"}")));
  msgwriter_lock(writer);
  // Gives null when the JSON cannot be turned into a message, hence the ASSERT. The message is
  // held by the writer, so it is sent before the unlock.
  msg_t* m = msgwriter_from_json(writer, doc);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(msgnode_send_request(api.node, g(0).node_grid.id, 0, m));
  msgwriter_unlock(writer);
  jsondoc_free(doc);
  pump();
  ASSERT_EQ(peers[0]->server.frames.size(), 1u);
  EXPECT_EQ(msg_id(test::as_msg(peers[0]->server.frames[0])), GRIDMSG_Connect);
  EXPECT_EQ(field_text(peers[0]->server.frames[0], CAMERAFIELD_CameraSelection), "All");
  // The client gets one good reply, as it would for a binary request, besides the command having
  // reached the server.
  ASSERT_EQ(api.got.size(), 1u);
  EXPECT_FALSE(msg_is_nack(&api.got[0]));
}

}  // namespace
}  // namespace zu
