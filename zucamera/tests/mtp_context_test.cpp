/*
 * Exercises the per-thread context through which camera code reaches a transfer buffer, the cache
 * folder and two shared settings. A test fills a handle with mtpcontext_get and then reads through
 * it, while set_setting writes by a separate route, so a handle filled earlier must still see the
 * new value. The last two tests cover a record that can't be allocated and a handle that was not
 * filled.
 */
#include "zu/mtp/mtp_context.h"

#include <thread>

#include "zu_test.h"

namespace zu::test {
namespace {

class MtpContextTest : public CoreTest {
 protected:
  // Sets a shared setting the way any other holder of it would.
  void set_setting(const char* key, const char* value) {
    // This handle is released before returning, so what a test reads afterwards comes from the
    // shared setting and not from here.
    stringrecord_t h;
    stringrecord_init(h);
    text_t k(key), v(value);
    stringrecord_open(h, k);
    stringrecord_set(h, v);
    stringrecord_free(h);
  }
};

TEST_F(MtpContextTest, OneBufferPerThread) {
  mtpcontext_t a, b;
  mtpcontext_get(a);
  mtpcontext_get(b);
  EXPECT_EQ(&mtpcontext_buffer(a), &mtpcontext_buffer(b));
  EXPECT_EQ(mtpcontext_thread_buffer(), &mtpcontext_buffer(a));

  // The pointer is compared after the join but not followed, because its thread has ended by then.
  // The main thread's buffer lives throughout, so the two addresses must differ.
  mtpbuffer_t* other = nullptr;
  std::thread t([&] { other = mtpcontext_thread_buffer(); });
  t.join();
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, &mtpcontext_buffer(a));
}

TEST_F(MtpContextTest, CacheFolderIsInTheDataFolder) {
  mtpcontext_t ctx;
  mtpcontext_get(ctx);
  std::string folder = string_to_std(mtpcontext_cache_folder(ctx).path);
  std::string data = string_to_std(context_data_folder().path);
  EXPECT_EQ(folder, data.empty() ? "cache" : data + "/cache");
}

TEST_F(MtpContextTest, CacheImagesIsTrueOnlyForLowerCaseTrueOnEveryThread) {
  mtpcontext_t ctx;
  mtpcontext_get(ctx);
  EXPECT_FALSE(mtpcontext_cache_images(ctx));
  set_setting("zucamera.cache_images", "TRUE");
  EXPECT_FALSE(mtpcontext_cache_images(ctx));
  set_setting("zucamera.cache_images", "true");
  EXPECT_TRUE(mtpcontext_cache_images(ctx));
  bool other = false;
  std::thread t([&] {
    mtpcontext_t c;
    mtpcontext_get(c);
    other = mtpcontext_cache_images(c);
  });
  t.join();
  EXPECT_TRUE(other);
}

TEST_F(MtpContextTest, MaxTextureSizeReadsLeadingDigits) {
  struct row_t {
    const char* text;
    u32 expected;
  };
  // 99999999999 is above 4294967295 and is clamped rather than wrapped. Text with no leading digit
  // gives 0.
  const row_t rows[] = {{"4096px", 4096}, {"", 0}, {"abc", 0}, {"99999999999", UINT32_MAX}, {"8192", 8192}};
  mtpcontext_t ctx;
  mtpcontext_get(ctx);
  EXPECT_EQ(mtpcontext_max_texture_size(ctx), 8192u);
  for (const row_t& r : rows) {
    set_setting("zuimage.max_texture_size", r.text);
    EXPECT_EQ(mtpcontext_max_texture_size(ctx), r.expected) << r.text;
  }
}

TEST_F(MtpContextTest, ARecordThatCannotBeMadeLeavesNoContextAndIsMadeLater) {
  // A new thread starts without a record, so the first get has to allocate one and meets the
  // injected failure.
  std::thread t([] {
    memory_fail_inject(tag_make("mtp"), 0, 2);
    mtpcontext_t ctx;
    mtpcontext_get(ctx);
    EXPECT_EQ(ctx.tls, nullptr);
    EXPECT_EQ(mtpcontext_thread_buffer(), nullptr);  // and no one is handed a null buffer
    memory_fail_clear();
    mtpcontext_get(ctx);
    EXPECT_NE(ctx.tls, nullptr);
  });
  t.join();
}

TEST_F(MtpContextTest, AnUnfilledHandleIsReported) {
  allow_asserts();
  mtpcontext_t ctx{nullptr};
  EXPECT_FALSE(mtpcontext_cache_images(ctx));
  EXPECT_EQ(asserts(), 1u);
  EXPECT_NE(last_assert().find("obj.tls != nullptr"), std::string::npos);
}

}  // namespace
}  // namespace zu::test
