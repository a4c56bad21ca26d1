// The photo tracker against a stand-in image thread on the test's own thread,
// which answers DecodeImage requests with pinned levels, a Nack, or holds them.
#include <algorithm>
#include <string>
#include <vector>

#include "gpu_support.h"
#include "gui/gpu/gpu_tracker.h"
#include "zu/app/app_ids.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_record.h"
#include "zu/grid/grid_records.h"

namespace zu::test {
namespace {

struct standin_t {
  enum mode_t { Answer, Nack, Hold } mode = Answer;
  msgnode_t node;
  msgwriter_t writer;
  struct request_t {
    std::string file, uuid;
    u32 max_size = 0;
    u32 bits = 0;
  };
  std::vector<request_t> requests;
  std::vector<std::vector<u8>> held;
  u32 width = 64, height = 48;  // of level 0
};

// Level n of every photo is (width >> n) x (height >> n).
void standin_answer(standin_t& s, const msg_t* request, u32 bits) {
  msgwriter_lock(s.writer);
  msgwriter_push(s.writer, APPMSG_DecodeImage, MSGDATATYPE_Object);
  for (u32 n = 0; n < GPUPHOTO_NumLevels; ++n)
    if (bits & (1u << n))
      msgwriter_add_u64(s.writer, u16(APPFIELD_TextureID0 + n),
                        pinned("level" + std::to_string(n) + "-" + std::to_string(s.requests.size()), s.width >> n,
                               s.height >> n));
  msg_t* reply = nullptr;
  EXPECT_TRUE(msgwriter_pop(s.writer, &reply));
  EXPECT_TRUE(msgnode_send_reply(s.node, request, reply));
  msgwriter_unlock(s.writer);
}

void standin_handle(msgnode_t*, const msg_t* msg, void* userctx) {
  standin_t& s = *static_cast<standin_t*>(userctx);
  standin_t::request_t r;
  const msgdata_t* data = msg_data(msg);
  text_t file(""), uuid("");
  msgdata_copy_str(data, nullptr, APPFIELD_ImageFilename, file.s);
  msgdata_copy_str(data, nullptr, APPFIELD_ImageUUID, uuid.s);
  r.file = string_cstr(file.s);
  r.uuid = string_cstr(uuid.s);
  msgdata_get_u32(data, nullptr, APPFIELD_MaxTextureSize, r.max_size);
  for (u32 n = 0; n < GPUPHOTO_NumLevels; ++n) {
    bool on = false;
    if (msgdata_get_bool(data, nullptr, u16(APPFIELD_LoadTexture0 + n), on) && on) r.bits |= 1u << n;
  }
  bool histogram = false;
  if (msgdata_get_bool(data, nullptr, APPFIELD_GenerateHistogram, histogram) && histogram)
    r.bits |= GPUPHOTO_HistogramBit;
  s.requests.push_back(r);
  if (s.mode == standin_t::Nack) {
    EXPECT_TRUE(msgnode_send_nack(s.node, msg, nullptr));
  } else if (s.mode == standin_t::Hold) {
    const u8* bytes = reinterpret_cast<const u8*>(msg);
    s.held.emplace_back(bytes, bytes + msg_num_bytes(msg));
  } else {
    standin_answer(s, msg, r.bits);
  }
}

u32 standin_id(void* userctx) {
  standin_t* s = static_cast<standin_t*>(userctx);
  return s ? s->node.id : 0;
}

class GpuTrackerTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    appids_register_all();
    msgnode_init(image.node);
    msgwriter_init(image.writer);
    ASSERT_TRUE(msgnode_attach(image.node, standin_handle, &image));
    gputracker_set_image_node(gpu.tracker, standin_id, &image);
    gpuview_init(view);
    gpu_view_create(gpu, view, nullptr, 64, 64);
    for (int i = 0; i < 8; ++i) {
      gpuphoto_t* p = gputracker_alloc_asset(gpu.tracker);
      gpuphoto_set_path(*p, text_t("/photos/asset" + std::to_string(i) + ".jpg"));
      assets.push_back(p);
    }
    // The limits are process-wide settings: what a test sets, the next one would see.
    for (setting_t& s : settings) {
      stringrecord_init(s.record);
      ASSERT_TRUE(stringrecord_open(s.record, text_t(s.key)));
      s.kept = string_cstr(stringrecord_get(s.record));
    }
  }
  void TearDown() override {
    for (setting_t& s : settings) {
      if (record_is_valid(s.record.record)) stringrecord_set(s.record, text_t(s.kept));
      stringrecord_free(s.record);
    }
    for (gpuphoto_t* p : assets) gputracker_release_asset(gpu.tracker, p);
    stop();
    gpuview_free(view);
    msgnode_detach(image.node);
    msgnode_free(image.node);
    msgwriter_free(image.writer);
    GpuTest::TearDown();
  }
  // The last view goes and the device stops; the scenes release their assets later.
  void stop() {
    if (view.view_id >= 0) gpu_view_destroy(gpu, view);
    while (gpu.ref_count > 0) gpu_stop(gpu);
  }
  void pump() {
    for (int i = 0; i < 4; ++i) msgchannel_dispatch(0, TIMEUNIT_Zero);
  }
  // What a view does after rendering a frame.
  void end_frame() {
    gfx_frame();
    gputracker_flush(gpu.tracker);
    pump();
    gputracker_purge(gpu.tracker);
  }
  void answer_held() {
    std::vector<std::vector<u8>> held;
    held.swap(image.held);
    for (const std::vector<u8>& bytes : held) {
      const msg_t* request = reinterpret_cast<const msg_t*>(bytes.data());
      u32 bits = 0;
      for (u32 n = 0; n < GPUPHOTO_NumLevels; ++n) {
        bool on = false;
        if (msgdata_get_bool(msg_data(request), nullptr, u16(APPFIELD_LoadTexture0 + n), on) && on) bits |= 1u << n;
      }
      standin_answer(image, request, bits);
    }
    pump();
  }
  u64 queued() const { return array_size(gpu.tracker.photos_pending); }
  u64 loaded() const { return array_size(gpu.tracker.photos_loaded); }

  standin_t image;
  gpuview_t view;
  std::vector<gpuphoto_t*> assets;
  struct setting_t {
    const char* key;
    stringrecord_t record;
    std::string kept;
  } settings[2] = {{"zupexmora.texture_agelimit", {}, {}}, {"zupexmora.texture_loadlimit", {}, {}}};
};

TEST_F(GpuTrackerTest, LoadLimitQueuesFiveOfEightAndHoldsBackWhileFourAreInFlight) {
  image.mode = standin_t::Hold;
  for (gpuphoto_t* p : assets) gpuphoto_full_texture(*p);
  EXPECT_EQ(queued(), 5u);  // the fifth is taken while four are queued
  EXPECT_EQ(assets[4]->pending, 1u);
  EXPECT_EQ(assets[5]->pending, 0u);  // refused: wanted again at a later frame
  end_frame();
  ASSERT_EQ(image.requests.size(), 5u);
  EXPECT_EQ(image.requests[0].file, "/photos/asset0.jpg");
  EXPECT_EQ(image.requests[0].uuid.size(), 36u);
  EXPECT_NE(image.requests[0].uuid, image.requests[1].uuid);
  EXPECT_EQ(image.requests[0].max_size, 16384u);
  EXPECT_EQ(image.requests[0].bits, 1u);
  EXPECT_EQ(assets[0]->requested, 1u);
  EXPECT_EQ(queued(), 0u);

  // Five in flight: above the limit, so the next frame's wishes are refused.
  gpuphoto_full_texture(*assets[5]);
  EXPECT_EQ(queued(), 0u);
  answer_held();
  EXPECT_EQ(loaded(), 5u);
  EXPECT_TRUE(gputexture_is_loaded(assets[0]->levels[0]));
  EXPECT_EQ(assets[0]->loaded, 1u);
  EXPECT_EQ(assets[0]->requested, 0u);
  gpuphoto_full_texture(*assets[5]);
  EXPECT_EQ(queued(), 1u);
}

TEST_F(GpuTrackerTest, WishesOfOneFrameShareOneRequestAndRepeatsAreIgnored) {
  gpuphoto_request(*assets[0], 1u << 1);
  gpuphoto_request(*assets[0], 1u << 3);
  gpuphoto_request(*assets[0], 1u << 3);
  EXPECT_EQ(assets[0]->pending, 0x0Au);
  EXPECT_EQ(queued(), 1u);
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_Graphics, true);
  end_frame();
  ASSERT_EQ(image.requests.size(), 1u);
  EXPECT_EQ(image.requests[0].bits, 0x0Au);
  EXPECT_EQ(assets[0]->loaded, 0x0Au);
  EXPECT_TRUE(log.contains("created GPU texture 1 (32x24): asset0.jpg", LOGLEVEL_Verbose));
  EXPECT_TRUE(log.contains("created GPU texture 3 (8x6): asset0.jpg", LOGLEVEL_Verbose));
  // Already held: nothing more is asked for.
  gpuphoto_request(*assets[0], 1u << 1);
  EXPECT_EQ(queued(), 0u);
}

TEST_F(GpuTrackerTest, SettingsTakeEffectAtTheNextFlushAndPurge) {
  stringrecord_t load, age;
  stringrecord_init(load);
  stringrecord_init(age);
  ASSERT_TRUE(stringrecord_open(load, text_t("zupexmora.texture_loadlimit")));
  ASSERT_TRUE(stringrecord_open(age, text_t("zupexmora.texture_agelimit")));
  end_frame();  // reads both
  EXPECT_EQ(gpu.tracker.load_limit, 4u);
  EXPECT_EQ(gpu.tracker.age_limit, 10);

  // Two photos loaded, one of them drawn by the view's last frame.
  gpuphoto_full_texture(*assets[0]);
  gpuphoto_full_texture(*assets[1]);
  end_frame();
  ASSERT_EQ(loaded(), 2u);
  draw_texture(gpu, view, &assets[1]->levels[0]);

  stringrecord_set(load, text_t("1"));
  stringrecord_set(age, text_t("0"));
  EXPECT_EQ(gpu.tracker.load_limit, 4u);
  clock_override_set(clock_wall_us() + 3600 * 1000000LL, clock_ticks());
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_Graphics, true);
  end_frame();
  clock_override_clear();
  EXPECT_EQ(gpu.tracker.load_limit, 1u);
  EXPECT_EQ(gpu.tracker.age_limit, 0);
  EXPECT_FALSE(gputexture_is_loaded(assets[0]->levels[0]));
  EXPECT_TRUE(log.contains("purged GPU texture 0 (64x48): asset0.jpg", LOGLEVEL_Verbose));
  EXPECT_TRUE(gputexture_is_loaded(assets[1]->levels[0]));  // pinned by the view
  EXPECT_EQ(loaded(), 1u);

  // Limit 1: two are queued, the third is refused.
  for (int i = 2; i < 5; ++i) gpuphoto_full_texture(*assets[i]);
  EXPECT_EQ(queued(), 2u);
  stringrecord_free(load);
  stringrecord_free(age);
}

TEST_F(GpuTrackerTest, ATextureGoesOnlyOnceUnusedForLongerThanTheAgeLimitInSeconds) {
  setting_set("zupexmora.texture_agelimit", "3");
  const s64 drawn = s64(1700000000) * 1000000;
  clock_override_set(drawn, clock_ticks());
  gpuphoto_full_texture(*assets[0]);
  end_frame();
  ASSERT_TRUE(gputexture_is_loaded(assets[0]->levels[0]));
  EXPECT_EQ(gpu.tracker.age_limit, 3);
  gputexture_info(assets[0]->levels[0]);  // what drawing it does

  clock_override_set(drawn + 3 * 1000000 - 1, clock_ticks());
  end_frame();
  EXPECT_TRUE(gputexture_is_loaded(assets[0]->levels[0])) << "one tick younger than the limit";
  clock_override_set(drawn + 3 * 1000000 + 1, clock_ticks());
  end_frame();
  EXPECT_FALSE(gputexture_is_loaded(assets[0]->levels[0])) << "one tick older than the limit";
  EXPECT_EQ(loaded(), 0u);
  clock_override_clear();
}

TEST_F(GpuTrackerTest, NackMarksTheLevelsUnavailableForGood) {
  image.mode = standin_t::Nack;
  gpuphoto_request(*assets[0], 0x05);
  end_frame();
  EXPECT_EQ(assets[0]->unavailable, 0x05u);
  EXPECT_EQ(assets[0]->requested, 0u);
  EXPECT_EQ(loaded(), 0u);
  gpuphoto_request(*assets[0], 0x01);
  EXPECT_EQ(queued(), 0u);
  // A level not asked for before still is.
  gpuphoto_request(*assets[0], 0x02);
  EXPECT_EQ(queued(), 1u);
}

TEST_F(GpuTrackerTest, AFailedTaskOrSendIsAskedForAgain) {
  gpuphoto_full_texture(*assets[0]);
  gpuphoto_full_texture(*assets[1]);
  memory_fail_inject(tag_make("tsk"), 0, 1);
  gfx_frame();
  gputracker_flush(gpu.tracker);
  memory_fail_clear();
  EXPECT_EQ(log.count("failed to create GPU photo request", LOGLEVEL_Error), 1u);
  EXPECT_TRUE(image.requests.empty());
  EXPECT_EQ(queued(), 2u);  // still queued, sent by the next flush
  end_frame();
  EXPECT_EQ(image.requests.size(), 2u);
  EXPECT_EQ(loaded(), 2u);

  gputracker_set_image_node(gpu.tracker, standin_id, nullptr);  // no image thread
  gpuphoto_full_texture(*assets[2]);
  end_frame();
  EXPECT_EQ(log.count("failed to send GPU photo request", LOGLEVEL_Error), 1u);
  EXPECT_EQ(assets[2]->requested, 0u);
  EXPECT_EQ(assets[2]->unavailable, 0u);
  gputracker_set_image_node(gpu.tracker, standin_id, &image);
  gpuphoto_full_texture(*assets[2]);
  end_frame();
  EXPECT_TRUE(gputexture_is_loaded(assets[2]->levels[0]));
}

// A display that never drew (its GPU never started) may still be given a
// background and drop it; the context is then freed without a stop.
TEST_F(GpuTest, AnAssetReleasedBeforeTheTrackerEverStartedIsFreedAtOnce) {
  ASSERT_FALSE(gpu.tracker.started);
  gpuphoto_t* background = gputracker_alloc_asset(gpu.tracker);
  ASSERT_NE(background, nullptr);
  gpuphoto_set_path(*background, text_t("/photos/background.jpg"));
  gputracker_release_asset(gpu.tracker, background);
  EXPECT_EQ(array_size(gpu.tracker.assets), 0u);
  EXPECT_EQ(array_size(gpu.tracker.deleted_assets), 0u);
}

TEST_F(GpuTrackerTest, AReleasedAssetIsFreedOnceNoViewDrawsIt) {
  gpuphoto_full_texture(*assets[0]);
  end_frame();
  draw_texture(gpu, view, &assets[0]->levels[0]);
  gputracker_release_asset(gpu.tracker, assets[0]);
  assets.erase(assets.begin());
  end_frame();
  EXPECT_EQ(array_size(gpu.tracker.deleted_assets), 1u);  // still drawn by the last frame
  EXPECT_EQ(loaded(), 0u);
  ImDrawData empty;
  testoptions_t options;
  gpu_render_drawdata(gpu, view, options.o, &empty);
  end_frame();
  EXPECT_EQ(array_size(gpu.tracker.deleted_assets), 0u);
}

// Freed at once, the asset would be written by the reply its request still awaits
// (the sanitizer run shows the write).
TEST_F(GpuTrackerTest, AnAssetReleasedWithItsRequestOutIsFreedOnlyOnceTheReplyIsIn) {
  image.mode = standin_t::Hold;
  gpuphoto_full_texture(*assets[0]);
  end_frame();
  ASSERT_EQ(image.held.size(), 1u);
  gputracker_release_asset(gpu.tracker, assets[0]);
  assets.erase(assets.begin());
  end_frame();
  EXPECT_EQ(array_size(gpu.tracker.deleted_assets), 1u);
  answer_held();
  end_frame();
  EXPECT_EQ(array_size(gpu.tracker.deleted_assets), 0u);
  EXPECT_EQ(loaded(), 0u);
  EXPECT_TRUE(array_is_empty(gpu.tracker.tasks.tasks));
}

TEST_F(GpuTrackerTest, StopWithRequestsInFlightDiscardsThemAndFreesEverything) {
  gridphoto_t photo;
  gridphoto_init(photo);
  photo.saved = true;
  photo.photo.is_image = true;
  gpuphoto_t* p = gputracker_photo(gpu.tracker, &photo);
  ASSERT_NE(p, nullptr);
  gpuphoto_full_texture(*p);
  gputracker_flush(gpu.tracker);
  pump();
  // Loaded, and the device still holds its pixels: no frame has run since.
  ASSERT_TRUE(gputexture_is_loaded(p->levels[0]));
  ASSERT_GT(p->levels[0].resource_refcount.load(), 0);
  draw_texture(gpu, view, &p->levels[0]);

  image.mode = standin_t::Hold;
  gpuphoto_full_texture(*assets[0]);
  gpuphoto_full_texture(*assets[1]);
  gputracker_flush(gpu.tracker);
  pump();
  ASSERT_EQ(image.held.size(), 2u);
  gputracker_release_asset(gpu.tracker, assets[1]);  // released with its request in flight
  assets.erase(assets.begin() + 1);

  stop();
  EXPECT_EQ(log.count("discarding 2 GPU photo requests", LOGLEVEL_Warning), 1u);
  EXPECT_EQ(array_size(gpu.tracker.tasks.tasks), 0u);
  EXPECT_EQ(array_size(gpu.tracker.photos), 0u);
  EXPECT_EQ(array_size(gpu.tracker.deleted_assets), 0u);
  image.held.clear();
  gridphoto_free(photo);
}

TEST_F(GpuTrackerTest, GridPhotosGetAGpuPhotoOnlyOnceSavedLocally) {
  gridphoto_t photo;
  gridphoto_init(photo);
  photo.index = 3;
  photo.photo.is_image = true;
  string_set(photo.photo.key, text_t("8c4a7f0e-1111-4222-8333-944455556666"));
  EXPECT_EQ(gputracker_photo(gpu.tracker, nullptr), nullptr);
  EXPECT_EQ(gputracker_photo(gpu.tracker, &photo), nullptr);
  photo.saved = true;
  gpuphoto_t* p = gputracker_photo(gpu.tracker, &photo);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(gputracker_photo(gpu.tracker, &photo), p);
  EXPECT_EQ(array_size(gpu.tracker.photos), 4u);
  EXPECT_EQ(std::string(string_cstr(p->uuid)), "8c4a7f0e-1111-4222-8333-944455556666");
  // Videos ask for nothing.
  photo.photo.is_image = false;
  gpuphoto_full_texture(*p);
  EXPECT_EQ(queued(), 0u);
  stop();  // grid photos' GPU photos go with the stop
  gridphoto_free(photo);
}

TEST_F(GpuTrackerTest, MetricsRenewTheUploadRatesOncePastASecond) {
  gpumetrics_t m;
  gpumetrics_init(m);
  gputexturestats_t stats{2, 300, 10, 1000};
  clock_override_set(1000000, 10000000000ULL);
  gpumetrics_update(m, stats);
  EXPECT_EQ(m.textures, 2u);
  EXPECT_EQ(m.texture_bytes, 300u);
  EXPECT_EQ(m.uploads.count_per_second, 1u);  // ten uploads over the ten seconds since 0
  stats.num_uploads = 30;
  stats.upload_bytes = 5000;
  clock_override_set(1000000, 10500000000ULL);
  gpumetrics_update(m, stats);
  EXPECT_EQ(m.uploads.count_per_second, 1u);  // half a second: kept
  clock_override_set(1000000, 12000000000ULL);
  gpumetrics_update(m, stats);
  EXPECT_EQ(m.uploads.count_per_second, 10u);
  EXPECT_EQ(m.uploads.bytes_per_second, 2000u);
  clock_override_clear();
}

TEST_F(GpuTrackerTest, TheLevelAskedForFollowsThePhotosFittedSizeAndTurn) {
  // 6000 x 4000 fitted into 1000 x 600: 900 x 600 on screen, or 400 x 600 turned.
  const struct {
    orientation_t orientation;
    bool apply;
    u32 bits;
  } cases[] = {
      {ORIENTATION_None, true, 1u << 2},      // 1500 wide is the last level >= 900
      {ORIENTATION_Rotate90, true, 1u << 3},  // 4000 across: 500 is the last >= 400
      {ORIENTATION_Rotate90, false, 1u << 2},
  };
  gridphoto_t photos[3];
  testoptions_t options;
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    gridphoto_t& photo = photos[i];
    gridphoto_init(photo);
    photo.index = i;
    photo.saved = true;
    photo.photo.is_image = true;
    photo.photo.width = 6000;
    photo.photo.height = 4000;
    photo.photo.orientation = cases[i].orientation;
    options.o.applyPhotoRotation = cases[i].apply;
    gpuphoto_t* p = gputracker_photo(gpu.tracker, &photo);
    ASSERT_NE(p, nullptr);
    gputexture_t* t = gpuphoto_texture(*p, options.o, rect_make(0, 0, 1000, 600));
    EXPECT_EQ(p->pending, cases[i].bits);
    EXPECT_EQ(t, &p->levels[0]);  // nothing loaded yet
  }
  stop();
  for (gridphoto_t& photo : photos) gridphoto_free(photo);
}

// A review walks through the photos one by one, two seconds each, with every
// thumbnail on screen: a full-size level left behind goes by the load limit long
// before its age limit, and the thumbnails keep their own small levels.
TEST_F(GpuTrackerTest, AReviewOfTwentyPhotosHoldsNoMoreFullSizeLevelsThanTheLoadLimit) {
  constexpr u32 kPhotos = 20;
  gridphoto_t photos[kPhotos];
  gpuphoto_t* shown[kPhotos];
  for (u32 i = 0; i < kPhotos; ++i) {
    gridphoto_init(photos[i]);
    photos[i].index = i;
    photos[i].saved = true;
    photos[i].photo.is_image = true;
    photos[i].photo.width = image.width = 512;
    photos[i].photo.height = image.height = 384;
    shown[i] = gputracker_photo(gpu.tracker, &photos[i]);
    ASSERT_NE(shown[i], nullptr);
  }
  clock_override_set(clock_wall_us(), clock_ticks());
  end_frame();  // the settings: load limit 4, age limit 10 s
  ASSERT_EQ(gpu.tracker.load_limit, 4u);
  const u64 full = 512 * 384 * 4, thumbnail = 64 * 48 * 4;  // levels 0 and 3
  u64 most = 0;
  for (u32 at = 0; at < kPhotos; ++at) {
    for (int frame = 0; frame < 4; ++frame) {
      // As the scene draws: the photo at full size, then the filmstrip's tiles.
      gputexture_t* big = gpuphoto_full_texture(*shown[at]);
      if (gputexture_is_loaded(*big)) gputexture_info(*big);
      for (gpuphoto_t* p : shown) gputexture_info(*gpuphoto_texture_at(*p, 40, false));
      end_frame();
      most = std::max(most, gpu_texture_stats(gpu).num_bytes);
      clock_override_advance_us(500000);
    }
    EXPECT_TRUE(gputexture_is_loaded(shown[at]->levels[0])) << at;
  }
  EXPECT_LE(most, 4 * full + kPhotos * thumbnail);
  u32 holding = 0;
  for (gpuphoto_t* p : shown) {
    EXPECT_TRUE(gputexture_is_loaded(p->levels[3]));
    holding += gputexture_is_loaded(p->levels[0]);
  }
  EXPECT_LE(holding, 4u);
  EXPECT_TRUE(gputexture_is_loaded(shown[kPhotos - 1]->levels[0]));  // the one on screen
  clock_override_clear();
  stop();
  for (gridphoto_t& photo : photos) gridphoto_free(photo);
}

TEST_F(GpuTrackerTest, SettingAnAssetPathTwiceGivesTwoUuids) {
  std::string first = string_cstr(assets[0]->uuid);
  gpuphoto_set_path(*assets[0], text_t("/photos/other.jpg"));
  EXPECT_NE(first, string_cstr(assets[0]->uuid));
}

}  // namespace
}  // namespace zu::test
