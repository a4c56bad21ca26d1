/*
 * Checks how image decode requests are answered and how the image cache is emptied. The first
 * fixture runs the request handler on the test's own thread: a client node queues a request,
 * pump() dispatches it, and the answer is flattened into a plain record for the test to inspect.
 * Textures and histograms arrive as pinned ids, so a test that receives some has to give the pins
 * back. The second fixture starts the real thread over a prepared cache folder and judges it by
 * its log and the files left on disk.
 */
#include <QImage>
#include <thread>

#include "app_support.h"
#include "zu/app/app_ids.h"
#include "zu/app/app_threads.h"
#include "zu/core/core_resource.h"
#include "zu/image/image_resource.h"

namespace zu::test {
namespace {

struct reply_t {
  bool nack = false;
  u64 textures[APP_NUM_TEXTURE_LEVELS] = {};
  u64 histogram = 0;
  // Counts whatever the reply holds, known ids or not, so an unexpected extra field shows up too.
  int fields = 0;
};

void record_reply(msgnode_t*, const msg_t* msg, void* userctx) {
  auto& replies = *static_cast<std::vector<reply_t>*>(userctx);
  reply_t r;
  r.nack = msg_is_nack(msg);
  const msgdata_t* data = msg_data(msg);
  for (const msgdata_t* f = msgdata_next(data, nullptr); f; f = msgdata_next(data, f)) r.fields++;
  // Level fields have consecutive ids, so level 3 is read from APPFIELD_TextureID0 + 3. A level
  // absent from the reply keeps its initial 0.
  for (u32 n = 0; n < APP_NUM_TEXTURE_LEVELS; ++n)
    msgdata_get_u64(data, nullptr, u16(APPFIELD_TextureID0 + n), r.textures[n]);
  msgdata_get_u64(data, nullptr, APPFIELD_HistogramID, r.histogram);
  replies.push_back(r);
}

// The image thread's handler on the test's own thread, with a client node that
// sends it requests.
class ImageThreadTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    appids_register_all();
    photo = data_home() + "/photo.jpg";
    QImage image(1024, 768, QImage::Format_RGB32);
    image.fill(qRgb(40, 90, 160));
    // The diagonal stays inside the picture: x = 1023 gives y = 3069 / 4 = 767, the last row.
    for (int x = 0; x < 1024; ++x) image.setPixel(x, x * 3 / 4, qRgb(250, 250, 0));
    ASSERT_TRUE(image.save(QString::fromStdString(photo), "JPEG"));
    string_init(uuid);
    string_set_uuid(uuid);
    msgnode_init(node);
    msgnode_init(client);
    imagethread_init(state, &node);
    // The node keeps pointers to the state here and to the replies below, so both have to outlive
    // the attachment.
    msgnode_attach(node, imagethread_handle, &state);
    msgnode_attach(client, record_reply, &replies);
    msgwriter_init(w);
  }
  void TearDown() override {
    msgwriter_free(w);
    // Detaching comes before imagethread_free, so no message can reach a handler whose state is
    // gone. One test has already detached the client by then.
    msgnode_detach(client);
    msgnode_detach(node);
    imagethread_free(state);
    msgnode_free(client);
    msgnode_free(node);
    string_free(uuid);
    AppTest::TearDown();
  }
  // The defaults make a valid request that asks for nothing; each test changes just the members it
  // is about.
  struct request_t {
    bool filename = true, uuid = true, max_size = true;
    std::vector<u32> levels;
    bool histogram = false;
  };
  // Only queues the request; the handler runs in pump(), which lets a test change things in
  // between.
  void send(const request_t& r) {
    msgwriter_lock(w);
    msgwriter_push(w, APPMSG_DecodeImage, MSGDATATYPE_Object);
    text_t file(photo);
    if (r.filename) msgwriter_add_str(w, APPFIELD_ImageFilename, file);
    if (r.uuid) msgwriter_add_str(w, APPFIELD_ImageUUID, uuid);
    if (r.max_size) msgwriter_add_u32(w, APPFIELD_MaxTextureSize, 2048);
    for (u32 n : r.levels) msgwriter_add_bool(w, u16(APPFIELD_LoadTexture0 + n), true);
    if (r.histogram) msgwriter_add_bool(w, APPFIELD_GenerateHistogram, true);
    msg_t* msg = nullptr;
    ASSERT_TRUE(msgwriter_pop(w, &msg));
    EXPECT_TRUE(msgnode_send_request(client, node.id, 0, msg));
    msgwriter_unlock(w);
  }
  // A request and its reply each need dispatching, hence several rounds; the zero timeout keeps an
  // idle round from waiting.
  void pump() {
    for (int i = 0; i < 4; ++i) msgchannel_dispatch(0, TIMEUNIT_Zero);
  }
  // The reply carries a pin as a bare number. A handle takes it over and freeing the handle
  // releases it; id 0 means nothing was delivered.
  static void unpin(const reply_t& r) {
    for (u64 id : r.textures) {
      if (!id) continue;
      imageresource_t h;
      typedresource_init(h);
      EXPECT_TRUE(imageresource_unpin(h, id));
      imageresource_free(h);
    }
    if (r.histogram) {
      histogramresource_t h;
      typedresource_init(h);
      EXPECT_TRUE(histogramresource_unpin(h, r.histogram));
      histogramresource_free(h);
    }
  }

  std::string photo;
  string_t uuid;
  msgnode_t node, client;
  imagethread_t state;
  msgwriter_t w;
  std::vector<reply_t> replies;
};

TEST_F(ImageThreadTest, RequestsWithoutARequiredFieldGetANack) {
  send({.filename = false});
  send({.uuid = false});
  send({.max_size = false});
  pump();
  ASSERT_EQ(replies.size(), 3u);
  for (const reply_t& r : replies) EXPECT_TRUE(r.nack);
}

TEST_F(ImageThreadTest, ARequestForNothingGetsAReplyWithoutFields) {
  send({});
  pump();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].nack);
  EXPECT_EQ(replies[0].fields, 0);
}

TEST_F(ImageThreadTest, ReplyHandsOverPinnedIdsOfTheLevelsAsked) {
  send({.levels = {1, 3}, .histogram = true});
  pump();
  ASSERT_EQ(replies.size(), 1u);
  const reply_t& r = replies[0];
  EXPECT_FALSE(r.nack);
  EXPECT_NE(r.textures[1], 0u);
  EXPECT_NE(r.textures[3], 0u);
  EXPECT_EQ(r.textures[0], 0u);
  EXPECT_EQ(r.textures[2], 0u);
  EXPECT_NE(r.histogram, 0u);
  // Two levels and one histogram, and nothing else.
  EXPECT_EQ(r.fields, 3);
  unpin(r);
}

TEST_F(ImageThreadTest, AReplyThatCannotBeSentLeavesNothingPinned) {
  send({.levels = {0, 1, 2}, .histogram = true});  // builds the levels once
  pump();
  ASSERT_EQ(replies.size(), 1u);
  unpin(replies[0]);
  // Without this purge the baseline would include cached resources that the second purge drops,
  // which could hide a leak.
  resource_purge_cache();
  const u32 blocks = memory_live_blocks();
  send({.levels = {0, 1, 2}, .histogram = true});
  msgnode_detach(client);  // the requester is gone before the answer
  pump();
  resource_purge_cache();
  // Three pinned levels and a histogram hold fifteen blocks; the one block
  // allowed is the node's record of the request it could not answer.
  EXPECT_LE(memory_live_blocks(), blocks + 1);
  // Still the reply from the first round.
  EXPECT_EQ(replies.size(), 1u);
}

class ImageCacheTest : public AppTest {
 protected:
  std::string cache() { return data_home() + "/cache"; }
  // Runs the thread until it logged `line` (none: through its start only, which is
  // where it clears the cache) and ends it.
  void run_thread_until(const std::string& line) {
    msgnode_t node;
    msgnode_init(node);
    // The thread works on a node on this stack frame, so the function must not return before the
    // join.
    appthreadarg_t arg{&node};
    thread_t thread{};
    ASSERT_TRUE(thread_start(thread, ZU_STR("zu image"), thread_image_main, &arg));
    msgnode_wait_attached(node, 0, TIMEUNIT_Infinite);
    if (!line.empty()) {
      // EXPECT rather than ASSERT: a missing line must still lead to the end message and the join
      // below.
      EXPECT_TRUE(log.wait_for(line)) << log.dump();
    }
    msg_send_eom(node.id);
    thread_join(thread, 0, TIMEUNIT_Infinite);
    msgnode_free(node);
  }
};

TEST_F(ImageCacheTest, TheLastRunsFilesAreDeletedWhenTheThreadStarts) {
  // Two files in different subfolders, so the logged count of 2 spans the whole tree.
  write_file(cache() + "/1/a_1.jpeg", "x");
  write_file(cache() + "/2/b_2.jpeg", "y");
  run_thread_until("image cache cleared in");
  EXPECT_TRUE(log.contains("scheduling removal of 2 cached images"));
  EXPECT_TRUE(log.contains("image cache cleared in"));
  EXPECT_FALSE(std::filesystem::exists(cache() + "/1/a_1.jpeg"));
  EXPECT_FALSE(std::filesystem::exists(cache() + "/2/b_2.jpeg"));
}

TEST_F(ImageCacheTest, AnEmptyCacheFolderIsRemovedWithoutSchedulingAnything) {
  std::filesystem::create_directories(cache());
  run_thread_until("");
  EXPECT_FALSE(log.contains("scheduling removal"));
  EXPECT_FALSE(std::filesystem::exists(cache()));
}

}  // namespace
}  // namespace zu::test
