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

// The feed gets the field's text after an edit and the last finished code, and returns what the
// field keeps. It goes by length, not content: after "ABC" the first three characters go, so
// "ABC12" leaves "12", and a text shorter than the finished code leaves nothing.
TEST(FilenameWedge, TheFirstEditAfterAFinishedCodeDropsItsLength) {
  struct {
    const char *edited, *finished, *kept;
  } const cases[] = {
      {"ABC1", "ABC", "1"},    // the first character of a new scan
      {"ABC12", "ABC", "12"},  // a pasted start of one
      {"Q", "", "Q"},          // nothing finished yet
      {"Z", "ABC", ""},        // everything selected and replaced: fewer characters
      {"AB", "ABC", ""},       // a character removed
  };
  for (const auto& c : cases)
    EXPECT_EQ(filenameoptions_wedge_feed(c.edited, c.finished), QString(c.kept)) << c.edited << " after " << c.finished;
}

// The steps run on one panel and build on each other, so their order matters. Typed text shows at
// once, but the stored barcode changes on Return.
TEST_F(FilenameOptionsTest, WedgeScansReplaceEachOtherAndAreStoredOnReturn) {
  FilenameOptions panel;
  auto* field = panel.findChild<QLineEdit*>(QStringLiteral("textBarcode"));
  enum op_t { Type, Enter, SelectAll };
  struct {
    op_t op;
    const char* arg;
    // Both are the state expected after the step: the text in the field and the barcode in the
    // options.
    const char *field, *stored;
  } const steps[] = {
      {Type, "A", "A", ""},       {Type, "BC", "ABC", ""},      {Enter, "", "ABC", "ABC"},
      {Type, "1", "1", "ABC"},    {Type, "234", "1234", "ABC"}, {Enter, "", "1234", "1234"},
      {SelectAll, "", "1234", "1234"}, {Type, "Z", "", "1234"},  {Type, "Z", "Z", "1234"},
      {Enter, "", "Z", "Z"},      {Enter, "", "Z", "Z"},        {Type, "9", "9", "Z"},
  };
  int n = 0;
  // After "1234" is finished, selecting all and typing "Z" leaves one character where four are
  // dropped, so the field goes empty. That edit uses up the finished length, and the second "Z"
  // stays.
  for (const auto& s : steps) {
    SCOPED_TRACE(n++);
    switch (s.op) {
      // The characters go in one by one, so "BC" is two edits and "234" is three. Just the first
      // edit after a Return loses the finished code's length.
      case Type: QTest::keyClicks(field, QString::fromLatin1(s.arg)); break;
      case Enter: QTest::keyClick(field, Qt::Key_Return); break;
      case SelectAll: field->selectAll(); break;
    }
    EXPECT_EQ(field->text(), QString::fromLatin1(s.field));
    EXPECT_EQ(string_to_std(options().barcode), s.stored);
  }
}

// Both rounds type three characters into a new panel, and the reset option alone decides whether
// the sequence number follows.
TEST_F(FilenameOptionsTest, EditsResetTheNumbersOncePerStoredChange) {
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset);
    options().resetSequenceNumOnEdit = reset;
    options().resetBatchNumOnEdit = false;
    // Starting from an empty name, the typed text is the whole name afterwards.
    string_set_std(options().sessionName, "");
    FilenameOptions panel;
    // Messages sent while the panel was being built must not count towards the edits.
    forget();
    QTest::keyClicks(panel.findChild<QLineEdit*>(QStringLiteral("textSessionName")), reset ? "abc" : "xyz");
    EXPECT_EQ(string_to_std(options().sessionName), reset ? "abc" : "xyz");
    const std::vector<u16> ids = sent();
    // Typing "abc" stores "a", "ab" and "abc", which is three changes and so three resets.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), u16(GRIDMSG_SetSequenceNum)), reset ? 3 : 0);
    // The batch option is off in both rounds, so a sequence reset must not bring a batch reset
    // with it.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), u16(GRIDMSG_SetBatchNum)), 0);
  }
}

TEST_F(FilenameOptionsTest, NumbersGoToTheGridAndComeBackThroughTheOptions) {
  FilenameOptions panel;
  auto* sequence = panel.findChild<QSpinBox*>(QStringLiteral("spinSequenceNum"));
  auto* session = panel.findChild<QSpinBox*>(QStringLiteral("spinSessionNum"));
  forget();
  // A value set from code takes the same path as one entered by hand: it reaches the grid in a
  // single message.
  sequence->setValue(500);
  EXPECT_EQ(grid().sequence_num, 500u);
  EXPECT_EQ(sent(), std::vector<u16>{GRIDMSG_SetSequenceNum});
  EXPECT_EQ(sequence->minimum(), 1);
  EXPECT_EQ(session->minimum(), 0);
  // The option is written behind the panel's back, so the spin box can learn of 42 only from the
  // signal below.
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
  // The panel is never shown, so isVisible() would be false whatever the warning's state.
  // isVisibleTo() asks whether it would show along with the panel.
  EXPECT_FALSE(warning->isVisibleTo(&panel));
  gridwarnings_t w{};
  w.batch = true;
  panel.warningsUpdated(w);
  EXPECT_TRUE(warning->isVisibleTo(&panel));
  EXPECT_EQ(label->styleSheet(), "color: #f48120;");
  // Each update carries the full set of warnings, so one with none set takes the batch warning
  // down again.
  panel.warningsUpdated(gridwarnings_t{});
  EXPECT_FALSE(warning->isVisibleTo(&panel));
  EXPECT_EQ(label->styleSheet(), "color: #ffffff;");
}

}  // namespace
}  // namespace zu::test
