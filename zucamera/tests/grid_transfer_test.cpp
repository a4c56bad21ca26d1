// Photo transfer between two linked grids: grid 0 collects photos, grid 1 holds
// their files on its disk and serves them piece by piece.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "grid_fixture.h"
#include "zu/camera/camera_photofile.h"
#include "zu/grid/grid_transfer.h"

namespace zu {
namespace {

using test::bytes_t;

// Names are appended piece by piece: g++ 12 at -O3 misreads literal + string as an overflow.
std::string numbered(const char* prefix, int k, const char* suffix = "") {
  std::string s = prefix;
  s += std::to_string(k);
  s += suffix;
  return s;
}

using test::counter_t;
using test::str;
using test::text_t;

constexpr u32 kMiB = 1048576;

bytes_t seeded_pattern(size_t n, u32 seed) {
  bytes_t b(n);
  u32 x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    b[i] = u8(x >> 24);
  }
  return b;
}

bool write_bytes_file(const std::string& path, const bytes_t& bytes) {
  pathparts_scope parts;
  pathparts_set(parts.get(), text_t(path));
  filesys_mkdir(parts.get().directory);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

bytes_t read_bytes_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return bytes_t(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) { return filesys_exists_str(text_t(path)); }

// The hidden files of writes in progress in a folder.
size_t part_files(const std::string& folder) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    n += name.rfind(".pxm-", 0) == 0 && name.size() > 10 && name.compare(name.size() - 5, 5, ".part") == 0;
  }
  return n;
}

// Files in a folder and below it.
size_t count_files(const std::string& folder) {
  stringarray_t list;
  stringarray_init(list);
  filesys_list_str(text_t(folder), true, list);
  size_t n = stringarray_size(list);
  stringarray_free(list);
  return n;
}

struct held_t {
  std::string name;
  u64 size = 0;          // the file's size (the record's unless `recorded` is set)
  bool image = true;
  codec_t format = CODEC_JPEG;
  bool with_hash = true;
  s64 recorded = -1;     // a record size that differs from the file
};

class GridTransferTest : public test::GridNet {
 protected:
  // Grid 0 collects photos from grid 1; both are linked and ready.
  void SetUp() override {
    GridNet::SetUp();
    add_grid();
    add_grid();
    link_both(0, 1);
    pump();
    g(0).options.transfer_mode = GRIDTRANSFERMODE_All;
    grid_add_listener(g(0), &saved.l);
  }
  void TearDown() override {
    grid_remove_listener(g(0), &saved.l);
    GridNet::TearDown();
  }

  std::string downloads(int i) { return folder + "/download" + std::to_string(i); }

  // Grid 1's photo whose file already lies at its download folder under the
  // name; announced to grid 0, whose record of it is returned.
  gridphoto_t* announce(const std::string& key, const held_t& h, const bytes_t* bytes) {
    grid_t& holder = g(1);
    gridphoto_t* p = grid_find_photo(holder, text_t(key), true);
    gridnode_add_photo(holder.local_node, p);
    std::string path = downloads(1) + "/" + h.name;
    p->photo.location = PHOTOLOCATION_LocalDisk;
    p->photo.format = h.format;
    p->photo.is_image = h.image;
    string_set_std(p->photo.computed_name, h.name);
    string_set_std(p->photo.name, h.name);
    pathparts_set(p->photo.file_path, text_t(path));
    p->photo.file_size = h.recorded >= 0 ? u64(h.recorded) : h.size;
    if (h.with_hash && bytes) {
      buffer_t view;
      buffer_init_const(view, bytes->data(), bytes->size());
      photo_hash(p->photo.hash, p->photo.name, view);
    }
    p->saved = true;
    grid_photo_changed(holder, p, true);
    pump();
    return grid_find_photo(g(0), text_t(key), false);
  }

  gridphoto_t* hold(const std::string& key, held_t h, const bytes_t& bytes) {
    EXPECT_TRUE(write_bytes_file(downloads(1) + "/" + h.name, bytes));
    h.size = bytes.size();
    return announce(key, h, &bytes);
  }

  // Delivers the frames now waiting from grid i to grid j, once.
  void carry(int i, int j) {
    std::deque<bytes_t> frames = std::move(wires[i][j].frames);
    wires[i][j].frames.clear();
    for (bytes_t& f : frames) msgsocket_receive(node(j, i)->socket, g(j).node_grid.id, reinterpret_cast<msg_t*>(f.data()));
    msgchannel_dispatch(0, TIMEUNIT_Zero);
  }

  // Ticks grid 0 and carries everything until its queue is empty.
  void run(int ticks = 20) {
    for (int k = 0; k < ticks && (k == 0 || array_not_empty(g(0).transfer_queue)); ++k) {
      grid_update(g(0));
      pump();
    }
    grid_update(g(0));
  }

  int requests() { return frames_with(0, 1, GRIDMSG_TransferPhoto, MSGTYPE_Request); }

  // The link between the two grids goes up, or down with what was in flight lost.
  void set_link(bool up) {
    for (test::wire_t* w : {&wires[0][1], &wires[1][0]}) {
      w->up = up;
      if (!up) w->frames.clear();
    }
  }

  // What the network link does for grid i each tick: a node silent past the node
  // timeout is closed, and a closed one is opened again when its retry time comes.
  void link_tick(int i) {
    for (int j = 0; j < count; ++j) {
      gridnode_t* n = j == i ? nullptr : node(i, j);
      if (grid_node_should_reconnect(n))
        link(i, j);
      else if (grid_node_is_unresponsive(n))
        grid_close_node(g(i), n);
    }
  }

  counter_t saved;
};

TEST_F(GridTransferTest, JpegModeQueuesJpegPhotosAndSkipsRaw) {
  g(0).options.transfer_mode = GRIDTRANSFERMODE_JPEG;
  gridphoto_t* raw = hold("raw", {"IMG_1.CR3", 0, true, CODEC_Raw}, seeded_pattern(3000, 1));
  gridphoto_t* jpeg = hold("jpeg", {"IMG_1.JPG"}, seeded_pattern(2000, 2));
  ASSERT_TRUE(raw && jpeg);
  EXPECT_EQ(raw->transfer.status, GRIDTRANSFERSTATUS_None);
  ASSERT_EQ(array_size(g(0).transfer_queue), 1u);
  EXPECT_EQ(*array_get(g(0).transfer_queue, 0), jpeg);
  run();
  EXPECT_TRUE(jpeg->saved);
  EXPECT_FALSE(raw->saved);
  EXPECT_EQ(read_bytes_file(downloads(0) + "/IMG_1.JPG"), seeded_pattern(2000, 2));
  EXPECT_FALSE(exists(downloads(0) + "/IMG_1.CR3"));
}

// A transfer's state is made only when it starts: without the memory for it the
// transfer does not start, and a later request runs it.
TEST_F(GridTransferTest, ATransferWithoutMemoryForItsStateDoesNotStartAndCanBeQueuedAgain) {
  gridphoto_t* jpeg = hold("jpeg", {"IMG_2.JPG"}, seeded_pattern(2000, 5));
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->transfer.work, nullptr);  // queued records hold no transfer state
  memory_fail_inject(tag_make("gtw"), 0, 1);
  grid_update(g(0));
  memory_fail_clear();
  EXPECT_EQ(requests(), 0);
  EXPECT_TRUE(log.contains("failed to begin photo network transfer for: IMG_2.JPG", LOGLEVEL_Error));
  EXPECT_EQ(jpeg->transfer.work, nullptr);
  grid_queue_transfer(g(0), jpeg);
  run();
  EXPECT_TRUE(jpeg->saved);
  EXPECT_EQ(read_bytes_file(downloads(0) + "/IMG_2.JPG"), seeded_pattern(2000, 5));
  EXPECT_EQ(jpeg->transfer.work, nullptr);
}

TEST_F(GridTransferTest, PhotosAfterTheFirstFourTakeTheBlocksOfThoseBeforeAndOneIsKeptAfterwards) {
  std::vector<gridphoto_t*> photos;
  for (int k = 0; k < 8; ++k) {
    photos.push_back(hold(numbered("p", k), {numbered("IMG_", k, ".JPG")}, seeded_pattern(300000, u32(k))));
    ASSERT_NE(photos.back(), nullptr);
    grid_queue_transfer(g(0), photos.back());
  }
  // Four run at once, their pieces taking turns, each in a block of its own; the
  // four after them get no new block and must take the blocks of the four before.
  g(0).options.transfer_request_size = 100000;
  memory_fail_inject(tag_make("gtd"), 4, UINT32_MAX);
  run();
  memory_fail_clear();
  for (int k = 0; k < 8; ++k) {
    EXPECT_TRUE(photos[size_t(k)]->saved) << k;
    EXPECT_EQ(read_bytes_file(downloads(0) + numbered("/IMG_", k, ".JPG")), seeded_pattern(300000, u32(k))) << k;
  }
  EXPECT_FALSE(log.contains("out of memory for photo transfer"));
  u32 kept = 0;
  for (const buffer_t& b : g(0).transfer_spares) kept += b.max_bytes > 0;
  EXPECT_EQ(kept, 1u);
}

TEST_F(GridTransferTest, AVideoIsWrittenPieceByPieceWhileAJpegArrivesInMemoryAndIsSavedAtTheEnd) {
  g(0).options.transfer_request_size = kMiB;
  bytes_t clip = seeded_pattern(3 * kMiB + 123, 3), jpeg = seeded_pattern(2 * kMiB + 77, 4);
  gridphoto_t* v = hold("video", {"sub/CLIP_1.MP4", 0, false, CODEC_Unknown}, clip);
  gridphoto_t* j = hold("jpeg", {"PXM_7.JPG"}, jpeg);
  ASSERT_TRUE(v && j);
  grid_update(g(0));
  EXPECT_EQ(requests(), 2);
  carry(0, 1);
  carry(1, 0);
  // After one piece each: the video's hidden file beside its name is open and
  // filling (the name holds nothing yet), the JPEG is only in memory.
  EXPECT_TRUE(v->transfer.to_file);
  EXPECT_EQ(part_files(downloads(0) + "/sub"), 1u);
  EXPECT_FALSE(exists(downloads(0) + "/sub/CLIP_1.MP4"));
  EXPECT_EQ(v->transfer.offset, kMiB);
  EXPECT_FALSE(j->transfer.to_file);
  ASSERT_NE(j->transfer.work, nullptr);
  EXPECT_EQ(buffer_num_bytes(j->transfer.work->data), kMiB);
  EXPECT_FALSE(exists(downloads(0) + "/PXM_7.JPG"));
  EXPECT_EQ(g(0).stats.transfers_active, 2);
  run();
  EXPECT_EQ(read_bytes_file(downloads(0) + "/sub/CLIP_1.MP4"), clip);
  EXPECT_EQ(read_bytes_file(downloads(0) + "/PXM_7.JPG"), jpeg);
  for (gridphoto_t* p : {v, j}) {
    EXPECT_TRUE(p->saved);
    EXPECT_EQ(p->transfer.status, GRIDTRANSFERSTATUS_Complete);
    EXPECT_EQ(p->transfer.work, nullptr);  // its data and file given back
  }
  EXPECT_EQ(str(j->local_hash), str(j->photo.hash));
  EXPECT_EQ(str(v->photo.name), "sub/CLIP_1.MP4");
  EXPECT_EQ(part_files(downloads(0) + "/sub") + part_files(downloads(0)), 0u);
  EXPECT_EQ(saved.photo_saved, 2);
  EXPECT_TRUE(log.contains("photo saved locally as: " + downloads(0) + "/PXM_7.JPG", LOGLEVEL_Info));
  EXPECT_TRUE(log.contains("network transfer rate: ", LOGLEVEL_Info));
  EXPECT_TRUE(log.contains("photo transfer complete", LOGLEVEL_Info));
  EXPECT_TRUE(array_is_empty(g(0).transfer_queue));
  EXPECT_EQ(g(0).stats.transfers_queued, 0u);
  // The holder let go of each file after its last piece.
  EXPECT_EQ(grid_find_photo(g(1), ZU_STR("video"), false)->transfer.work, nullptr);
}

TEST_F(GridTransferTest, AnImageOver100MiBIsStreamedAndOneAtTheLimitIsKeptInMemory) {
  struct row_t {
    u64 size;
    bool image;
    bool to_file;
  } rows[] = {{GRIDTRANSFER_MaxInMemory, true, false},
              {GRIDTRANSFER_MaxInMemory + 1, true, true},
              {1000, false, true}};
  int k = 0;
  for (const row_t& r : rows) {
    std::string name = numbered("BIG_", k, ".JPG");
    // The start decides from the record alone; the file need not be read.
    gridphoto_t* p = announce(numbered("big-", k++), {name, r.size, r.image}, nullptr);
    ASSERT_NE(p, nullptr);
    grid_update(g(0));
    EXPECT_EQ(p->transfer.status, GRIDTRANSFERSTATUS_InProgress) << r.size;
    EXPECT_EQ(p->transfer.to_file, r.to_file) << r.size;
    grid_photo_cancel_transfers(g(0));
    EXPECT_FALSE(exists(downloads(0) + "/" + name)) << "the cancelled file is removed";
  }
}

TEST_F(GridTransferTest, ALocalFileIsTakenOnlyWhenItsSizeAndHashAreThePhotos) {
  struct row_t {
    const char* name;
    bool image;
    bool with_hash;
    std::vector<std::pair<const char*, u32>> local;  // local files (name, pattern seed; 0: the photo's bytes)
    bool requested;
    const char* saved_as;
    const char* line;
  } rows[] = {
      {"PXM_1.JPG", true, true, {{"PXM_1.JPG", 0}}, false, "PXM_1.JPG", "photo already transferred: r0/PXM_1.JPG"},
      {"PXM_1.JPG", true, true, {{"PXM_1.JPG", 9}}, true, "PXM_1_1.JPG", "photo exists locally but with different hash"},
      {"PXM_1.JPG", true, true, {{"PXM_1.JPG", 9}, {"PXM_1_1.JPG", 0}}, false, "PXM_1_1.JPG",
       "photo already transferred (with new suffix): r2/PXM_1_1.JPG"},
      // A clip of the same size but other content is not the photo.
      {"CLIP.MP4", false, true, {{"CLIP.MP4", 9}}, true, "CLIP_1.MP4", "photo exists locally but with different hash"},
      {"CLIP.MP4", false, true, {{"CLIP.MP4", 0}}, false, "CLIP.MP4", "media already transferred: r4/CLIP.MP4"},
      // The holder hashes only images: a video without a hash is known by its size,
      // so a restarted collector does not pull it again...
      {"CLIP.MP4", false, false, {{"CLIP.MP4", 0}}, false, "CLIP.MP4", "media already transferred: r5/CLIP.MP4"},
      // ...while an image without a hash cannot be proven the same.
      {"PXM_2.JPG", true, false, {{"PXM_2.JPG", 0}}, true, "PXM_2_1.JPG", nullptr},
  };
  int k = 0;
  for (const row_t& r : rows) {
    std::string dir = numbered("r", k), key = numbered("p", k);
    bytes_t bytes = seeded_pattern(5000, 100 + k);
    for (auto& [name, seed] : r.local)
      write_bytes_file(downloads(0) + "/" + dir + "/" + name, seed ? seeded_pattern(bytes.size(), seed) : bytes);
    gridphoto_t* p = hold(key, {dir + "/" + r.name, 0, r.image, CODEC_JPEG, r.with_hash}, bytes);
    ASSERT_NE(p, nullptr);
    log.clear();
    grid_update(g(0));
    EXPECT_EQ(requests(), r.requested ? 1 : 0) << k;
    run();
    EXPECT_TRUE(p->saved) << k;
    EXPECT_EQ(str(p->photo.name), dir + "/" + r.saved_as) << k;
    EXPECT_EQ(read_bytes_file(downloads(0) + "/" + dir + "/" + r.saved_as), bytes) << k;
    if (r.line) {
      EXPECT_TRUE(log.contains(r.line)) << k << log.dump();
    }
    k++;
  }
}

TEST_F(GridTransferTest, APulledFileWhoseHashIsNotThePhotosFailsAndIsRemoved) {
  // The holder's record has the hash of other bytes than the file it serves.
  g(0).options.transfer_request_size = kMiB;
  bytes_t served = seeded_pattern(2 * kMiB + 5, 7), recorded = seeded_pattern(2 * kMiB + 5, 8);
  ASSERT_TRUE(write_bytes_file(downloads(1) + "/IMG_9.JPG", served));
  gridphoto_t* p = announce("forged", {"IMG_9.JPG", served.size()}, &recorded);
  ASSERT_NE(p, nullptr);
  run();
  EXPECT_FALSE(p->saved);
  EXPECT_EQ(p->transfer.status, GRIDTRANSFERSTATUS_None);
  EXPECT_FALSE(exists(downloads(0) + "/IMG_9.JPG"));
  EXPECT_TRUE(log.contains("photo transfer hash mismatch: IMG_9.JPG", LOGLEVEL_Warning));
  EXPECT_TRUE(log.contains("photo transfer failed for: IMG_9.JPG", LOGLEVEL_Error));
  EXPECT_EQ(saved.photo_saved, 0);
}

TEST_F(GridTransferTest, AReplyAtAnotherOffsetFailsTheTransferAndRemovesThePartialFile) {
  g(0).options.transfer_request_size = kMiB;
  gridphoto_t* p = hold("clip", {"CLIP.MP4", 0, false, CODEC_Unknown}, seeded_pattern(3 * kMiB, 5));
  grid_update(g(0));
  carry(0, 1);
  carry(1, 0);
  ASSERT_EQ(p->transfer.offset, kMiB);
  ASSERT_EQ(part_files(downloads(0)), 1u);
  carry(0, 1);
  // The holder's answer for the second piece claims another offset.
  ASSERT_EQ(wires[1][0].frames.size(), 1u);
  msg_t* reply = reinterpret_cast<msg_t*>(wires[1][0].frames.front().data());
  const msgdata_t* f = msgdata_find(msg_data(reply), nullptr, GRIDFIELD_TransferOffset);
  ASSERT_TRUE(f && msgdata_type(f) == MSGDATATYPE_U32);
  *static_cast<u32*>(const_cast<void*>(msgdata_payload(f))) = 4096;
  carry(1, 0);
  EXPECT_TRUE(log.contains("photo transfer offset mismatch: 1048576 vs 4096", LOGLEVEL_Warning)) << log.dump();
  EXPECT_TRUE(log.contains("photo transfer failed for: CLIP.MP4", LOGLEVEL_Error));
  EXPECT_EQ(p->transfer.status, GRIDTRANSFERSTATUS_None);
  EXPECT_FALSE(p->saved);
  EXPECT_FALSE(exists(downloads(0) + "/CLIP.MP4"));
  EXPECT_EQ(part_files(downloads(0)), 0u);
  EXPECT_EQ(requests(), 0);
  run();
  EXPECT_EQ(saved.photo_saved, 0);
}

// A holder that no longer knows the photo (it restarted, say) refuses the piece
// with a refusal that names no photo: the transfer it answers fails at once.
TEST_F(GridTransferTest, ARefusalNamingNoPhotoFailsTheTransferItAnswers) {
  gridphoto_t* p = hold("kept", {"PXM_5.JPG"}, seeded_pattern(3000, 9));
  grid_update(g(0));
  ASSERT_EQ(requests(), 1);
  // The request reaches the holder naming a photo it does not have.
  msg_t* request = reinterpret_cast<msg_t*>(wires[0][1].frames.front().data());
  const msgdata_t* key = msgdata_find(msg_data(request), nullptr, CAMERAFIELD_PhotoKey);
  ASSERT_TRUE(key && msgdata_type(key) == MSGDATATYPE_Str);
  static_cast<char*>(const_cast<void*>(msgdata_payload(key)))[0] = 'X';
  carry(0, 1);
  ASSERT_EQ(frames_with(1, 0, GRIDMSG_TransferPhoto, MSGTYPE_Reply), 1);
  const msg_t* refusal = reinterpret_cast<const msg_t*>(wires[1][0].frames.front().data());
  EXPECT_TRUE(msg_is_nack(refusal));
  EXPECT_NE(msgdata_find(msg_data(refusal), nullptr, GRIDFIELD_NetworkAddress), nullptr);
  carry(1, 0);
  EXPECT_EQ(p->transfer.status, GRIDTRANSFERSTATUS_None);
  EXPECT_TRUE(log.contains("photo transfer failed for: PXM_5.JPG", LOGLEVEL_Error)) << log.dump();
  EXPECT_FALSE(p->saved);
}

// A file that appears under the photo's name while it arrives (a download thread
// saving a photo of the same name) is never replaced: the whole photo takes the
// next free name. Streamed and in-memory photos alike.
TEST_F(GridTransferTest, AnArrivingPhotoTakesTheNextFreeNameWhenItsOwnIsTakenMeanwhile) {
  g(0).options.transfer_request_size = kMiB;
  bytes_t clip = seeded_pattern(2 * kMiB + 3, 16), jpeg = seeded_pattern(2 * kMiB + 5, 17),
          other = seeded_pattern(10, 18);
  gridphoto_t* v = hold("clip", {"CLIP.MP4", 0, false, CODEC_Unknown}, clip);
  gridphoto_t* j = hold("jpeg", {"PXM_3.JPG"}, jpeg);
  grid_update(g(0));
  carry(0, 1);
  carry(1, 0);
  ASSERT_EQ(v->transfer.offset, kMiB);
  ASSERT_EQ(j->transfer.offset, kMiB);
  ASSERT_TRUE(write_bytes_file(downloads(0) + "/CLIP.MP4", other));
  ASSERT_TRUE(write_bytes_file(downloads(0) + "/PXM_3.JPG", other));
  run();
  EXPECT_EQ(read_bytes_file(downloads(0) + "/CLIP.MP4"), other);
  EXPECT_EQ(read_bytes_file(downloads(0) + "/PXM_3.JPG"), other);
  EXPECT_EQ(read_bytes_file(downloads(0) + "/CLIP_1.MP4"), clip);
  EXPECT_EQ(read_bytes_file(downloads(0) + "/PXM_3_1.JPG"), jpeg);
  EXPECT_EQ(str(v->photo.name), "CLIP_1.MP4");
  EXPECT_EQ(str(j->photo.name), "PXM_3_1.JPG");
  EXPECT_EQ(part_files(downloads(0)), 0u);
  EXPECT_EQ(saved.photo_saved, 2);
}

TEST_F(GridTransferTest, HolderAnswersThatEndTheTransferAsFailed) {
  struct row_t {
    const char* what;
    s64 recorded;       // the record's size (-1: the file's)
    bool not_saved;     // the holder no longer has the file
    const char* line;   // on the puller
  } rows[] = {
      {"a file larger than announced", 1000, false, "photo transfer larger than expected: 3000 (expected 1000)"},
      {"a photo not downloaded there", -1, true, "photo transfer failed for: "},
  };
  int k = 0;
  for (const row_t& r : rows) {
    std::string name = numbered("F", k, ".JPG");
    gridphoto_t* p = hold(numbered("f", k), {name, 0, true, CODEC_JPEG, true, r.recorded}, seeded_pattern(3000, 6));
    ASSERT_NE(p, nullptr);
    if (r.not_saved) grid_find_photo(g(1), text_t(numbered("f", k)), false)->saved = false;
    log.clear();
    run();
    EXPECT_TRUE(log.contains(r.line)) << r.what << log.dump();
    if (r.not_saved) {
      EXPECT_TRUE(log.contains("transfer request for photo that is not downloaded: " + name, LOGLEVEL_Warning));
    }
    EXPECT_EQ(p->transfer.status, GRIDTRANSFERSTATUS_None) << r.what;
    EXPECT_FALSE(p->saved) << r.what;
    EXPECT_FALSE(exists(downloads(0) + "/" + name)) << r.what;
    k++;
  }
  EXPECT_EQ(saved.photo_saved, 0);
}

TEST_F(GridTransferTest, AFileThatEndsEarlyIsRetriedAndNeverReportedSaved) {
  g(0).options.transfer_request_size = kMiB;
  struct row_t {
    const char* name;
    bool image;
  } rows[] = {{"SHORT.MP4", false}, {"SHORT.JPG", true}};
  for (const row_t& r : rows) {
    // The record says 3 MiB; the holder's file has only 2.
    gridphoto_t* p = hold(r.name, {r.name, 0, r.image, CODEC_JPEG, true, 3 * kMiB}, seeded_pattern(2 * kMiB, 7));
    ASSERT_NE(p, nullptr);
    log.clear();
    run();
    EXPECT_EQ(log.count("photo transfer ended early: 2097152 of 3145728 bytes - " + std::string(r.name)),
              GRIDTRANSFER_MaxShortEnds)
        << log.dump();
    EXPECT_EQ(log.count("photo transfer failed for: " + std::string(r.name)), 1u);
    EXPECT_FALSE(log.contains("photo saved locally"));
    EXPECT_EQ(p->transfer.status, GRIDTRANSFERSTATUS_None);
    EXPECT_FALSE(p->saved);
  }
  EXPECT_EQ(count_files(downloads(0)), 0u) << "no partial file is left";
  EXPECT_EQ(saved.photo_saved, 0);
}

TEST_F(GridTransferTest, TenPendingPhotosWithMaxFourStartFourInTheFirstTick) {
  // Sizes that shrink and several pieces each, so a block that served a larger
  // photo before must not lend it its tail.
  g(0).options.transfer_request_size = 1500;
  auto bytes = [](int k) { return seeded_pattern(size_t(4000 - 100 * k), 20 + k); };
  std::vector<gridphoto_t*> photos;
  for (int k = 0; k < 10; ++k) photos.push_back(hold(numbered("t", k), {numbered("T_", k, ".JPG")}, bytes(k)));
  ASSERT_EQ(array_size(g(0).transfer_queue), 10u);
  grid_update(g(0));
  EXPECT_EQ(requests(), 4);
  EXPECT_EQ(g(0).stats.transfers_queued, 10u);
  EXPECT_EQ(g(0).stats.transfers_active, 4);
  int running = 0;
  for (gridphoto_t* p : photos) running += p->transfer.status == GRIDTRANSFERSTATUS_InProgress;
  EXPECT_EQ(running, 4);
  run();
  for (int k = 0; k < 10; ++k) {
    EXPECT_TRUE(photos[k]->saved) << k;
    EXPECT_EQ(read_bytes_file(downloads(0) + "/" + numbered("T_", k, ".JPG")), bytes(k));
  }
  EXPECT_EQ(log.count("photo transfer complete", LOGLEVEL_Info), 1u + 10u);  // the queue's line and one per photo
}

TEST_F(GridTransferTest, NamesThatWouldLeaveTheDownloadFolderAreRefused) {
  struct row_t {
    const char* name;
    bool safe;
  } rows[] = {
      {"PXM_1.JPG", true},        {"Left/PXM_1.JPG", true}, {"a..b/x.JPG", true},     {"..", false},
      {"../x.JPG", false},        {"a/../x.JPG", false},    {"/abs/x.JPG", false},    {"\\abs\\x.JPG", false},
      {"..\\x.JPG", false},       {"a\\..\\..\\x.JPG", false}, {"C:\\x.JPG", false},  {"C:x.JPG", false},
      {"", false},
  };
  for (const row_t& r : rows) EXPECT_EQ(photo_name_is_safe(text_t(r.name)), r.safe) << r.name;
  int k = 0;
  const held_t bad[] = {{"../escape.JPG", 100}, {"/tmp/escape.JPG", 100}, {"..\\escape.JPG", 100}};
  for (const held_t& h : bad) {
    // The holder's file lies in a folder of its own; only the name travels.
    std::string key = numbered("bad", k++);
    write_bytes_file(downloads(1) + "/x.JPG", seeded_pattern(100, 8));
    gridphoto_t* p = announce(key, h, nullptr);
    ASSERT_NE(p, nullptr);
    grid_update(g(0));
    EXPECT_EQ(requests(), 0) << h.name;
    EXPECT_EQ(p->transfer.status, GRIDTRANSFERSTATUS_None) << h.name;
    EXPECT_EQ(p->transfer.work, nullptr) << h.name;  // nothing held for a refused transfer
    EXPECT_FALSE(p->saved);
  }
  EXPECT_FALSE(exists(folder + "/escape.JPG"));
  EXPECT_EQ(count_files(downloads(0)), 0u);
}

TEST_F(GridTransferTest, AVideoWhoseFileCannotBeOpenedHoldsNothingAndIsNotAsked) {
  // A video goes to a file from its first piece; here its folder is a plain file.
  ASSERT_TRUE(write_bytes_file(downloads(0) + "/sub", seeded_pattern(10, 1)));
  gridphoto_t* v = hold("video", {"sub/CLIP_9.MP4", 0, false, CODEC_Unknown}, seeded_pattern(5000, 2));
  ASSERT_NE(v, nullptr);
  grid_update(g(0));
  EXPECT_EQ(requests(), 0);
  EXPECT_TRUE(log.contains("failed to begin photo network transfer for: sub/CLIP_9.MP4", LOGLEVEL_Error));
  EXPECT_EQ(v->transfer.status, GRIDTRANSFERSTATUS_None);
  EXPECT_EQ(v->transfer.work, nullptr);
}

TEST_F(GridTransferTest, CancelLogsEachPhotoAndTheCountAndLateRepliesAreIgnored) {
  g(0).options.transfer_request_size = kMiB;
  bytes_t clip = seeded_pattern(2 * kMiB + 5, 9), jpeg = seeded_pattern(2 * kMiB + 9, 10);
  gridphoto_t* v = hold("clip", {"CLIP.MP4", 0, false, CODEC_Unknown}, clip);
  gridphoto_t* j = hold("jpeg", {"PXM_2.JPG"}, jpeg);
  grid_update(g(0));
  carry(0, 1);
  std::vector<bytes_t> stale;  // the first answers, kept for later
  for (const bytes_t& f : wires[1][0].frames)
    if (msg_id(test::as_msg(f)) == GRIDMSG_TransferPhoto) stale.push_back(f);
  ASSERT_EQ(stale.size(), 2u);
  grid_photo_cancel_transfers(g(0));
  EXPECT_EQ(log.count("cancelled pending transfer for photo: ", LOGLEVEL_Info), 2u);
  EXPECT_TRUE(log.contains("cancelled pending transfer for photo: CLIP.MP4"));
  EXPECT_TRUE(log.contains("cancelled 2 pending photo transfers", LOGLEVEL_Info));
  EXPECT_FALSE(exists(downloads(0) + "/CLIP.MP4"));
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_Camera, true);
  carry(1, 0);
  EXPECT_EQ(log.count("ignoring photo transfer reply for cancelled transfer", LOGLEVEL_Verbose), 2u);
  EXPECT_EQ(v->transfer.status, GRIDTRANSFERSTATUS_None);
  EXPECT_EQ(j->transfer.offset, 0u);

  // Queued again: the answers to the cancelled run arrive first and are not taken
  // as the new run's pieces.
  photoselection_t sel;
  selection_init(sel);
  sel.mode = PHOTOSELECTION_All;
  grid_photo_transfer(g(0), sel);
  selection_free(sel);
  EXPECT_TRUE(log.contains("checking for transfer: 2 photos"));
  grid_update(g(0));
  EXPECT_EQ(requests(), 2);
  for (bytes_t& f : stale) wires[1][0].frames.push_back(f);
  run();
  // Each stale answer was answered once already, so the message node drops it; a
  // stale answer the node still tracks is turned away by the transfer itself.
  EXPECT_EQ(log.count("dropped a reply that answers no request", LOGLEVEL_Warning) +
                log.count("ignoring photo transfer reply that was not awaited", LOGLEVEL_Warning),
            2u);
  EXPECT_EQ(read_bytes_file(downloads(0) + "/CLIP.MP4"), clip);
  EXPECT_EQ(read_bytes_file(downloads(0) + "/PXM_2.JPG"), jpeg);
  EXPECT_EQ(saved.photo_saved, 2);
}

TEST_F(GridTransferTest, AHolderThatClosesPutsItsTransfersBackAndTheirPartialFilesAreRemoved) {
  g(0).options.transfer_request_size = kMiB;
  bytes_t clip = seeded_pattern(3 * kMiB, 11);
  gridphoto_t* v = hold("clip", {"CLIP.MP4", 0, false, CODEC_Unknown}, clip);
  grid_update(g(0));
  carry(0, 1);
  carry(1, 0);
  ASSERT_EQ(part_files(downloads(0)), 1u);
  grid_close_node(g(0), node(0, 1));
  EXPECT_EQ(v->transfer.status, GRIDTRANSFERSTATUS_IsPending);
  EXPECT_TRUE(log.contains("reset pending transfer for photo: CLIP.MP4"));
  EXPECT_EQ(part_files(downloads(0)), 0u);
  EXPECT_FALSE(exists(downloads(0) + "/CLIP.MP4"));
  // Reconnected, the transfer starts over and completes.
  link(0, 1);
  pump();
  run();
  EXPECT_EQ(read_bytes_file(downloads(0) + "/CLIP.MP4"), clip);
  EXPECT_EQ(count_files(downloads(0)), 1u);
}

TEST_F(GridTransferTest, TransfersCutByTheHoldersDropResumeOnceItIsReadyAgainAndArriveOnce) {
  g(0).options.transfer_request_size = kMiB;
  g(0).options.max_transfers = 3;
  std::vector<bytes_t> files;
  std::vector<gridphoto_t*> photos;
  // Two in memory and one streamed are under way when the link drops; the last waits its turn.
  std::vector<std::string> names = {"CUT_0.JPG", "CUT_1.JPG", "CUT_2.MP4", "CUT_3.JPG"};
  for (int k = 0; k < 4; ++k) {
    files.push_back(seeded_pattern(3 * kMiB + 7 * size_t(k), 40 + u32(k)));
    held_t h{names[size_t(k)]};
    if (k == 2) h = {names[2], 0, false, CODEC_Unknown};
    photos.push_back(hold(numbered("cut", k), h, files.back()));
  }
  grid_update(g(0));
  carry(0, 1);
  carry(1, 0);  // a piece of each running one has arrived and the next is asked for
  for (int k = 0; k < 3; ++k) ASSERT_EQ(photos[size_t(k)]->transfer.offset, kMiB);
  ASSERT_EQ(photos[3]->transfer.status, GRIDTRANSFERSTATUS_IsPending);

  // Each grid ticks as the application does; its link closes a silent node and
  // reopens a closed one.
  auto tick = [&](int seconds) {
    for (int s = 0; s < seconds; ++s) {
      clock_override_advance_us(1000000);
      for (int i = 0; i < 2; ++i) {
        grid_update(g(i));
        link_tick(i);
      }
      pump();
    }
  };
  // The link goes down with the requests in flight, for longer than the node timeout.
  set_link(false);
  tick(30);
  EXPECT_NE(node(0, 1)->status, GRIDNODESTATUS_Ready);
  EXPECT_TRUE(log.contains("interrupted 3 pending photo transfers", LOGLEVEL_Info));
  auto queue_lines = [&] { return log.count("photo transfer complete") - log.count("photo transfer complete for"); };
  EXPECT_EQ(queue_lines(), 0u) << "nothing arrived, so nothing completed";
  EXPECT_EQ(count_files(downloads(0)), 0u);

  // Back up: once the holder answers again, every cut photo is pulled whole, once.
  set_link(true);
  tick(12);
  EXPECT_EQ(node(0, 1)->status, GRIDNODESTATUS_Ready);
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(photos[size_t(k)]->saved) << names[size_t(k)];
    EXPECT_EQ(read_bytes_file(downloads(0) + "/" + names[size_t(k)]), files[size_t(k)]) << names[size_t(k)];
    EXPECT_EQ(log.count("photo transfer complete for photo: " + names[size_t(k)]), 1u);
  }
  EXPECT_EQ(count_files(downloads(0)), 4u) << "no second copy under another name";
  EXPECT_EQ(saved.photo_saved, 4);
  EXPECT_EQ(queue_lines(), 1u);
  EXPECT_TRUE(array_is_empty(g(0).transfer_queue));
}

TEST_F(GridTransferTest, ACancelWhileTheHolderIsAwayIsNotUndoneByItsReturn) {
  g(0).options.transfer_request_size = kMiB;
  for (int k = 0; k < 2; ++k)
    hold(numbered("away", k), {numbered("AWAY_", k, ".JPG")}, seeded_pattern(2 * kMiB, 60 + u32(k)));
  grid_update(g(0));
  grid_close_node(g(0), node(0, 1));
  grid_update(g(0));  // the holder is not Ready: the walk ends both
  grid_update(g(0));  // and the next one empties the queue
  ASSERT_TRUE(array_is_empty(g(0).transfer_queue));
  grid_photo_cancel_transfers(g(0));
  EXPECT_TRUE(log.contains("cancelled pending transfer for photo: AWAY_1.JPG", LOGLEVEL_Info));
  EXPECT_TRUE(log.contains("cancelled 2 pending photo transfers", LOGLEVEL_Info));
  link(0, 1);
  pump();
  ASSERT_EQ(node(0, 1)->status, GRIDNODESTATUS_Ready);
  run();
  EXPECT_EQ(log.count("initiated photo network transfer for: "), 2u) << "only the first run started";
  EXPECT_EQ(count_files(downloads(0)), 0u);
  EXPECT_EQ(saved.photo_saved, 0);
}

TEST_F(GridTransferTest, TheHolderServesThePieceAskedForClampedToItsFile) {
  struct row_t {
    u64 offset;
    u32 size;
    u64 reply_offset;
    u64 reply_bytes;
    bool clamped;
  } rows[] = {
      {0, 1000, 0, 1000, false},          {2990, 1000, 2990, 10, false},
      {3000, 1000, 3000, 0, false},       {5000, 1000, 3000, 0, true},
      {(u64(1) << 32) + 5, 1000, 3000, 0, true},
  };
  bytes_t bytes = seeded_pattern(3000, 14);
  gridphoto_t* p = hold("served", {"SERVED.JPG"}, bytes);
  grid_photo_cancel_transfers(g(0));
  p->transfer.status = GRIDTRANSFERSTATUS_InProgress;  // as a puller's own transfer would be
  for (const row_t& r : rows) {
    log.clear();
    msgwriter_lock(writer);
    grid_write_header(g(0), writer, GRIDMSG_TransferPhoto);
    msg_t* m = nullptr;
    ASSERT_TRUE(gridmsg_transferphoto_write(g(0), writer, p, r.offset, r.size, &m));
    ASSERT_TRUE(grid_send_to_node(g(0), node(0, 1), m));
    msgwriter_unlock(writer);
    carry(0, 1);
    ASSERT_EQ(wires[1][0].frames.size(), 1u) << r.offset;
    const msg_t* reply = test::as_msg(wires[1][0].frames.front());
    EXPECT_FALSE(msg_is_nack(reply));
    u64 offset = 0;
    EXPECT_TRUE(gridtransfer_read_offset(msg_data(reply), offset));
    EXPECT_EQ(offset, r.reply_offset) << r.offset;
    buffer_t data;
    buffer_init(data);
    ASSERT_TRUE(msgdata_get_raw(msg_data(reply), nullptr, GRIDFIELD_TransferData, data));
    ASSERT_EQ(buffer_num_bytes(data), r.reply_bytes) << r.offset;
    if (r.reply_bytes > 0) {
      EXPECT_EQ(bytes_t(buffer_bytes(data), buffer_bytes(data) + r.reply_bytes),
                bytes_t(bytes.begin() + long(r.offset), bytes.begin() + long(r.offset + r.reply_bytes)));
    }
    EXPECT_EQ(log.contains("photo transfer offset clamped to file size", LOGLEVEL_Warning), r.clamped) << r.offset;
    // The file stays open between pieces and goes after the last one.
    gridphoto_t* held = grid_find_photo(g(1), ZU_STR("served"), false);
    const bool open = r.offset + r.reply_bytes < bytes.size();
    EXPECT_EQ(held->transfer.work && fileresource_is_valid(held->transfer.work->file), open) << r.offset;
    EXPECT_EQ(held->transfer.work != nullptr, open) << r.offset;
    wires[1][0].frames.clear();
  }
  p->transfer.status = GRIDTRANSFERSTATUS_None;
}

TEST_F(GridTransferTest, AHolderServesNoFileOutsideItsDownloadFolder) {
  // A restored record may name any file: the holder serves only its download folder's.
  gridphoto_t* p = hold("restored", {"R.JPG"}, seeded_pattern(500, 15));
  grid_photo_cancel_transfers(g(0));
  ASSERT_TRUE(write_bytes_file(folder + "/secret.JPG", seeded_pattern(500, 16)));
  gridphoto_t* held = grid_find_photo(g(1), ZU_STR("restored"), false);
  pathparts_set(held->photo.file_path, text_t(folder + "/secret.JPG"));
  p->transfer.status = GRIDTRANSFERSTATUS_InProgress;
  msgwriter_lock(writer);
  grid_write_header(g(0), writer, GRIDMSG_TransferPhoto);
  msg_t* m = nullptr;
  ASSERT_TRUE(gridmsg_transferphoto_write(g(0), writer, p, 0, 1000, &m));
  ASSERT_TRUE(grid_send_to_node(g(0), node(0, 1), m));
  msgwriter_unlock(writer);
  carry(0, 1);
  ASSERT_EQ(wires[1][0].frames.size(), 1u);
  buffer_t data;
  buffer_init(data);
  ASSERT_TRUE(msgdata_get_raw(msg_data(test::as_msg(wires[1][0].frames.front())), nullptr, GRIDFIELD_TransferData, data));
  EXPECT_EQ(buffer_num_bytes(data), 0u);
  EXPECT_TRUE(log.contains("refusing to serve photo file outside the download folder: " + folder + "/secret.JPG",
                           LOGLEVEL_Error));
  wires[1][0].frames.clear();
  p->transfer.status = GRIDTRANSFERSTATUS_None;
}

TEST_F(GridTransferTest, ATransferRequestFromAClientQueuesItsPhotosAndAnUnknownOneIsRefused) {
  g(0).options.transfer_mode = GRIDTRANSFERMODE_None;
  gridphoto_t* p = hold("asked", {"ASKED.JPG"}, seeded_pattern(3000, 15));
  ASSERT_EQ(p->transfer.status, GRIDTRANSFERSTATUS_None);
  test::client_t& api = add_client(0, "api");
  for (const char* key : {"asked", "unknown"}) {
    api.got.clear();
    msgwriter_lock(writer);
    msgwriter_push(writer, GRIDMSG_Transfer, MSGDATATYPE_Object);
    msgwriter_add_str(writer, CAMERAFIELD_PhotoSelection, ZU_STR("Single"));
    msgwriter_add_str(writer, CAMERAFIELD_PhotoKey, text_t(key));
    msg_t* m = nullptr;
    msgwriter_pop(writer, &m);
    ASSERT_TRUE(msgnode_send_request(api.node, g(0).node_grid.id, 0, m));
    msgwriter_unlock(writer);
    pump();
    ASSERT_EQ(api.got.size(), 1u) << key;
    EXPECT_EQ(msg_is_nack(&api.got[0]), std::string(key) == "unknown") << key;
  }
  EXPECT_EQ(log.count("checking for transfer: 1 photos", LOGLEVEL_Info), 1u);
  EXPECT_EQ(p->transfer.status, GRIDTRANSFERSTATUS_IsPending);
  run();
  EXPECT_EQ(read_bytes_file(downloads(0) + "/ASKED.JPG"), seeded_pattern(3000, 15));
}

// A sparse file just over 4 GiB with marks at both ends travels whole: offsets
// from 4 GiB on go as U64.
TEST_F(GridTransferTest, AFileOver4GiBTransfersWhole) {
  const u64 size = (u64(1) << 32) + 3 * kMiB + 17;
  std::string path = downloads(1) + "/HUGE.MOV";
  write_bytes_file(path, {});
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
  bytes_t head = seeded_pattern(4096, 12), tail = seeded_pattern(8192, 13);
  ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), off_t(size - tail.size())), ssize_t(tail.size()));
  close(fd);
  g(0).options.transfer_request_size = GRIDTRANSFER_MaxPiece;
  gridphoto_t* p = announce("huge", {"HUGE.MOV", size, false, CODEC_Unknown}, nullptr);
  ASSERT_NE(p, nullptr);
  grid_update(g(0));
  bool wide_offset = false;
  for (int k = 0; k < 200 && p->transfer.status == GRIDTRANSFERSTATUS_InProgress; ++k) {
    for (const bytes_t& f : wires[0][1].frames) {
      const msgdata_t* o = msgdata_find(msg_data(test::as_msg(f)), nullptr, GRIDFIELD_TransferOffset);
      wide_offset = wide_offset || (o && msgdata_type(o) == MSGDATATYPE_U64);
    }
    carry(0, 1);
    carry(1, 0);
    // A second passes per piece, so the per-second traffic counts start again.
    clock_override_advance_us(1000000);
    grid_update(g(1));
    grid_update(g(0));
  }
  EXPECT_TRUE(wide_offset);
  ASSERT_EQ(p->transfer.status, GRIDTRANSFERSTATUS_Complete) << log.dump();
  std::string local = downloads(0) + "/HUGE.MOV";
  fileinfo_t info;
  filesys_query(info, text_t(local));
  EXPECT_EQ(info.size, size);
  std::ifstream in(local, std::ios::binary);
  bytes_t got(head.size());
  in.read(reinterpret_cast<char*>(got.data()), std::streamsize(got.size()));
  EXPECT_EQ(got, head);
  got.resize(tail.size());
  in.seekg(std::streamoff(size - tail.size()));
  in.read(reinterpret_cast<char*>(got.data()), std::streamsize(got.size()));
  EXPECT_EQ(got, tail);
  EXPECT_TRUE(p->saved);
}

}  // namespace
}  // namespace zu
