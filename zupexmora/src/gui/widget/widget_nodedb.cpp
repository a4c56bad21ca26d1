/*
 * Builds the page, then carries values both ways between its controls and the application. Signals
 * from the windowed application call the update slots, which read the grid's statistics or the
 * link's state afresh and rewrite the labels. The controls call the set slots, which change the
 * options and apply them, or hand the value to the network layer. populateOptions runs in the
 * other direction with the controls' signals blocked, so showing an option is not taken for an
 * edit. Everything reaches shared state through m_context, which is acquired first in the
 * constructor and released last in the destructor.
 */
#include "gui/widget/widget_nodedb.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QSignalBlocker>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/menu/menu_node.h"
#include "gui/menu/menu_rows.h"
#include "gui/model/model_icons.h"
#include "gui/model/model_nodegrid.h"
#include "gui/model/model_nodedelegate.h"
#include "gui/model/model_registry.h"
#include "gui/model/model_text.h"
#include "gui/widget/widget_nodedb_status.h"
#include "gui/widget/widget_tablecolumns.h"
#include "ui_widget_nodedb.h"
#include "zu/app/app_discovery.h"
#include "zu/app/app_logic.h"
#include "zu/app/app_network.h"
#include "zu/core/core_log.h"

namespace zu {

namespace {

// Callers name W and V themselves. W is the class that declares the setter, such as
// QAbstractButton for a QCheckBox, and V is its exact parameter type, such as const QString&.
// Deduced from the arguments, the two would conflict and not compile.
template <class W, class V>
void set_quietly(W* widget, void (W::*setter)(V), V value) {
  // The blocker puts the previous blocking state back when it goes out of scope, so the widget
  // signals again as soon as the setter has returned.
  const QSignalBlocker blocker(widget);
  (widget->*setter)(value);
}

// On a combo that is not editable, a text matching none of the items leaves the current choice as
// it was.
void set_current_text(QComboBox* combo, const QString& text) {
  const QSignalBlocker blocker(combo);
  combo->setCurrentText(text);
}

const menuentry_t CLEAN_ENTRIES[] = {{"Clean selected nodes", MENUICON_None, &Actions::nodeClean},
                                     {"Clean local node", MENUICON_None, &Actions::nodeCleanLocal},
                                     {"Clean remote nodes", MENUICON_None, &Actions::nodeCleanRemote},
                                     {"Clean all nodes", MENUICON_None, &Actions::nodeCleanAll}};

}  // namespace

// The order matters: the controls get their ranges, items and values before their signals are
// connected, so filling them stores nothing. The connections to the table's selection need its
// model in place. The updates at the end fill the labels, which would otherwise wait for the first
// signal.
NodeDBWidget::NodeDBWidget(QWidget* parent) : QWidget(parent), m_ui(new Ui::NodeDBWidget) {
  // options() goes through the context, and populateOptions and the column state below already
  // need it.
  appcontext_acquire(m_context);
  m_ui->setupUi(this);
  // Set before toggled is connected, so the filter does not hear of it. The showAbsent(true) below
  // has to match this box.
  m_ui->checkShowAbsent->setChecked(true);
  m_ui->combo_networkDiscoveryMode->clear();
  // The loop takes the modes as consecutive values with both ends included. Each item's text is
  // the mode's name, which is what setDiscoveryMode stores and populateOptions looks up.
  for (u32 mode = DISCOVERYMODE_Manual; mode <= DISCOVERYMODE_Multicast; mode++)
    m_ui->combo_networkDiscoveryMode->addItem(qtext(discoverymode_name(mode)),
                                              QVariant::fromValue(discoverymode_t(mode)));
  // The port rebinds the listener and the group rejoins multicast: both apply
  // once the operator has finished typing, never at each keystroke.
  m_ui->spin_networkPort->setRange(NODEDB_PortMin, NODEDB_PortMax);
  m_ui->spin_networkPort->setKeyboardTracking(false);
  // Runs after the discovery modes are added, since the current one is found by its text.
  populateOptions();

  m_nodes.showAbsent(true);
  m_nodes.showPrivate(false);
  QTableView* table = m_ui->table;
  table_configure(table, &m_nodes, NODECOLUMN_Address);
  table->setEditTriggers(QAbstractItemView::AllEditTriggers);
  // A view does not own its delegate. With the page as parent, the delegate outlives the table,
  // which the destructor deletes first.
  table->setItemDelegate(new NodeDBDelegate(this));
  m_columns = new TableColumns(table, options().nodedbState, this);

  m_actions = new Actions(this);
  m_menu = new NodeMenu(m_actions, this);
  m_ui->buttonNode->setMenu(m_menu);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  // A view has no selection model until it has a model, so this has to follow table_configure.
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, m_menu,
          QOverload<const QItemSelection&, const QItemSelection&>::of(&NodeMenu::setNode));
  connect(table, &QTableView::customContextMenuRequested, m_menu, &NodeMenu::popupFromTable);
  m_ui->buttonShowColumns->setMenu(m_columns->menu());

  menu_button(m_ui->buttonCleanNode, m_actions, CLEAN_ENTRIES);

  // Without the windowed application (tests of the page alone) nothing drives it.
  if (GUIApplication* app = GUIApplication::running()) {
    connect(app, &GUIApplication::optionsChanged, this, &NodeDBWidget::populateOptions);
    connect(app, &GUIApplication::networkChanged, this, &NodeDBWidget::updateNetwork);
    connect(app, &GUIApplication::nodesChanged, this, &NodeDBWidget::updateNodes);
    connect(app, &GUIApplication::camerasChanged, this, &NodeDBWidget::updateCameras);
    connect(app, &GUIApplication::bandwidthChanged, this, &NodeDBWidget::updateBandwidth);
    connect(app, &GUIApplication::transfersChanged, this, &NodeDBWidget::updateTransfers);
  }
  // From here on a change in a control reaches the options or the network layer.
  connect(m_ui->check_enableNetwork, &QCheckBox::toggled, this, &NodeDBWidget::enableNetwork);
  // activated and textActivated report only what the user picks, so clearing and refilling a combo
  // does not run these setters.
  connect(m_ui->combo_networkDiscoveryMode, QOverload<int>::of(&QComboBox::activated), this,
          &NodeDBWidget::setDiscoveryMode);
  connect(m_ui->check_networkSendDiscovery, &QCheckBox::toggled, this, &NodeDBWidget::setSendDiscovery);
  connect(m_ui->check_networkLiveviewConsumer, &QCheckBox::toggled, this, &NodeDBWidget::setIsLiveviewConsumer);
  connect(m_ui->check_networkPriorityMode, &QCheckBox::toggled, this, &NodeDBWidget::setNetworkPriorityMode);
  connect(m_ui->combo_NIC, &QComboBox::textActivated, this, &NodeDBWidget::setNIC);
  connect(m_ui->combo_networkMode, &QComboBox::textActivated, this, &NodeDBWidget::setNetworkMode);
  connect(m_ui->combo_networkTransferMode, &QComboBox::textActivated, this, &NodeDBWidget::setTransferMode);
  if (NodeGridModel* nodes = gui_models().nodes)
    connect(m_ui->buttonRefresh, &QToolButton::clicked, nodes, &NodeGridModel::reset);
  // The label also follows rows coming, going and being reset, because a selection model that is
  // reset with its model does not emit selectionChanged.
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &NodeDBWidget::updateSelection);
  connect(&m_nodes, &QAbstractItemModel::rowsInserted, this, &NodeDBWidget::updateSelection);
  connect(&m_nodes, &QAbstractItemModel::rowsRemoved, this, &NodeDBWidget::updateSelection);
  connect(&m_nodes, &QAbstractItemModel::modelReset, this, &NodeDBWidget::updateSelection);
  connect(m_ui->button_cancelTransfers, &QPushButton::clicked, m_actions, &Actions::photoCancelTransfers);
  connect(m_ui->spin_networkPort, QOverload<int>::of(&QSpinBox::valueChanged), this, &NodeDBWidget::setPort);
  connect(m_ui->spin_networkMaxTransfers, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &NodeDBWidget::setMaxTransfers);
  connect(m_ui->spin_networkTransferSize, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &NodeDBWidget::setTransferSize);
  connect(m_ui->spin_nodeTimeout, QOverload<int>::of(&QSpinBox::valueChanged), this, &NodeDBWidget::setNodeTimeout);
  // editingFinished carries no text, so it is read from the box. The signal can come again on
  // losing focus without a new edit; setMulticastGroup then finds the same group and applies
  // nothing.
  connect(m_ui->text_networkMulticastGroup, &QLineEdit::editingFinished, this,
          [this] { setMulticastGroup(m_ui->text_networkMulticastGroup->text()); });
  connect(m_ui->buttonAddNode, &QPushButton::clicked, m_actions, &Actions::nodeAdd);
  connect(m_ui->checkShowAbsent, &QCheckBox::toggled, &m_nodes, &FilteredNodeModel::showAbsent);

  updateNetwork();
  updateNodes();
  updateCameras();
  updateBandwidth();
  updateTransfers();
  updateSelection();
}

// Members are destroyed before the QWidget base deletes the child widgets, so without the explicit
// delete the table would outlive m_nodes. The header state is saved first, while the table still
// exists.
NodeDBWidget::~NodeDBWidget() {
  saveHeaderState();
  // The view goes before the filter it shows.
  delete m_ui->table;
  delete m_ui;
  // Last, because options() is no longer usable once the context is given back.
  appcontext_release(m_context);
}

// Looked up on each call and returned by reference, so a setter changes the options in place. They
// take effect through appoptions_apply.
appoptions_t& NodeDBWidget::options() { return *appcontext_options(m_context); }

// T is deduced from the option and from the value, and both must agree, which is why the mode
// setters cast to s32. Turning on a network that is already on compares true with true and applies
// nothing.
template <class T>
void NodeDBWidget::store(T appoptions_t::*option, T value) {
  T& stored = options().*option;
  const bool changed = stored != value;
  stored = value;
  if (changed) appoptions_apply(options());
}

QTableView* NodeDBWidget::table() const { return m_ui->table; }

// The menu is kept by the button, where menu_button put it, and not in a member.
QMenu* NodeDBWidget::cleanMenu() const { return m_ui->buttonCleanNode->menu(); }

QMenu* NodeDBWidget::columnsMenu() const { return m_columns->menu(); }

void NodeDBWidget::saveHeaderState() { m_columns->saveHeaderState(); }

// Options may change behind the page (another node's options pulled in, the
// options dialog): every control shows them as they are in force.
void NodeDBWidget::populateOptions() {
  const appoptions_t& o = options();
  Ui::NodeDBWidget& ui = *m_ui;
  set_quietly<QAbstractButton, bool>(ui.check_enableNetwork, &QAbstractButton::setChecked, o.enableNetwork);
  set_quietly<QAbstractButton, bool>(ui.check_networkSendDiscovery, &QAbstractButton::setChecked,
                                     o.networkSendDiscovery);
  set_quietly<QAbstractButton, bool>(ui.check_networkLiveviewConsumer, &QAbstractButton::setChecked,
                                     o.networkLiveviewConsumer);
  set_quietly<QAbstractButton, bool>(ui.check_networkPriorityMode, &QAbstractButton::setChecked,
                                     o.networkPriorityMode);
  // A box being typed in keeps the operator's text until the edit is finished.
  if (!ui.spin_networkPort->hasFocus())
    set_quietly<QSpinBox, int>(ui.spin_networkPort, &QSpinBox::setValue, o.networkPort);
  // A spin box clamps what it is given to its range. With its signals blocked, the clamped number
  // is only shown and the stored option stays as it is.
  set_quietly<QSpinBox, int>(ui.spin_networkMaxTransfers, &QSpinBox::setValue, o.networkMaxTransfers);
  // The box may show less than is stored: 1572864 bytes appear as 1, and the option keeps its half
  // megabyte until the box is changed.
  set_quietly<QSpinBox, int>(ui.spin_networkTransferSize, &QSpinBox::setValue,
                             nodedb_transfer_size_mb(o.networkTransferSize));
  set_quietly<QSpinBox, int>(ui.spin_nodeTimeout, &QSpinBox::setValue, o.nodeTimeout);
  // Here the modified flag decides, not the focus: typing sets it and setMulticastGroup clears it,
  // so a box that is merely focused still follows the options.
  if (!ui.text_networkMulticastGroup->isModified())
    set_quietly<QLineEdit, const QString&>(ui.text_networkMulticastGroup, &QLineEdit::setText,
                                           qtext(o.networkMulticastGroup));
  set_current_text(ui.combo_networkMode, qtext(gridnetworkmode_name(u64(o.networkMode))));
  set_current_text(ui.combo_networkTransferMode, qtext(gridtransfermode_name(u64(o.networkTransferMode))));
  set_current_text(ui.combo_networkDiscoveryMode, qtext(o.networkDiscoveryMode));
}

void NodeDBWidget::updateNetwork() {
  if (!m_ui) return;
  const appnetwork_t& link = *appcontext_network(m_context);
  const u32 status = appnetwork_status(link);
  const QString text = nodedb_network_text(status);
  // A status without a text leaves the previous text and icon in place; the rest of the page is
  // still refreshed.
  if (zu_ASSERT_TEXT(!text.isEmpty(), "false")) {
    // Statuses without a text were kept out above, so the last icon stands for NETWORK_Error.
    const u32 icon = status == NETWORK_Down ? APPICON_Network
                     : status == NETWORK_Ready ? APPICON_NodeStatus
                                               : APPICON_NodeStatusBusy;
    m_ui->label_statusNetwork->setText(text);
    m_ui->label_statusIcon->setPixmap(modelicon(int(icon)).value<QPixmap>());
  }
  m_ui->label_statusReason->setText(nodedb_reason_text(status, qtext(appnetwork_reason(link)),
                                                       qtext(discovery_send_error(appcontext_discovery(m_context)))));
  m_ui->label_statusAddress->setText(qtext(appnetwork_address(link)));
  m_ui->label_statusPort->setText(nodedb_port_text(appnetwork_port(link)));
  QComboBox* nic = m_ui->combo_NIC;
  {
    // The list is rebuilt on every call, so addresses that have gone do not linger; the blocker
    // hides the passing selections.
    const QSignalBlocker blocker(nic);
    nic->clear();
    const stringarray_t& addresses = appnetwork_addresses(link);
    for (u64 i = 0; i < stringarray_size(addresses); i++) nic->addItem(qtext(stringarray_get(addresses, i)));
    // While the link is ready the combo shows the address in use, otherwise the one set in the
    // options.
    const QString current = qtext(status == NETWORK_Ready ? appnetwork_address(link) : options().networkAddress);
    const int index = nic->findText(current);
    // An address that is not in the list gives -1, and the combo stays on the first entry, which
    // became current when the list was refilled. The options are not touched by this.
    if (index >= 0) nic->setCurrentIndex(index);
  }
  updateBandwidth();
}

// Connected and pending nodes come from the grid's statistics, unresponsive ones from the logic's
// last tick.
void NodeDBWidget::updateNodes() {
  const gridstats_t* stats = grid_stats(*appcontext_grid(m_context));
  // The logic counts unresponsive nodes at the tick that announced the change.
  const u32 unresponsive = appcontext_logic(m_context)->last.nodes[2];
  m_ui->label_statusNodes->setText(nodedb_nodes_text(stats->nodes_connected, stats->nodes_pending, s32(unresponsive)));
}

void NodeDBWidget::updateCameras() {
  const gridstats_t* stats = grid_stats(*appcontext_grid(m_context));
  m_ui->label_statusCameras->setText(
      nodedb_cameras_text(stats->cameras_connected, stats->cameras_available, stats->cameras_lost));
}

void NodeDBWidget::updateBandwidth() {
  const gridstats_t* stats = grid_stats(*appcontext_grid(m_context));
  m_ui->label_statusBandwidth->setText(nodedb_bandwidth_text(stats->network_in_rate, stats->network_out_rate));
}

void NodeDBWidget::updateTransfers() {
  const gridstats_t* stats = grid_stats(*appcontext_grid(m_context));
  m_ui->label_statusTransfers->setText(nodedb_transfers_text(stats->transfers_queued, stats->transfers_active));
  // The bar is moved only while something is queued. When the queue empties it is hidden with its
  // last value, so it does not jump to zero first.
  if (stats->transfers_queued != 0) m_ui->progress_transfers->setValue(qBound(0, int(stats->transfer_progress), 100));
  m_ui->progress_transfers->setVisible(stats->transfers_queued != 0);
}

void NodeDBWidget::enableNetwork(bool enable) { store(&appoptions_t::enableNetwork, enable); }

void NodeDBWidget::setSendDiscovery(bool send) { store(&appoptions_t::networkSendDiscovery, send); }

void NodeDBWidget::setIsLiveviewConsumer(bool consumer) { store(&appoptions_t::networkLiveviewConsumer, consumer); }

void NodeDBWidget::setNetworkPriorityMode(bool priority) { store(&appoptions_t::networkPriorityMode, priority); }

// The address goes to the network layer and is not written to the options here. The temporary text
// lives until the call has returned.
void NodeDBWidget::setNIC(const QString& address) {
  appnetwork_set_interface(*appcontext_network(m_context), scopedtext_t(address));
}

void NodeDBWidget::setPort(int port) {
  // The spin box already keeps to this range, but the slot is public. Without the check a port of
  // -1 would turn into 4294967295 in the cast.
  if (!nodedb_port_valid(port)) return;
  appnetwork_set_port(*appcontext_network(m_context), u32(port));
}

// Applies without comparing, since the spin box signals only when its number has changed.
void NodeDBWidget::setMaxTransfers(int count) {
  options().networkMaxTransfers = count;
  appoptions_apply(options());
}

// Writes whole megabytes: 2 is stored as 2097152 bytes.
void NodeDBWidget::setTransferSize(int megabytes) {
  options().networkTransferSize = nodedb_transfer_size_bytes(megabytes);
  appoptions_apply(options());
}

void NodeDBWidget::setNodeTimeout(int seconds) {
  options().nodeTimeout = seconds;
  appoptions_apply(options());
}

// The index is ignored because the option holds the mode's name. The group in the box is taken
// along if it is valid, even when its edit is not finished, so mode and group are applied
// together; an invalid one leaves the stored group alone.
void NodeDBWidget::setDiscoveryMode(int) {
  appoptions_t& o = options();
  string_set(o.networkDiscoveryMode, scopedtext_t(m_ui->combo_networkDiscoveryMode->currentText()));
  const QString group = m_ui->text_networkMulticastGroup->text();
  if (nodedb_multicast_valid(group)) string_set(o.networkMulticastGroup, scopedtext_t(group));
  appoptions_apply(o);
}

// A group that is not an IPv4 multicast address would leave discovery unable to
// join anything: it is not stored, and the box shows the group in force again.
void NodeDBWidget::setMulticastGroup(const QString& group) {
  appoptions_t& o = options();
  QLineEdit* edit = m_ui->text_networkMulticastGroup;
  // Cleared on both paths, so that populateOptions may write to the box again.
  edit->setModified(false);
  if (!nodedb_multicast_valid(group)) {
    set_quietly<QLineEdit, const QString&>(edit, &QLineEdit::setText, qtext(o.networkMulticastGroup));
    return;
  }
  const scopedtext_t text(group);
  // Applies nothing when the edit ended without a new group.
  if (string_eq(o.networkMulticastGroup, text)) return;
  string_set(o.networkMulticastGroup, text);
  appoptions_apply(o);
}

// The reverse of the lookup in populateOptions: the combo's text becomes the mode's number, and
// picking the current mode again applies nothing.
void NodeDBWidget::setNetworkMode(const QString& name) {
  store(&appoptions_t::networkMode, s32(gridnetworkmode_from_name(scopedtext_t(name))));
}

void NodeDBWidget::setTransferMode(const QString& name) {
  store(&appoptions_t::networkTransferMode, s32(gridtransfermode_from_name(scopedtext_t(name))));
}

void NodeDBWidget::updateSelection() { TableColumns::updateLabel(m_ui->table, m_ui->labelSelection, "node"); }

}  // namespace zu
