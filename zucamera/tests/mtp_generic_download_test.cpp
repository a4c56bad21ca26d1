#include <fstream>
#include <iterator>

#include "ptp_photo_fixture.h"
#include "zu/mtp/mtp_context.h"

namespace zu::test {
namespace {

constexpr u32 CHUNK = 0x1E00000;  // the default chunk size
constexpr u32 SMALL = 4096;       // a chunk size that keeps the tests quick
constexpr u32 HANDLE = 0x42;

// The byte a fake object holds at an offset.
u8 byte_at(u64 offset) { return u8((offset * 131 + (offset >> 13)) & 0xFF); }

class MtpGenericDownloadTest : public PtpPhotoTest {
 protected:
  void SetUp() override {
    PtpPhotoTest::SetUp();
    SetUpHooks();
  }
  void SetUpHooks() {
    dev.hooks.download_object = mtpgeneric_download_object;
    dev.hooks.download_object_to_file = mtpgeneric_download_object_to_file;
    dev.hooks.remove_photo = mtpgeneric_remove_photo;
    // New objects stay on the card until a test downloads them.
    dev.storage = CAMERASTORAGE_Card;
  }
  struct request_t {
    u64 offset;
    u32 size;
    bool operator==(const request_t&) const = default;
  };
  // Answers partial reads of an object of `length` bytes; `answer` may shorten a
  // reply (the request's number from 0, the size it would get) or refuse it (-1).
  void serve_object(u64 length, std::function<int64_t(size_t n, u32 size)> answer = nullptr) {
    requests.clear();
    auto serve = [this, length, answer](u64 offset, u32 size) -> std::pair<u32, bytes_t> {
      requests.push_back({offset, size});
      u64 left = offset < length ? length - offset : 0;
      int64_t n = left < size ? int64_t(left) : int64_t(size);
      if (answer) n = answer(requests.size() - 1, u32(n));
      if (n < 0) return {0x2002, {}};
      bytes_t data(static_cast<size_t>(n));
      for (size_t i = 0; i < data.size(); ++i) data[i] = byte_at(offset + i);
      return {FakeCamera::OK, std::move(data)};
    };
    camera.respond(MTPOP_GetPartialObject, [serve](const std::vector<u32>& p) {
      return p.size() == 3 ? serve(p[1], p[2]) : std::pair<u32, bytes_t>{0x201D, {}};
    });
    camera.respond(MTPOP_GetPartialObject64, [serve](const std::vector<u32>& p) {
      return p.size() == 4 ? serve(p[1] | (u64(p[2]) << 32), p[3]) : std::pair<u32, bytes_t>{0x201D, {}};
    });
  }
  // A new object on the card whose ObjectInfo gives `num_bytes`; its handle is
  // HANDLE for the first, one more for each later one.
  mtpobject_t& card_object(u32 num_bytes, const std::string& name = "MOV_0001.MOV") {
    ObjectInfoFixture info = objectinfo(name, num_bytes, 0x300D);
    announce(HANDLE + u32(array_size(dev.objects)), info, {});
    return object(array_size(dev.objects) - 1);
  }
  // Whether the file holds exactly the object's first `length` bytes.
  static bool holds_object(const std::string& path, u64 length) {
    if (!exists(path) || std::filesystem::file_size(path) != length) return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (u64 at = 0; at < length;) {
      in.read(block.data(), std::streamsize(block.size()));
      for (std::streamsize i = 0; i < in.gcount(); ++i)
        if (u8(block[size_t(i)]) != byte_at(at + u64(i))) return false;
      if (in.gcount() == 0) return false;
      at += u64(in.gcount());
    }
    return true;
  }

  std::vector<request_t> requests;
};

TEST_F(MtpGenericDownloadTest, ChunksFollowTheBytesReceived) {
  struct row_t {
    const char* name;
    u32 chunk;
    u64 length;
    std::function<int64_t(size_t, u32)> answer;
    std::vector<request_t> requests;
    bool result;
    const char* line;
  };
  const row_t rows[] = {
      {"a little over two default chunks", CHUNK, 2ull * CHUNK + 1000, nullptr,
       {{0, CHUNK}, {CHUNK, CHUNK}, {2ull * CHUNK, 1000}}, true, nullptr},
      {"one chunk 100 bytes short", SMALL, 2ull * SMALL + 1000,
       [](size_t n, u32 size) { return n == 0 ? int64_t(size) - 100 : int64_t(size); },
       {{0, SMALL}, {SMALL - 100, SMALL}, {2ull * SMALL - 100, 1100}}, true,
       "123456] PTP buffer fill mismatch: 3996 (expected 4096)"},
      {"exactly one chunk", SMALL, SMALL, nullptr, {{0, SMALL}}, true, nullptr},
      {"an empty object", SMALL, 0, nullptr, {}, true, nullptr},
      // Asking again would bring nothing again, for ever.
      {"a chunk answered with no bytes", SMALL, 2ull * SMALL,
       [](size_t n, u32 size) { return n == 1 ? int64_t(0) : int64_t(size); }, {{0, SMALL}, {SMALL, SMALL}}, false,
       "123456] PTP download made no progress at offset 4096"},
      {"a refused chunk", SMALL, 2ull * SMALL,
       [](size_t n, u32 size) { return n == 1 ? int64_t(-1) : int64_t(size); }, {{0, SMALL}, {SMALL, SMALL}}, false,
       "123456] failed to save file: "},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    log.clear();
    camera.clear_calls();
    dev.chunk_size = r.chunk;
    serve_object(r.length, r.answer);
    mtpobject_t& obj = card_object(u32(r.length));
    EXPECT_EQ(mtpgeneric_download_object_to_file(dev, obj), r.result) << log.dump();
    EXPECT_EQ(requests, r.requests);
    for (const FakeCamera::call_t& c : camera.calls) {
      if (c.operation == MTPOP_GetPartialObject) {
        EXPECT_EQ(c.params[0], obj.info.handle);
      }
    }
    if (r.line) {
      EXPECT_TRUE(log.contains(r.line, LOGLEVEL_Error)) << log.dump();
    }
    std::string path = photos() + "MOV_0001.MOV";
    EXPECT_EQ(obj.is_saved, r.result);
    if (r.result) {
      EXPECT_TRUE(holds_object(path, r.length));
      EXPECT_TRUE(log.contains("USB download rate"));
    } else {
      EXPECT_FALSE(exists(path));  // no partial file is left
    }
    std::filesystem::remove(path);
  }
}

// ObjectInfo cannot give the size of an object of 4 GiB or more: without its
// ObjectSize it is read until the camera answers empty, never cut at 4 GiB nor
// at a short chunk on the way.
TEST_F(MtpGenericDownloadTest, AnObjectOfUnknownSizeIsReadUntilAnEmptyAnswer) {
  struct row_t {
    const char* name;
    bool wide;  // the camera offers 64-bit offsets
    u64 length;
    std::function<int64_t(size_t, u32)> answer;
    std::vector<u64> offsets;
    bool result;
  };
  const u64 S = SMALL;
  const row_t rows[] = {
      {"ends in a short chunk", false, 2 * S + 500, nullptr, {0, S, 2 * S, 2 * S + 500}, true},
      {"ends on a chunk boundary", false, 2 * S, nullptr, {0, S, 2 * S}, true},
      {"a short chunk on the way", false, 2 * S + 500,
       [](size_t n, u32 size) { return n == 0 ? int64_t(size) - 100 : int64_t(size); },
       {0, S - 100, 2 * S - 100, 2 * S + 500}, true},
      {"a refused chunk", false, 3 * S, [](size_t n, u32 size) { return n == 1 ? int64_t(-1) : int64_t(size); },
       {0, S}, false},
      // Listed, the 64-bit read still waits for an offset past 4 GiB.
      {"64-bit offsets listed", true, S + 500, nullptr, {0, S, S + 500}, true},
  };
  dev.chunk_size = SMALL;
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.wide) array_append(dev.deviceinfo.supported_operations, u16(MTPOP_GetPartialObject64));
    camera.clear_calls();
    serve_object(r.length, r.answer);
    mtpobject_t& obj = card_object(0xFFFFFFFF);
    EXPECT_EQ(mtpgeneric_download_object_to_file(dev, obj), r.result) << log.dump();
    std::vector<u64> offsets;
    for (const request_t& q : requests) {
      offsets.push_back(q.offset);
      EXPECT_EQ(q.size, SMALL);
    }
    EXPECT_EQ(offsets, r.offsets);
    EXPECT_EQ(camera.count(MTPOP_GetPartialObject), r.offsets.size());
    // Less than the 4 GiB the camera implied: the file is complete as sent, but
    // the photo does not count as downloaded.
    EXPECT_FALSE(obj.is_saved);
    if (r.result) {
      EXPECT_TRUE(holds_object(photos() + "MOV_0001.MOV", r.length));
    }
    std::filesystem::remove(photos() + "MOV_0001.MOV");
  }
  // The empty answer that ends such an object is expected: it is no fault of the
  // camera's, so six such objects do not count towards communication issues.
  EXPECT_EQ(dev.num_zero_reads, 0);
  EXPECT_FALSE(log.contains("zero sized PTP read"));
}

TEST_F(MtpGenericDownloadTest, ChunksPastFourGibibytesTakeThe64BitReadWhereListed) {
  struct row_t {
    u64 offset;
    bool listed;
    u16 operation;  // 0: refused without a request
    std::vector<u32> params;
  };
  const u64 G4 = 0x100000000ull;
  const row_t rows[] = {
      {0, true, MTPOP_GetPartialObject, {HANDLE, 0, SMALL}},
      {G4 - 1, true, MTPOP_GetPartialObject, {HANDLE, 0xFFFFFFFF, SMALL}},
      {G4, true, MTPOP_GetPartialObject64, {HANDLE, 0, 1, SMALL}},
      {G4 + 5, true, MTPOP_GetPartialObject64, {HANDLE, 5, 1, SMALL}},
      {G4, false, 0, {}},
  };
  serve_object(2 * G4);
  mtpbuffer_t* buf = mtpcontext_thread_buffer();
  ASSERT_NE(buf, nullptr);
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.offset);
    array_clear(dev.deviceinfo.supported_operations);
    array_append(dev.deviceinfo.supported_operations, u16(MTPOP_GetPartialObject));
    if (r.listed) array_append(dev.deviceinfo.supported_operations, u16(MTPOP_GetPartialObject64));
    camera.clear_calls();
    EXPECT_EQ(mtpgeneric_read_partial(dev, *buf, HANDLE, r.offset, SMALL), r.operation != 0);
    ASSERT_EQ(camera.calls.size(), r.operation ? 1u : 0u);
    if (r.operation) {
      EXPECT_EQ(camera.calls[0].operation, r.operation);
      EXPECT_EQ(camera.calls[0].params, r.params);
    }
  }
  EXPECT_TRUE(log.contains("object too large to download in parts: offset 4294967296", LOGLEVEL_Error));
}

// Where the camera gives the 64-bit ObjectSize, a short chunk is no end: the
// object is read to that size and saved only when all of it is there.
TEST_F(MtpGenericDownloadTest, AnObjectOfUnknownSizeTakesItsSizeFromObjectSizeWhereOffered) {
  struct row_t {
    const char* name;
    std::function<int64_t(size_t, u32)> answer;
    std::vector<request_t> requests;
  };
  const row_t rows[] = {
      {"whole chunks", nullptr, {{0, SMALL}, {SMALL, SMALL}, {2ull * SMALL, 500}}},
      {"a short chunk on the way",
       [](size_t n, u32 size) { return n == 0 ? int64_t(size) - 100 : int64_t(size); },
       {{0, SMALL}, {SMALL - 100, SMALL}, {2ull * SMALL - 100, 600}}},
  };
  DeviceInfoFixture info = standard_deviceinfo();
  info.operations.push_back(MTPOP_GetObjectPropsSupported);
  info.operations.push_back(MTPOP_GetObjectPropValue);
  info.capture_formats = {0x3801, 0x300D};
  camera.set_deviceinfo(info);
  camera.answer(MTPOP_GetObjectPropsSupported, FakeCamera::OK, PtpBytes().array16({MTPOBJPROP_ObjectSize}).bytes());
  mtpdevice_clear_updates(dev);
  mtpdevice_free(dev);
  mtpdevice_init(dev);
  connect();
  SetUpHooks();
  dev.chunk_size = SMALL;
  const u64 length = 2ull * SMALL + 500;
  camera.answer(MTPOP_GetObjectPropValue, FakeCamera::OK, PtpBytes().put64(length).bytes());
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    serve_object(length, r.answer);
    const std::string name = "MOV_" + std::to_string(&r - rows) + ".MOV";
    mtpobject_t& obj = card_object(0xFFFFFFFF, name);
    EXPECT_TRUE(mtpgeneric_download_object_to_file(dev, obj)) << log.dump();
    EXPECT_EQ(requests, r.requests);
    EXPECT_EQ(camera.count(MTPOP_GetObjectPropValue, obj.info.handle), 1u);
    EXPECT_TRUE(obj.is_saved);
    EXPECT_TRUE(holds_object(photos() + name, length));
  }
}

TEST_F(MtpGenericDownloadTest, AnEmptyGetObjectIsAFailedDownload) {
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  mtpobject_t& obj = card_object(1000);
  camera.answer(MTPOP_GetObject, FakeCamera::OK, {});
  EXPECT_FALSE(mtpgeneric_download_object(dev, obj, buf));
  camera.answer(MTPOP_GetObject, FakeCamera::OK, bytes_t(1000, 7));
  EXPECT_TRUE(mtpgeneric_download_object(dev, obj, buf));
  EXPECT_EQ(mtpbuffer_payload_size(buf), 1000u);
  EXPECT_EQ(camera.count(MTPOP_GetObject, HANDLE), 2u);
  mtpbuffer_free(buf);
}

TEST_F(MtpGenericDownloadTest, RemovingAPhotoDeletesItsObjectAndSaysSo) {
  mtpobject_t& obj = card_object(1000);
  EXPECT_TRUE(mtpgeneric_remove_photo(dev, obj));
  EXPECT_EQ(camera.count(MTPOP_DeleteObject, HANDLE), 1u);
  EXPECT_TRUE(log.contains("123456] photo removed from camera: MOV_0001.MOV", LOGLEVEL_Info));
  camera.answer(MTPOP_DeleteObject, 0x2009);
  EXPECT_FALSE(mtpgeneric_remove_photo(dev, obj));
  EXPECT_TRUE(log.contains("123456] failed to remove photo from camera: MOV_0001.MOV", LOGLEVEL_Error));
}

// A camera that announces the end of a capture ends it with CaptureComplete; one
// that does not ends it with the photo. Either way the photo is taken in.
TEST_F(MtpGenericDownloadTest, ObjectAddedTakesThePhotoInAndEndsTheCaptureWithoutCaptureComplete) {
  for (bool lists_complete : {true, false}) {
    SCOPED_TRACE(lists_complete);
    array_clear(dev.deviceinfo.supported_events);
    array_append(dev.deviceinfo.supported_events, u16(MTPEVENT_ObjectAdded));
    if (lists_complete) array_append(dev.deviceinfo.supported_events, u16(MTPEVENT_CaptureComplete));
    const u64 before = array_size(dev.objects);
    const u32 handle = 0x100 + u32(before);
    ASSERT_TRUE(mtpdevice_begin_task(dev, 5, string_empty()));
    dev.camera.capture.is_pending = true;
    camera.answer_once(MTPOP_GetObjectInfo, FakeCamera::OK, objectinfo("IMG_0001.JPG", 1000).bytes());
    camera.queue_event(MTPEVENT_ObjectAdded, handle);
    mtpdevice_poll(dev);
    ASSERT_EQ(array_size(dev.objects), before + 1);
    EXPECT_EQ(object(before).info.handle, handle);
    EXPECT_EQ(dev.camera.capture.is_pending, lists_complete);
    if (lists_complete) {
      camera.queue_event(MTPEVENT_CaptureComplete, 0);
      mtpdevice_poll(dev);
      EXPECT_FALSE(dev.camera.capture.is_pending);
    }
    ASSERT_FALSE(array_is_empty(dev.completed_tasks));
    EXPECT_TRUE(array_get(dev.completed_tasks, array_size(dev.completed_tasks) - 1)->success);
    // The same event with no capture pending only takes the photo in.
    camera.answer_once(MTPOP_GetObjectInfo, FakeCamera::OK, objectinfo("IMG_0002.JPG", 1000).bytes());
    camera.queue_event(MTPEVENT_CaptureComplete, 0);
    camera.queue_event(MTPEVENT_ObjectAdded, handle + 0x80);
    mtpdevice_poll(dev);
    EXPECT_EQ(array_size(dev.objects), before + 2);
    mtpdevice_cancel_downloads(dev);
  }
}

TEST_F(MtpGenericDownloadTest, PartialReadsAreInstalledOnlyWhenListed) {
  for (bool listed : {false, true}) {
    DeviceInfoFixture info = standard_deviceinfo();
    if (listed) info.operations.push_back(MTPOP_GetPartialObject);
    camera.set_deviceinfo(info);
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    ASSERT_TRUE(setup());
    EXPECT_EQ(dev.hooks.download_object_to_file != nullptr, listed);
    EXPECT_EQ(dev.hooks.download_object, &mtpgeneric_download_object);
    EXPECT_EQ(dev.hooks.remove_photo, &mtpgeneric_remove_photo);
  }
}

}  // namespace
}  // namespace zu::test
