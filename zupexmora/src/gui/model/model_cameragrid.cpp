/*
 * Turns the grid's cameras into table rows and sends edits back as grid commands. A cell read
 * finds the record by row number and goes to cameragrid_cell for text or cameragrid_sortkey for
 * ordering. Grid updates come in through the listener callbacks, and cameraupdate_columns reduces
 * their flags to the columns worth refreshing. The fourteen property columns share one mapping,
 * cameracolumn_property, for reading, editing and warnings. An edit stores nothing in the model
 * itself: setData calls the grid and then tells views to read the record again.
 */
#include "gui/model/model_cameragrid.h"

#include "gui/model/model_icons.h"
#include "gui/model/model_text.h"
#include "zu/app/app_context.h"

namespace zu {

namespace {

// Titles by column number; a title added or moved here has to be matched in cameracolumn_t.
const char* const CAMERA_HEADERS[CAMERACOLUMN_Count] = {
    "Status", "Name",     "Group",  "Node",        "Make",      "Model",         "Serial",      "Power",
    "USB Rate", "Batch",  "Live View", "Aperture", "Shutter",   "ISO",           "Exp +/-",     "Quality",
    "Program", "Metering", "WB",    "Colour Temp", "Focus",     "Drive",         "Storage",     "MLU",
    "Pixel Shift", "Power Zoom", "Cards", "Clock", "Trigger Index", "Orientation"};

// WB and Colour Temp come before Focus and Drive: the column order is not the
// type order.
const camerapropertytype_t PROPERTIES[14] = {
    CAMERAPROPERTYTYPE_Aperture,     CAMERAPROPERTYTYPE_ShutterSpeed,      CAMERAPROPERTYTYPE_ISO,
    CAMERAPROPERTYTYPE_Exposure,     CAMERAPROPERTYTYPE_Quality,           CAMERAPROPERTYTYPE_ProgramMode,
    CAMERAPROPERTYTYPE_MeteringMode, CAMERAPROPERTYTYPE_WhiteBalance,      CAMERAPROPERTYTYPE_ColourTemperature,
    CAMERAPROPERTYTYPE_FocusMode,    CAMERAPROPERTYTYPE_DriveMode,         CAMERAPROPERTYTYPE_Storage,
    CAMERAPROPERTYTYPE_MirrorLockup, CAMERAPROPERTYTYPE_PixelShiftMode};

// Flags that can change any cell of the row. Live-view frames and power-zoom
// moves are left out: they change one cell each (below).
constexpr u32 ROW_FLAGS = CAMERAUPDATEFLAG_Status | CAMERAUPDATEFLAG_Metadata | CAMERAUPDATEFLAG_PropertyValue |
                          CAMERAUPDATEFLAG_PropertyRange | CAMERAUPDATEFLAG_Power | CAMERAUPDATEFLAG_DateTime |
                          CAMERAUPDATEFLAG_Capture | CAMERAUPDATEFLAG_Autofocus | CAMERAUPDATEFLAG_LiveviewStatus |
                          CAMERAUPDATEFLAG_Video | CAMERAUPDATEFLAG_Bulb | CAMERAUPDATEFLAG_MirrorLockup |
                          CAMERAUPDATEFLAG_MemoryCard;

u64 camera_list_size(const grid_t& g) { return array_size(grid_camera_list(g)); }

const camerametadata_t& metadata(gridcamera_t* c) { return camerametadatarecord_get(c->camera.metadata); }

// The connection counts as well as the property's own flag, so a disconnected camera's property
// cells cannot be edited even if the flag is still set. The type is tested first because it then
// serves as an array index.
bool property_writeable(gridcamera_t* c, int column) {
  camerapropertytype_t type = cameracolumn_property(column);
  return type != CAMERAPROPERTYTYPE_Unknown && grid_camera_is_connected(c) && c->camera.properties[type].is_writeable;
}

// Only a whole number in the range the command offers is sent.
bool set_trigger_index(grid_t& grid, const cameraselection_t& sel, const QString& text) {
  bool number = false;
  // toInt leaves number false for text such as "12a" or a value too large for an int. Of whole
  // numbers, -1 and 99 pass and 100 does not.
  const int index = text.toInt(&number);
  if (!number || index < CAMERATRIGGERINDEX_Min || index > CAMERATRIGGERINDEX_Max) return false;
  grid_camera_set_trigger_index(grid, sel, s32(index));
  return true;
}

}  // namespace

// Gives numbers where display text would order wrongly: as text, "10" comes before "9". Power, USB
// rate and trigger index are settled first because they have a key even without a connection. The
// second switch handles numbers that need one, and the remaining columns sort by what
// cameragrid_cell gives.
QVariant cameragrid_sortkey(gridcamera_t* c, int column) {
  const camera_t& cam = c->camera;
  switch (column) {
    case CAMERACOLUMN_Power:
      // Mains power above any battery level; nothing known below empty.
      if (!grid_camera_is_connected(c) || cam.power.source == CAMERAPOWERSOURCE_Unknown) return -1;
      // A connected camera on battery level 40 gives 40 and one on mains 101; an unconnected one
      // has already returned -1.
      return cam.power.source == CAMERAPOWERSOURCE_AC ? 101 : int(cam.power.battery_level);
    case CAMERACOLUMN_USBRate:
      return double(cam.download_rate);
    case CAMERACOLUMN_TriggerIndex:
      return qlonglong(metadata(c).trigger_index);
    default:
      break;
  }
  // The connected-only numbers: blank (below every number) for the others.
  const bool connected = grid_camera_is_connected(c);
  switch (column) {
    case CAMERACOLUMN_Batch:
      return connected ? qlonglong(cam.batch_num) : GRIDMODEL_BlankKey;
    case CAMERACOLUMN_PowerZoom:
      return connected ? qlonglong(cam.powerzoom.position) : GRIDMODEL_BlankKey;
    case CAMERACOLUMN_Cards:
      return connected ? qlonglong(cam.num_cards) : GRIDMODEL_BlankKey;
    case CAMERACOLUMN_Clock:
      // Day first in the text: the offset orders it across months and years.
      return connected ? qlonglong(cam.datetime_offset + (c->node ? c->node->clock_offset : 0)) : GRIDMODEL_BlankKey;
    default:
      return cameragrid_cell(c, column);
  }
}

// Reads in two stages. Status, names, identity, transfer rate and metadata are answered for any
// camera; the rest come after the connection test and are blank for an unconnected camera, so
// values left in its record are not shown as current.
QVariant cameragrid_cell(gridcamera_t* c, int column) {
  const camera_t& cam = c->camera;
  switch (column) {
    case CAMERACOLUMN_Status:
      return qtext(camerastatus_name(cam.status));
    case CAMERACOLUMN_Name:
      return qtext(metadata(c).name);
    case CAMERACOLUMN_Group:
      return qtext(metadata(c).group);
    case CAMERACOLUMN_Node:
      return c->node ? qtext(c->node->name) : QString();
    case CAMERACOLUMN_Make:
      return qtext(cam.make);
    case CAMERACOLUMN_Model:
      return qtext(cam.model);
    case CAMERACOLUMN_Serial:
      return qtext(cam.serial_number);
    case CAMERACOLUMN_USBRate:
      return cam.download_rate == 0.0f ? QString() : qfixed(cam.download_rate);
    case CAMERACOLUMN_TriggerIndex:
      return int(metadata(c).trigger_index);
    case CAMERACOLUMN_Orientation:
      return qtext(orientation_name(metadata(c).orientation));
    default:
      break;
  }
  if (!grid_camera_is_connected(c)) return QString();
  switch (column) {
    case CAMERACOLUMN_Power:
      return qtext(c->battery_text);
    case CAMERACOLUMN_Batch:
      return uint(cam.batch_num);
    case CAMERACOLUMN_Liveview:
      return QString::fromLatin1(cam.liveview.is_enabled ? "On" : "Off");
    case CAMERACOLUMN_PowerZoom:
      return int(cam.powerzoom.position);
    case CAMERACOLUMN_Cards:
      return uint(cam.num_cards);
    case CAMERACOLUMN_Clock:
      return qclock(cam.datetime_offset + (c->node ? c->node->clock_offset : 0));
    default:
      break;
  }
  camerapropertytype_t type = cameracolumn_property(column);
  return type == CAMERAPROPERTYTYPE_Unknown ? QVariant() : QVariant(qtext(cam.properties[type].value));
}

// Subtracting the first property column gives the position in PROPERTIES: column 18 is 18 - 11 =
// 7, white balance. The bounds test keeps that position within 0 to 13.
camerapropertytype_t cameracolumn_property(int column) {
  return column >= CAMERACOLUMN_Aperture && column <= CAMERACOLUMN_PixelShift
             ? PROPERTIES[column - CAMERACOLUMN_Aperture]
             : CAMERAPROPERTYTYPE_Unknown;
}

// A flag from ROW_FLAGS wins over the single-cell ones, as the full span already covers their
// cells. Without one, a frame and a zoom move together give {10, 10} and {25, 25} with a result of
// 2, and flags of neither kind give 0 with out untouched.
int cameraupdate_columns(u32 flags, columnspan_t out[2]) {
  if (flags & ROW_FLAGS) {
    out[0] = {0, CAMERACOLUMN_Count - 1};
    return 1;
  }
  int n = 0;
  // A new frame changes no cell but the live-view state; refreshing the whole row
  // at every frame of every camera would cost thousands of cell reads a second.
  if (flags & CAMERAUPDATEFLAG_LiveviewImage) out[n++] = {CAMERACOLUMN_Liveview, CAMERACOLUMN_Liveview};
  // Without this the Power Zoom cell stays stale after a zoom move.
  if (flags & CAMERAUPDATEFLAG_PowerZoom) out[n++] = {CAMERACOLUMN_PowerZoom, CAMERACOLUMN_PowerZoom};
  return n;
}

// Lost and Error share a picture, so only the status text tells them apart; a status not listed
// gets none.
int camerastatus_icon(camerastatus_t status) {
  switch (status) {
    case CAMERASTATUS_Absent:
      return APPICON_CameraStatusNetworkOffline;
    case CAMERASTATUS_Lost:
      return APPICON_CameraStatusBusy;
    case CAMERASTATUS_Disconnected:
      return APPICON_CameraStatusOffline;
    case CAMERASTATUS_Ready:
      return APPICON_CameraStatus;
    case CAMERASTATUS_Busy:
      return APPICON_CameraStatusAway;
    case CAMERASTATUS_Error:
      return APPICON_CameraStatusBusy;
    default:
      return MODELICON_None;
  }
}

CameraGridModel::CameraGridModel(QObject* parent) : CameraGridModel(app_grid(), parent) {}

CameraGridModel::CameraGridModel(grid_t& grid, QObject* parent)
    : GridTableModel(grid, camera_list_size, CAMERA_HEADERS, CAMERACOLUMN_Count, parent) {
  m_listener.on_camera_added = [](void* u, gridcamera_t* c) { static_cast<CameraGridModel*>(u)->cameraAdded(c); };
  m_listener.on_camera_updated = [](void* u, gridcamera_t* c, u32 flags) {
    static_cast<CameraGridModel*>(u)->cameraUpdated(c, flags);
  };
  m_listener.on_warnings_updated = [](void* u, const gridwarnings_t*) {
    static_cast<CameraGridModel*>(u)->warningsUpdated();
  };
  m_listener.userctx = this;
  listen();
}

// Leads from a model index to its camera for data, flags and setData. Null stands for an index
// outside the table, and each of them tests for it before reading the record.
gridcamera_t* CameraGridModel::record(const QModelIndex& index) const {
  return inRange(index) ? *array_get(grid_camera_list(*m_grid), u64(index.row())) : nullptr;
}

QVariant CameraGridModel::data(const QModelIndex& index, int role) const {
  gridcamera_t* c = record(index);
  if (!c) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return cameragrid_cell(c, index.column());
    case Qt::DecorationRole:
      return index.column() == CAMERACOLUMN_Status ? modelicon(camerastatus_icon(c->camera.status)) : QVariant();
    case Qt::TextAlignmentRole:
      return GRIDMODEL_Alignment;
    case GUIROLE_Record:
      return gui_variant(c);
    case GUIROLE_Sort:
      return cameragrid_sortkey(c, index.column());
    default:
      return QVariant();
  }
}

// The four listed columns stay editable without a connection. A property column depends on
// property_writeable, and other columns keep the base flags.
Qt::ItemFlags CameraGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  gridcamera_t* c = record(index);
  if (!c) return f;
  switch (index.column()) {
    case CAMERACOLUMN_Name:
    case CAMERACOLUMN_Group:
    case CAMERACOLUMN_Node:
    case CAMERACOLUMN_TriggerIndex:
      return f | Qt::ItemIsEditable;
    default:
      return property_writeable(c, index.column()) ? f | Qt::ItemIsEditable : f;
  }
}

// A true result means the edit was passed to the grid, not that a camera has taken the new value.
// Refused are an index with no camera, a role other than EditRole, empty text, a column with no
// command and a trigger index that set_trigger_index rejects.
bool CameraGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  gridcamera_t* c = record(index);
  if (!c || role != Qt::EditRole) return false;
  const QString text = value.toString();
  // A name, group or node name is never cleared from the table.
  if (text.isEmpty()) return false;
  scopedtext_t t(text);
  cameraselection_t sel;
  // Paired with cameraselection_free after the chain; the branches set done instead of returning,
  // so the free is reached for refused edits too.
  cameraselection_init(sel);
  sel.mode = CAMERASELECTION_Single;
  sel.camera = c;
  bool done = true;
  const int column = index.column();
  if (column == CAMERACOLUMN_Name)
    grid_camera_rename(*m_grid, c, t);
  else if (column == CAMERACOLUMN_Group)
    grid_camera_set_group(*m_grid, sel, t);
  else if (column == CAMERACOLUMN_Node)
    grid_node_rename(*m_grid, c->node, t);
  else if (cameracolumn_property(column) != CAMERAPROPERTYTYPE_Unknown)
    grid_camera_set_property(*m_grid, sel, cameracolumn_property(column), t);
  else if (column == CAMERACOLUMN_TriggerIndex)
    done = set_trigger_index(*m_grid, sel, text);
  else
    done = false;
  cameraselection_free(sel);
  // Views read the cell again from the record, so what appears is the grid's value and not the
  // typed text.
  if (done) Q_EMIT dataChanged(index, index);
  return done;
}

// Puts a warning picture on a column title when the grid's warnings name that column. Only status,
// power, batch, live view and the property columns can get one.
QVariant CameraGridModel::headerDecoration(int section) const {
  const gridwarnings_t* w = grid_warnings(*m_grid);
  bool warn = false;
  switch (section) {
    case CAMERACOLUMN_Status:
      warn = w->status;
      break;
    case CAMERACOLUMN_Power:
      warn = w->power;
      break;
    case CAMERACOLUMN_Batch:
      warn = w->batch;
      break;
    case CAMERACOLUMN_Liveview:
      warn = w->liveview;
      break;
    default: {
      camerapropertytype_t type = cameracolumn_property(section);
      warn = type != CAMERAPROPERTYTYPE_Unknown && w->property[type];
    }
  }
  return warn ? modelicon(APPICON_Exclamation) : QVariant();
}

void CameraGridModel::cameraAdded(gridcamera_t*) { rowsArrived(); }

void CameraGridModel::cameraUpdated(gridcamera_t* camera, uint32_t flags) {
  if (!camera) return;
  columnspan_t spans[2];
  const int n = cameraupdate_columns(flags, spans);
  // The camera's index serves as its row. Flags that touch no cell give no spans, and nothing is
  // refreshed.
  for (int i = 0; i < n; ++i) cellsChanged(camera->index, spans[i].first, spans[i].last);
}

// The span stops at Pixel Shift, column 24, because headerDecoration marks no column beyond it.
void CameraGridModel::warningsUpdated() { Q_EMIT headerDataChanged(Qt::Horizontal, 0, CAMERACOLUMN_PixelShift); }

}  // namespace zu
