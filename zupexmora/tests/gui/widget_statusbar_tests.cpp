// The status strip: camera counts by status, "Busy" while a request awaits its
// reply, the transfer bar with its Cancel button, and the photo folder's warning.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <cerrno>

#include "widget_support.h"
#include "gui/widget/widget_statusbar.h"
#include "zu/core/core_clock.h"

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

// The folder as the test's probe finds it, and how often it was asked.
s32 g_folder_error = 0;
int g_probes = 0;
s32 test_probe(const string_t&) {
  ++g_probes;
  return g_folder_error;
}

// A read-only folder keeps photos on the cameras: the strip says why and where
// until the folder takes photos again, and the log has one line for each change.
TEST_F(StatusBarTest, APhotoFolderThatCannotTakePhotosShowsUntilItCanAgain) {
  clock_override_set(0, 1000);
  g_folder_error = 0;
  g_probes = 0;
  path_set(options().photoPath, text_t("/media/card/Photos"));
  StatusBarWidget bar;
  bar.resize(1600, 30);  // room for the whole warning
  bar.show();
  bar.setFolderProbe(test_probe);
  auto* warning = bar.findChild<QLabel*>(QStringLiteral("labelFolderWarning"));
  bar.updateStatus();
  EXPECT_EQ(g_probes, 1) << "the first tick asks";
  EXPECT_TRUE(warning->isHidden());

  for (int i = 0; i < 3; ++i) bar.photoArrived();  // a burst of photos
  EXPECT_EQ(g_probes, 1) << "asked within the second";
  g_folder_error = EROFS;
  bar.updateStatus();
  EXPECT_EQ(g_probes, 1) << "not on every tick";
  clock_override_advance_us(StatusBarWidget::kFolderCheckNs / 1000);
  bar.updateStatus();
  EXPECT_EQ(g_probes, 2);
  EXPECT_FALSE(warning->isHidden());
  QCoreApplication::sendPostedEvents();  // the strip lays itself out
  EXPECT_EQ(warning->text().toStdString(), "Photos cannot be saved in /media/card/Photos: the folder is read-only");
  EXPECT_EQ(warning->toolTip(), warning->text());
  EXPECT_EQ(log.count("photos cannot be saved in: /media/card/Photos (the folder is read-only)", LOGLEVEL_Warning), 1u);
  bar.photoArrived();  // a photo on its way: the same state logs nothing more
  EXPECT_EQ(g_probes, 3) << "asked at once while failing";
  EXPECT_EQ(log.count("photos cannot be saved in"), 1u);

  g_folder_error = 0;
  bar.photoArrived();  // a photo saved
  EXPECT_TRUE(warning->isHidden());
  EXPECT_TRUE(log.contains("photos can be saved again in: /media/card/Photos", LOGLEVEL_Info));
  clock_override_clear();
}

}  // namespace
}  // namespace zu::test
