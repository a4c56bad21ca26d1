// The node table's name editor: a line editor filled from the model once, kept as
// the operator types while the model announces changes of the row, and written
// back on Enter.
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "gui/gui_metatypes.h"
#include "gui/model/model_filterednode.h"
#include "gui/model/model_nodedelegate.h"
#include "gui/model/model_nodegrid.h"
#include "gridgui_support.h"

namespace zu::test {
namespace {

// A node table as the network tab builds it: the node model through the filter,
// every edit trigger, our delegate.
class NodeDelegateTest : public GuiGridTest {
 protected:
  void SetUp() override {
    GuiGridTest::SetUp();
    static int argc = 1;
    static char name[] = "zupexmora_gui_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) qapp = std::make_unique<QApplication>(argc, argv);
    node = add_node("10.0.0.2", "studio");
    node->connect_count = 1;
    source = std::make_unique<NodeGridModel>(grid());
    proxy = std::make_unique<FilteredNodeModel>();
    proxy->setSourceModel(source.get());
    testers.push_back(model_tester(source.get()));
    testers.push_back(model_tester(proxy.get()));
    view = std::make_unique<QTableView>();
    view->setModel(proxy.get());
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    view->setItemDelegate(new NodeDBDelegate(view.get()));
    view->show();
  }
  void TearDown() override {
    view.reset();
    testers.clear();
    proxy.reset();
    source.reset();
    qapp.reset();
    GuiGridTest::TearDown();
  }
  QModelIndex cell(int column) {
    for (int r = 0; r < proxy->rowCount(); ++r)
      if (gui_record<gridnode_t>(proxy->index(r, 0)) == node) return proxy->index(r, column);
    return QModelIndex();
  }
  // Opens the name editor as a double click would.
  QLineEdit* open_name_editor() {
    const QModelIndex at = cell(NODECOLUMN_Name);
    view->setCurrentIndex(at);
    view->edit(at);
    return qobject_cast<QLineEdit*>(view->indexWidget(at));
  }

  std::unique_ptr<QApplication> qapp;
  gridnode_t* node = nullptr;
  std::unique_ptr<NodeGridModel> source;
  std::unique_ptr<FilteredNodeModel> proxy;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
  std::unique_ptr<QTableView> view;
};

// Each case types over the name, lets the model announce changes of the whole row
// and of the statistics columns, then presses Enter.
TEST_F(NodeDelegateTest, TypingSurvivesRowUpdatesAndEnterCommits) {
  struct case_t {
    const char* typed;
    const char* name_after;  // an empty text keeps the old name
  };
  const case_t cases[] = {{"north", "north"}, {"", "north"}, {"south bay", "south bay"}};
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string before = string_to_std(node->name);
    QLineEdit* editor = open_name_editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), before);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, QString::fromUtf8(c.typed));
    source->nodeUpdated(node);
    source->nodeStatsUpdated(node);
    EXPECT_EQ(editor->text().toStdString(), c.typed);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the commit on Enter is queued
    EXPECT_EQ(view->indexWidget(cell(NODECOLUMN_Name)), nullptr);
    EXPECT_EQ(string_to_std(node->name), c.name_after);
  }
}

// A later edit starts from the model's current name, even one changed elsewhere
// while no editor was open.
TEST_F(NodeDelegateTest, EveryNewEditorStartsFromTheModel) {
  QLineEdit* first = open_name_editor();
  ASSERT_NE(first, nullptr);
  QTest::keyClicks(first, QStringLiteral("-draft"));
  QTest::keyClick(first, Qt::Key_Escape);
  EXPECT_EQ(string_to_std(node->name), "studio");
  string_set_std(node->name, "renamed by a peer");
  source->nodeUpdated(node);
  QLineEdit* second = open_name_editor();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text(), QStringLiteral("renamed by a peer"));
}

}  // namespace
}  // namespace zu::test
