// The Network page: the status texts and transfer bar, the transfer size shown in
// whole megabytes, the port and multicast group applied once their edit is done,
// a refresh from the options that writes nothing back, and the node table's
// label, filter and columns.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include "widget_support.h"
#include "gui/gui_actions.h"
#include "gui/menu/menu_node.h"
#include "gui/model/model_nodegrid.h"
#include "gui/model/model_registry.h"
#include "gui/widget/widget_nodedb.h"
#include "gui/widget/widget_nodedb_status.h"
#include "zu/app/app_network.h"
#include "zu/app/app_options.h"

namespace zu::test {
namespace {

// Checks the Network page at two levels: first the plain functions that turn statuses, counts,
// byte sizes, ports and group addresses into text or a verdict, then the page itself. The page
// reads the grid statistics, the link record and the application options, so a test changes that
// shared state, calls the matching update and reads the controls. Edits travel the other way, from
// a control into the options, and are counted through the options' change counter. The table
// layout is stored in the options too and passes from one page to the next.
TEST(NodePageText, StatusTextsAndTransferSizes) {
  EXPECT_EQ(nodedb_network_text(NETWORK_Down).toStdString(), "Down");
  EXPECT_EQ(nodedb_network_text(NETWORK_Ready).toStdString(), "Ready");
  EXPECT_EQ(nodedb_network_text(NETWORK_Error).toStdString(), "Error");
  // A number outside the three known statuses gives empty text, not one of the known words.
  EXPECT_TRUE(nodedb_network_text(7).isEmpty());
  const QString why = QStringLiteral("no IPv4 address on an interface that is up");
  const QString unreachable = QStringLiteral("Network is unreachable");
  // The second argument is the link's own reason and the third a discovery error. A link that
  // isn't ready shows the former even when both are given; a ready one shows the latter with a
  // prefix.
  EXPECT_EQ(nodedb_reason_text(NETWORK_Down, why, QString()), why);
  EXPECT_EQ(nodedb_reason_text(NETWORK_Error, why, unreachable), why) << "not listening says why first";
  EXPECT_EQ(nodedb_reason_text(NETWORK_Ready, QString(), unreachable).toStdString(),
            "discovery: Network is unreachable");
  EXPECT_TRUE(nodedb_reason_text(NETWORK_Ready, QString(), QString()).isEmpty());
  EXPECT_EQ(nodedb_port_text(0).toStdString(), "-");
  EXPECT_EQ(nodedb_port_text(54442).toStdString(), "54442");
  EXPECT_EQ(nodedb_nodes_text(2, 1, 3).toStdString(), "2 connected (1 pending, 3 unresponsive)");
  EXPECT_EQ(nodedb_cameras_text(3, 4, 1).toStdString(), "3 connected (4 available, 1 lost)");
  EXPECT_EQ(nodedb_bandwidth_text(0, 0).toStdString(), "0.00 MB/sec (0.00 in, 0.00 out)");
  // The total is the sum of the two rates, 1.25 + 0.5 = 1.75, each written with two decimals.
  EXPECT_EQ(nodedb_bandwidth_text(1.25f, 0.5f).toStdString(), "1.75 MB/sec (1.25 in, 0.50 out)");
  EXPECT_EQ(nodedb_transfers_text(0, 0).toStdString(), "-");
  EXPECT_EQ(nodedb_transfers_text(5, 2).toStdString(), "5 pending (2 active)");

  // 52428800 is 50 times 1048576, and the extra 1000 bytes are dropped by the whole division.
  // Anything below one megabyte, zero and negative sizes included, is raised to 1. 0x7fffffff
  // comes to 2047 megabytes and is cut to 999.
  const struct {
    s32 bytes, shown;
  } sizes[] = {{52428800, 50}, {52428800 + 1000, 50}, {1048575, 1}, {0, 1}, {-5, 1}, {1048576, 1},
               {999 << 20, 999}, {0x7fffffff, 999}};
  for (const auto& s : sizes) EXPECT_EQ(nodedb_transfer_size_mb(s.bytes), s.shown) << s.bytes;
  EXPECT_EQ(nodedb_transfer_size_bytes(1), 1048576);
  EXPECT_EQ(nodedb_transfer_size_bytes(999), 999 << 20);
  // 5000 megabytes would be 5242880000 bytes, more than a signed 32-bit number holds; limited to
  // 999 the result is 1047527424, which fits.
  EXPECT_EQ(nodedb_transfer_size_bytes(5000), 999 << 20) << "never past what the box allows";
}

TEST(NodePageText, PortRangeAndMulticastGroups) {
  // The port is passed as 64 bits so that 65536 and -1 reach the check as they are; cut to 16 bits
  // they would turn into 0 and 65535.
  const struct {
    s64 port;
    bool ok;
  } ports[] = {{0, false}, {1, true}, {54442, true}, {65535, true}, {65536, false}, {-1, false}};
  for (const auto& p : ports) EXPECT_EQ(nodedb_port_valid(p.port), p.ok) << p.port;
  const struct {
    const char* text;
    bool ok;
  } groups[] = {{"239.255.0.1", true},  {"224.0.0.1", true},  {"239.255.255.255", true}, {"223.255.255.255", false},
                {"240.0.0.1", false},   {"192.168.1.1", false}, {"239.1", false},        {"239.0.0.1 ", false},
                {"239.0.0.256", false}, {"", false},          {"ff02::1", false},        {"multicast", false}};
  for (const auto& g : groups) EXPECT_EQ(nodedb_multicast_valid(QString::fromUtf8(g.text)), g.ok) << g.text;
  // A check that went through a C string would stop at the null character and accept the valid
  // address in front of it. QString keeps its full length, so the tail counts.
  EXPECT_FALSE(nodedb_multicast_valid(QStringLiteral("239.0.0.1") + QChar(0) + QStringLiteral("x")));
}

// Gives the page tests access to controls by name and keeps a column layout stored by one test
// from reaching another.
class NodePageTest : public GuiWidgetTest {
 protected:
  void SetUp() override {
    GuiWidgetTest::SetUp();
    // A layout left here would be restored by the first page built and change which columns it
    // shows.
    buffer_clear(options().nodedbState);
  }
  void TearDown() override {
    // Pages are locals of the test body, so they are already destroyed when the models go.
    gui_models_free();
    buffer_clear(options().nodedbState);
    GuiWidgetTest::TearDown();
  }
  template <class T>
  T* child(QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  std::string text(QWidget& w, const char* label) { return child<QLabel>(w, label)->text().toStdString(); }
  // Tests compare this counter before and after a step, so its starting value doesn't matter.
  s32 applies() { return options().change.counter; }
};

TEST_F(NodePageTest, StatusLabelsAndTheTransferBarFollowTheGrid) {
  NodeDBWidget w;
  EXPECT_EQ(text(w, "label_statusNetwork"), "Down") << "the link is not open in tests";
  EXPECT_EQ(text(w, "label_statusPort"), "-");
  EXPECT_EQ(text(w, "label_statusAddress"), "");
  EXPECT_EQ(text(w, "label_statusBandwidth"), "0.00 MB/sec (0.00 in, 0.00 out)");
  EXPECT_EQ(text(w, "label_statusTransfers"), "-");
  auto* bar = child<QProgressBar>(w, "progress_transfers");
  EXPECT_TRUE(bar->isHidden());

  grid().stats.cameras_connected = 2;
  grid().stats.cameras_available = 3;
  grid().stats.cameras_lost = 1;
  grid().stats.nodes_connected = 1;
  grid().stats.nodes_pending = 2;
  // The unresponsive count comes from the logic's last node counts, not from the grid statistics
  // like the other two numbers on that label.
  logic().last.nodes[2] = 1;
  w.updateCameras();
  w.updateNodes();
  EXPECT_EQ(text(w, "label_statusCameras"), "2 connected (3 available, 1 lost)");
  EXPECT_EQ(text(w, "label_statusNodes"), "1 connected (2 pending, 1 unresponsive)");

  grid().stats.transfers_queued = 4;
  grid().stats.transfers_active = 2;
  grid().stats.transfer_progress = 30;
  w.updateTransfers();
  EXPECT_EQ(text(w, "label_statusTransfers"), "4 pending (2 active)");
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->value(), 30);
  // Only the queued count drops; two transfers are still marked active and the progress is still
  // 30. The queued count alone therefore decides that the text becomes a dash and the bar hides.
  grid().stats.transfers_queued = 0;
  w.updateTransfers();
  EXPECT_EQ(text(w, "label_statusTransfers"), "-");
  EXPECT_TRUE(bar->isHidden());
}

TEST_F(NodePageTest, InterfaceListShowsTheAddressInForceAndAStrangeStatusIsReported) {
  appnetwork_t& link = *appcontext_network(app);
  // Filled before the page is built, so the list has both entries from the start.
  for (const char* a : {"10.1.0.5", "10.2.0.7"}) stringarray_append(link.addresses, text_t(a));
  string_set(options().networkAddress, text_t("10.2.0.7"));
  NodeDBWidget w;
  auto* nic = child<QComboBox>(w, "combo_NIC");
  ASSERT_EQ(nic->count(), 2);
  EXPECT_EQ(nic->currentText().toStdString(), "10.2.0.7") << "down: the chosen address";
  // The bound address differs from the chosen one on purpose, so that the entry shown tells which
  // of the two the page used.
  link.status = NETWORK_Ready;
  link.port = 7000;
  string_set(link.address, text_t("10.1.0.5"));
  w.updateNetwork();
  EXPECT_EQ(nic->currentText().toStdString(), "10.1.0.5") << "ready: the address it is bound to";
  EXPECT_EQ(text(w, "label_statusNetwork"), "Ready");
  EXPECT_EQ(text(w, "label_statusAddress"), "10.1.0.5");
  EXPECT_EQ(text(w, "label_statusPort"), "7000");

  // The next update is meant to trip an assertion, which has to be permitted first; its text is
  // then read back.
  allow_asserts();
  link.status = 9;
  // Changed together with the strange status to show that the update carries on after the
  // assertion: the port label turns to a dash while the status text stays.
  link.port = 0;
  w.updateNetwork();
  EXPECT_NE(last_assert().find("false"), std::string::npos);
  EXPECT_EQ(text(w, "label_statusNetwork"), "Ready") << "an unknown status leaves the text as it was";
  EXPECT_EQ(text(w, "label_statusPort"), "-");
  // The link record belongs to the application context, not to this test, so it is put back to a
  // down link without addresses.
  link.status = NETWORK_Down;
  string_clear(link.address);
  stringarray_clear(link.addresses);
}

TEST_F(NodePageTest, ADownLinkShowsWhyBesideItsStatus) {
  appnetwork_t& link = *appcontext_network(app);
  // Set before the page exists, so the reason must show without any call to updateNetwork().
  string_set(link.reason, text_t("cannot listen on tcp://192.168.100.200:54442: Address already in use"));
  NodeDBWidget w;
  w.show();
  // Taken before the posted layout events run. If the long reason didn't wrap, the width the page
  // asks for afterwards would exceed this one.
  const int width = w.width();
  EXPECT_EQ(text(w, "label_statusNetwork"), "Down");
  EXPECT_EQ(text(w, "label_statusReason"), "cannot listen on tcp://192.168.100.200:54442: Address already in use");
  // The reason wraps inside the status box: the page asks for no more width.
  QCoreApplication::sendPostedEvents();
  EXPECT_LE(w.sizeHint().width(), width);
  EXPECT_TRUE(w.grab().save(QString::fromUtf8(GUI_PICTURES "/node_page_down.png")));
  string_clear(link.reason);
  w.updateNetwork();
  EXPECT_EQ(text(w, "label_statusReason"), "");
}

// Typing 54442 digit by digit would otherwise rebind the listener to 5, 54, 544
// and 5444 on the way, dropping every peer each time.
TEST_F(NodePageTest, PortAndMulticastGroupApplyWhenTheirEditIsFinished) {
  // The controls take their values from the options while the page is built, so these come first.
  options().networkPort = 7000;
  string_set(options().networkMulticastGroup, text_t("239.255.0.1"));
  NodeDBWidget w;
  w.show();
  auto* port = child<QSpinBox>(w, "spin_networkPort");
  EXPECT_EQ(port->minimum(), 1);
  EXPECT_EQ(port->maximum(), 65535);
  EXPECT_EQ(port->value(), 7000);
  // Read after the page is built, so that only the edits below are counted.
  const s32 before = applies();
  port->setFocus();
  // With the old number selected, the first digit replaces it; otherwise the typing would be added
  // to 7000.
  port->selectAll();
  QTest::keyClicks(port, QStringLiteral("54442"));
  EXPECT_EQ(applies(), before) << "nothing while typing";
  EXPECT_EQ(options().networkPort, 7000);
  QTest::keyClick(port, Qt::Key_Return);
  EXPECT_EQ(options().networkPort, 54442);
  EXPECT_EQ(applies(), before + 1) << "one change for the whole number";
  // Called directly because the spin box itself can't hold a number outside its range.
  w.setPort(0);
  w.setPort(70000);
  EXPECT_EQ(options().networkPort, 54442) << "outside 1-65535 nothing is stored";

  auto* group = child<QLineEdit>(w, "text_networkMulticastGroup");
  EXPECT_EQ(group->text().toStdString(), "239.255.0.1");
  group->setFocus();
  group->selectAll();
  QTest::keyClicks(group, QStringLiteral("239.1.2.3"));
  EXPECT_EQ(string_to_std(options().networkMulticastGroup), "239.255.0.1") << "nothing while typing";
  const s32 typed = applies();
  QTest::keyClick(group, Qt::Key_Return);
  EXPECT_EQ(string_to_std(options().networkMulticastGroup), "239.1.2.3");
  EXPECT_EQ(applies(), typed + 1);

  group->selectAll();
  QTest::keyClicks(group, QStringLiteral("192.168.1.1"));
  QTest::keyClick(group, Qt::Key_Return);
  EXPECT_EQ(string_to_std(options().networkMulticastGroup), "239.1.2.3") << "not a multicast address";
  EXPECT_EQ(group->text().toStdString(), "239.1.2.3") << "the box shows the group in force again";

  EXPECT_TRUE(w.grab().save(QString::fromUtf8(GUI_PICTURES "/node_page.png")));

  // Choosing a discovery mode stores the group beside it, but only a usable one.
  auto* mode = child<QComboBox>(w, "combo_networkDiscoveryMode");
  ASSERT_EQ(mode->count(), 3);
  EXPECT_EQ(int(mode->itemData(2).value<discoverymode_t>()), int(DISCOVERYMODE_Multicast));
  group->setText(QStringLiteral("239.9.9.9"));
  mode->setCurrentIndex(2);
  // Changing the index in code doesn't emit the box's activated signal, so the slot is called by
  // hand.
  w.setDiscoveryMode(2);
  EXPECT_EQ(string_to_std(options().networkDiscoveryMode), "Multicast");
  EXPECT_EQ(string_to_std(options().networkMulticastGroup), "239.9.9.9");
  // The mode is set again with an unusable group in the box; the stored group stays 239.9.9.9.
  group->setText(QStringLiteral("nonsense"));
  w.setDiscoveryMode(2);
  EXPECT_EQ(string_to_std(options().networkMulticastGroup), "239.9.9.9");
}

TEST_F(NodePageTest, TransferSizeShowsWholeMegabytesAndStoresBytes) {
  // The odd 12345 bytes reveal a write-back: storing the 50 that is shown would turn 52441145 into
  // 52428800.
  options().networkTransferSize = 52428800 + 12345;
  NodeDBWidget w;
  auto* size = child<QSpinBox>(w, "spin_networkTransferSize");
  EXPECT_EQ(size->value(), 50);
  EXPECT_EQ(size->suffix().toStdString(), " MB");
  EXPECT_EQ(options().networkTransferSize, 52428800 + 12345) << "shown, not written back";
  // A change in the box is stored as whole megabytes, so 1 becomes 1048576 bytes and the odd
  // remainder is gone.
  size->setValue(1);
  EXPECT_EQ(options().networkTransferSize, 1048576);
  size->setValue(999);
  EXPECT_EQ(options().networkTransferSize, 999 << 20);
  // Set behind the page's back; populateOptions() reads it again.
  options().networkTransferSize = 1000;
  w.populateOptions();
  EXPECT_EQ(size->value(), 1) << "below one megabyte shows as 1";
}

TEST_F(NodePageTest, ARefreshShowsEveryOptionInForceAndWritesNothingBack) {
  NodeDBWidget w;
  appoptions_t& o = options();
  // Flipping the flags makes each box differ from what the page first loaded, whatever the
  // defaults are. A refresh that skipped one would be caught.
  o.enableNetwork = !o.enableNetwork;
  o.networkSendDiscovery = !o.networkSendDiscovery;
  o.networkLiveviewConsumer = !o.networkLiveviewConsumer;
  o.networkPriorityMode = !o.networkPriorityMode;
  o.networkPort = 6001;
  o.networkMaxTransfers = 17;
  o.networkTransferSize = 3 << 20;
  o.nodeTimeout = 45;
  o.networkMode = GRIDNETWORKMODE_Slave;
  o.networkTransferMode = GRIDTRANSFERMODE_JPEG;
  string_set(o.networkDiscoveryMode, text_t("Broadcast"));
  string_set(o.networkMulticastGroup, text_t("239.0.0.7"));
  // Read after the assignments above, so that only the refresh itself could move it.
  const s32 before = applies();
  const s32 port = o.networkPort;
  w.populateOptions();
  EXPECT_EQ(applies(), before) << "a refresh sends nothing";
  EXPECT_EQ(o.networkPort, port);
  EXPECT_EQ(child<QCheckBox>(w, "check_enableNetwork")->isChecked(), o.enableNetwork);
  EXPECT_EQ(child<QCheckBox>(w, "check_networkSendDiscovery")->isChecked(), o.networkSendDiscovery);
  EXPECT_EQ(child<QCheckBox>(w, "check_networkLiveviewConsumer")->isChecked(), o.networkLiveviewConsumer);
  EXPECT_EQ(child<QCheckBox>(w, "check_networkPriorityMode")->isChecked(), o.networkPriorityMode);
  EXPECT_EQ(child<QSpinBox>(w, "spin_networkPort")->value(), 6001);
  EXPECT_EQ(child<QSpinBox>(w, "spin_networkMaxTransfers")->value(), 17);
  EXPECT_EQ(child<QSpinBox>(w, "spin_networkTransferSize")->value(), 3);
  EXPECT_EQ(child<QSpinBox>(w, "spin_nodeTimeout")->value(), 45);
  EXPECT_EQ(child<QComboBox>(w, "combo_networkMode")->currentText().toStdString(), "Slave");
  EXPECT_EQ(child<QComboBox>(w, "combo_networkTransferMode")->currentText().toStdString(), "JPEG");
  EXPECT_EQ(child<QComboBox>(w, "combo_networkDiscoveryMode")->currentText().toStdString(), "Broadcast");
  EXPECT_EQ(child<QLineEdit>(w, "text_networkMulticastGroup")->text().toStdString(), "239.0.0.7");

  // A user's choice still applies, once, and only when it changes something.
  auto* mode = child<QComboBox>(w, "combo_networkMode");
  // Qt emits textActivated for a user's choice and not for changes made in code, so it is emitted
  // by hand here. The first emission turns Slave into Master and counts once; the second finds
  // Master already stored and counts nothing.
  Q_EMIT mode->textActivated(QStringLiteral("Master"));
  EXPECT_EQ(o.networkMode, s32(GRIDNETWORKMODE_Master));
  EXPECT_EQ(applies(), before + 1);
  Q_EMIT mode->textActivated(QStringLiteral("Master"));
  EXPECT_EQ(applies(), before + 1);
  // A real toggle of the box, so the option must follow whichever state it lands in.
  child<QCheckBox>(w, "check_networkPriorityMode")->toggle();
  EXPECT_EQ(o.networkPriorityMode, child<QCheckBox>(w, "check_networkPriorityMode")->isChecked());
}

TEST_F(NodePageTest, TableCountsShownNodesHidesAbsentOnesAndKeepsItsColumns) {
  // The grid already holds one node besides the two added here, which gives the 3 counted below.
  // Hiding absent nodes removes only the one that never connected and leaves 2.
  gridnode_t* seen = add_node("10.0.0.2", "two");
  seen->status = GRIDNODESTATUS_Ready;
  seen->connect_count = 1;
  add_node("10.0.0.3", "never");  // known from discovery, never linked
  gui_models_create();
  {
    // This page has its own scope so that it is gone before the second page restores the layout.
    NodeDBWidget w;
    auto tester = model_tester(w.table()->model());
    EXPECT_EQ(text(w, "labelSelection"), "3 nodes, 0 selected");
    child<QCheckBox>(w, "checkShowAbsent")->setChecked(false);
    EXPECT_EQ(text(w, "labelSelection"), "2 nodes, 0 selected");
    // Selects the rows the filter lets through, so the hidden third node isn't part of the
    // selection.
    w.table()->selectAll();
    EXPECT_EQ(text(w, "labelSelection"), "2 nodes, 2 selected");
    EXPECT_EQ(w.actions()->nodeSelection().mode, NODESELECTION_Multiple);
    EXPECT_FALSE(w.menu()->entries()[0]->isEnabled()) << "no renaming of several nodes";
    EXPECT_TRUE(w.menu()->entries()[1]->isEnabled());
    ASSERT_EQ(w.cleanMenu()->actions().size(), 4);
    EXPECT_EQ(w.cleanMenu()->actions()[3]->text().toStdString(), "Clean all nodes");

    QHeaderView* header = w.table()->horizontalHeader();
    ASSERT_EQ(header->count(), 16);
    QList<QAction*> entries = w.columnsMenu()->actions();
    ASSERT_EQ(entries.size(), 16);
    // No layout was stored yet, so every column starts shown.
    for (int column = 0; column < 16; column++) EXPECT_TRUE(entries[column]->isChecked()) << column;
    EXPECT_EQ(entries[15]->text().toStdString(), "Up Time");
    EXPECT_EQ(header->sortIndicatorSection(), 2) << "sorted by address";
    // Unchecking the entry hides the column and stores the layout at once, while the page is still
    // open.
    entries[9]->setChecked(false);
    EXPECT_TRUE(header->isSectionHidden(9));
    EXPECT_FALSE(buffer_is_empty(options().nodedbState));
  }
  // Built from the stored layout: the header hides column 9 again and the menu's check mark
  // agrees. Column 8 shows that its neighbour was left alone.
  NodeDBWidget again;
  EXPECT_TRUE(again.table()->horizontalHeader()->isSectionHidden(9));
  EXPECT_FALSE(again.columnsMenu()->actions()[9]->isChecked());
  EXPECT_TRUE(again.columnsMenu()->actions()[8]->isChecked());
}

}  // namespace
}  // namespace zu::test
