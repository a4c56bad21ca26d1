// The filename options dock: the keyboard wedge's barcode entry, edits that reset
// the numbers, the numbers sent to the grid, and the batch warning.
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "gui/widget/widget_filenameoptions.h"
#include "panel_support.h"

namespace zu::test {
namespace {

using FilenameOptionsTest = GuiPanelTest;

TEST(FilenameWedge, ANewScanDropsTheFinishedCodeAndACorrectionIsKept) {
  struct {
    const char *edited, *finished;
    int cursor;
    const char* kept;
  } const cases[] = {
      {"ABC1", "ABC", 4, "1"},       // the first character of a new scan
      {"ABC12", "ABC", 5, "12"},     // a pasted start of one
      {"Q", "", 1, "Q"},             // nothing finished yet
      {"ABXC", "ABC", 3, "ABXC"},    // typed inside the code
      {"ABCC", "ABC", 3, "ABCC"},    // typed inside, the code's own letter again
      {"AB", "ABC", 2, "AB"},        // a character removed
      {"Z", "ABC", 1, "Z"},          // everything selected and replaced
      {"ABC", "ABC", 3, "ABC"},      // a letter replaced by itself
  };
  for (const auto& c : cases)
    EXPECT_EQ(filenameoptions_wedge_feed(c.edited, c.finished, c.cursor), QString(c.kept))
        << c.edited << " after " << c.finished;
}

TEST_F(FilenameOptionsTest, WedgeScansReplaceEachOtherAndAreStoredOnReturn) {
  FilenameOptions panel;
  auto* field = panel.findChild<QLineEdit*>(QStringLiteral("textBarcode"));
  enum op_t { Type, Enter, Cursor, SelectAll };
  struct {
    op_t op;
    const char* arg;
    const char *field, *stored;
  } const steps[] = {
      {Type, "A", "A", ""},         {Type, "BC", "ABC", ""},     {Enter, "", "ABC", "ABC"},
      {Type, "1", "1", "ABC"},      {Type, "234", "1234", "ABC"}, {Enter, "", "1234", "1234"},
      {Cursor, "2", "1234", "1234"}, {Type, "X", "12X34", "1234"}, {Enter, "", "12X34", "12X34"},
      {SelectAll, "", "12X34", "12X34"}, {Type, "7", "7", "12X34"}, {Enter, "", "7", "7"},
      {Enter, "", "7", "7"},        {Type, "9", "9", "7"},
  };
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(n++);
    switch (s.op) {
      case Type: QTest::keyClicks(field, QString::fromLatin1(s.arg)); break;
      case Enter: QTest::keyClick(field, Qt::Key_Return); break;
      case Cursor: field->setCursorPosition(QString::fromLatin1(s.arg).toInt()); break;
      case SelectAll: field->selectAll(); break;
    }
    EXPECT_EQ(field->text(), QString::fromLatin1(s.field));
    EXPECT_EQ(string_to_std(options().barcode), s.stored);
  }
}

TEST_F(FilenameOptionsTest, EditsResetTheNumbersOncePerStoredChange) {
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset);
    options().resetSequenceNumOnEdit = reset;
    options().resetBatchNumOnEdit = false;
    string_set_std(options().sessionName, "");
    FilenameOptions panel;
    forget();
    QTest::keyClicks(panel.findChild<QLineEdit*>(QStringLiteral("textSessionName")), reset ? "abc" : "xyz");
    EXPECT_EQ(string_to_std(options().sessionName), reset ? "abc" : "xyz");
    const std::vector<u16> ids = sent();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), u16(GRIDMSG_SetSequenceNum)), reset ? 3 : 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), u16(GRIDMSG_SetBatchNum)), 0);
  }
}

TEST_F(FilenameOptionsTest, NumbersGoToTheGridAndComeBackThroughTheOptions) {
  FilenameOptions panel;
  auto* sequence = panel.findChild<QSpinBox*>(QStringLiteral("spinSequenceNum"));
  auto* session = panel.findChild<QSpinBox*>(QStringLiteral("spinSessionNum"));
  forget();
  sequence->setValue(500);
  EXPECT_EQ(grid().sequence_num, 500u);
  EXPECT_EQ(sent(), std::vector<u16>{GRIDMSG_SetSequenceNum});
  EXPECT_EQ(sequence->minimum(), 1);
  EXPECT_EQ(session->minimum(), 0);
  options().sequenceNum = 42;
  forget();
  Q_EMIT qapp->numberingChanged();
  EXPECT_EQ(sequence->value(), 42);
  EXPECT_TRUE(sent().empty()) << "a refresh sends nothing";
}

TEST_F(FilenameOptionsTest, BatchWarningFollowsTheGrid) {
  FilenameOptions panel;
  auto* warning = panel.findChild<QToolButton*>(QStringLiteral("warningBatchNum"));
  auto* label = panel.findChild<QLabel*>(QStringLiteral("labelBatchNum"));
  EXPECT_FALSE(warning->isVisibleTo(&panel));
  gridwarnings_t w{};
  w.batch = true;
  panel.warningsUpdated(w);
  EXPECT_TRUE(warning->isVisibleTo(&panel));
  EXPECT_EQ(label->styleSheet(), "color: #f48120;");
  panel.warningsUpdated(gridwarnings_t{});
  EXPECT_FALSE(warning->isVisibleTo(&panel));
  EXPECT_EQ(label->styleSheet(), "color: #ffffff;");
}

}  // namespace
}  // namespace zu::test
