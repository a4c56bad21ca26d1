// The node context menu: its entries by selection and node kind, and the network
// mode values its submenu sends.
#include <QAction>

#include "widget_support.h"
#include "gui/gui_actions.h"
#include "gui/menu/menu_node.h"
#include "gui/menu/menu_node_rules.h"

namespace zu::test {
namespace {
// The entries' short names below are this menu's own; other menus' tests use the same.
namespace nodemenu {

// Checks the enabled entries as bit masks, from the rule function alone and then from a menu moved
// between no node, the local node and a remote one. The constants name the entries' bits and the
// fixture builds the same mask from the widget's entry positions. The widget test also triggers
// the network mode entries and reads the result back from the selected node.
constexpr u32 RENAME = NODEMENU_Rename, RECONNECT = NODEMENU_Reconnect, CLEAN = NODEMENU_Clean,
              REMOVE = NODEMENU_RemoveNode, LOG = NODEMENU_TransferLog, MODE = NODEMENU_SetNetworkMode;
// The entries that a single local node lacks and a single network node gains.
constexpr u32 REMOTE = RECONNECT | REMOVE | LOG;

// With several nodes is_network makes no difference: both Multiple rows expect the same mask,
// REMOTE included. Without a node the mask is 0 even when the other arguments describe a remote
// one.
TEST(NodeMenuRules, EntriesByLocalRemoteAndSeveralNodes) {
  const struct {
    bool has_node;
    nodeselectionmode_t mode;
    bool is_network;
    u32 expected;
  } cases[] = {
      {false, NODESELECTION_Single, true, 0},
      {false, NODESELECTION_Multiple, false, 0},
      {true, NODESELECTION_Single, false, RENAME | CLEAN | MODE},
      {true, NODESELECTION_Single, true, RENAME | CLEAN | MODE | REMOTE},
      // Several rows, the local node first among them: still no renaming.
      {true, NODESELECTION_Multiple, false, CLEAN | MODE | REMOTE},
      {true, NODESELECTION_Multiple, true, CLEAN | MODE | REMOTE},
      {true, NODESELECTION_All, false, CLEAN | MODE | REMOTE},
  };
  int row = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(nodemenu_enabled(c.has_node, c.mode, c.is_network), c.expected) << "row " << row;
    row++;
  }
}

class NodeMenuTest : public GuiWidgetTest {
 protected:
  // Entry i sets bit i. For the local node positions 0, 2 and 5 are on, giving 1 + 4 + 32 = 37,
  // which is RENAME | CLEAN | MODE.
  u32 enabled(NodeMenu& menu) {
    u32 on = 0;
    for (int i = 0; i < menu.entries().size(); i++) on |= menu.entries()[i]->isEnabled() ? 1u << i : 0u;
    return on;
  }
};

TEST_F(NodeMenuTest, EntriesFollowTheSelectionAndMasterSendsOne) {
  gridnode_t* remote = add_node("10.0.0.2", "two");
  Actions actions;
  NodeMenu menu(&actions, nullptr);
  std::vector<std::string> texts;
  for (QAction* a : menu.entries()) texts.push_back(a->text().toStdString());
  // Fixes the order as well as the wording, since the masks below rely on each entry's position.
  EXPECT_EQ(texts, (std::vector<std::string>{"Rename", "Reconnect", "Clean", "Remove Node", "Transfer Log",
                                             "Set Network Mode"}));
  EXPECT_EQ(enabled(menu), 0u) << "nothing selected yet";
  // Emitting the signal stands in for opening the menu, without showing a popup. Opening must not
  // enable anything while no node is set.
  Q_EMIT menu.aboutToShow();
  EXPECT_EQ(enabled(menu), 0u);

  menu.setNode(grid().local_node);
  EXPECT_EQ(enabled(menu), RENAME | CLEAN | MODE);
  menu.setNode(remote);
  EXPECT_EQ(enabled(menu), RENAME | CLEAN | MODE | REMOTE);

  const struct {
    const char* text;
    gridnetworkmode_t value;
  } modes[] = {{"P2P", GRIDNETWORKMODE_P2P}, {"Master", GRIDNETWORKMODE_Master}, {"Slave", GRIDNETWORKMODE_Slave}};
  QList<QAction*> entries = menu.networkModeMenu()->actions();
  ASSERT_EQ(entries.size(), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(entries[i]->text().toStdString(), modes[i].text);
    // Reset before each trigger, so that a mode left by the previous pass cannot satisfy the
    // check. The remote node is still the selected one here, so it is the one the entry must
    // change.
    remote->network_mode = GRIDNETWORKMODE_Unknown;
    entries[i]->trigger();
    EXPECT_EQ(remote->network_mode, modes[i].value) << modes[i].text;
  }
  // The loop compares enumerators and would still pass if they were renumbered; this pins the
  // number itself.
  EXPECT_EQ(int(GRIDNETWORKMODE_Master), 1);

  menu.setNode(nullptr);
  EXPECT_EQ(enabled(menu), 0u) << "a cleared selection disables every entry";
}

}  // namespace nodemenu
}  // namespace
}  // namespace zu::test
