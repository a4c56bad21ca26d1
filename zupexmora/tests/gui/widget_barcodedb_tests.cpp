// The Barcodes page: its columns at first start and across widgets, hidden
// barcodes behind "Show hidden", the count label, and activating a row.
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>

#include "widget_support.h"
#include "gui/gui_actions.h"
#include "gui/menu/menu_barcode.h"
#include "gui/model/model_barcodegrid.h"
#include "gui/model/model_registry.h"
#include "gui/widget/widget_barcodedb.h"
#include "zu/app/app_options.h"

namespace zu::test {
namespace {

// The barcode page's stored state is emptied before and after the test body, so a column hidden in
// one test does not carry over to the next.
class BarcodeTableTest : public GuiWidgetTest {
 protected:
  void SetUp() override {
    GuiWidgetTest::SetUp();
    buffer_clear(options().barcodedbState);
  }
  void TearDown() override {
    // The models go before the base fixture is torn down, the reverse of the order in which they
    // came up.
    gui_models_free();
    buffer_clear(options().barcodedbState);
    GuiWidgetTest::TearDown();
  }
  std::string label(QWidget& w) { return w.findChild<QLabel*>(QStringLiteral("labelSelection"))->text().toStdString(); }
};

TEST_F(BarcodeTableTest, HiddenBarcodesWaitForShowHiddenAndActivatingSetsTheBarcode) {
  grid_add_barcode(grid(), nullptr, text_t("ORDER-1"));
  gridbarcode_t* veiled = grid_add_barcode(grid(), nullptr, text_t("ORDER-2"));
  // Set before the models are created, so the page's first count already leaves this barcode out:
  // 1 of 2.
  veiled->is_hidden = true;
  gui_models_create();
  BarcodeDBWidget w;
  auto tester = model_tester(w.table()->model());
  EXPECT_FALSE(w.findChild<QCheckBox*>(QStringLiteral("checkShowHidden"))->isChecked());
  EXPECT_EQ(label(w), "1 barcode, 0 selected");
  w.findChild<QCheckBox*>(QStringLiteral("checkShowHidden"))->setChecked(true);
  // The label counts the rows shown, not the barcodes in the grid: 1, then 2 with the box ticked,
  // then 1 again.
  EXPECT_EQ(label(w), "2 barcodes, 0 selected");
  w.findChild<QCheckBox*>(QStringLiteral("checkShowHidden"))->setChecked(false);

  // Hiding the shown one through its menu takes its row away.
  w.table()->selectRow(0);
  EXPECT_EQ(label(w), "1 barcode, 1 selected");
  // The hiding entry is found by its position, so an entry inserted before it would break this
  // step.
  ASSERT_TRUE(w.menu()->entries()[2]->isEnabled());
  w.menu()->entries()[2]->trigger();
  EXPECT_EQ(label(w), "0 barcodes, 0 selected");

  w.findChild<QCheckBox*>(QStringLiteral("checkShowHidden"))->setChecked(true);
  // The row is looked up by its text, so the test does not depend on how the two rows are sorted.
  // If it is not found, -1 stops the test before an invalid index is activated.
  int row = -1;
  for (int r = 0; r < 2; r++)
    if (w.table()->model()->index(r, BARCODECOLUMN_Info).data().toString() == QStringLiteral("ORDER-2")) row = r;
  ASSERT_GE(row, 0);
  Q_EMIT w.table()->activated(w.table()->model()->index(row, BARCODECOLUMN_Info));
  EXPECT_EQ(string_to_std(options().barcode), "ORDER-2");
}

TEST_F(BarcodeTableTest, EveryColumnShownAtFirstAndAHiddenOneStaysHidden) {
  gui_models_create();
  {
    // The inner scope destroys this widget before the next one is built, which therefore has to
    // learn of the hidden column from the stored state.
    BarcodeDBWidget w;
    QHeaderView* header = w.table()->horizontalHeader();
    ASSERT_EQ(header->count(), 4);
    QList<QAction*> entries = w.columnsMenu()->actions();
    ASSERT_EQ(entries.size(), 4);
    const char* texts[] = {"Photo", "Camera", "Added", "Info"};
    for (int column = 0; column < 4; column++) {
      EXPECT_FALSE(header->isSectionHidden(column));
      EXPECT_TRUE(entries[column]->isChecked());
      EXPECT_EQ(entries[column]->text().toStdString(), texts[column]);
    }
    EXPECT_EQ(header->sortIndicatorSection(), int(BARCODECOLUMN_Added));
    entries[BARCODECOLUMN_Camera]->setChecked(false);
  }
  BarcodeDBWidget again;
  EXPECT_TRUE(again.table()->horizontalHeader()->isSectionHidden(BARCODECOLUMN_Camera));
  EXPECT_FALSE(again.columnsMenu()->actions()[BARCODECOLUMN_Camera]->isChecked());
}

}  // namespace
}  // namespace zu::test
