#include "zu/camera/camera_filename.h"

#include <locale.h>

#include <ctime>
#include <string>

#include "zu/core/core_clock.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::str;

// The inputs of one evaluation as plain texts, the clock held at
// 5 March 2024 09:07:02.123 local time.
class FilenameTest : public test::CoreTest {
 protected:
  void SetUp() override {
    test::CoreTest::SetUp();
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 9;
    tm.tm_min = 7;
    tm.tm_sec = 2;
    tm.tm_isdst = -1;
    instant = std::mktime(&tm);
    clock_override_set(s64(instant) * 1000000 + 123456, 1000);
    vcard_init(card);
  }
  void TearDown() override {
    vcard_free(card);
    test::CoreTest::TearDown();
  }

  struct texts_t {
    std::string expression = "PXM_[S]", application = "Tavrix", session = "Day1", tag = "T9", barcode = "",
                camera = "Cam1", serial = "1234", group = "Left", original = "IMG_0001.CR3", extension = ".JPG";
    u32 session_num = 3, sequence_num = 27, batch_num = 4;
    bool with_card = false;
  };

  std::string evaluate(const texts_t& t) {
    test::text_t expression(t.expression), application(t.application), session(t.session), tag(t.tag),
        barcode(t.barcode), camera(t.camera), serial(t.serial), group(t.group), original(t.original),
        extension(t.extension);
    string_set_n(camera.s, t.camera.data(), t.camera.size());  // bytes as they came, a NUL too
    filenameinputs_t in;
    filenameinputs_init(in);
    in.expression = &expression.s;
    in.application_name = &application.s;
    in.session_name = &session.s;
    in.unique_tag = &tag.s;
    in.barcode = &barcode.s;
    in.camera_name = &camera.s;
    in.serial_number = &serial.s;
    in.group = &group.s;
    in.original_name = &original.s;
    in.extension = &extension.s;
    in.session_num = t.session_num;
    in.sequence_num = t.sequence_num;
    in.batch_num = t.batch_num;
    in.barcode_record = t.with_card ? &card : nullptr;
    string_t out;
    string_init(out);
    filenameexpression_evaluate(out, in);
    std::string result = str(out);
    string_free(out);
    return result;
  }

  std::string evaluate(const std::string& expression) {
    texts_t t;
    t.expression = expression;
    return evaluate(t);
  }

  time_t instant = 0;
  vcard_t card;
};

TEST_F(FilenameTest, EveryTokenLetter) {
  struct row_t {
    const char* expression;
    const char* expected;
  };
  const row_t rows[] = {
      {"PXM_[S]", "PXM_27.JPG"},
      {"PXM_[S4]", "PXM_0027.JPG"},
      {"[A]", "Tavrix.JPG"},
      {"[B]-[B3]", "4-004.JPG"},
      {"[C]", "Cam1.JPG"},
      {"[C10]", "Cam1______.JPG"},
      {"[D]", "20240305.JPG"},
      {"[D-]_[T:]", "2024-03-05_09_07_02.JPG"},  // the colons become underscores
      {"[D8]", "20240305.JPG"},                  // the date takes no width
      {"[E]", "JPG.JPG"},
      {"[e]", "jpg.JPG"},
      {"photo.[e]", "photo.jpg"},  // no second extension
      {"photo.[E]", "photo.JPG"},
      {"photo.[e]x", "photo.jpgx.JPG"},  // only a final ".[e]" counts
      {"[G]", "Left.JPG"},
      {"[I]-[I3]", "3-003.JPG"},
      {"[M]", "123.JPG"},
      {"[N]", "Day1.JPG"},
      {"[O]", "IMG_0001.JPG"},
      {"[T]", "090702.JPG"},
      {"[T.]", "09.07.02.JPG"},
      {"[U]", "T9.JPG"},
      {"[X]", "1234.JPG"},
      {"[s][c][g]", "27Cam1Left.JPG"},  // upper and lower case mean the same
      {"[Q]", "[Q].JPG"},               // not a letter: stays as written
      {"[Q5]x", "[Q5]x.JPG"},
      {"[S-5]", "27___.JPG"},  // a negative width pads on the right
      {"[S0x3]", "027.JPG"},   // widths read as the C library reads integers
      {"[S 3]", "027.JPG"},
      {"[S010]", "00000027.JPG"},  // octal
      {"[Sa]", "27.JPG"},          // a separator the letter ignores
      {"[Sabc]", "27.JPG"},        // as is a parameter
      {"[", "[.JPG"},
      {"a[]b", "a[]b.JPG"},
      {"[S", "[S.JPG"},
      {"", "PXM_27.JPG"},
      {"/[G]/[S]", "Left/27.JPG"},  // ends lose their separators, the inner one makes a folder
      {"\\\\[S]\\", "27.JPG"},
      {"[G]/", "Left.JPG"},
      {"/", "PXM_27.JPG"},
      {"a b:c\td\x01", "a_b_c_d_.JPG"},
  };
  for (const row_t& r : rows) EXPECT_EQ(evaluate(r.expression), r.expected) << r.expression;
  EXPECT_EQ(evaluate("[S999]"), std::string(30, '0') + "27.JPG");  // widths stop at 32
  EXPECT_EQ(evaluate("[C-999]"), "Cam1" + std::string(28, '_') + ".JPG");
}

TEST_F(FilenameTest, EmptyValuesFallBackToTheSequenceNumber) {
  texts_t t;
  t.expression = "[O]";
  t.original = "";
  EXPECT_EQ(evaluate(t), "PXM_27.JPG");
  t.extension = "";
  EXPECT_EQ(evaluate(t), "PXM_27");
  t.expression = "[e]";
  EXPECT_EQ(evaluate(t), "PXM_27");
}

TEST_F(FilenameTest, BarcodeTokens) {
  texts_t t;
  t.barcode = "A-17";
  t.expression = "[Z]";
  EXPECT_EQ(evaluate(t), "A-17.JPG");
  ASSERT_TRUE(vcard_parse(card, ZU_STR("BEGIN:VCARD\nVERSION:3.0\nN:Smith;Anna\nFN:Anna Smith\nEND:VCARD\n")));
  t.with_card = true;
  EXPECT_EQ(evaluate(t), "VCARD.JPG");
  t.expression = "[ZFN]_[ZN]_[Zorg]";
  EXPECT_EQ(evaluate(t), "Anna_Smith_Smith;Anna_.JPG");
}

TEST_F(FilenameTest, OutsideValuesNeverMakeFolders) {
  struct row_t {
    std::string camera;
    const char* expected;
  };
  const row_t rows[] = {
      {"../../etc", ".._.._etc/27.JPG"}, {"..", "__/27.JPG"}, {".", "_/27.JPG"}, {"a\\b", "a_b/27.JPG"},
      {"/abs", "_abs/27.JPG"},
      // A NUL would end the value at "..", after the dots were judged (a text holding one
      // is reported as broken when freed, but a release build carries it on).
      {std::string("..\0x", 4), ".._x/27.JPG"}, {std::string("..\0", 3), ".._/27.JPG"},
  };
  allow_asserts();
  for (const row_t& r : rows) {
    texts_t t;
    t.expression = "[C]/[S]";
    t.camera = r.camera;
    EXPECT_EQ(evaluate(t), r.expected) << r.camera;
  }
  texts_t t;
  t.expression = "[O]_[Z]_[G]_[N]_[U]_[X]_[A]";
  t.original = "x/y.CR3";
  t.barcode = "../b";
  t.group = "g/h";
  t.session = "\\s";
  t.tag = "..";
  t.serial = "1/2";
  t.application = "a/..";
  EXPECT_EQ(evaluate(t), "x_y_.._b_g_h__s____1_2_a_...JPG");
  t.expression = "x";
  t.extension = "./../JPG";
  EXPECT_EQ(evaluate(t), "x._.._JPG");
}

TEST_F(FilenameTest, TimeFormatsMatchTheCLibrary) {
  const char* formats[] = {"%Y%m%d", "%H%M%S", "%j", "%a %b %d", "%y%%", "%I%p", "%c", "%U-%w", "%Y/%m"};
  std::tm local{};
  ASSERT_NE(localtime_r(&instant, &local), nullptr);
  const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  for (const char* format : formats) {
    char expected[128];
    const size_t n = strftime_l(expected, sizeof expected, format, &local, c_locale);
    ASSERT_GT(n, 0u) << format;
    std::string name(expected, n);
    for (char& c : name)
      if (c == ' ' || c == ':') c = '_';
    EXPECT_EQ(evaluate(std::string("[T") + format + "]"), name + ".JPG") << format;
    EXPECT_EQ(evaluate(std::string("[t") + format + "]"), name + ".JPG") << format;
  }
  // The plain date and time tokens print the same fields.
  char date[16], time[16];
  strftime(date, sizeof date, "%Y-%m-%d", &local);
  strftime(time, sizeof time, "%H.%M.%S", &local);
  EXPECT_EQ(evaluate("[D-]x[T.]"), std::string(date) + "x" + time + ".JPG");
  freelocale(c_locale);
  // A result longer than 100 characters adds nothing.
  EXPECT_EQ(evaluate("a[T%c%c%c%c%c]b"), "ab.JPG");
  // A parameter longer than 40 characters is no token.
  const std::string long_format = "[T" + std::string(41, 'Y') + "]";
  EXPECT_EQ(evaluate(long_format), long_format + ".JPG");
}

TEST_F(FilenameTest, TokensParseInTheirFourForms) {
  struct row_t {
    const char* text;
    u32 length;
    char letter, separator;
    s32 width;
    const char* parameter;
  };
  const row_t rows[] = {
      {"[S]", 3, 'S', 0, 0, ""},
      {"[S4]x", 4, 'S', 0, 4, ""},
      {"[S-4]", 5, 'S', 0, -4, ""},
      {"[S+0x1F]", 8, 'S', 0, 31, ""},
      {"[S99999999999999999999]", 23, 'S', 0, 32, ""},
      // 21 digits overrun the integer form's 20 characters; the parameter form takes them
      {"[S999999999999999999999]", 24, 'S', 0, 0, "999999999999999999999"},
      {"[D-]", 4, 'D', '-', 0, ""},
      {"[T%H%M]", 7, 'T', 0, 0, "%H%M"},
      {"[]]", 3, ']', 0, 0, ""},
      {"[S", 0, 0, 0, 0, ""},
      {"[", 0, 0, 0, 0, ""},
      {"x", 0, 0, 0, 0, ""},
  };
  string_t parameter;
  string_init(parameter);
  for (const row_t& r : rows) {
    char letter = 1, separator = 1;
    s32 width = 1;
    const u32 length = filenameexpression_parse_token(r.text, letter, separator, width, parameter);
    EXPECT_EQ(length, r.length) << r.text;
    if (length == 0) continue;
    EXPECT_EQ(letter, r.letter) << r.text;
    EXPECT_EQ(separator, r.separator) << r.text;
    EXPECT_EQ(width, r.width) << r.text;
    EXPECT_EQ(str(parameter), r.parameter) << r.text;
  }
  string_free(parameter);
}

}  // namespace
}  // namespace zu
