// The dialog base, the camera-lost warning, the error dialog, the about box and
// the dock title bar.
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "gui/dialog/dialog_about.h"
#include "gui/dialog/dialog_error.h"
#include "gui/dialog/dialog_warning.h"
#include "gui/widget/widget_docktitle.h"
#include "gui_support.h"
#include "zu/core/core_log.h"

namespace zu::test {
namespace {

using DialogTest = GuiTest;

// With the log file the program writes.
class ErrorDialogTest : public GuiTest {
 protected:
  // Asks for a context with log files, which the error dialog reads; the plain DialogTest fixture
  // does not ask for them.
  u64 context_flags() const override { return CONTEXTFLAG_LogFiles; }
};

TEST_F(DialogTest, DialogsHaveTitleMenuAndCloseButtonOnly) {
  Dialog plain(nullptr, "Plain");
  AboutDialog about(nullptr);
  WarningDialog warning(nullptr);
  for (const QDialog* d : std::initializer_list<const QDialog*>{&plain, &about, &warning}) {
    EXPECT_EQ(d->windowFlags(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowCloseButtonHint)
        << d->objectName().toStdString();
    // The same flags as a number: 0x3 for a dialog, 0x1000 for the title, 0x2000 for the system
    // menu and 0x08000000 for the close button. Any extra hint, such as a minimise button, would
    // change the sum.
    EXPECT_EQ(int(d->windowFlags()), 0x08003003);
  }
  EXPECT_EQ(plain.windowTitle(), "Plain");
  EXPECT_EQ(warning.windowTitle(), "Warning");
  EXPECT_EQ(about.windowTitle(), "About Tavrix 4");
}

// The tick is taken over only by the Close button: ticked with Close turns the popup off, ticked
// with Esc leaves it on, and Close without a tick changes nothing.
TEST_F(DialogTest, CameraLostCheckBoxCountsOnlyWithClose) {
  struct closecase_t {
    bool tick;
    bool with_close;  // else Esc
    bool popup_after;
  };
  const closecase_t cases[] = {
      {true, true, false},
      {true, false, true},
      {false, true, true},
  };
  for (const closecase_t& c : cases) {
    // Each case starts from the popup on and a new dialog, so no result carries over from the case
    // before.
    options().showCameraLostPopup = true;
    WarningDialog dialog(nullptr);
    dialog.show();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.beepTimer().isActive());
    EXPECT_EQ(dialog.beepTimer().interval(), 3000);
    QCheckBox* box = dialog.findChild<QCheckBox*>("check_DisablePopup");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isChecked());
    box->setChecked(c.tick);
    if (c.with_close) {
      dialog.findChild<QPushButton*>("button_Close")->click();
    } else {
      QTest::keyClick(&dialog, Qt::Key_Escape);
    }
    EXPECT_FALSE(dialog.isVisible());
    // The timer must stop on both ways out, or the beeping would go on behind a closed dialog.
    EXPECT_FALSE(dialog.beepTimer().isActive());
    EXPECT_EQ(options().showCameraLostPopup, c.popup_after) << c.tick << c.with_close;
  }
  // Shown again with the popup off, the box says so.
  options().showCameraLostPopup = false;
  WarningDialog dialog(nullptr);
  dialog.show();
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("check_DisablePopup")->isChecked());
}

TEST_F(ErrorDialogTest, ErrorDialogShowsTheWholeLogAfterTheVersionLine) {
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "a line only this test writes");
  // The dialog reads the file, so the line has to be written out before the dialog is made.
  log_flush();
  // Megabytes of log are shown whole.
  const std::string path = string_cstr(context_log_path().path);
  {
    // Appends, to keep the line logged above, and the enclosing block closes the stream so that
    // everything is on disk before the dialog reads it.
    std::ofstream out(path, std::ios::app);
    for (int i = 0; i < 40000; ++i) out << "filler line " << i << " of a long log that goes on and on and on\n";
    out << "the very last line\n";
  }
  ErrorDialog dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Tavrix 4 Error");
  EXPECT_EQ(dialog.findChild<QLabel*>("labelTitle")->text(), "An error has caused Tavrix 4 to close");
  const QString text = dialog.findChild<QPlainTextEdit*>("text")->toPlainText();
  EXPECT_TRUE(text.startsWith("Tavrix 4 v4.28 (linux-x64)\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("a line only this test writes"));
  EXPECT_TRUE(text.contains("the very last line"));
  // Each filler line has 54 characters and its number, so 40000 of them make over 2.1 million; a
  // text cut short would fall below the bound.
  EXPECT_GT(text.size(), 2000000);
  EXPECT_TRUE(dialog.findChild<QPushButton*>("buttonBrowse")->isEnabled());
  EXPECT_TRUE(dialog.findChild<QLabel*>("label_2")->text().contains("href=\"mailto:"));
}

TEST_F(ErrorDialogTest, ErrorDialogWithoutALogFileSaysSoAndCannotBrowse) {
  // The path has to be set even with no file behind it, since it is removed here and expected in
  // the message below.
  ASSERT_TRUE(string_not_empty(context_log_path().path));
  std::remove(string_cstr(context_log_path().path));
  ErrorDialog dialog(nullptr);
  // The version line still comes first; the missing file's path follows in place of the log.
  const QString text = dialog.findChild<QPlainTextEdit*>("text")->toPlainText();
  EXPECT_EQ(text.toStdString(), "Tavrix 4 v4.28 (linux-x64)\n\nLog file does not exist: \n" +
                                    std::string(string_cstr(context_log_path().path)));
  EXPECT_FALSE(dialog.findChild<QPushButton*>("buttonBrowse")->isEnabled());
}

TEST_F(DialogTest, AboutBoxShowsTheIdentity) {
  AboutDialog about(nullptr);
  EXPECT_EQ(about.findChild<QLabel*>("label_Version")->text(), "v4.28");
  EXPECT_EQ(about.findChild<QLabel*>("label_SupportWebsite")->text(),
            "<A href=\"https://www.norvale.com/tavrix4\">https://www.norvale.com/tavrix4</A>");
  EXPECT_FALSE(about.findChild<QLabel*>("label_Logo")->pixmap(Qt::ReturnByValue).isNull());
  about.show();
  // Found by object name, as the other widgets in these tests are, so renaming a widget in its
  // form makes findChild return null here.
  about.findChild<QPushButton*>("buttonOK")->click();
  EXPECT_FALSE(about.isVisible());
}

// The match is exact: a different case or one trailing space, as in "Camera Controls ", already
// gives a title without an icon.
TEST_F(DialogTest, DockTitleIconOnlyForExactlyCameraControls) {
  struct titlecase_t {
    const char* title;
    bool icon;
  };
  const titlecase_t cases[] = {{"Camera Controls", true}, {"camera controls", false}, {"Camera Controls ", false},
                               {"Log Viewer", false}};
  for (const titlecase_t& c : cases) {
    QDockWidget dock(c.title);
    // The dock is its parent and deletes it at the end of each round.
    DockTitle* title = new DockTitle(&dock);
    EXPECT_EQ(title->objectName(), "dockTitle");
    QLabel* icon = title->findChild<QLabel*>("dockIcon");
    EXPECT_EQ(icon != nullptr, c.icon) << c.title;
    if (icon) {
      EXPECT_FALSE(icon->pixmap(Qt::ReturnByValue).isNull());
    }
    QLabel* label = title->findChild<QLabel*>("dockTitle");
    // The label carries the same object name as the title bar itself; the search by type QLabel
    // among the children tells them apart.
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), c.title);
  }
}

TEST_F(DialogTest, DockTitleFloatsDocksAndCloses) {
  QMainWindow window;
  QDockWidget* dock = new QDockWidget("Log Viewer", &window);
  window.addDockWidget(Qt::BottomDockWidgetArea, dock);
  // Until it is set as the title bar, the dock would show its own; from here the buttons are found
  // through the dock.
  dock->setTitleBarWidget(new DockTitle(dock));
  window.show();
  QToolButton* floating = dock->findChild<QToolButton*>("buttonFloatDockWindow");
  QToolButton* close = dock->findChild<QToolButton*>("buttonCloseDockWindow");
  ASSERT_TRUE(floating && close);
  EXPECT_EQ(floating->toolTip(), "Dock Window");
  EXPECT_EQ(close->toolTip(), "Close Window");
  // One button toggles: the first click floats the dock, the second docks it again, and it must
  // still be visible afterwards, as only the close button hides it.
  floating->click();
  EXPECT_TRUE(dock->isFloating());
  floating->click();
  EXPECT_FALSE(dock->isFloating());
  EXPECT_TRUE(dock->isVisible());
  close->click();
  EXPECT_FALSE(dock->isVisible());
}

}  // namespace
}  // namespace zu::test
