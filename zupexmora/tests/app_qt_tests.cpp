/*
 * Converts texts, paths and colours to their Qt types and back and compares the result with the
 * start. Texts and paths must return exactly, colours within the precision that QColor keeps.
 */
#include <QColor>
#include <QString>

#include "app_support.h"
#include "zu/app/app_qt.h"

namespace zu::test {
namespace {

class QtConversionTest : public CoreTest {};

TEST_F(QtConversionTest, TextsAndPathsCrossAsUtf8) {
  text_t text("Größe – 写真 \"x\"");
  QString q;
  EXPECT_EQ(qstring_from_string(q, text), QString::fromUtf8("Größe – 写真 \"x\""));
  // The same text takes 22 bytes in UTF-8, so a byte-wise conversion would give the wrong size.
  EXPECT_EQ(q.size(), 14);  // characters, not bytes
  string_t back;
  string_init(back);
  string_from_qstring(back, q);
  EXPECT_EQ(string_to_std(back), "Größe – 写真 \"x\"");
  string_free(back);

  pathparts_t parts;
  pathparts_init(parts);
  pathparts_from_qstring(parts, QStringLiteral("/photos/My Shoot/IMG 1.jpg"));
  EXPECT_EQ(string_to_std(parts.stem), "IMG 1");
  EXPECT_EQ(qstring_from_pathparts(q, parts), QStringLiteral("/photos/My Shoot/IMG 1.jpg"));
  pathparts_free(parts);
}

TEST_F(QtConversionTest, ColoursSurviveTheRoundTripWithinFloatPrecision) {
  // Includes both ends of the range, 0 and 1, and alpha values that differ from the colour
  // components, so swapped components are noticed.
  const colour_t colours[] = {
      {0.1f, 0.2f, 0.3f, 1.0f}, {0, 0, 0, 0}, {1, 1, 1, 0.5f}, {0.207843f, 0.188235f, 0.415686f, 0.6f}};
  for (const colour_t& c : colours) {
    QColor q;
    qcolor_from_colour(q, c);
    colour_t back{};
    colour_from_qcolor(back, q);
    // QColor keeps 16 bits a component.
    EXPECT_NEAR(back.red, c.red, 1.0 / 65535);
    EXPECT_NEAR(back.green, c.green, 1.0 / 65535);
    EXPECT_NEAR(back.blue, c.blue, 1.0 / 65535);
    EXPECT_NEAR(back.alpha, c.alpha, 1.0 / 65535);
  }
}

}  // namespace
}  // namespace zu::test
