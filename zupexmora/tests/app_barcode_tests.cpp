// The barcode service with the real barcode thread and readers, on photos that
// carry codes made by qrencode; the grid's side recorded.
#include <cstring>

#include "barcode_support.h"
#include "zu/image/image_resource.h"

namespace zu::test {
namespace {

// Feeds pages with and without a code to the barcode service and checks what it tells the grid,
// the options and the log. Photo and live-view scans are queued for the barcode thread, and their
// results come back through this thread's channel, so a test calls `wait_idle` before it reads
// `calls`; `appbarcode_scan_image` answers before it returns. The hooks made by `recorder` write
// each call into `gridcalls_t`, except in the one test that puts a real grid behind the service.
// Numbering restarts at two when a photo carries the code and at one when no photo does.
struct gridcalls_t {
  std::vector<u32> sequence, batch;
  struct scan_t {
    gridphoto_t* photo;
    bool found;
    std::string text;
    bool reset_sequence, reset_batch;
  };
  std::vector<scan_t> scans;
  std::vector<std::pair<gridcamera_t*, std::string>> barcodes;
};

// The lambdas capture nothing and find the record through `userctx`, so `calls` has to outlive the
// service's use of the hooks. Texts are copied into strings of the record's own, while photos and
// cameras are kept as bare addresses for comparison.
appbarcodegrid_t recorder(gridcalls_t& calls) {
  appbarcodegrid_t g{};
  g.userctx = &calls;
  g.set_sequence_num = [](void* c, u32 n) { static_cast<gridcalls_t*>(c)->sequence.push_back(n); };
  g.set_batch_num = [](void* c, u32 n) { static_cast<gridcalls_t*>(c)->batch.push_back(n); };
  g.photo_set_barcode = [](void* c, gridphoto_t* p, bool found, const string_t& text, bool rs, bool rb) {
    static_cast<gridcalls_t*>(c)->scans.push_back({p, found, string_to_std(text), rs, rb});
  };
  g.add_barcode = [](void* c, gridcamera_t* camera, const string_t& text) -> gridbarcode_t* {
    static_cast<gridcalls_t*>(c)->barcodes.emplace_back(camera, string_to_std(text));
    // No record is created here, so the tests look at the arguments of the call and not at a
    // barcode object.
    return nullptr;
  };
  return g;
}

class BarcodeServiceTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Skipping returns from SetUp before `svc` is set, yet gtest still runs TearDown, which is why
    // the pointer is tested there.
    if (!qrencode_installed()) GTEST_SKIP() << "qrencode is not installed";
    appids_register_all();
    dir = make_temp_dir("barcode");
    svc = appcontext_barcode(app);
    barcode_service_start(*svc, recorder(calls));
  }
  void TearDown() override {
    // The service stops before the photos are freed, because scans still waiting refer to them by
    // pointer.
    if (svc) barcode_service_stop(*svc, logic());
    for (gridphoto_t* p : photos) {
      gridphoto_free(*p);
      delete p;
    }
    AppTest::TearDown();
  }
  QImage make_page(const std::string& name, const std::string& code) { return barcode_page(dir, name, code); }
  // The page as a JPEG photo.
  std::string make_jpeg(const std::string& name, const std::string& code) {
    const std::string jpeg = dir + "/" + name + ".jpg";
    EXPECT_TRUE(make_page(name, code).save(QString::fromStdString(jpeg), "JPEG", 92));
    return jpeg;
  }
  // The page as a decoded live-view frame, as the decoder leaves a JPEG without EXIF:
  // RGB rows, orientation unknown.
  void make_frame(decodedimage_t& frame, const std::string& name, const std::string& code) {
    const QImage page = make_page(name, code);
    decodedimage_init(frame);
    const u32 w = u32(page.width()), h = u32(page.height());
    u32 stride = 0;
    u8* out = nullptr;
    // A failed ASSERT returns from the function, which gtest allows only where the return type is
    // void. The frame is therefore handed back through a parameter.
    ASSERT_TRUE(image_create_for_overwrite(frame.image, w, h, PIXELFORMAT_RGB_888, ORIENTATION_Unknown));
    ASSERT_TRUE(image_lock(frame.image, nullptr, stride, out));
    for (u32 y = 0; y < h; ++y) std::memcpy(out + y * stride, page.constScanLine(int(y)), stride);
    image_unlock(frame.image);
    frame.codec = CODEC_JPEG;
  }
  // The fixture owns the photo through `photos` and frees it in TearDown; a test only borrows the
  // pointer. `file` is what gets scanned, `name` is what the log shows.
  gridphoto_t* photo(const std::string& file, const std::string& name) {
    gridphoto_t* p = new gridphoto_t();
    gridphoto_init(*p);
    pathparts_set(p->photo.file_path, text_t(file));
    string_set_std(p->photo.name, name);
    photos.push_back(p);
    return p;
  }
  bool wait_idle() { return barcode_service_wait_idle(*svc); }

  std::string dir;
  appbarcode_t* svc = nullptr;
  gridcalls_t calls;
  std::vector<gridphoto_t*> photos;
};

// The photo that carries the code counts as number one of the new series, so the next number is
// two.
TEST_F(BarcodeServiceTest, FoundCodeBecomesTheOptionAndRestartsNumberingAtTwo) {
  options().resetSequenceNumOnEdit = true;
  options().resetBatchNumOnEdit = true;
  gridphoto_t* p = photo(make_jpeg("sheet", "ORDER-4711"), "PXM_0001.jpg");
  appbarcode_scan_photo(*svc, p);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(string_to_std(options().barcode), "ORDER-4711");
  EXPECT_EQ(calls.sequence, std::vector<u32>{2});
  EXPECT_EQ(calls.batch, std::vector<u32>{2});
  ASSERT_EQ(calls.scans.size(), 1u);
  EXPECT_EQ(calls.scans[0].photo, p);
  EXPECT_TRUE(calls.scans[0].found);
  EXPECT_EQ(calls.scans[0].text, "ORDER-4711");
  EXPECT_TRUE(calls.scans[0].reset_sequence && calls.scans[0].reset_batch);
  EXPECT_TRUE(log.contains("scanned barcode from photo: \"ORDER-4711\" - PXM_0001.jpg", LOGLEVEL_Info));
  EXPECT_TRUE(log.contains("starting barcode thread"));
}

TEST_F(BarcodeServiceTest, SameCodeAgainStillRestartsNumberingWithoutTouchingTheOptions) {
  options().resetSequenceNumOnEdit = true;
  string_set_cstr(options().barcode, "SAME");
  // Taken after the option has been set by hand, so that only a change made by the service would
  // move the counter.
  const s32 change = options().change.counter;
  appbarcode_scan_photo(*svc, photo(make_jpeg("same", "SAME"), "a.jpg"));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(options().change.counter, change);
  EXPECT_EQ(calls.sequence, std::vector<u32>{2});
  // Only the sequence option is switched on here, so the batch number must not be restarted along
  // with it.
  EXPECT_TRUE(calls.batch.empty());
}

TEST_F(BarcodeServiceTest, PhotoWithoutCodeOrUnreadableIsMarkedScannedWithNothingFound) {
  string_set_cstr(options().barcode, "KEPT");
  gridphoto_t* plain = photo(make_jpeg("plain", ""), "PXM_0002.jpg");
  // This file does not exist. A photo that cannot be read must end like one without a code, as a
  // finished scan, and not stay pending.
  gridphoto_t* broken = photo(dir + "/missing.jpg", "PXM_0003.jpg");
  appbarcode_scan_photo(*svc, plain);
  appbarcode_scan_photo(*svc, broken);
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(calls.scans.size(), 2u);
  for (const gridcalls_t::scan_t& s : calls.scans) {
    EXPECT_FALSE(s.found);
    // With nothing found, the hook gets the text already in the options, here "KEPT", so `found`
    // is what tells the two outcomes apart.
    EXPECT_EQ(s.text, "KEPT");
  }
  EXPECT_TRUE(log.contains("no barcode found: PXM_0002.jpg", LOGLEVEL_Info));
  EXPECT_TRUE(log.contains("no barcode found: PXM_0003.jpg", LOGLEVEL_Info));
  EXPECT_EQ(string_to_std(options().barcode), "KEPT");
  EXPECT_TRUE(calls.sequence.empty());
}

TEST_F(BarcodeServiceTest, ImageScanMakesABarcodeRecordAndRestartsAtOne) {
  options().resetSequenceNumOnEdit = true;
  const std::string file = make_jpeg("screen", "../../etc/passwd");
  imageresource_t image;
  typedresource_init(image);
  ASSERT_TRUE(imageresource_load_str(image, text_t(file)));
  gridcamera_t camera;
  gridcamera_init(camera);
  // This scan runs during the call, so the image can be freed right after it and the results are
  // read without `wait_idle`.
  EXPECT_TRUE(appbarcode_scan_image(*svc, imageresource_get(image)->decoded, &camera));
  imageresource_free(image);
  // The text is taken as it is; file names made from it stay in the photo folder
  // by the naming code's own check.
  EXPECT_EQ(string_to_std(options().barcode), "../../etc/passwd");
  // The code came from an image and no photo carries it, so the series starts at one and the next
  // photo will be the first.
  EXPECT_EQ(calls.sequence, std::vector<u32>{1});
  ASSERT_EQ(calls.barcodes.size(), 1u);
  EXPECT_EQ(calls.barcodes[0].first, &camera);
  EXPECT_EQ(calls.barcodes[0].second, "../../etc/passwd");
  gridcamera_free(camera);

  imageresource_t blank;
  typedresource_init(blank);
  ASSERT_TRUE(imageresource_load_str(blank, text_t(make_jpeg("blank", ""))));
  EXPECT_FALSE(appbarcode_scan_image(*svc, imageresource_get(blank)->decoded, nullptr));
  imageresource_free(blank);
  EXPECT_TRUE(log.contains("no barcode found", LOGLEVEL_Info));
  // Still the one record from the first image: a blank image adds none.
  EXPECT_EQ(calls.barcodes.size(), 1u);
}

TEST_F(BarcodeServiceTest, OnTheGridTheScannedPhotoCarriesItsCodeAndNumberingRestarts) {
  options().resetSequenceNumOnEdit = true;
  grid_t& grid = *appcontext_grid(app);
  // Replaces the recording hooks with those of the real grid, so this test reads its results from
  // the photo and the grid while `calls` stays empty.
  appbarcode_set_grid(*svc, appbarcode_grid_hooks(grid));
  text_t key("5f0c8e2a-0000-4000-8000-00000000a001");
  // The photo is made by the grid and belongs to it, so it is not added to the fixture's list,
  // which would free it as well.
  gridphoto_t* p = grid_find_photo(grid, key, true);
  ASSERT_NE(p, nullptr);
  pathparts_set(p->photo.file_path, text_t(make_jpeg("grid", "LOT 7")));
  string_set_cstr(p->photo.name, "PXM_0009.jpg");
  appbarcode_scan_photo(*svc, p);
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(p->photo.is_scanned);
  EXPECT_EQ(string_to_std(p->photo.barcode), "LOT 7");
  EXPECT_EQ(p->photo.sequence_num, 1u);  // the barcode photo itself
  // The barcode photo took number one, so the grid's next number is two, the same value the
  // recorded hook gets in the tests above.
  EXPECT_EQ(grid_sequence_num(grid), 2u);
}

TEST_F(BarcodeServiceTest, ClosingWithScansPendingDropsThemAndLogsHowMany) {
  const std::string file = make_jpeg("pending", "LATE");
  appbarcode_scan_photo(*svc, photo(file, "1.jpg"));
  appbarcode_scan_photo(*svc, photo(file, "2.jpg"));
  // Results are taken in only through this thread's channel, which has not run since the two
  // calls. The count is therefore 2 even if the barcode thread has already finished.
  EXPECT_EQ(appbarcode_num_pending(*svc), 2u);
  appbarcode_close(*svc);
  EXPECT_TRUE(log.contains("discarding 2 barcode scan requests", LOGLEVEL_Warning));
  EXPECT_EQ(appbarcode_num_pending(*svc), 0u);
  // The dropped photos are not reported as scanned, neither with a code nor without one.
  EXPECT_TRUE(calls.scans.empty());
  appbarcode_open(*svc);  // for the fixture's own close
}

// The logic thread's own scanner fails the test if it is ever asked.
bool reader_on_the_logic_thread(const image_t&, buffer_t&) {
  ADD_FAILURE() << "a live-view frame was scanned on the calling thread";
  return false;
}

TEST_F(BarcodeServiceTest, LiveViewFrameIsScannedOnTheBarcodeThreadAndAnsweredAsARecordFromItsCamera) {
  options().resetSequenceNumOnEdit = true;
  // These readers belong to the service's own scanner. The barcode thread does not go through
  // them, as the code is still found below.
  for (barcodereader_fn& r : svc->scanner.readers) r = reader_on_the_logic_thread;
  decodedimage_t frame;
  make_frame(frame, "frame", "SHELF-12");
  gridcamera_t camera;
  gridcamera_init(camera);
  EXPECT_TRUE(appbarcode_scan_frame(*svc, frame, &camera, nullptr));
  decodedimage_free(frame);  // the request carries its own copy
  // The call came back before any scan result: that arrives through this thread's channel.
  EXPECT_EQ(appbarcode_num_pending(*svc), 1u);
  EXPECT_TRUE(calls.barcodes.empty());
  EXPECT_EQ(string_to_std(options().barcode), "");
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(log.contains("starting barcode thread"));
  EXPECT_EQ(string_to_std(options().barcode), "SHELF-12");
  EXPECT_EQ(calls.sequence, std::vector<u32>{1});  // no photo of this code exists
  ASSERT_EQ(calls.barcodes.size(), 1u);
  EXPECT_EQ(calls.barcodes[0].first, &camera);
  EXPECT_EQ(calls.barcodes[0].second, "SHELF-12");
  // A code read from a frame becomes a barcode record of its camera; the hook that marks a photo
  // as scanned is not called.
  EXPECT_TRUE(calls.scans.empty());
  gridcamera_free(camera);
}

TEST_F(BarcodeServiceTest, FrameWithoutCodeHandsOverToThePhotoShownOrReportsNothingFound) {
  options().resetSequenceNumOnEdit = true;
  decodedimage_t blank;
  make_frame(blank, "blank", "");
  gridphoto_t* shown = photo(make_jpeg("shown", "LOT 9"), "PXM_0010.jpg");
  // The two calls differ only in the photo given. With one, a blank frame leads on to a scan of
  // that photo; without one, the search ends there.
  EXPECT_TRUE(appbarcode_scan_frame(*svc, blank, nullptr, shown));
  EXPECT_TRUE(appbarcode_scan_frame(*svc, blank, nullptr, nullptr));
  decodedimage_free(blank);
  // The photo's scan is asked for only once the frame has come back empty, so this wait has to
  // cover that second scan too.
  ASSERT_TRUE(wait_idle());
  // One line for each blank frame. The photo has a code and adds none.
  EXPECT_EQ(log.count("no barcode found", LOGLEVEL_Info), 2u);
  EXPECT_TRUE(calls.barcodes.empty());
  ASSERT_EQ(calls.scans.size(), 1u);  // the photo, scanned as any photo is
  EXPECT_EQ(calls.scans[0].photo, shown);
  EXPECT_TRUE(calls.scans[0].found);
  EXPECT_EQ(calls.scans[0].text, "LOT 9");
  // The code was found on the photo in the end, so numbering goes on at two, as for any scanned
  // photo.
  EXPECT_EQ(calls.sequence, std::vector<u32>{2});
}

TEST_F(BarcodeServiceTest, UnusableFramesAreRefusedWithALoggedErrorAndNothingPending) {
  struct shape_t {
    const char* what;
    u32 width, height;
    pixelformat_t format;
    s64 bytes_missing;  // from what the shape needs
  };
  const shape_t cases[] = {
      {"empty", 0, 0, PIXELFORMAT_RGB_888, 0},
      {"wider than any live view", 20000, 2, PIXELFORMAT_RGB_888, 0},
      {"taller than any live view", 2, 9000, PIXELFORMAT_L_8, 0},
      {"fewer bytes than its shape", 64, 48, PIXELFORMAT_RGB_888, 1},
      {"more bytes than its shape", 64, 48, PIXELFORMAT_L_8, -64},
      {"unknown format", 64, 48, PIXELFORMAT_Unknown, 0},
  };
  for (const shape_t& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, or the error logged for an earlier shape would satisfy the check for
    // this one.
    log.clear();
    decodedimage_t frame;
    decodedimage_init(frame);
    // The size an honest frame would have: 64 x 48 in RGB is 9216 bytes and in single-byte grey
    // 3072. The unknown format has no pixel size to ask for, so it counts as one byte.
    const u64 bytes = u64(c.width) * c.height * (c.format == PIXELFORMAT_Unknown ? 1 : pixelformat_bpp(c.format));
    if (bytes > 0) {
      u32 stride = 0;
      u8* out = nullptr;
      // The buffer is made as one row of the wanted length: 9215 bytes for the frame one byte
      // short, and 3072 + 64 = 3136 for the one too long. The claimed shape is put over it
      // afterwards, which makes the two disagree.
      ASSERT_TRUE(image_create(frame.image, u32(s64(bytes) - c.bytes_missing), 1, PIXELFORMAT_L_8, ORIENTATION_None));
      ASSERT_TRUE(image_lock(frame.image, nullptr, stride, out));
      image_unlock(frame.image);
      imageinfo_set(frame.image.info, c.width, c.height, c.format, ORIENTATION_None);  // what the frame claims
    }
    EXPECT_FALSE(appbarcode_scan_frame(*svc, frame, nullptr, nullptr));
    decodedimage_free(frame);
    EXPECT_TRUE(log.contains("live view frame refused for barcode scan", LOGLEVEL_Error)) << log.dump();
    EXPECT_EQ(appbarcode_num_pending(*svc), 0u);
  }
  EXPECT_FALSE(log.contains("starting barcode thread"));
}

TEST_F(BarcodeServiceTest, FramesBeyondTheWaitingLimitAreRefusedAndTheOthersAnswered) {
  decodedimage_t frame;
  make_frame(frame, "many", "BIN-3");
  // The limit is 4, as the message below says. No place becomes free during the loop, because
  // finished frames are counted off only when this thread takes in their results.
  for (u32 i = 0; i < APPBARCODE_MAX_PENDING_FRAMES; ++i) EXPECT_TRUE(appbarcode_scan_frame(*svc, frame, nullptr, nullptr));
  EXPECT_FALSE(appbarcode_scan_frame(*svc, frame, nullptr, nullptr));
  EXPECT_TRUE(log.contains("live view barcode scan refused: 4 frames are still being scanned", LOGLEVEL_Error));
  // A photo scan is not a frame and still goes.
  appbarcode_scan_photo(*svc, photo(make_jpeg("queued", ""), "q.jpg"));
  // Four frames and one photo make five, so the refused frame has left nothing in the count.
  EXPECT_EQ(appbarcode_num_pending(*svc), APPBARCODE_MAX_PENDING_FRAMES + 1u);
  ASSERT_TRUE(wait_idle());
  // The frames are identical, yet each accepted one gives its own record; the same code is not
  // merged.
  EXPECT_EQ(calls.barcodes.size(), size_t(APPBARCODE_MAX_PENDING_FRAMES));
  EXPECT_EQ(calls.scans.size(), 1u);
  EXPECT_TRUE(appbarcode_scan_frame(*svc, frame, nullptr, nullptr));  // room again
  ASSERT_TRUE(wait_idle());
  // The one frame could be sent again and again because each request holds its own copy of it.
  decodedimage_free(frame);
}

}  // namespace
}  // namespace zu::test
