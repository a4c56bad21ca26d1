/*
 * Builds the node context menu and its network-mode submenu. Table signals or a direct call set
 * the node selection in the Actions object, and the enabled entries are then derived from what
 * that object holds. The same update runs again just before the menu shows, so changes made in
 * between are picked up.
 */
#include "gui/menu/menu_node.h"

#include <QAbstractItemView>
#include <QIcon>

#include "gui/gui_actions.h"
#include "gui/menu/menu_node_rules.h"
#include "gui/menu/menu_rows.h"
#include "gui/model/model_icons.h"
#include "zu/app/app_icons.h"

namespace zu {

namespace {

// The order matters, as menu_enable is given a list and a mask without names. The network-mode
// submenu is appended after these as the sixth entry.
const menuentry_t NODE_ENTRIES[] = {
    {"Rename", APPICON_EditSigniture, &Actions::nodeRename},
    {"Reconnect", APPICON_NetworkWireless, &Actions::nodeReconnect},
    {"Clean", APPICON_Cross, &Actions::nodeClean},
    {"Remove Node", APPICON_Minus, &Actions::nodeRemove},
    {"Transfer Log", APPICON_DriveDownload, &Actions::nodeTransferLog},
};

}  // namespace

NodeMenu::NodeMenu(Actions* actions, QWidget* parent) : QMenu(parent), m_actions(actions) {
  m_entries = menu_add_entries(this, m_actions, NODE_ENTRIES);
  m_networkMode = new QMenu(QStringLiteral("Set Network Mode"), this);
  m_networkMode->setIcon(modelicon_icon(APPICON_ComputerNetwork));
  m_entries.append(addMenu(m_networkMode));
  // Nothing is enabled until a node has been selected.
  menu_enable(m_entries, 0);
  connect(this, &QMenu::aboutToShow, this, &NodeMenu::updateForSelection);
  updateNetworkModeMenu();
}

void NodeMenu::setNode(gridnode_t* node) {
  m_actions->selectNode(node);
  updateForSelection();
}

void NodeMenu::setNode(const QItemSelection& selected, const QItemSelection&) {
  m_actions->selectNodeList(menu_selected_rows(sender(), selected));
  updateForSelection();
}

void NodeMenu::popupFromTable(const QPoint& pos) {
  auto* view = qobject_cast<QAbstractItemView*>(sender());
  if (!view) return;
  // The selection must be replaced before the update, or the menu would open with the entries of
  // the previous node.
  m_actions->selectNodeList(menu_view_rows(view));
  updateForSelection();
  popup(view->viewport()->mapToGlobal(pos));
}

void NodeMenu::setNetworkMode() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  QVariant v = action->data();
  // Falls back to P2P when the action carries no network mode.
  m_actions->nodeSetNetworkMode(v.canConvert<gridnetworkmode_t>() ? v.value<gridnetworkmode_t>()
                                                                   : GRIDNETWORKMODE_P2P);
}

void NodeMenu::updateForSelection() {
  const nodeselection_t& sel = m_actions->nodeSelection();
  // The null test comes before is_network is read, so an empty selection passes false.
  menu_enable(m_entries, nodemenu_enabled(sel.node != nullptr, sel.mode, sel.node && sel.node->is_network));
}

void NodeMenu::updateNetworkModeMenu() {
  m_networkMode->clear();
  // Relies on the modes being consecutive with Unknown after the real ones; Unknown itself is not
  // offered.
  for (u32 mode = GRIDNETWORKMODE_P2P; mode < GRIDNETWORKMODE_Unknown; mode++) {
    QAction* action = m_networkMode->addAction(QString::fromUtf8(string_cstr(gridnetworkmode_name(mode))));
    action->setData(QVariant::fromValue(gridnetworkmode_t(mode)));
    connect(action, &QAction::triggered, this, &NodeMenu::setNetworkMode);
  }
}

}  // namespace zu
