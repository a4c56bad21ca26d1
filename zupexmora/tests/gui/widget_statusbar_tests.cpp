// The status strip: camera counts by status, "Busy" while a request awaits its
// reply, and the transfer bar with its Cancel button.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "widget_support.h"
#include "gui/widget/widget_statusbar.h"

namespace zu::test {
namespace {

TEST(StatusBarText, CountsEveryCameraThatIsNotAbsent) {
  const struct {
    bool busy;
    s32 connected, available, lost;
    const char* text;
  } cases[] = {{false, 0, 0, 0, "0 ready"},       {false, 3, 4, 0, "3 of 4 ready"}, {false, 3, 3, 1, "3 of 4 ready"},
               {false, 4, 4, 0, "4 ready"},       {true, 3, 4, 0, "Busy"},          {true, 0, 0, 0, "Busy"}};
  for (const auto& c : cases)
    EXPECT_EQ(statusbar_text(c.busy, c.connected, c.available, c.lost).toStdString(), c.text) << c.text;
}

using StatusBarTest = GuiWidgetTest;

TEST_F(StatusBarTest, LabelFollowsTheGridAndTheBarItsTransfers) {
  StatusBarWidget bar;
  auto* label = bar.findChild<QLabel*>(QStringLiteral("labelStatusText"));
  auto* progress = bar.findChild<QProgressBar*>(QStringLiteral("progressTransfers"));
  auto* cancel = bar.findChild<QPushButton*>(QStringLiteral("buttonCancelTransfers"));
  auto* ready = bar.findChild<QToolButton*>(QStringLiteral("buttonStatusIcon"));
  auto* busy = bar.findChild<QToolButton*>(QStringLiteral("buttonBusyIcon"));
  EXPECT_EQ(label->text().toStdString(), "Ready");
  EXPECT_TRUE(progress->isHidden());
  EXPECT_TRUE(cancel->isHidden());

  grid().stats.cameras_connected = 3;
  grid().stats.cameras_available = 4;
  grid().stats.cameras_lost = 0;
  bar.updateStatus();
  EXPECT_EQ(label->text().toStdString(), "3 of 4 ready");
  EXPECT_FALSE(ready->isHidden());
  EXPECT_TRUE(busy->isHidden());

  grid().stats.transfers_queued = 2;
  grid().stats.transfer_progress = 40;
  bar.updateTransfers();
  EXPECT_FALSE(progress->isHidden());
  EXPECT_FALSE(cancel->isHidden());
  EXPECT_EQ(progress->text().toStdString(), "2 transfers");
  EXPECT_EQ(progress->value(), 40);
  grid().stats.transfers_queued = 0;
  bar.updateTransfers();
  EXPECT_TRUE(progress->isHidden());
  EXPECT_TRUE(cancel->isHidden());
}

}  // namespace
}  // namespace zu::test
