// The camera table: its selection label, its columns menu and header state kept
// across widgets, and the in-place property editor that sends one change per
// choice for the property its column shows.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTableView>

#include "widget_support.h"
#include "gui/gui_actions.h"
#include "gui/model/model_cameragrid.h"
#include "gui/model/model_nodegrid.h"
#include "gui/model/model_registry.h"
#include "gui/widget/widget_cameradb.h"
#include "gui/widget/widget_tablecolumns.h"
#include "zu/app/app_context.h"
#include "zu/app/app_options.h"

namespace zu::test {
namespace {

// The camera table's header state is emptied on both sides of a test, because the tests below
// hide, move and sort columns and a later widget would start from what they left.
class CameraTableTest : public GuiWidgetTest {
 protected:
  void SetUp() override {
    GuiWidgetTest::SetUp();
    buffer_clear(app_options().cameradbState);
  }
  void TearDown() override {
    gui_models_free();
    buffer_clear(app_options().cameradbState);
    GuiWidgetTest::TearDown();
  }
  // Returns the nth SetProperty message the server received as "name=value", for example "ISO=c",
  // or an empty string when there are fewer. The frames pile up between calls, so a caller runs
  // forget() before the choice it wants to look at.
  std::string property_sent(int nth) {
    // Messages still on their way must reach the server before its frames are searched.
    pump();
    std::vector<const bytes_t*> frames;
    for (const bytes_t& f : server.frames)
      if (msg_id(as_msg(f)) == GRIDMSG_SetProperty) frames.push_back(&f);
    if (size_t(nth) >= frames.size()) return "";
    gridcommand_t values;
    gridcommand_init(values);
    gridcommand_read(GRIDMSG_SetProperty, msg_data(as_msg(*frames[size_t(nth)])), values);
    // Both texts are copied into a std::string here, before gridcommand_free releases the values
    // they come from.
    std::string out = string_to_std(values.text[0]) + "=" + string_to_std(values.text[1]);
    gridcommand_free(values);
    return out;
  }
  QString label(CameraDBWidget& w) { return w.findChild<QLabel*>(QStringLiteral("labelSelection"))->text(); }
};

TEST_F(CameraTableTest, SelectionLabelCountsShownRowsAndSelectedRows) {
  const struct {
    int count, selected;
    const char* text;
  } cases[] = {{0, 0, "0 cameras, 0 selected"}, {1, 1, "1 camera, 1 selected"}, {3, 2, "3 cameras, 2 selected"},
               {1, 0, "1 camera, 0 selected"}};
  // The noun follows the number of rows and not the number selected: one row gives "1 camera"
  // whether 0 or 1 is selected, and zero rows take the plural.
  for (const auto& c : cases)
    EXPECT_EQ(table_selection_text("camera", c.count, c.selected).toStdString(), c.text);

  gui_models_create();
  {
    CameraDBWidget empty;
    EXPECT_EQ(label(empty).toStdString(), "0 cameras, 0 selected");
  }

  add_camera("c|1|1", "one", CAMERASTATUS_Ready);
  add_camera("c|1|2", "two", CAMERASTATUS_Lost);
  add_camera("c|1|3", "three", CAMERASTATUS_Disconnected);
  add_camera("c|1|4", "gone", CAMERASTATUS_Absent);
  // The models are built again so that the new widget starts from a grid that already holds the
  // four cameras.
  gui_models_free();
  gui_models_create();
  CameraDBWidget w;
  auto tester = model_tester(w.table()->model());
  EXPECT_EQ(label(w).toStdString(), "3 cameras, 0 selected") << "the absent camera is not counted";
  w.table()->selectRow(0);
  // selectRow replaces the selection, so the second row is added through the selection model. The
  // Rows flag widens the one cell to its whole row, which makes 2 selected of 3.
  w.table()->selectionModel()->select(w.table()->model()->index(2, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(label(w).toStdString(), "3 cameras, 2 selected");
  // The selection also has to reach the widget's actions, which work on the cameras and not on the
  // rows.
  EXPECT_EQ(w.actions()->cameraSelection().mode, CAMERASELECTION_Multiple);
  w.findChild<QCheckBox*>(QStringLiteral("checkShowAbsent"))->setChecked(true);
  EXPECT_EQ(w.table()->model()->rowCount(), 4);
  // Just the start of the label is checked: the fourth row changes the count, and the number
  // selected is left open here.
  EXPECT_TRUE(label(w).startsWith(QStringLiteral("4 cameras")));
}

TEST_F(CameraTableTest, EveryColumnShownAtFirstAndAHiddenOneStaysHiddenInANewWidget) {
  gui_models_create();
  {
    CameraDBWidget w;
    auto tester = model_tester(w.table()->model());
    QHeaderView* header = w.table()->horizontalHeader();
    ASSERT_EQ(header->count(), CAMERACOLUMN_Count);
    QList<QAction*> entries = w.columnsMenu()->actions();
    ASSERT_EQ(entries.size(), CAMERACOLUMN_Count);
    // Menu entry, header section and model column share one number at first start. The checks
    // below rely on this when they use a column constant as an index into the menu.
    for (int column = 0; column < CAMERACOLUMN_Count; column++) {
      EXPECT_FALSE(header->isSectionHidden(column)) << column;
      EXPECT_EQ(header->visualIndex(column), column);
      EXPECT_TRUE(entries[column]->isChecked()) << column;
      EXPECT_EQ(entries[column]->data().toInt(), column);
      EXPECT_EQ(entries[column]->text(), w.table()->model()->headerData(column, Qt::Horizontal).toString());
    }
    EXPECT_EQ(entries[CAMERACOLUMN_Aperture]->text().toStdString(), "Aperture");
    EXPECT_EQ(header->sortIndicatorSection(), int(CAMERACOLUMN_Serial));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Building a widget does not write a state by itself; the first change by the user does.
    EXPECT_TRUE(buffer_is_empty(app_options().cameradbState));

    entries[CAMERACOLUMN_Aperture]->setChecked(false);
    EXPECT_TRUE(header->isSectionHidden(CAMERACOLUMN_Aperture));
    EXPECT_FALSE(buffer_is_empty(app_options().cameradbState)) << "saved at once, not only at the end";
    // The move and the sort come after the check that hiding was saved, so the next widget shows
    // whether later changes are kept too.
    header->moveSection(header->visualIndex(CAMERACOLUMN_Name), 0);
    w.table()->sortByColumn(CAMERACOLUMN_Name, Qt::DescendingOrder);
  }
  CameraDBWidget again;
  auto tester = model_tester(again.table()->model());
  QHeaderView* header = again.table()->horizontalHeader();
  EXPECT_TRUE(header->isSectionHidden(CAMERACOLUMN_Aperture));
  EXPECT_FALSE(again.columnsMenu()->actions()[CAMERACOLUMN_Aperture]->isChecked());
  // An entry two places further on is still ticked, so the restored state hides the one column and
  // not its neighbours.
  EXPECT_TRUE(again.columnsMenu()->actions()[CAMERACOLUMN_Aperture + 2]->isChecked());
  EXPECT_EQ(header->visualIndex(CAMERACOLUMN_Name), 0) << "moves are saved when the widget goes";
  EXPECT_EQ(header->sortIndicatorSection(), int(CAMERACOLUMN_Name));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // Ticking the entry brings back a section that was hidden by the restored state, so the menu
  // still drives the header after a restore.
  again.columnsMenu()->actions()[CAMERACOLUMN_Aperture]->setChecked(true);
  EXPECT_FALSE(header->isSectionHidden(CAMERACOLUMN_Aperture));
}

// "Filter by node:" keeps the node chosen by its key across a reset of the node
// list (the Network page's Refresh), and shows no camera while that node is gone.
TEST_F(CameraTableTest, TheChosenNodeSurvivesARefreshAndItsAbsenceShowsNoCamera) {
  string_set_std(grid().local_node->name, "studio");
  add_camera("c|1|1", "here", CAMERASTATUS_Ready);
  gridnode_t* other = add_node("10.0.0.2", "other");
  other->status = GRIDNODESTATUS_Ready;
  // A ready status and one connection make the node present. Setting the count to 0 further down
  // is enough to take it out of the list, and 1 brings it back.
  other->connect_count = 1;
  // This camera belongs to the other node and "here" does not, so the filter has a row to remove.
  gridnode_add_camera(other, add_camera("c|1|2", "there", CAMERASTATUS_Ready));
  gui_models_create();
  CameraDBWidget w;
  QComboBox* combo = w.findChild<QComboBox*>(QStringLiteral("comboNode"));
  // Reads the names through the table's own model, so the result is what the filter lets through,
  // in the order shown.
  auto names = [&] {
    QStringList out;
    for (int r = 0; r < w.table()->model()->rowCount(); r++)
      out << w.table()->model()->index(r, CAMERACOLUMN_Name).data().toString();
    return out;
  };
  const int there = combo->findText(QStringLiteral("other"));
  ASSERT_GE(there, 0);
  combo->setCurrentIndex(there);
  // QComboBox sends activated when a user picks an entry and not when code sets the index, so the
  // signal is sent by hand.
  Q_EMIT combo->activated(there);
  w.findChild<QCheckBox*>(QStringLiteral("checkFilterByNode"))->setChecked(true);
  ASSERT_EQ(names(), QStringList({"there"}));

  gui_models().nodes->reset();
  EXPECT_EQ(combo->currentText().toStdString(), "other");
  EXPECT_EQ(names(), QStringList({"there"})) << "still the chosen node's cameras";

  other->connect_count = 0;  // absent: out of the combo's list
  gui_models().nodes->reset();
  // With an index of -1 the combo box shows its placeholder text, which is how the user learns
  // that the node is gone.
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_EQ(combo->placeholderText().toStdString(), "Node not found");
  EXPECT_TRUE(names().isEmpty()) << "no other node's cameras in its place";

  // The same node comes back and is chosen again without a new pick, so the choice was kept while
  // the list did not hold it.
  other->connect_count = 1;
  gui_models().nodes->reset();
  EXPECT_EQ(combo->currentText().toStdString(), "other");
  EXPECT_EQ(names(), QStringList({"there"}));
}

// A trigger index typed into the table keeps to the command's range, -1 to 99.
TEST_F(CameraTableTest, TypedTriggerIndexKeepsToTheCommandsRange) {
  gridcamera_t* cam = add_camera("c|1|1", "one", CAMERASTATUS_Ready);
  gui_models_create();
  CameraDBWidget w;
  QTableView* table = w.table();
  const QModelIndex cell = table->model()->index(0, CAMERACOLUMN_TriggerIndex);
  table->edit(cell);
  // edit() makes the delegate open its editor inside the table, where findChild can reach it.
  auto* spin = table->findChild<QSpinBox*>();
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->minimum(), -1);
  EXPECT_EQ(spin->maximum(), 99);
  // setData goes past the spin box and its limits, so the model has to refuse by itself: 1000 and
  // -7 lie outside the range and "x" is not a number. The last three cover both ends and a value
  // between them.
  const struct {
    const char* typed;
    bool taken;
  } cases[] = {{"1000", false}, {"-7", false}, {"x", false}, {"99", true}, {"-1", true}, {"12", true}};
  // Starts from the value the camera already has. The three refused texts must leave it there;
  // then it follows 99, -1 and 12.
  int expected = int(camerametadatarecord_get(cam->camera.metadata).trigger_index);
  for (const auto& c : cases) {
    EXPECT_EQ(table->model()->setData(cell, QString::fromLatin1(c.typed), Qt::EditRole), c.taken) << c.typed;
    if (c.taken) expected = QString::fromLatin1(c.typed).toInt();
    // Lets the messages sent by the edit be handled before the metadata is read.
    pump();
    EXPECT_EQ(int(camerametadatarecord_get(cam->camera.metadata).trigger_index), expected) << c.typed;
  }
}

// The property columns do not follow the property numbers from White Balance on.
TEST_F(CameraTableTest, AChoiceInAPropertyListSendsThatPropertyOnceForThatCamera) {
  gridcamera_t* cam = add_camera("c|1|1", "one", CAMERASTATUS_Ready);
  add_camera("c|1|2", "two", CAMERASTATUS_Ready);
  // Pairs a table column with the property it must change and the name expected in the message. A
  // column number simply converted to a property number would send the wrong property for some of
  // these.
  const struct {
    int column;
    camerapropertytype_t type;
    const char* name;
  } cases[] = {{CAMERACOLUMN_Aperture, CAMERAPROPERTYTYPE_Aperture, "Aperture"},
               {CAMERACOLUMN_Aperture + 2, CAMERAPROPERTYTYPE_ISO, "ISO"},
               {CAMERACOLUMN_Aperture + 7, CAMERAPROPERTYTYPE_WhiteBalance, "WhiteBalance"},
               {CAMERACOLUMN_Aperture + 8, CAMERAPROPERTYTYPE_ColourTemperature, "ColourTemperature"},
               {CAMERACOLUMN_Aperture + 9, CAMERAPROPERTYTYPE_FocusMode, "FocusMode"},
               {CAMERACOLUMN_Aperture + 10, CAMERAPROPERTYTYPE_DriveMode, "DriveMode"},
               {CAMERACOLUMN_PixelShift, CAMERAPROPERTYTYPE_PixelShiftMode, "PixelShiftMode"}};
  for (const auto& c : cases) {
    camerapropertyinfo_t& p = cam->camera.properties[c.type];
    // The property is made writeable and gets a range of three values with the current one in the
    // middle, so choosing index 2 is a real change from "b" to "c". This is done before the models
    // are created.
    p.is_writeable = true;
    stringarray_clear(p.range);
    for (const char* v : {"a", "b", "c"}) stringarray_append(p.range, text_t(v));
    string_set_std(p.value, "b");
  }
  gui_models_create();
  CameraDBWidget w;
  QTableView* table = w.table();
  auto tester = model_tester(table->model());
  int row = -1;
  for (int r = 0; r < table->model()->rowCount(); r++)
    if (table->model()->index(r, 0).data(Qt::UserRole).value<gridcamera_t*>() == cam) row = r;
  ASSERT_GE(row, 0);
  int n = 0;
  for (const auto& c : cases) {
    // Drops the messages of the previous round, so index 0 below is this round's choice.
    forget();
    table->edit(table->model()->index(row, c.column));
    auto* combo = table->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr) << c.name;
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText().toStdString(), "b");
    EXPECT_TRUE(combo->isEnabled());
    combo->setCurrentIndex(2);
    // Setting the index changes the current entry and activated reports a pick, as happens when a
    // user chooses. The two signals together must still lead to a single command.
    Q_EMIT combo->activated(2);
    // An editor closed with deleteLater lives on until its deferred delete is delivered. Without
    // this the next round's findChild could return the old list instead of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(table->findChild<QComboBox*>(), nullptr) << "a choice closes the list";
    EXPECT_EQ(property_sent(0), std::string(c.name) + "=c");
    EXPECT_EQ(property_sent(1), "") << c.name << ": one choice, one change";
    n++;
  }
  EXPECT_EQ(n, 7);

  // A current value outside the range leaves the list without a choice; a camera
  // that has gone leaves it empty and disabled.
  string_set_std(cam->camera.properties[CAMERAPROPERTYTYPE_ISO].value, "B");
  // The range holds "b" and the value is now "B", so the match is exact, case included, and no
  // entry is taken as current.
  table->edit(table->model()->index(row, CAMERACOLUMN_Aperture + 2));
  auto* combo = table->findChild<QComboBox*>();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentIndex(), -1);
  // An update of the camera while the list is open does not refill it.
  stringarray_append(cam->camera.properties[CAMERAPROPERTYTYPE_ISO].range, text_t("d"));
  // Called by hand, as the view does when the model reports a change. The range now has four
  // values, yet the open list keeps its three.
  table->itemDelegate()->setEditorData(combo, table->model()->index(row, CAMERACOLUMN_Aperture + 2));
  EXPECT_EQ(combo->count(), 3);
  cam->camera.status = CAMERASTATUS_Disconnected;
  // The delegate fills an editor once, after its creation: a new one (thrown
  // away) lets the open list be filled again for the camera that has gone.
  table->itemDelegate()->createEditor(table, QStyleOptionViewItem(), table->model()->index(row, 11))->deleteLater();
  table->itemDelegate()->setEditorData(combo, table->model()->index(row, CAMERACOLUMN_Aperture + 2));
  // The property still has its four values; the camera's status alone empties the list and
  // disables it.
  EXPECT_EQ(combo->count(), 0);
  EXPECT_FALSE(combo->isEnabled());
}

}  // namespace
}  // namespace zu::test
