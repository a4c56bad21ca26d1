#pragma once
// A connected standard camera that takes photos: objects announced with
// ObjectAdded and described by GetObjectInfo, downloaded with GetObject into
// memory (or, where a test installs it, straight to a file), deleted with
// DeleteObject; photos named "<original stem>" into a fresh download folder.
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "ptp_device_fixture.h"
#include "zu/camera/camera_context.h"
#include "zu/image/image_codec.h"
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_object.h"

namespace zu::test {

class PtpPhotoTest : public PtpDeviceTest {
 public:
  // A real JPEG of a grey picture: `shade` gives each pixel's level.
  static bytes_t jpeg_of(u32 width, u32 height, const std::function<u8(u32 x, u32 y)>& shade) {
    image_t image;
    image_init(image);
    EXPECT_TRUE(image_create(image, width, height, PIXELFORMAT_L_8, ORIENTATION_None));
    u32 stride = 0;
    u8* p = nullptr;
    EXPECT_TRUE(image_lock(image, nullptr, stride, p));
    for (u32 y = 0; y < height; ++y)
      for (u32 x = 0; x < width; ++x) p[u64(y) * stride + x] = shade(x, y);
    image_unlock(image);
    imagecodec_t codec;
    imagecodec_init(codec);
    buffer_t buf;
    buffer_init(buf);
    EXPECT_TRUE(imagecodec_encode(codec, CODEC_JPEG, image, buf));
    bytes_t out(buffer_bytes(buf), buffer_bytes(buf) + buffer_num_bytes(buf));
    buffer_free(buf);
    image_free(image);
    return out;
  }

 protected:
  void SetUp() override {
    PtpDeviceTest::SetUp();
    folder = make_temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    options_init();
    push_options();
    released.clear();
    connect();
    install_hooks();
    camera.answer(MTPOP_DeleteObject);
  }
  void TearDown() override {
    cameraoptions_free(options);
    PtpDeviceTest::TearDown();
  }
  void options_init() {
    cameraoptions_init(options);
    string_set_const(options.filename_expression, "[O]");
    string_set_std(options.download_path, folder + "/photos");
    string_set_std(options.fallback_path, folder + "/fallback");
  }
  void push_options() {
    cameracontext_t ctx;
    ASSERT_TRUE(cameracontext_init(ctx));
    cameracontext_set_options(ctx, options);
  }
  // As the operator chooses it: through the Storage property.
  void set_storage(camerastorage_t storage) {
    ASSERT_TRUE(mtpdevice_set_property(dev, CAMERAPROPERTYTYPE_Storage, camerastorage_name(storage)));
  }
  void install_hooks() {
    dev.hooks.download_object = download_by_getobject;
    dev.hooks.release_object = record_release;
    dev.hooks.remove_photo = remove_by_deleteobject;
  }

  static bool download_by_getobject(mtpdevice_t& d, mtpobject_t& object, mtpbuffer_t& buf) {
    u32 handle = object.info.handle;
    return mtpdevice_read(d, buf, MTPOP_GetObject, &handle, 1);
  }
  static bool remove_by_deleteobject(mtpdevice_t& d, mtpobject_t& object) {
    return mtpgeneric_delete_object(d, object.info.handle, false);
  }
  struct release_t {
    u32 handle;
    bool success;
  };
  static inline std::vector<release_t> released;
  static void record_release(mtpdevice_t&, u32 handle, bool, bool success) { released.push_back({handle, success}); }

  static bytes_t jpeg() { return jpeg_of(64, 48, [](u32 x, u32 y) { return u8((x * 3 + y) & 0xFF); }); }

  // The camera reports a new object on its card (or in its memory) and answers
  // for it: its ObjectInfo now, its bytes when asked.
  void announce(u32 handle, ObjectInfoFixture info, const bytes_t& bytes, bool in_memory = false) {
    camera.answer_once(MTPOP_GetObjectInfo, FakeCamera::OK, info.bytes());
    if (!bytes.empty()) camera.answer_once(MTPOP_GetObject, FakeCamera::OK, bytes);
    ASSERT_TRUE(mtpdevice_object_added(dev, handle, in_memory)) << log.dump();
  }
  static ObjectInfoFixture objectinfo(const std::string& name, size_t size, uint16_t format = 0x3801) {
    ObjectInfoFixture info;
    info.filename = name;
    info.num_bytes = uint32_t(size);
    info.format = format;
    return info;
  }
  void download_all() {
    for (int i = 0; i < 16 && array_not_empty(dev.pending_downloads); ++i) mtpdevice_download(dev);
  }
  mtpobject_t& object(u64 i) { return **array_get(dev.objects, i); }
  static std::string text(const string_t& s) { return string_to_std(s); }
  static bool exists(const std::string& path) { return std::filesystem::exists(path); }
  std::string photos() const { return folder + "/photos/"; }

  std::string folder;
  cameraoptions_t options;
};

}  // namespace zu::test
