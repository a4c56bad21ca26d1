// Barcode scanning: codes drawn at test time from the module grids that Debian's
// generators print (qrencode, zint), scanned by the real readers; the retry and
// preference logic through recording readers.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "zu/image/image_barcode.h"

namespace zu::test {
namespace {

using modules_t = std::vector<std::vector<bool>>;  // rows of dark (true) modules

bool have_tool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
  pclose(p);
  return out;
}

// Single-quoted for the shell.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// qrencode's text form: two characters a module, "##" dark.
modules_t run_modules(const std::string& cmd) {
  std::string out = run(cmd);
  modules_t rows;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::vector<bool> row;
    for (size_t i = at; i + 1 < end; i += 2) row.push_back(out[i] == '#');
    if (!row.empty()) rows.push_back(row);
    at = end + 1;
  }
  return rows;
}

modules_t qr_modules(const std::string& text) { return run_modules("qrencode -t ASCII -m 0 " + quoted(text)); }

// zint's dump: a line of hex digits a row, four modules a digit, first module in
// the high bit; a short last digit is padded with light modules.
modules_t zint_modules(int symbology, const std::string& text, const std::string& options = "") {
  std::string out = run("zint --dump -b " + std::to_string(symbology) + " " + options + " -d " + quoted(text));
  modules_t rows;
  std::vector<bool> row;
  for (char c : out) {
    if (c == '\n') {
      if (!row.empty()) rows.push_back(row);
      row.clear();
    } else if (std::isxdigit(u8(c))) {
      int v = std::stoi(std::string(1, c), nullptr, 16);
      for (int b = 3; b >= 0; --b) row.push_back((v >> b) & 1);
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

// A grey, faintly noisy photo to draw codes on.
image_t make_photo(u32 width, u32 height, pixelformat_t format) {
  image_t image;
  image_init(image);
  EXPECT_TRUE(image_create(image, width, height, format, ORIENTATION_None));
  u32 stride = 0;
  u8* p = nullptr;
  EXPECT_TRUE(image_lock(image, nullptr, stride, p));
  u32 bpp = pixelformat_bpp(format);
  u32 seed = 7;
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      u8 v = u8(120 + ((seed >> 24) & 15) + (x + y) / 64 % 40);
      for (u32 c = 0; c < bpp; ++c) p[u64(y) * stride + x * bpp + c] = v;
    }
  image_unlock(image);
  return image;
}

// Draws the modules at (x, y), `scale` pixels a module (`bar_height` pixels per row
// when not 0, for linear codes), in a light quiet zone: four modules around a
// matrix code, ten beside a linear one.
void draw(image_t& image, const modules_t& modules, u32 x, u32 y, u32 scale, u32 bar_height = 0) {
  ASSERT_FALSE(modules.empty());
  u32 stride = 0;
  u8* p = nullptr;
  ASSERT_TRUE(image_lock(image, nullptr, stride, p));
  u32 bpp = pixelformat_bpp(image_format(image));
  u32 cols = u32(modules[0].size());
  u32 row_h = bar_height ? bar_height : scale;
  u32 quiet = (bar_height ? 10 : 4) * scale;
  u32 w = cols * scale + 2 * quiet;
  u32 h = u32(modules.size()) * row_h + 2 * quiet;
  for (u32 j = 0; j < h; ++j)
    for (u32 i = 0; i < w; ++i) {
      bool dark = false;
      if (i >= quiet && j >= quiet && i < w - quiet && j < h - quiet) {
        const std::vector<bool>& row = modules[(j - quiet) / row_h];
        u32 m = (i - quiet) / scale;
        dark = m < row.size() && row[m];
      }
      u8* px = p + u64(y + j) * stride + u64(x + i) * bpp;
      for (u32 c = 0; c < bpp; ++c) px[c] = dark ? 25 : 235;
    }
  image_unlock(image);
}

class BarcodeTest : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_App, true);
    barcodescanner_init(scanner);
    decodedimage_init(photo);
    string_init(text);
  }
  void TearDown() override {
    barcodescanner_free(scanner);
    decodedimage_free(photo);
    string_free(text);
    ImageTest::TearDown();
  }
  void set_photo(image_t image) {
    decodedimage_set(photo, CODEC_JPEG, image);
    image_free(image);
  }
  bool scan() {
    log.clear();
    return barcodescanner_scan(scanner, photo, text, text_is_utf8);
  }
  std::string found() const { return std::string(string_cstr(text), string_length(text)); }

  barcodescanner_t scanner;
  decodedimage_t photo;
  string_t text;
  bool text_is_utf8 = false;
};

#define REQUIRE_TOOL(name) \
  if (!have_tool(name)) GTEST_SKIP() << name << " is not installed"

TEST_F(BarcodeTest, QrCodeInAColourPhoto) {
  REQUIRE_TOOL("qrencode");
  image_t image = make_photo(1200, 900, PIXELFORMAT_RGB_888);
  draw(image, qr_modules("order 4711 / tray B"), 300, 200, 6);
  set_photo(image);
  ASSERT_TRUE(scan()) << log.dump();
  EXPECT_EQ(found(), "order 4711 / tray B");
  EXPECT_TRUE(text_is_utf8);
  EXPECT_TRUE(log.contains("scanned zbar barcode in ", LOGLEVEL_Info)) << log.dump();
  EXPECT_FALSE(log.contains("zxing")) << log.dump();
  EXPECT_TRUE(scanner.zbar_first);
}

// zbar reads no Data Matrix: ZXing finds it and is asked first from then on.
TEST_F(BarcodeTest, CodeOnlyTheSecondReaderReadsMovesThePreference) {
  REQUIRE_TOOL("zint");
  REQUIRE_TOOL("qrencode");
  image_t matrix = make_photo(1200, 900, PIXELFORMAT_RGBA_8888);
  draw(matrix, zint_modules(71, "TWO"), 600, 400, 8);
  set_photo(matrix);
  ASSERT_TRUE(scan()) << log.dump();
  EXPECT_EQ(found(), "TWO");
  EXPECT_TRUE(log.contains("no zbar barcode found within ", LOGLEVEL_Verbose)) << log.dump();
  EXPECT_TRUE(log.contains("scanned zxing barcode in ", LOGLEVEL_Info)) << log.dump();
  EXPECT_TRUE(log.contains("image:   1200x900 L_8\nstatus:  0\ntext:    TWO\n", LOGLEVEL_Verbose)) << log.dump();
  EXPECT_TRUE(log.contains("DataMatrix", LOGLEVEL_Verbose)) << log.dump();
  EXPECT_EQ(log.count("zxing barcode point["), 4u) << log.dump();
  EXPECT_FALSE(scanner.zbar_first);

  image_t qr = make_photo(1200, 900, PIXELFORMAT_RGBA_8888);
  draw(qr, qr_modules("next"), 100, 100, 6);
  set_photo(qr);
  ASSERT_TRUE(scan()) << log.dump();
  EXPECT_EQ(found(), "next");
  EXPECT_FALSE(log.contains("zbar")) << log.dump();
  EXPECT_FALSE(scanner.zbar_first);
}

// zbar reads the Code 128 symbol, ZXing (trying matrix codes first) the Data Matrix:
// whichever reader is preferred gives the text.
TEST_F(BarcodeTest, PreferredReaderTextWins) {
  REQUIRE_TOOL("zint");
  image_t image = make_photo(1200, 900, PIXELFORMAT_RGBA_8888);
  draw(image, zint_modules(20, "ONE"), 50, 50, 4, 120);
  draw(image, zint_modules(71, "TWO"), 600, 400, 8);
  set_photo(image);
  ASSERT_TRUE(scan()) << log.dump();
  EXPECT_EQ(found(), "ONE");
  EXPECT_TRUE(scanner.zbar_first);
  scanner.zbar_first = false;
  ASSERT_TRUE(scan()) << log.dump();
  EXPECT_EQ(found(), "TWO");
  EXPECT_FALSE(log.contains("zbar")) << log.dump();
  EXPECT_FALSE(scanner.zbar_first);
}

// Code 128 can carry a NUL: the text ends there and is marked as no clean text.
TEST_F(BarcodeTest, NulInTheCodeEndsTheTextAndMarksIt) {
  REQUIRE_TOOL("zint");
  image_t image = make_photo(800, 600, PIXELFORMAT_RGB_888);
  draw(image, zint_modules(20, "a\\0b", "--esc"), 50, 50, 4, 120);
  set_photo(image);
  ASSERT_TRUE(scan()) << log.dump();
  EXPECT_EQ(found(), "a");
  EXPECT_FALSE(text_is_utf8);
}

// Codes carry bytes: UTF-8 text without an ECI and binary bytes come back from both
// readers exactly as the generators wrote them (not guessed as Shift_JIS or
// Latin-1 and converted), and only clean UTF-8 is marked as such.
TEST_F(BarcodeTest, BothReadersGiveTheBytesOfTheCode) {
  REQUIRE_TOOL("qrencode");
  REQUIRE_TOOL("zint");
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE6\x97\xA5\xE6\x9C\xAC";
  const std::string binary = "\xFF\xFE\x80\x81 bin \xE9\x01\x7F\xC3";
  struct case_t {
    const char* what;
    modules_t modules;
    std::string bytes;
    bool utf8;
  };
  // How the log lines show the binary bytes.
  const std::string logged = "\\xFF\\xFE\\x80\\x81 bin \\xE9\\x01\\x7F\\xC3";
  const case_t cases[] = {
      {"qrencode text", qr_modules(text), text, true},
      {"qrencode bytes", run_modules("qrencode -8 -t ASCII -m 0 " + quoted(binary)), binary, false},
      {"zint text", zint_modules(58, text, "--binary"), text, true},
      {"zint text under a UTF-8 ECI", zint_modules(58, text, "--eci=26"), text, true},
      {"zint bytes", zint_modules(58, "\\xFF\\xFE\\x80\\x81 bin \\xE9\\x01\\x7F\\xC3", "--binary --esc"), binary,
       false},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    image_t image = make_photo(800, 600, PIXELFORMAT_L_8);
    draw(image, c.modules, 100, 80, 6);
    for (barcodereader_fn reader : {barcode_read_zbar, barcode_read_zxing}) {
      buffer_t bytes;
      buffer_init(bytes);
      ASSERT_TRUE(reader(image, bytes)) << log.dump();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer_bytes(bytes)), buffer_num_bytes(bytes)), c.bytes);
      buffer_free(bytes);
    }
    set_photo(image);
    for (bool zbar_first : {true, false}) {
      scanner.zbar_first = zbar_first;
      ASSERT_TRUE(scan());
      EXPECT_EQ(found(), c.bytes);
      EXPECT_EQ(text_is_utf8, c.utf8);
      EXPECT_TRUE(log.contains("barcode in ", LOGLEVEL_Info)) << log.dump();
      EXPECT_TRUE(log.contains(c.utf8 ? c.bytes : logged, LOGLEVEL_Info)) << log.dump();
    }
  }
}

TEST_F(BarcodeTest, EmptyPhotoFindsNothing) {
  string_set_cstr(text, "kept");
  EXPECT_FALSE(scan());
  EXPECT_EQ(found(), "kept");
  EXPECT_TRUE(log.contains("no zbar barcode found within ", LOGLEVEL_Verbose)) << log.dump();
  EXPECT_TRUE(log.contains("no zxing barcode found within ", LOGLEVEL_Verbose)) << log.dump();
}

// Recording readers ----------------------------------------------------------

struct call_t {
  barcodebackend_t backend;
  u32 width;
  u32 height;
  pixelformat_t format;
};
std::vector<call_t> g_calls;
const char* g_answer[BARCODEBACKEND_Count];  // what each reader finds; null: nothing

bool record(barcodebackend_t backend, const image_t& image, buffer_t& bytes) {
  g_calls.push_back({backend, image_width(image), image_height(image), image_format(image)});
  if (!g_answer[backend]) return false;
  buffer_set_bytes(bytes, g_answer[backend], std::strlen(g_answer[backend]));
  return true;
}
bool record_zbar(const image_t& image, buffer_t& bytes) { return record(BARCODEBACKEND_ZBar, image, bytes); }
bool record_zxing(const image_t& image, buffer_t& bytes) { return record(BARCODEBACKEND_ZXing, image, bytes); }

class BarcodeRetryTest : public BarcodeTest {
 protected:
  void SetUp() override {
    BarcodeTest::SetUp();
    scanner.readers[BARCODEBACKEND_ZBar] = record_zbar;
    scanner.readers[BARCODEBACKEND_ZXing] = record_zxing;
    g_calls.clear();
    g_answer[BARCODEBACKEND_ZBar] = g_answer[BARCODEBACKEND_ZXing] = nullptr;
  }
  // The sizes tried, checking that both readers saw each one, in preference order,
  // in the expected format.
  std::vector<std::pair<u32, u32>> sizes_tried(pixelformat_t format = PIXELFORMAT_L_8) {
    std::vector<std::pair<u32, u32>> sizes;
    EXPECT_EQ(g_calls.size() % 2, 0u);
    for (size_t i = 0; i + 1 < g_calls.size(); i += 2) {
      EXPECT_EQ(g_calls[i].backend, BARCODEBACKEND_ZBar);
      EXPECT_EQ(g_calls[i + 1].backend, BARCODEBACKEND_ZXing);
      EXPECT_EQ(g_calls[i].width, g_calls[i + 1].width);
      EXPECT_EQ(g_calls[i].height, g_calls[i + 1].height);
      EXPECT_EQ(g_calls[i].format, format);
      EXPECT_EQ(g_calls[i + 1].format, format);
      sizes.push_back({g_calls[i].width, g_calls[i].height});
    }
    return sizes;
  }
};

TEST_F(BarcodeRetryTest, HalvedCopiesWhileASideIsAtLeast512) {
  using sizes_t = std::vector<std::pair<u32, u32>>;
  struct case_t {
    u32 width, height;
    pixelformat_t format;
    sizes_t tried;
    pixelformat_t scanned_as;
  };
  const case_t cases[] = {
      {6000, 4000, PIXELFORMAT_RGBA_8888, {{6000, 4000}, {3000, 2000}, {1500, 1000}, {750, 500}, {375, 250}},
       PIXELFORMAT_L_8},
      {4000, 6000, PIXELFORMAT_RGB_888, {{4000, 6000}, {2000, 3000}, {1000, 1500}, {500, 750}, {250, 375}},
       PIXELFORMAT_L_8},
      {500, 300, PIXELFORMAT_RGBA_8888, {{500, 300}}, PIXELFORMAT_L_8},
      {512, 10, PIXELFORMAT_L_8, {{512, 10}, {256, 5}}, PIXELFORMAT_L_8},
      // No grey conversion exists for ABGR: the photo itself is scanned.
      {1024, 511, PIXELFORMAT_ABGR_8888, {{1024, 511}, {512, 255}, {256, 127}}, PIXELFORMAT_ABGR_8888},
  };
  for (const case_t& c : cases) {
    g_calls.clear();
    set_photo(make_filled(c.width, c.height, c.format, {200, 200, 200, 200}));
    EXPECT_FALSE(scan());
    EXPECT_EQ(sizes_tried(c.scanned_as), c.tried) << c.width << "x" << c.height;
  }
}

TEST_F(BarcodeRetryTest, CodeFoundOnAHalvedCopyEndsTheRetries) {
  set_photo(make_filled(2000, 1000, PIXELFORMAT_RGB_888, {9, 9, 9}));
  g_answer[BARCODEBACKEND_ZXing] = "half";
  // The first answer comes from the full size; make it miss there.
  scanner.readers[BARCODEBACKEND_ZXing] = [](const image_t& image, buffer_t& bytes) {
    return image_width(image) < 2000 && record_zxing(image, bytes);
  };
  ASSERT_TRUE(scan());
  EXPECT_EQ(found(), "half");
  ASSERT_EQ(g_calls.size(), 3u);  // zbar at full size, zbar and ZXing at 1000 x 500
  EXPECT_EQ(g_calls[2].width, 1000u);
  EXPECT_FALSE(scanner.zbar_first);
}

TEST_F(BarcodeRetryTest, BothReadersFindACodeThePreferredOneAnswers) {
  set_photo(make_filled(100, 100, PIXELFORMAT_L_8, {0}));
  g_answer[BARCODEBACKEND_ZBar] = "from zbar";
  g_answer[BARCODEBACKEND_ZXing] = "from zxing";
  ASSERT_TRUE(scan());
  EXPECT_EQ(found(), "from zbar");
  scanner.zbar_first = false;
  ASSERT_TRUE(scan());
  EXPECT_EQ(found(), "from zxing");
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_FALSE(scanner.zbar_first);
}

TEST_F(BarcodeRetryTest, InvalidUtf8IsKeptAsBytesAndMarked) {
  set_photo(make_filled(100, 100, PIXELFORMAT_L_8, {0}));
  g_answer[BARCODEBACKEND_ZBar] = "caf\xC3\xA9";
  ASSERT_TRUE(scan());
  EXPECT_TRUE(text_is_utf8);
  g_answer[BARCODEBACKEND_ZBar] = "..\xC0\xAF..\xFF";
  ASSERT_TRUE(scan());
  EXPECT_EQ(found(), "..\xC0\xAF..\xFF");
  EXPECT_FALSE(text_is_utf8);
}

#undef REQUIRE_TOOL

}  // namespace
}  // namespace zu::test
