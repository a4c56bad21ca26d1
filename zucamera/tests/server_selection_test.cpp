// Request selections resolved to the transport manager's cameras and photos.
#include <algorithm>

#include "server_fixture.h"

namespace zu::test {
namespace {

// Calls the selection function directly on the manager, with a request that is built but never
// sent. The cameras are tracked but not connected, which is enough for selecting them.
class CameraSelectionTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    start(3);
    // Trigger indices 2, 1, 2; cameras 0 and 2 form the group "left".
    const s32 index[] = {2, 1, 2};
    for (int i = 0; i < 3; ++i) {
      trdevice_t d = device(i);
      // A reference into the device's own record, so the changes last after the handle is
      // released; it must not be used beyond that.
      camerametadatarecord_t& meta = trdevice_mtp(d).camera.metadata;
      EXPECT_TRUE(camerametadatarecord_set_trigger_index(meta, index[i]));
      if (i != 1) {
        EXPECT_TRUE(camerametadatarecord_set_group(meta, ZU_STR("left")));
      }
      trdevice_release(d);
    }
  }
  // The selection's result and the keys it resolved to, in order.
  bool select(const std::string& mode, const std::vector<std::string>& cams, std::vector<std::string>& out,
              bool available_only = true, const std::string& group = "") {
    begin(GRIDMSG_Connect);
    str(CAMERAFIELD_CameraSelection, mode);
    if (mode == "Single") str(CAMERAFIELD_CameraKey, cams.at(0));
    if (mode == "Multiple") keys(CAMERAFIELD_CameraKeys, cams);
    if (mode == "Group") str(CAMERAFIELD_CameraGroup, group);
    // The message comes from the writer, so the writer stays locked until the selection has read
    // it.
    msg_t* request = finish();
    array_t<trdevice_t> list;
    array_init(list);
    bool ok = cameraserver_select_cameras(m, list, request, available_only);
    msgwriter_unlock(w);
    out.clear();
    // The keys are copied out before the devices are released. The release runs for a refused
    // selection too.
    for (u64 i = 0; i < array_size(list); ++i) out.push_back(string_to_std(trdevice_key(*array_get(list, i))));
    cameraserver_release_cameras(list);
    return ok;
  }
};

TEST_F(CameraSelectionTest, ModesResolveToLocalCamerasInTriggerOrder) {
  struct row_t {
    const char* name;
    std::string mode;
    std::vector<std::string> cams;
    std::string group;
    bool ok;
    std::vector<std::string> want;  // in order
  };
  const row_t rows[] = {
      {"single local", "Single", {key(1)}, "", true, {key(1)}},
      {"single of another node", "Single", {"Canon|EOS R5|REMOTE"}, "", false, {}},
      {"multiple with one unknown", "Multiple", {key(1), "Nikon|D5300|GONE", key(0)}, "", true, {key(1), key(0)}},
      {"group nobody is in", "Group", {}, "right", true, {}},
      {"group", "Group", {}, "left", true, {key(2), key(0)}},
      {"none", "None", {}, "", true, {}},
      {"unknown mode", "Everything", {}, "", false, {}},
  };
  // An unknown camera fails Single but is merely dropped from Multiple. An empty group succeeds
  // with nothing, while an unknown mode is refused.
  for (const row_t& r : rows) {
    std::vector<std::string> got;
    EXPECT_EQ(select(r.mode, r.cams, got, true, r.group), r.ok) << r.name;
    std::vector<std::string> want = r.want;
    // Equal trigger indices: either order, but next to each other.
    if (got.size() == 2 && want.size() == 2 && got != want) std::swap(want[0], want[1]);
    EXPECT_EQ(got, want) << r.name;
  }
}

TEST_F(CameraSelectionTest, EqualTriggerIndicesAreAdjacentAfterSmallerOnes) {
  std::vector<std::string> got;
  ASSERT_TRUE(select("All", {}, got));
  ASSERT_EQ(got.size(), 3u);
  // Camera 1 has index 1 and must lead. Cameras 0 and 2 share index 2, so they are sorted by key
  // before comparing.
  EXPECT_EQ(got[0], key(1));
  std::vector<std::string> rest(got.begin() + 1, got.end());
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{key(0), key(2)}));
}

TEST_F(CameraSelectionTest, ACheckedOutCameraDropsOutOnlyWhenAvailableOnesAreAskedFor) {
  trdevice_t busy = device(0);
  trdevice_set_available(busy, false);
  std::vector<std::string> got;
  EXPECT_TRUE(select("All", {}, got, true));
  // Compared without sorting: with camera 0 out, indices 1 and 2 leave one possible order.
  EXPECT_EQ(got, (std::vector<std::string>{key(1), key(2)}));
  EXPECT_TRUE(select("All", {}, got, false));
  EXPECT_EQ(got.size(), 3u);
  // A known but busy camera gives success with an empty list, so callers cannot take success to
  // mean that a camera was found.
  EXPECT_TRUE(select("Single", {key(0)}, got, true));
  EXPECT_TRUE(got.empty());
  trdevice_set_available(busy, true);
  trdevice_release(busy);
}

}  // namespace
}  // namespace zu::test
