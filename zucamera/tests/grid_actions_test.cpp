// The operator's commands entering the grid: what they log, what reaches the
// camera servers and other nodes, and what they change here.
#include <functional>

#include "grid_fixture.h"

namespace zu {
namespace {

using test::bytes_t;
using test::text_t;

// Reads one number that sits directly under the message's root. A failed read fails the calling
// test but lets it run on, and v starts at 0 so that the comparison after it still has a defined
// value.
u32 u32_of(const bytes_t& b, u16 id) {
  u32 v = 0;
  EXPECT_TRUE(msgdata_get_u32(test::msg_root(b), nullptr, id, v));
  return v;
}

// Copies the keys into std::string in message order, so that a test can compare the whole list at
// once, its order included. The copies are made before stringarray_free releases the array they
// come from.
std::vector<std::string> keys_of(const bytes_t& b) {
  stringarray_t keys;
  stringarray_init(keys);
  msgdata_get_astr(test::msg_root(b), nullptr, CAMERAFIELD_PhotoKeys, keys);
  std::vector<std::string> out;
  for (u64 i = 0; i < stringarray_size(keys); ++i) out.push_back(string_cstr(stringarray_get(keys, i)));
  stringarray_free(keys);
  return out;
}

// Cameras and photos are put straight into grid i's tables, without a message. The tests then act
// through the grid's functions and look at what the camera server of the same index in peers
// recorded.
class GridActionTest : public test::GridNet {
 protected:
  // The true passed to grid_find_camera makes it create the entry when the key is unknown; with
  // false the tests use it as a plain lookup. Attaching the camera to the local node is what
  // routes a Single command to grid i's own camera server. No change is announced, so other grids
  // do not learn of the camera from this call.
  gridcamera_t* add_camera(int i, const char* key, const char* name, camerastatus_t status, u32 batch) {
    gridcamera_t* c = grid_find_camera(g(i), text_t(key), true);
    c->camera.status = status;
    c->camera.batch_num = batch;
    camerametadatarecord_set_name(c->camera.metadata, text_t(name));
    gridnode_add_camera(g(i).local_node, c);
    return c;
  }
  // The file name is derived from the key, so "photo-4" is stored as "photo-4.JPG", which is the
  // text the rollback log shows. The location is set to LocalDisk so that the photo counts as not
  // yet deleted.
  gridphoto_t* add_photo(int i, const std::string& key, u32 sequence, u32 batch) {
    gridphoto_t* p = grid_find_photo(g(i), text_t(key), true);
    p->photo.sequence_num = sequence;
    p->photo.batch_num = batch;
    p->photo.location = PHOTOLOCATION_LocalDisk;
    string_set_std(p->photo.name, key + ".JPG");
    gridnode_add_photo(g(i).local_node, p);
    return p;
  }
  // The ids of the requests grid i's camera server received, in order.
  std::vector<u16> server_ids(int i) {
    std::vector<u16> ids;
    for (const msg_t& m : peers[i]->server.requests) ids.push_back(msg_id(&m));
    return ids;
  }
  // Searches from the back, so the newest frame with the id wins. The pointer leads into the
  // server's own list: use it before forget_requests clears that list or another pump adds to it.
  // It is null when no such frame arrived, so callers check it first.
  const bytes_t* last_frame(int i, u16 id) {
    const auto& frames = peers[i]->server.frames;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
      if (msg_id(test::as_msg(*it)) == id) return &*it;
    return nullptr;
  }
  // Both records of the traffic have to go together, because server_ids reads requests while
  // last_frame reads frames. Clearing one alone would let an old frame pass for the answer to a
  // new action.
  void forget_requests(int i) {
    peers[i]->server.requests.clear();
    peers[i]->server.frames.clear();
  }
};

// The same camera is shot twice, first as Single and then through its group. The group holds just
// this one camera and the log still says "multiple cameras", so the text depends on the
// selection's mode and not on how many cameras match.
TEST_F(GridActionTest, ShootLogsTheCameraNameForOneCameraAndMultipleOtherwise) {
  add_grid();
  gridcamera_t* cam = add_camera(0, "Canon|R5|1", "Left 1", CAMERASTATUS_Ready, 0);
  camerametadatarecord_set_group(cam->camera.metadata, text_t("left"));
  cameraselection_t sel;
  cameraselection_init(sel);
  sel.mode = CAMERASELECTION_Single;
  sel.camera = cam;
  grid_camera_shoot(g(0), sel);
  // The selection is used again, so it is cleared before the Group mode and text are filled in.
  cameraselection_clear(sel);
  sel.mode = CAMERASELECTION_Group;
  string_set(sel.group, text_t("left"));
  grid_camera_shoot(g(0), sel);
  cameraselection_free(sel);
  pump();
  EXPECT_TRUE(log.contains("SHOOT: Left 1")) << log.dump();
  EXPECT_EQ(log.count("SHOOT: multiple cameras"), 1u);
  // Both shoots have been pumped by now, so the newest Shoot frame belongs to the Group selection.
  const bytes_t* shoot = last_frame(0, GRIDMSG_Shoot);
  ASSERT_NE(shoot, nullptr);
  string_t origin;
  string_init(origin);
  EXPECT_TRUE(msgdata_get_str(test::msg_root(*shoot), nullptr, CAMERAFIELD_PhotoOrigin, origin));
  EXPECT_EQ(test::str(origin), "ui");
  string_free(origin);
}

// Each grid has Ready cameras at batch 3 and 5 and a Busy one at 9. The highest Ready batch is 5,
// so that is the number sent; counting the Busy camera would give 9. Grid 1 gets the command from
// grid 0 and must not raise the batch by itself a second time.
TEST_F(GridActionTest, ShootAllFirstBringsReadyCamerasToTheHighestBatchAndTheReceiverDoesNotAgain) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  for (int i = 0; i < 2; ++i) {
    add_camera(i, "Canon|R5|1", "a", CAMERASTATUS_Ready, 3);
    add_camera(i, "Canon|R5|2", "b", CAMERASTATUS_Ready, 5);
    add_camera(i, "Canon|R5|3", "c", CAMERASTATUS_Busy, 9);  // not Ready: not looked at
    // Linking the grids and adding the cameras may have left traffic behind. It is dropped here so
    // that the exact lists below hold only what the shoot causes.
    forget_requests(i);
  }
  cameraselection_t sel;
  cameraselection_init(sel);
  sel.mode = CAMERASELECTION_All;
  grid_camera_shoot(g(0), sel);
  cameraselection_free(sel);
  pump();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The comparison covers order and count. SetBatchNum has to come before Shoot so that the
    // cameras have the common batch when they fire, and a second raise by the receiver would show
    // as a third id.
    EXPECT_EQ(server_ids(i), (std::vector<u16>{GRIDMSG_SetBatchNum, GRIDMSG_Shoot}));
    ASSERT_NE(last_frame(i, GRIDMSG_SetBatchNum), nullptr);
    EXPECT_EQ(u32_of(*last_frame(i, GRIDMSG_SetBatchNum), CAMERAFIELD_PhotoBatchNum), 5u);
    EXPECT_EQ(grid_batch_num(g(i)), 5u);
  }
}

// Each row runs one action, expects exactly one request with the row's id at the camera server,
// and compares one of its fields as text.
TEST_F(GridActionTest, EachCameraActionSendsItsRequestWithItsValues) {
  add_grid();
  gridcamera_t* cam = add_camera(0, "Canon|R5|1", "a", CAMERASTATUS_Ready, 0);
  cameraselection_t sel;
  cameraselection_init(sel);
  sel.mode = CAMERASELECTION_Single;
  sel.camera = cam;
  grid_t& grid = g(0);
  // The field is one telling value of the request, not all of it. A value of "absent" means the
  // field must be missing from the message.
  struct row_t {
    u16 id;
    std::function<void()> act;
    u16 field;
    std::string value;  // as text, or a number
  };
  // Turns a field of any type into text so that one column can hold all expected values. Str and
  // Bool are matched by their stored type before the number conversion is tried, so a state
  // compares as "Half" and a flag as "true". A "?" is left when no branch could read the field.
  auto text_of = [](const bytes_t& b, u16 id) {
    const msgdata_t* d = msgdata_find(test::msg_root(b), nullptr, id);
    string_t t;
    string_init(t);
    s64 n = 0;
    bool on = false;
    std::string out = "?";
    if (!d)
      out = "absent";
    else if (msgdata_type(d) == MSGDATATYPE_Str && msgdata_as_str(d, t))
      out = test::str(t);
    else if (msgdata_type(d) == MSGDATATYPE_Bool && msgdata_to_bool(d, on))
      out = on ? "true" : "false";
    else if (msgdata_to_s64(d, n))
      out = std::to_string(n);
    string_free(t);
    return out;
  };
  // The bulb time is kept in the grid and not passed with the shoot. Two seconds leave as 2 * 1000
  // = 2000, the value the Shoot row expects, just as the clock offset of 3 seconds leaves as 3000.
  grid_set_bulb_timer(grid, 2, TIMEUNIT_Seconds);
  std::vector<row_t> rows = {
      {GRIDMSG_Shoot, [&] { grid_camera_shoot(grid, sel); }, GRIDFIELD_BulbTimer, "2000"},
      {GRIDMSG_LiveviewFocus, [&] { grid_camera_liveview_focus(grid, sel, LIVEVIEWFOCUSSTEP_Far2); },
       CAMERAFIELD_CameraLiveviewFocusStep, "Far2"},
      {GRIDMSG_LiveviewPosition, [&] { grid_camera_liveview_position(grid, sel, 10, 20); },
       CAMERAFIELD_CameraLiveviewPositionY, "20"},
      {GRIDMSG_EnableVideo, [&] { grid_camera_enable_video(grid, sel, true); }, GRIDFIELD_Enable, "true"},
      {GRIDMSG_SetProperty, [&] { grid_camera_set_property(grid, sel, CAMERAPROPERTYTYPE_ISO, text_t("400")); },
       CAMERAFIELD_CameraPropertyValue, "400"},
      {GRIDMSG_SyncClocks, [&] { grid_sync_clocks(grid, sel, 3, TIMEUNIT_Seconds); }, CAMERAFIELD_CameraDateTimeOffset,
       "3000"},
      {GRIDMSG_LiveviewFPS, [&] { grid_camera_set_liveview_fps(grid, sel, -1, 15); },
       CAMERAFIELD_CameraLiveviewFPS, "absent"},
      {GRIDMSG_SetShutterButton, [&] { grid_camera_set_shutter_button(grid, sel, CAMERASHUTTERBUTTONSTATE_Half); },
       CAMERAFIELD_CameraShutterButton, "Half"},
      {GRIDMSG_IncrementProperty,
       [&] { grid_camera_increment_property(grid, sel, CAMERAPROPERTYTYPE_Aperture, -1); },
       CAMERAFIELD_CameraPropertyStep, "-1"},
      {GRIDMSG_PowerZoomPosition, [&] { grid_camera_power_zoom_position(grid, sel, 77); },
       CAMERAFIELD_CameraPowerZoomPosition, "77"},
      {GRIDMSG_PowerZoomDirection, [&] { grid_camera_power_zoom(grid, sel, CAMERAPOWERZOOMDIRECTION_Wide1); },
       CAMERAFIELD_CameraPowerZoomDirection, "Wide1"},
      {GRIDMSG_EngageLatch, [&] { grid_camera_engage_latch(grid, sel, 4); }, CAMERAFIELD_CameraLatchIndex, "4"},
      {GRIDMSG_ReleaseLatch, [&] { grid_camera_release_latch(grid, 4); }, CAMERAFIELD_CameraLatchIndex, "4"},
      {GRIDMSG_ReleaseTrigger, [&] { grid_camera_release_trigger(grid, 250); }, CAMERAFIELD_CameraTriggerInterval,
       "250"},
      {GRIDMSG_CancelTrigger, [&] { grid_camera_cancel_trigger(grid); }, CAMERAFIELD_CameraSelection, "absent"},
      {GRIDMSG_Connect, [&] { grid_camera_connect(grid, sel); }, CAMERAFIELD_CameraKey, "Canon|R5|1"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.id);
    // Forgetting first makes the single id expected below the work of this row alone.
    forget_requests(0);
    r.act();
    pump();
    EXPECT_EQ(server_ids(0), std::vector<u16>{r.id});
    const bytes_t* f = last_frame(0, r.id);
    // A missing frame has already failed the id comparison above. The test only avoids a null
    // pointer here, so that the remaining rows still run.
    if (f) {
      EXPECT_EQ(text_of(*f, r.field), r.value);
    }
  }
  // The test never sets the current camera itself: the commands with a Single selection have made
  // their camera the current one.
  EXPECT_EQ(grid.current_camera, cam);
  // Metadata commands are the grid's own work and never reach a camera server.
  forget_requests(0);
  grid_camera_set_trigger_index(grid, sel, 3);
  grid_camera_rename(grid, cam, text_t("b"));
  pump();
  EXPECT_TRUE(server_ids(0).empty());
  EXPECT_EQ(camerametadatarecord_get(cam->camera.metadata).trigger_index, 3);
  EXPECT_EQ(test::str(camerametadatarecord_get(cam->camera.metadata).name), "b");
  EXPECT_TRUE(log.contains("renaming camera \"Canon|R5|1\" to: b"));
  cameraselection_free(sel);
}

// Each selection has a mode that needs content, but the content is left out. The grid does hold a
// Ready camera, so the silence comes from the selections and not from a lack of cameras.
TEST_F(GridActionTest, InvalidSelectionsSendNothing) {
  add_grid();
  add_camera(0, "Canon|R5|1", "a", CAMERASTATUS_Ready, 0);
  forget_requests(0);
  cameraselection_t group;
  cameraselection_init(group);
  group.mode = CAMERASELECTION_Group;  // with an empty group text
  grid_camera_connect(g(0), group);
  grid_camera_shoot(g(0), group);
  cameraselection_free(group);
  nodeselection_t nodes;
  selection_init(nodes);
  nodes.mode = NODESELECTION_Multiple;  // with an empty list
  EXPECT_FALSE(selection_is_valid(nodes));
  grid_node_clean(g(0), nodes);
  selection_free(nodes);
  photoselection_t none;
  selection_init(none);
  none.mode = PHOTOSELECTION_Single;  // without a photo
  grid_photo_delete(g(0), none, true);
  grid_photo_download(g(0), none);
  selection_free(none);
  pump();
  EXPECT_TRUE(server_ids(0).empty());
  // The shoot with the empty group must stop before its log line, not just before sending.
  EXPECT_FALSE(log.contains("SHOOT"));
}

TEST_F(GridActionTest, RenamingAPhotoToItsOwnNameLogsAndSendsNothing) {
  add_grid();
  gridphoto_t* p = add_photo(0, "11111111-2222-3333-4444-555555555555", 1, 1);
  forget_requests(0);
  // The argument is the photo's own name string, not a copy. The rename to "other" further down
  // shows that this call was quiet because the names are equal, and not because renaming never
  // logs or sends.
  grid_photo_rename(g(0), p, p->photo.name);
  pump();
  EXPECT_FALSE(log.contains("renaming photo")) << log.dump();
  EXPECT_TRUE(server_ids(0).empty());
  grid_photo_rename(g(0), p, text_t("other"));
  pump();
  EXPECT_TRUE(log.contains("renaming photo to: other"));
  EXPECT_EQ(server_ids(0), std::vector<u16>{GRIDMSG_RenamePhoto});
}

// The first result must be stored, reported to the listener and sent to grid 1. The second brings
// the same text with its last two flags turned on, and must do none of this again.
TEST_F(GridActionTest, ABarcodeResultEqualToTheScannedOneChangesAndSendsNothing) {
  add_grid();
  add_grid();
  link_both(0, 1);
  pump();
  int updated = 0;
  gridlistener_t l;
  gridlistener_init(l);
  l.userctx = &updated;
  // The callback has no captures, so the counter reaches it through userctx. The listener is added
  // after the photo, which keeps the photo's creation out of the count.
  l.on_photo_updated = [](void* u, gridphoto_t*) { ++*static_cast<int*>(u); };
  gridphoto_t* p = add_photo(0, "photo-1", 1, 1);
  grid_add_listener(g(0), &l);
  grid_photo_set_barcode(g(0), p, true, text_t("ABC-1"), false, false);
  pump();
  // The first result may cause more than one update, so its count is only required to be at least
  // 1. The second result is then measured against that count.
  int after_first = updated;
  EXPECT_GE(after_first, 1);
  EXPECT_TRUE(p->photo.is_scanned);
  ASSERT_NE(p->barcode, nullptr);
  ASSERT_NE(grid_find_photo(g(1), text_t("photo-1"), false), nullptr);  // the first result went out
  // The photo was added with sequence number 1. The 7 is written by hand so that a reset would be
  // seen as a changed number.
  p->photo.sequence_num = 7;
  grid_photo_set_barcode(g(0), p, true, text_t("ABC-1"), true, true);
  EXPECT_EQ(updated, after_first);
  EXPECT_EQ(p->photo.sequence_num, 7u);  // no reset either
  // Looked at before any further pump, because a pump would deliver a waiting frame and leave the
  // wire empty again.
  EXPECT_TRUE(wires[0][1].frames.empty());
  // The listener and its counter live on this function's stack while the grid belongs to the
  // fixture, so the listener has to be removed before the test returns.
  grid_remove_listener(g(0), &l);
}

// Photos 1 to 6 get sequence numbers 11 to 16 and batch numbers 21 to 26, and photo-5 is already
// deleted. Rolling back photo-4 deletes photo-4 and photo-6, passes over photo-5, and sets the
// grid back to photo-4's own numbers, 14 and 24.
TEST_F(GridActionTest, RollbackDeletesThePhotoAndLaterOnesNotDeletedAndResetsTheNumbers) {
  add_grid();
  std::vector<gridphoto_t*> photos;
  for (u32 i = 1; i <= 6; ++i) photos.push_back(add_photo(0, "photo-" + std::to_string(i), 10 + i, 20 + i));
  photos[4]->photo.location = PHOTOLOCATION_Deleted;
  // Both counters start well above the photos' numbers, so the log must name the old value as well
  // as the new one.
  g(0).sequence_num = 40;
  g(0).batch_num = 50;
  forget_requests(0);
  photoselection_t sel;
  selection_init(sel);
  sel.mode = PHOTOSELECTION_Single;
  sel.photo = photos[3];
  grid_photo_delete_and_rollback(g(0), sel);
  selection_free(sel);
  pump();
  EXPECT_TRUE(log.contains("ROLLBACK: photo-4.JPG")) << log.dump();
  EXPECT_TRUE(log.contains("photo sequence number reset from 40 to: 14"));
  EXPECT_TRUE(log.contains("photo batch number reset from 50 to: 24"));
  EXPECT_EQ(server_ids(0), (std::vector<u16>{GRIDMSG_Delete, GRIDMSG_SetSequenceNum, GRIDMSG_SetBatchNum}));
  ASSERT_NE(last_frame(0, GRIDMSG_Delete), nullptr);
  EXPECT_EQ(keys_of(*last_frame(0, GRIDMSG_Delete)), (std::vector<std::string>{"photo-4", "photo-6"}));
  EXPECT_EQ(u32_of(*last_frame(0, GRIDMSG_SetSequenceNum), CAMERAFIELD_PhotoSequenceNum), 14u);
  EXPECT_EQ(grid_sequence_num(g(0)), 14u);
  EXPECT_EQ(grid_batch_num(g(0)), 24u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(photos[i]->photo.location, i >= 3 ? PHOTOLOCATION_Deleted : PHOTOLOCATION_LocalDisk) << i;
}

}  // namespace
}  // namespace zu
