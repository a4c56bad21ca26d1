/*
 * Tests how the camera context names photos, hands out sequence and batch numbers, applies
 * barcodes, takes its options and chooses which cameras to scan. The fixture holds a context
 * handle, an options record and a camera; most tests edit the options, pass them on with
 * push_options and then ask the context. Naming combines the pushed options, the camera's metadata
 * name and batch number and the context's own counters, and writes the result into a photo_t.
 * Because threads share those counters, two tests call the context from other threads.
 */
#include "zu/camera/camera_context.h"

#include <regex.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "zu_test.h"

namespace zu {
namespace {

using test::str;

class CameraContextTest : public test::CoreTest {
 protected:
  void SetUp() override {
    test::CoreTest::SetUp();
    ASSERT_TRUE(cameracontext_init(ctx));
    cameraoptions_init(options);
    // With this expression a camera named Cam1 and sequence number 41 give "Cam1_0041": the 4 pads
    // the number with zeros to four digits.
    string_set_const(options.filename_expression, "[C]_[S4]");
    camera_init(camera);
    string_set_const(camera.serial_number, "1234");
    ASSERT_TRUE(camerametadatarecord_open(camera.metadata, ZU_STR("Canon|R|1234")));
  }
  void TearDown() override {
    camera_free(camera);
    cameraoptions_free(options);
    test::CoreTest::TearDown();
  }

  void name_camera(const char* name) { camerametadatarecord_set_name(camera.metadata, test::text_t(name)); }
  // Hands the whole options record to the context. SetUp does not call it, so a test that depends
  // on its options has to call it after editing them.
  void push_options() { cameracontext_set_options(ctx, options); }

  cameracontext_t ctx{};
  cameraoptions_t options;
  camera_t camera;
};

// Ties photo_free to the end of the scope, so photos made in a loop or before a failed ASSERT are
// still released.
struct photo_scope {
  photo_t p;
  photo_scope() { photo_init(p); }
  ~photo_scope() { photo_free(p); }
};

TEST_F(CameraContextTest, OneContextPerProcess) {
  cameracontext_t other{};
  ASSERT_TRUE(cameracontext_init(other));
  // A second init succeeds and yields the same impl, so both handles refer to one set of counters
  // and options.
  EXPECT_EQ(other.impl, ctx.impl);
  // These are the values before any options are pushed.
  EXPECT_EQ(cameracontext_batch_num(ctx), 1u);
  EXPECT_EQ(cameracontext_default_liveview_fps(ctx), 20u);
}

TEST_F(CameraContextTest, NamingTakesTheNextSequenceNumberUnlessAPreviousPhotoGivesIt) {
  name_camera("Cam1");
  string_set_const(options.session_name, "Day1");
  options.session_num = 3;
  push_options();
  // 41 is the number the next photo receives, not the last one used: the first photo gets 41 and
  // the third gets 42.
  cameracontext_set_sequence_num(ctx, 41);
  camera.batch_num = 2;
  photo_scope first, second, third;
  string_set_const(first.p.original_name, "IMG_0001.CR3");
  string_set_const(first.p.extension, ".CR3");
  cameracontext_name_photo(ctx, camera, nullptr, first.p);
  EXPECT_EQ(first.p.sequence_num, 41u);
  EXPECT_EQ(first.p.batch_num, 2u);
  EXPECT_EQ(first.p.session_num, 3u);
  EXPECT_EQ(str(first.p.session_name), "Day1");
  EXPECT_EQ(str(first.p.computed_name), "Cam1_0041.CR3");
  EXPECT_EQ(str(first.p.extension), ".CR3");

  // The JPEG of the same release shares the numbers; the counter does not move.
  string_set_const(second.p.extension, ".JPG");
  cameracontext_name_photo(ctx, camera, &first.p, second.p);
  EXPECT_EQ(second.p.sequence_num, 41u);
  EXPECT_EQ(str(second.p.computed_name), "Cam1_0041.JPG");
  cameracontext_name_photo(ctx, camera, nullptr, third.p);
  EXPECT_EQ(third.p.sequence_num, 42u);
}

TEST_F(CameraContextTest, AnotherThreadReadsACamerasMetadataUnderTheLock) {
  name_camera("Front");
  camerametadata_t copy;
  camerametadata_init(copy);
  // The join comes before copy is read, so the check below cannot race with the thread that fills
  // it.
  std::thread([&] { cameracontext_camera_metadata(ctx, camera, copy); }).join();
  EXPECT_EQ(str(copy.name), "Front");
  camerametadata_free(copy);
}

TEST_F(CameraContextTest, TheNextBatchNumberFollowsTheCameras) {
  struct row_t {
    u32 next, camera, expected;
  };
  // The context ends at the larger of its own number and the camera's plus one. With the camera at
  // 7, a context at 1, 7 or 8 ends at 8, while one already at 12 stays there and never moves back.
  const row_t rows[] = {{1, 7, 8}, {8, 7, 8}, {7, 7, 8}, {12, 7, 12}};
  for (const row_t& r : rows) {
    cameracontext_set_batch_num(ctx, r.next);
    camera.batch_num = r.camera;
    photo_scope photo;
    cameracontext_name_photo(ctx, camera, nullptr, photo.p);
    EXPECT_EQ(cameracontext_batch_num(ctx), r.expected) << r.next;
  }
}

TEST_F(CameraContextTest, ThreadsNamingAtOnceGetDistinctConsecutiveNumbers) {
  name_camera("Cam1");
  push_options();
  constexpr int kThreads = 4, kPhotos = 50;
  // Sized before the threads start, so the outer vector never reallocates and each thread can
  // append to its own seen[t] without a lock.
  std::vector<std::vector<u32>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      camera_t own;  // each download thread names photos of its own camera
      camera_init(own);
      for (int i = 0; i < kPhotos; ++i) {
        photo_scope photo;
        cameracontext_name_photo(ctx, own, nullptr, photo.p);
        seen[t].push_back(photo.p.sequence_num);
      }
      camera_free(own);
    });
  for (std::thread& t : threads) t.join();
  std::vector<u32> all;
  for (const auto& s : seen) {
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));  // in the order each took the lock
    all.insert(all.end(), s.begin(), s.end());
  }
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), size_t(kThreads * kPhotos));
  // With 4 x 50 = 200 numbers sorted, finding i + 1 at every index i rules out both duplicates and
  // gaps in 1 to 200.
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], u32(i + 1));
}

TEST_F(CameraContextTest, ApplyingABarcodeNamesThePhotoWithTheNewCard) {
  // These two flags make a newly applied card restart both counters at 1, which the second
  // computed name shows.
  options.reset_sequence_num_on_edit = true;
  options.reset_batch_num_on_edit = true;
  string_set_const(options.filename_expression, "[ZFN]_[S]_[B]");
  string_set_const(options.barcode, "BEGIN:VCARD\nVERSION:3.0\nFN:Old Card\nEND:VCARD\n");
  // The options carry the barcode both as text and as a parsed record, so the record is filled
  // before the push.
  vcard_parse(options.barcode_record, options.barcode);
  push_options();
  photo_scope photo;
  string_set_const(photo.p.extension, ".JPG");
  camera.batch_num = 5;
  cameracontext_name_photo(ctx, camera, nullptr, photo.p);
  EXPECT_EQ(str(photo.p.computed_name), "Old_Card_1_5.JPG");

  string_set_const(photo.p.barcode, "BEGIN:VCARD\nVERSION:3.0\nFN:New Card\nEND:VCARD\n");
  // The same photo is named again from its own barcode. It takes sequence 1 and batch 1 after the
  // reset, which leaves the camera and the context at batch 2.
  cameracontext_apply_barcode(ctx, camera, photo.p);
  EXPECT_EQ(str(photo.p.computed_name), "New_Card_1_1.JPG");
  EXPECT_EQ(camera.batch_num, 2u);
  EXPECT_EQ(cameracontext_batch_num(ctx), 2u);
  string_t barcode;
  string_init(barcode);
  cameracontext_barcode(ctx, barcode);
  EXPECT_EQ(str(barcode), str(photo.p.barcode));
  string_free(barcode);
  photo_scope next;
  cameracontext_name_photo(ctx, camera, nullptr, next.p);
  EXPECT_EQ(next.p.sequence_num, 2u);
  // The context keeps the applied card for later photos. There is no extension here because next.p
  // was never given one.
  EXPECT_EQ(str(next.p.computed_name), "New_Card_2_2");

  // A barcode that is no card is its own text.
  string_set_const(options.filename_expression, "[Z]");
  push_options();
  photo_scope plain;
  string_set_const(plain.p.barcode, "A-17");
  cameracontext_apply_barcode(ctx, camera, plain.p);
  EXPECT_EQ(str(plain.p.computed_name), "A-17");
}

TEST_F(CameraContextTest, OptionsArriveAsMessageFields) {
  string_set_const(options.default_focus_mode, "AF-S");
  string_set_const(options.default_storage, "Card");
  string_set_const(options.download_path, "/photos");
  string_set_const(options.fallback_path, "/fallback");
  options.auto_connect = true;
  options.auto_synchronise_time = true;
  options.add_barcode_to_metadata = true;
  options.default_liveview_fps = 15;
  options.default_video_fps = 30;
  msgwriter_t w;
  msgwriter_init(w);
  msgwriter_lock(w);
  msg_t* msg = nullptr;
  // The option fields are written inside an object that the pop closes and returns as msg. The &&
  // chain stops at the first failing step.
  ASSERT_TRUE(msgwriter_push(w, 2002, MSGDATATYPE_Object) && cameraoptions_write(options, w, true) &&
              msgwriter_pop(w, &msg));
  // The result tells new values from repeated ones: the first read returns true, and the same
  // fields read again return false.
  EXPECT_TRUE(cameracontext_read_options(ctx, msg_data(msg)));
  EXPECT_FALSE(cameracontext_read_options(ctx, msg_data(msg)));
  msgwriter_unlock(w);
  msgwriter_free(w);
  EXPECT_TRUE(cameracontext_auto_connect(ctx));
  EXPECT_TRUE(cameracontext_auto_synchronise_time(ctx));
  EXPECT_TRUE(cameracontext_add_barcode_to_metadata(ctx));
  EXPECT_EQ(cameracontext_default_liveview_fps(ctx), 15u);
  EXPECT_EQ(cameracontext_default_video_fps(ctx), 30u);
  string_t text;
  string_init(text);
  cameracontext_download_path(ctx, text);
  EXPECT_EQ(str(text), "/photos");
  cameracontext_fallback_path(ctx, text);
  EXPECT_EQ(str(text), "/fallback");
  cameracontext_default_property(ctx, CAMERAPROPERTYTYPE_FocusMode, text);
  EXPECT_EQ(str(text), "AF-S");
  cameracontext_default_property(ctx, CAMERAPROPERTYTYPE_Storage, text);
  EXPECT_EQ(str(text), "Card");
  // No default was set for this property, so the output must be emptied instead of keeping "Card"
  // from the call before.
  cameracontext_default_property(ctx, CAMERAPROPERTYTYPE_ShutterSpeed, text);
  EXPECT_EQ(str(text), "");
  string_free(text);
}

// The filter decision against the C library's POSIX extended expressions, whole
// name matched.
TEST_F(CameraContextTest, BarcodeFilterMatchesWholeNamesLikePosixExtendedExpressions) {
  options.auto_scan_barcode = true;
  options.filter_barcode_scanning = true;
  const char* filters[] = {"Left.*", "Left [0-9]+", "(Left|Right) [13]",  "Cam[^ ]*", "[[:digit:]]+", "a|b", "x?y{2}",
                           "Left",   ".*Left",      "[A-Z][a-z]+ ?[0-9]*"};
  const char* names[] = {"Left 3", "Top Left", "Right 1", "Cam7", "123", "", "yy", "xyy", "Left", "b", "Left 12"};
  for (const char* filter : filters) {
    string_set_const(options.barcode_camera_filter, filter);
    push_options();
    regex_t posix;
    // The group is needed for alternations: without it "^a|b$" would anchor only the start of a
    // and the end of b, and longer names could match.
    ASSERT_EQ(regcomp(&posix, ("^(" + std::string(filter) + ")$").c_str(), REG_EXTENDED | REG_NOSUB), 0) << filter;
    for (const char* name : names) {
      name_camera(name);
      const bool expected = regexec(&posix, name, 0, nullptr, 0) == 0;
      EXPECT_EQ(cameracontext_should_scan_barcode(ctx, camera), expected) << filter << " / " << name;
    }
    regfree(&posix);
  }
  name_camera("Left 3");
  options.filter_barcode_scanning = false;
  push_options();
  EXPECT_TRUE(cameracontext_should_scan_barcode(ctx, camera));
  // This is the outer switch: with it off nothing is scanned, even though the name filter is off
  // as well.
  options.auto_scan_barcode = false;
  push_options();
  EXPECT_FALSE(cameracontext_should_scan_barcode(ctx, camera));
}

TEST_F(CameraContextTest, AnInvalidFilterIsReportedOnceAndScansNothingUntilItChanges) {
  options.auto_scan_barcode = true;
  options.filter_barcode_scanning = true;
  string_set_const(options.barcode_camera_filter, "(Left");
  push_options();
  // The name equals the broken filter character for character, so falling back to a plain text
  // comparison would show up as a match.
  name_camera("(Left");
  EXPECT_FALSE(cameracontext_should_scan_barcode(ctx, camera));
  EXPECT_FALSE(cameracontext_should_scan_barcode(ctx, camera));
  // Two questions were asked but only one error is logged, so the failed compile is not reported
  // again for each camera checked.
  EXPECT_EQ(log.count("failed to compile barcode filter expression: (Left", LOGLEVEL_Error), 1u);
  string_set_const(options.barcode_camera_filter, "\\(Left");
  push_options();
  EXPECT_TRUE(cameracontext_should_scan_barcode(ctx, camera));
  EXPECT_EQ(log.count("failed to compile barcode filter expression"), 1u);
}

}  // namespace
}  // namespace zu
