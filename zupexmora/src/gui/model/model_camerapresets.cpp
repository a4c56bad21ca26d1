/*
 * Shows a store of camera presets as a table, one row per preset with its name and thirteen
 * properties. Cells are read from the store on demand, but the row count is kept here and changed
 * only between Qt's begin and end calls, as views require. Store callbacks drive it: an added
 * preset extends the table at the end, and a removal takes two callbacks, removed and then
 * dropped.
 */
#include "gui/model/model_camerapresets.h"

#include "gui/model/model_gridtable.h"
#include "gui/model/model_text.h"
#include "zu/app/app_context.h"

namespace zu {

namespace {

// The name comes first, then the properties in camerapresetproperty_t order, as data() relies on.
const char* const PRESET_HEADERS[PRESETCOLUMN_Count] = {
    "Name",          "Aperture",    "Shutter Speed", "ISO",        "Exposure +/-", "Quality",       "Metering Mode",
    "White Balance", "Colour Temp", "Focus Mode",    "Drive Mode", "Storage",      "Mirror Lockup", "Pixel Shift"};

}  // namespace

camerapresets_t& gui_presets() {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  camerapresets_t* store = appcontext_presets(ctx);
  appcontext_release(ctx);
  return *store;
}

CameraPresetsModel::CameraPresetsModel(QObject* parent) : CameraPresetsModel(gui_presets(), parent) {}

CameraPresetsModel::CameraPresetsModel(camerapresets_t& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(&store), m_rowCount(int(camerapresets_size(store))) {
  gui_register_metatypes();
  m_listener.userctx = this;
  m_listener.added = [](void* u, camerapreset_t* p) { static_cast<CameraPresetsModel*>(u)->presetAdded(p); };
  m_listener.changed = [](void* u, camerapreset_t* p) { static_cast<CameraPresetsModel*>(u)->presetUpdated(p); };
  m_listener.removed = [](void* u, camerapreset_t* p) { static_cast<CameraPresetsModel*>(u)->presetRemoved(p); };
  m_listener.dropped = [](void* u, camerapreset_t*) { static_cast<CameraPresetsModel*>(u)->presetDropped(); };
  camerapresets_add_listener(store, &m_listener);
}

// The store was given a pointer to m_listener and the model keeps one to the store, so the store
// must outlive the model.
CameraPresetsModel::~CameraPresetsModel() { camerapresets_remove_listener(*m_store, &m_listener); }

int CameraPresetsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rowCount; }

int CameraPresetsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : PRESETCOLUMN_Count;
}

QVariant CameraPresetsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= m_rowCount || index.column() < 0 ||
      index.column() >= PRESETCOLUMN_Count)
    return QVariant();
  camerapreset_t* p = camerapresets_get(*m_store, u64(index.row()));
  if (!p) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // Column 0 is the name, and the others are shifted by one: column 5 reads property 4.
      return index.column() == PRESETCOLUMN_Name
                 ? qtext(p->name)
                 : qtext(camerapreset_property(*p, camerapresetproperty_t(index.column() - 1)));
    case Qt::TextAlignmentRole:
      return GRIDMODEL_Alignment;
    case GUIROLE_Record:
      return gui_variant(p);
    default:
      return QVariant();
  }
}

QVariant CameraPresetsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= PRESETCOLUMN_Count) return QVariant();
  if (role == Qt::DisplayRole) return QString::fromUtf8(PRESET_HEADERS[section]);
  if (role == Qt::TextAlignmentRole) return GRIDMODEL_Alignment;
  return QAbstractTableModel::headerData(section, orientation, role);
}

// The store's size is compared with the known row count: with 3 rows and 5 presets, rows 3 and 4
// are inserted, and a notice for presets already counted does nothing. New presets are taken to
// stand at the end of the store.
void CameraPresetsModel::presetAdded(camerapreset_t*) {
  const int n = int(camerapresets_size(*m_store));
  if (n <= m_rowCount) return;
  beginInsertRows(QModelIndex(), m_rowCount, n - 1);
  m_rowCount = n;
  endInsertRows();
}

void CameraPresetsModel::presetUpdated(camerapreset_t* preset) {
  if (!preset || preset->index >= u64(m_rowCount)) return;
  Q_EMIT dataChanged(index(int(preset->index), 0), index(int(preset->index), PRESETCOLUMN_Count - 1));
}

// Relies on the preset's index still naming its row at this point. The row count stays as it was
// until presetDropped, and m_removing records that a removal is open; a preset outside the known
// rows opens none.
void CameraPresetsModel::presetRemoved(camerapreset_t* preset) {
  if (!preset || preset->index >= u64(m_rowCount)) return;
  beginRemoveRows(QModelIndex(), int(preset->index), int(preset->index));
  m_removing = true;
}

// Ending the removal only once the preset has left the store's list: views that
// re-read the rows at the end see the list as it now is.
void CameraPresetsModel::presetDropped() {
  // beginRemoveRows and endRemoveRows must pair, so a drop without an open removal is ignored.
  if (!m_removing) return;
  m_removing = false;
  // Lowered before endRemoveRows, since views may ask for the row count during that call.
  m_rowCount--;
  endRemoveRows();
}

}  // namespace zu
