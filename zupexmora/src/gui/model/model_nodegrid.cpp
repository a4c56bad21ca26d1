/*
 * Turns the grid's node records into table cells, sort keys and pictures, and writes a renamed
 * node back to the grid. Views pull values through data(), which looks up the record and hands it
 * to node_cell for text or nodegrid_sortkey for ordering, while the grid pushes changes through
 * the listener, whose callbacks announce the cells to read again. The model keeps no copies of the
 * cells, so up time is worked out at the moment a view asks.
 */
#include "gui/model/model_nodegrid.h"

#include "gui/model/model_icons.h"
#include "gui/model/model_text.h"
#include "zu/app/app_context.h"
#include "zu/core/core_clock.h"

namespace zu {

namespace {

// In the order of nodecolumn_t: a column added or moved there needs the same change here, or the
// headers sit over the wrong cells.
const char* const NODE_HEADERS[NODECOLUMN_Count] = {
    "Status",    "Name",       "Address",      "Mode",    "Cameras",  "Connected", "Photos", "TX Rate",
    "Bandwidth", "Latency",    "Disk Space",   "Memory Usage", "Version", "Platform", "Clock",  "Up Time"};

u64 node_list_size(const grid_t& g) { return array_size(grid_node_list(g)); }

// Clock and up time mean something for this computer and for linked nodes.
bool node_timed(const gridnode_t* n) {
  return grid_is_local(n) || (n->is_network && n->status == GRIDNODESTATUS_Ready);
}

// Bandwidth is another node's, and a network node's only while it answers.
bool node_shows_bandwidth(const gridnode_t* n) {
  return !grid_is_local(n) && (!n->is_network || n->status == GRIDNODESTATUS_Ready);
}

QVariant node_cell(gridnode_t* n, int column) {
  const bool timed = node_timed(n);
  switch (column) {
    case NODECOLUMN_Status:
      // Absent is derived rather than a status, so it replaces the stored status's name.
      return gridnode_is_absent(n) ? QStringLiteral("Absent") : qtext(gridnodestatus_name(n->status));
    case NODECOLUMN_Name:
      return qtext(n->name);
    case NODECOLUMN_Address:
      return qtext(n->key);
    case NODECOLUMN_Mode:
      return qtext(gridnetworkmode_name(n->network_mode));
    case NODECOLUMN_Cameras:
      return QString::number(array_size(n->cameras));
    case NODECOLUMN_Connected:
      return QString::number(n->connected_cameras);
    case NODECOLUMN_Photos:
      return QString::number(array_size(n->photos));
    case NODECOLUMN_TXRate:
      return n->transfer_rate == 0.0f ? QString() : qfixed(n->transfer_rate);
    case NODECOLUMN_Bandwidth:
      return node_shows_bandwidth(n) ? qfixed(double(n->rate_in) + n->rate_out) : QString();
    case NODECOLUMN_Latency:
      return n->is_network && n->ping_time != 0 ? QString::asprintf("%d ms", int(n->ping_time)) : QString();
    case NODECOLUMN_DiskSpace:
      // Zero is shown as blank. The divisor is 1024 cubed, so 536870912 bytes come out as 0.5
      // before formatting.
      return n->disk_space == 0 ? QString() : qfixed(double(n->disk_space) / 1073741824.0) + QStringLiteral(" GB");
    case NODECOLUMN_MemoryUsage:
      return n->memory_use == 0 ? QString() : qfixed(double(n->memory_use) / 1048576.0) + QStringLiteral(" MB");
    case NODECOLUMN_Version:
      return qtext(n->version);
    case NODECOLUMN_Platform:
      return qtext(n->platform);
    case NODECOLUMN_Clock:
      return timed ? qclock(n->clock_offset) : QString();
    case NODECOLUMN_UpTime:
      // Both times are in milliseconds: a start 3600000 before now gives one hour.
      return timed ? qduration(clock_epoch_ms() - n->start_time) : QString();
    default:
      return QVariant();
  }
}

// Numeric columns need keys of their own because their text would sort by characters, putting "10"
// before "9". Columns without a case here sort by the text they show.
QVariant nodegrid_sortkey(gridnode_t* n, int column) {
  switch (column) {
    case NODECOLUMN_Cameras:
      return qulonglong(array_size(n->cameras));
    case NODECOLUMN_Connected:
      return qulonglong(n->connected_cameras);
    case NODECOLUMN_Photos:
      return qulonglong(array_size(n->photos));
    // A blank rate has the key 0, which already sorts below any positive rate; disk space and
    // memory use work the same way.
    case NODECOLUMN_TXRate:
      return double(n->transfer_rate);
    case NODECOLUMN_Latency:
      return qulonglong(n->ping_time);
    case NODECOLUMN_DiskSpace:
      return qulonglong(n->disk_space);
    case NODECOLUMN_MemoryUsage:
      return qulonglong(n->memory_use);
    // Blank cells sort below every value.
    case NODECOLUMN_Bandwidth:
      // A rate of 0 is a real value here and is shown, so blank cells take -1 to stay below it.
      return node_shows_bandwidth(n) ? double(n->rate_in) + n->rate_out : -1.0;
    case NODECOLUMN_Clock:
      // A clock offset can be negative, so blanks use the lowest 64-bit value instead of -1.
      return node_timed(n) ? qlonglong(n->clock_offset) : GRIDMODEL_BlankKey;
    case NODECOLUMN_UpTime:
      return node_timed(n) ? qlonglong(clock_epoch_ms() - n->start_time) : GRIDMODEL_BlankKey;
    default:
      return node_cell(n, column);
  }
}

}  // namespace

// One link is enough to end absence: with connect_count at 1, a disconnected node shows its status
// name instead. Removed is left out so that such a node keeps its own name and icon.
bool gridnode_is_absent(const gridnode_t* n) {
  return n->is_network && !n->is_manual && n->connect_count == 0 && n->status != GRIDNODESTATUS_Removed;
}

int nodestatus_icon(const gridnode_t* n) {
  if (gridnode_is_absent(n)) return APPICON_Network;
  switch (n->status) {
    case GRIDNODESTATUS_Disconnected:
      return APPICON_Network;
    case GRIDNODESTATUS_Pending:
      return APPICON_NodeStatusAway;
    case GRIDNODESTATUS_Ready:
      return APPICON_NodeStatus;
    case GRIDNODESTATUS_Busy:
      return APPICON_NodeStatusAway;
    case GRIDNODESTATUS_Error:
      return APPICON_NodeStatusBusy;
    case GRIDNODESTATUS_Removed:
      return APPICON_CrossSmall;
    default:
      return MODELICON_None;
  }
}

NodeGridModel::NodeGridModel(QObject* parent) : NodeGridModel(app_grid(), parent) {}

NodeGridModel::NodeGridModel(grid_t& grid, QObject* parent)
    : GridTableModel(grid, node_list_size, NODE_HEADERS, NODECOLUMN_Count, parent) {
  m_listener.on_node_added = [](void* u, gridnode_t* n) { static_cast<NodeGridModel*>(u)->nodeAdded(n); };
  m_listener.on_node_updated = [](void* u, gridnode_t* n) { static_cast<NodeGridModel*>(u)->nodeUpdated(n); };
  m_listener.on_node_stats_updated = [](void* u, gridnode_t* n) {
    static_cast<NodeGridModel*>(u)->nodeStatsUpdated(n);
  };
  m_listener.on_warnings_updated = [](void* u, const gridwarnings_t*) {
    static_cast<NodeGridModel*>(u)->warningsUpdated();
  };
  // Stored again as a NodeGridModel pointer, the type the callbacks cast back to, and before
  // listen() lets callbacks arrive.
  m_listener.userctx = this;
  listen();
}

// Null for an index outside the announced rows, which data and setData both rely on.
gridnode_t* NodeGridModel::record(const QModelIndex& index) const {
  return inRange(index) ? *array_get(grid_node_list(*m_grid), u64(index.row())) : nullptr;
}

QVariant NodeGridModel::data(const QModelIndex& index, int role) const {
  gridnode_t* n = record(index);
  if (!n) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return node_cell(n, index.column());
    case Qt::DecorationRole:
      return index.column() == NODECOLUMN_Status ? modelicon(nodestatus_icon(n)) : QVariant();
    case Qt::TextAlignmentRole:
      return GRIDMODEL_Alignment;
    case GUIROLE_Sort:
      return nodegrid_sortkey(n, index.column());
    case GUIROLE_Record:
      return gui_variant(n);
    default:
      return QVariant();
  }
}

Qt::ItemFlags NodeGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  return inRange(index) && index.column() == NODECOLUMN_Name ? f | Qt::ItemIsEditable : f;
}

bool NodeGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  gridnode_t* n = record(index);
  if (!n || role != Qt::EditRole || index.column() != NODECOLUMN_Name) return false;
  const QString text = value.toString();
  // An empty name is refused, so the node keeps its old one.
  if (text.isEmpty()) return false;
  grid_node_rename(*m_grid, n, scopedtext_t(text));
  Q_EMIT dataChanged(index, index);
  return true;
}

QVariant NodeGridModel::headerDecoration(int section) const {
  return section == NODECOLUMN_Version && grid_warnings(*m_grid)->version ? modelicon(APPICON_Exclamation)
                                                                          : QVariant();
}

void NodeGridModel::nodeAdded(gridnode_t*) { rowsArrived(); }

void NodeGridModel::nodeUpdated(gridnode_t* node) {
  if (node) cellsChanged(node->index, 0, NODECOLUMN_Count - 1);
}

// Covers Bandwidth to Latency as one range, so the two must stay next to each other in
// nodecolumn_t; other columns wait for nodeUpdated.
void NodeGridModel::nodeStatsUpdated(gridnode_t* node) {
  if (node) cellsChanged(node->index, NODECOLUMN_Bandwidth, NODECOLUMN_Latency);
}

// headerDecoration reads the warning when the view asks again, so no state is kept here.
void NodeGridModel::warningsUpdated() { Q_EMIT headerDataChanged(Qt::Horizontal, NODECOLUMN_Version, NODECOLUMN_Version); }

}  // namespace zu
