/*
 * Follows photos from the camera's announcement to a file on disk. A test sets its options, hands
 * them over with push_options() before announcing an object, runs download_all(), and then
 * compares object(i), the download folder, the log and the camera's counters. Photos saved from
 * memory take that route, while large files are written straight to disk by an open, write and
 * finish sequence that is tested without a camera announcement. The barcode tests draw their own
 * QR photos and need the qrencode program to be installed.
 */
#include "zu/mtp/mtp_object.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "ptp_photo_fixture.h"
#include "zu/image/image_cachedimage.h"
#include "zu/mtp/mtp_context.h"

namespace zu::test {
namespace {

class MtpObjectTest : public PtpPhotoTest {};

TEST_F(MtpObjectTest, AnObjectIsFilledAndNamedFromItsObjectInfo) {
  struct row_t {
    std::string filename;
    uint16_t format;
    codec_t codec;
    std::string computed;
  };
  const row_t rows[] = {
      {"IMG_0001.JPG", 0x3801, CODEC_JPEG, "IMG_0001.JPG"},
      {"IMG_0002.CR2", 0x3000, CODEC_Raw, "IMG_0002.CR2"},  // no codec for the format: the extension tells
      // A name from the camera never chooses a folder.
      {"../../../evil.JPG", 0x3801, CODEC_JPEG, "evil.JPG"},
  };
  // With card storage the photos stay on the camera, so an empty payload is enough and their
  // location can be checked as the camera.
  set_storage(CAMERASTORAGE_Card);
  u64 i = 0;
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.filename);
    announce(0x100 + u32(i), objectinfo(r.filename, 1000, r.format), {});
    const photo_t& p = object(i).photo;
    EXPECT_EQ(p.format, r.codec);
    // The two names part ways for a path from the camera: the computed name keeps only evil.JPG,
    // while original_path keeps the text exactly as received.
    EXPECT_EQ(text(p.computed_name), r.computed);
    EXPECT_EQ(text(p.original_path), r.filename);
    EXPECT_EQ(text(p.owner), "Acme Optical|Acme One|123456");
    EXPECT_EQ(text(p.origin), "external");
    EXPECT_EQ(text(p.date_captured), "20240305 14:22:33.000");
    EXPECT_EQ(p.location, PHOTOLOCATION_Camera);
    EXPECT_EQ(p.storage_id, 0x00010001u);
    EXPECT_EQ(p.file_size, 1000u);
    EXPECT_TRUE(photokey_is_valid(p.key));
    EXPECT_TRUE(object(i).exists);
    ++i;
  }
  // Both photos share owner, capture date and size, and their keys must differ all the same,
  // because the key also names a photo's files in the image cache.
  EXPECT_NE(text(object(0).photo.key), text(object(1).photo.key));
}

TEST_F(MtpObjectTest, APhotoDownloadedIntoMemoryIsSavedHashedAndRead) {
  const bytes_t bytes = jpeg();
  announce(0x10, objectinfo("IMG_0001.JPG", bytes.size()), bytes);
  download_all();
  const mtpobject_t& o = object(0);
  ASSERT_TRUE(o.is_saved) << log.dump();
  EXPECT_EQ(text(o.photo.name), "IMG_0001.JPG");
  EXPECT_EQ(text(o.photo.file_path.path), photos() + "IMG_0001.JPG");
  // Saving moves the photo's location from the camera to the local disk; a download that fails
  // leaves it on the camera.
  EXPECT_EQ(o.photo.location, PHOTOLOCATION_LocalDisk);
  EXPECT_EQ(text(o.photo.hash).size(), 8u);
  EXPECT_EQ(dev.camera.num_downloads_complete, 1u);
  std::ifstream f(photos() + "IMG_0001.JPG", std::ios::binary);
  EXPECT_EQ(bytes_t(std::istreambuf_iterator<char>(f), {}), bytes);
  EXPECT_FALSE(log.contains("size mismatch"));
}

// Fewer bytes than announced: the file is kept for the operator, but the photo
// never counts as downloaded, so Disk storage leaves the card copy alone.
TEST_F(MtpObjectTest, APayloadTenBytesShortLogsTheMismatchAndIsNotDeletedFromTheCard) {
  set_storage(CAMERASTORAGE_Disk);
  const bytes_t bytes = jpeg();
  const size_t announced = bytes.size() + 10;
  announce(0x10, objectinfo("IMG_0001.JPG", announced), bytes);
  download_all();
  const mtpobject_t& o = object(0);
  // The same pair of sizes is expected from two places, once from the transfer and once from
  // saving the photo.
  const std::string sizes = std::to_string(bytes.size()) + " (expected " + std::to_string(announced) + ")";
  EXPECT_TRUE(log.contains("PTP download size mismatch: " + sizes, LOGLEVEL_Warning)) << log.dump();
  EXPECT_TRUE(log.contains("photo may be corrupted, detected size mismatch: " + sizes, LOGLEVEL_Warning));
  EXPECT_TRUE(log.contains("123456] failed to download: IMG_0001.JPG", LOGLEVEL_Error));
  EXPECT_EQ(camera.count(MTPOP_DeleteObject), 0u);
  EXPECT_TRUE(o.exists);
  EXPECT_FALSE(o.is_saved);
  EXPECT_TRUE(o.is_short);
  EXPECT_EQ(o.photo.location, PHOTOLOCATION_Camera);
  // The size is corrected to the bytes that really arrived, so it no longer shows the announced
  // number.
  EXPECT_EQ(o.photo.file_size, bytes.size());
  EXPECT_TRUE(exists(photos() + "IMG_0001.JPG"));
  EXPECT_EQ(dev.camera.num_downloads_failed, 1u);
  EXPECT_EQ(dev.camera.num_downloads_complete, 0u);
}

TEST_F(MtpObjectTest, AnUnwritableDownloadFolderSendsThePhotoToTheFallbackFolder) {
  // A regular file with the folder's name makes creating the folder fail even for a user with full
  // permissions. The stream is a temporary, so the file is closed before the options point at it.
  std::ofstream(folder + "/blocked") << "a file where the folder should be";
  string_set_std(options.download_path, folder + "/blocked");
  push_options();
  const bytes_t bytes = jpeg();
  announce(0x10, objectinfo("IMG_0001.JPG", bytes.size()), bytes);
  download_all();
  EXPECT_TRUE(log.contains("saving photo to fallback location", LOGLEVEL_Warning)) << log.dump();
  EXPECT_TRUE(object(0).is_saved);
  EXPECT_EQ(text(object(0).photo.file_path.path), folder + "/fallback/IMG_0001.JPG");
  EXPECT_TRUE(exists(folder + "/fallback/IMG_0001.JPG"));
}

// A download straight to a file, with the name its photo computed.
struct filedownload_t {
  mtpobject_t* object = mtpobject_create();
  photowrite_t file;
  explicit filedownload_t(const char* name, u64 size) {
    // Initialised first, so that the destructor can free it even when the file was never opened.
    photowrite_init(file);
    string_set_const(object->photo.computed_name, name);
    string_set_const(object->photo.extension, ".MOV");
    object->photo.file_size = size;
    object->photo.is_image = false;
  }
  ~filedownload_t() {
    photowrite_free(file);
    mtpobject_destroy(object);
  }
};

TEST_F(MtpObjectTest, AFileDownloadHasNoNameOnDiskUntilItIsWhole) {
  filedownload_t d("MVI_0001", 8);
  ASSERT_TRUE(mtpobject_open_file(*d.object, d.file));
  fwrite("half", 1, 4, filestream_fp(d.file.stream));
  // Pushes the first half out of the stdio buffer, so the checks below see a partly written file
  // and not merely an empty one.
  fflush(filestream_fp(d.file.stream));
  EXPECT_FALSE(exists(photos() + "MVI_0001.MOV"));  // a kill now leaves no torn video under its name
  // The cleanup of leftover temporary files must recognise one that is in use and leave it alone;
  // removing it here would destroy a running download.
  EXPECT_EQ(photo_remove_temporaries(text_t(photos())), 0u);  // still being written
  fwrite("done", 1, 4, filestream_fp(d.file.stream));
  mtpobject_finish_file(*d.object, d.file, true);
  EXPECT_TRUE(d.object->is_saved) << log.dump();
  std::ifstream f(photos() + "MVI_0001.MOV", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "halfdone");
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(photos())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1u);  // the temporary file became the video
}

TEST_F(MtpObjectTest, FileDownloadsOfOneNameAtOnceEachKeepTheirOwnFile) {
  constexpr int kThreads = 8, kRounds = 16;
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = "MVI_" + std::to_string(round);
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed until the joins below.
    std::vector<std::string> saved(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // Fills the file with a letter of its own, so thread 3 writes 4096 times d. Mixed or
        // overwritten contents then show up when the file is read back.
        const std::string bytes(4096, char('a' + t));
        filedownload_t d(name.c_str(), bytes.size());
        if (!mtpobject_open_file(*d.object, d.file)) return;
        fwrite(bytes.data(), 1, bytes.size(), filestream_fp(d.file.stream));
        mtpobject_finish_file(*d.object, d.file, true);
        if (d.object->is_saved) saved[t] = text(d.object->photo.file_path.path);
      });
    for (std::thread& t : threads) t.join();
    std::set<std::string> distinct(saved.begin(), saved.end());
    // One failed thread would leave a single empty path, which still counts as distinct. The
    // content check below catches that case, since nothing can be read from an empty path.
    ASSERT_EQ(distinct.size(), size_t(kThreads)) << name;
    for (int t = 0; t < kThreads; ++t) {
      std::ifstream f(saved[t], std::ios::binary);
      ASSERT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), std::string(4096, char('a' + t))) << saved[t];
    }
  }
}

// Without an application data folder the thumbnail cache is relative to the
// working folder: a test that builds pyramids keeps it in its own folder.
struct in_folder_t {
  // Member initialisers run before the constructor body, so this holds the old folder. The working
  // folder belongs to the whole process, so use this only where no other thread relies on it.
  std::filesystem::path before = std::filesystem::current_path();
  explicit in_folder_t(const std::string& f) { std::filesystem::current_path(f); }
  ~in_folder_t() { std::filesystem::current_path(before); }
};

// A QR code drawn into a photo, as qrencode prints its modules.
bytes_t qr_photo(const std::string& content) {
  std::string cmd = "qrencode -t ASCII -m 0 '" + content + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  if (pipe) {
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
  }
  std::vector<std::vector<bool>> rows;
  std::vector<bool> row;
  // A module is printed as two equal characters, so the first decides and the second is skipped:
  // ## becomes one dark module. Empty lines add no row.
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n') {
      if (!row.empty()) rows.push_back(row);
      row.clear();
    } else if (i + 1 < out.size() && out[i + 1] != '\n') {
      row.push_back(out[i] == '#');
      ++i;
    }
  }
  EXPECT_FALSE(rows.empty()) << "qrencode printed nothing";
  // The printed code has no margin, so a light border of four modules is added here; readers need
  // it to find the code. For 21 modules the side is 21 * 8 + 2 * 32 = 232 pixels. Without any
  // output the side is 64, and no pixel is both at least 32 and below 32, so the empty rows are
  // never indexed.
  const u32 scale = 8, quiet = 4 * scale, modules = u32(rows.empty() ? 0 : rows[0].size());
  const u32 side = modules * scale + 2 * quiet;
  return PtpPhotoTest::jpeg_of(side, side, [&](u32 x, u32 y) {
    bool dark = x >= quiet && y >= quiet && x < side - quiet && y < side - quiet &&
                rows[(y - quiet) / scale][(x - quiet) / scale];
    return u8(dark ? 20 : 235);
  });
}

TEST_F(MtpObjectTest, AutomaticBarcodeScanNamesThePhotoAndBuildsItsPyramidFromTheDecodedImage) {
  options.auto_scan_barcode = true;
  string_set_const(options.filename_expression, "[Z]_[O]");
  push_options();
  // The line counted below is logged at this level, so without it the count would be zero.
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_Image, true);
  // Entered before the download, because the pyramid is written while the photo is processed.
  in_folder_t in_folder(folder);
  const bytes_t bytes = qr_photo("CARD-42");
  announce(0x10, objectinfo("IMG_0001.JPG", bytes.size()), bytes);
  download_all();
  const mtpobject_t& o = object(0);
  ASSERT_TRUE(o.is_saved) << log.dump();
  EXPECT_TRUE(o.photo.is_scanned);
  EXPECT_EQ(text(o.photo.barcode), "CARD-42");
  EXPECT_EQ(text(o.photo.computed_name), "CARD-42_IMG_0001.JPG");
  EXPECT_TRUE(exists(photos() + "CARD-42_IMG_0001.JPG"));
  // Decoded once, for the scan; the pyramid comes from that image even though
  // caching saved photos is off.
  EXPECT_EQ(log.count("decoded "), 1u) << log.dump();
  mtpcontext_t ctx;
  mtpcontext_get(ctx);
  EXPECT_FALSE(mtpcontext_cache_images(ctx));
  cachedimage_t cache;
  cachedimage_init(cache);
  path_copy(cache.cache_folder, mtpcontext_cache_folder(ctx));
  // The cache files are named after the photo's key, so the path is rebuilt from the key and the
  // context's cache folder instead of searching for it.
  string_set(cache.name, o.photo.key);
  pathparts_t level;
  pathparts_init(level);
  cachedimage_level_filename(cache, 1, level);
  EXPECT_TRUE(exists(string_to_std(level.path))) << string_to_std(level.path);
  pathparts_free(level);
  cachedimage_free(cache);
}

// A QR code in byte mode without a character set holds ISO-8859-1.
TEST_F(MtpObjectTest, ABarcodeThatIsNotUtf8IsReadAsLatin1AndNamesThePhoto) {
  options.auto_scan_barcode = true;
  string_set_const(options.filename_expression, "[Z]_[O]");
  push_options();
  in_folder_t in_folder(folder);
  // The byte E4 followed by S is not valid UTF-8, which is what makes the driver fall back to
  // Latin-1. There it is one letter, and it becomes the two bytes C3 A4 in the barcode and the
  // file name.
  const bytes_t bytes = qr_photo("K\xE4SE-7");
  announce(0x10, objectinfo("IMG_0001.JPG", bytes.size()), bytes);
  download_all();
  const mtpobject_t& o = object(0);
  ASSERT_TRUE(o.is_saved) << log.dump();
  EXPECT_EQ(text(o.photo.barcode), "K\xC3\xA4SE-7");
  EXPECT_TRUE(exists(photos() + "K\xC3\xA4SE-7_IMG_0001.JPG")) << log.dump();
}

TEST_F(MtpObjectTest, ReleasingAnInMemoryObjectOfALostCameraSkipsTheHookButAcknowledges) {
  for (bool lost : {false, true}) {
    SCOPED_TRACE(lost);
    // Records the hook calls, so it is emptied to count this case alone.
    released.clear();
    mtpobject_t* o = mtpobject_create();
    ASSERT_NE(o, nullptr);
    o->in_memory = true;
    o->exists = true;
    o->info.handle = 0x77;
    dev.camera.status = lost ? CAMERASTATUS_Lost : CAMERASTATUS_Ready;
    // A lost camera cannot be told to drop the object, so the hook is skipped. The object's own
    // state must end the same way in both cases, otherwise it would wait forever for a camera that
    // is gone.
    mtpdevice_release_object(dev, *o, true);
    EXPECT_EQ(released.size(), lost ? 0u : 1u);
    EXPECT_FALSE(o->exists);
    EXPECT_TRUE(o->is_acknowledged);
    mtpobject_destroy(o);
  }
  dev.camera.status = CAMERASTATUS_Ready;
}

}  // namespace
}  // namespace zu::test
