/*
 * Presents the grid's photo records as table rows: the cell function gives the value a column
 * shows, the sort key replaces it where text would order wrongly, and the icon function picks a
 * picture from the photo's state. The model's data() finds the record by row and routes the role
 * to one of these. New and changed photos reach views through the two listener callbacks,
 * registered last in the constructor.
 */
#include "gui/model/model_photogrid.h"

#include "gui/model/model_icons.h"
#include "gui/model/model_text.h"
#include "zu/app/app_context.h"

namespace zu {

namespace {

const char* const PHOTO_HEADERS[PHOTOCOLUMN_Count] = {
    "Location", "Name",          "Name and location", "Camera", "Node",         "Batch",
    "Session Number", "Session Name", "Size",        "Format", "Aperture",     "Shutter Speed",
    "ISO",      "Focal Length",  "Filesize",          "Captured", "Added"};

u64 photo_list_size(const grid_t& g) { return array_size(grid_photo_list(g)); }

// The file lies on another node.
bool on_network(const gridphoto_t* p) { return p->photo.location == PHOTOLOCATION_LocalDisk && !p->saved; }

}  // namespace

QVariant photogrid_cell(gridphoto_t* p, int column) {
  const photo_t& ph = p->photo;
  switch (column) {
    case PHOTOCOLUMN_Location:
      // A file on another node has the location LocalDisk too, so the saved flag decides which
      // name is shown.
      return on_network(p) ? QStringLiteral("Network") : qtext(photolocation_name(ph.location));
    case PHOTOCOLUMN_Name:
    case PHOTOCOLUMN_NameAndLocation:
      return qtext(gridphoto_shown_name(p));
    case PHOTOCOLUMN_Camera:
      return p->camera ? qtext(camerametadatarecord_get(p->camera->camera.metadata).name) : QStringLiteral("unknown");
    case PHOTOCOLUMN_Node:
      return p->node ? qtext(p->node->name) : QString();
    case PHOTOCOLUMN_Batch:
      // Returned as a number, not text, so the column sorts 9 before 10 without a key of its own.
      return uint(ph.batch_num);
    case PHOTOCOLUMN_SessionNumber:
      return uint(ph.session_num);
    case PHOTOCOLUMN_SessionName:
      return qtext(ph.session_name);
    case PHOTOCOLUMN_Size:
      return ph.width == 0 || ph.height == 0 ? QString() : QString::asprintf("%dx%d", int(ph.width), int(ph.height));
    case PHOTOCOLUMN_Format:
      // CODEC_Unknown and anything numbered above it leave the cell blank, so codec_name gets only
      // values below it.
      return ph.format >= CODEC_Unknown ? QString() : qtext(codec_name(ph.format));
    case PHOTOCOLUMN_Aperture:
      return qtext(ph.aperture);
    case PHOTOCOLUMN_ShutterSpeed:
      return qtext(ph.shutter_speed);
    case PHOTOCOLUMN_ISO:
      return qtext(ph.iso);
    case PHOTOCOLUMN_FocalLength:
      return qtext(ph.focal_length);
    case PHOTOCOLUMN_Filesize:
      // Bytes times 1/1048576: 5242880 gives 5. Going through a 32-bit float can round large
      // sizes; the sort key keeps the exact byte count.
      return qfixed(double(f32(ph.file_size) * (1.0f / 1048576.0f))) + QStringLiteral(" MB");
    case PHOTOCOLUMN_Captured:
      return qtext(ph.date_captured);
    case PHOTOCOLUMN_Added:
      return qtext(p->added_time);
    default:
      return QVariant();
  }
}

QVariant photogrid_sortkey(gridphoto_t* p, int column) {
  switch (column) {
    case PHOTOCOLUMN_Size:  // by pixel count; a blank size has none
      // Widened before multiplying, so the product is 64-bit. 800x600 gives 480000 and 6000x4000
      // gives 24000000, while as text 800x600 would come last.
      return qulonglong(p->photo.width) * p->photo.height;
    case PHOTOCOLUMN_Filesize:
      return qulonglong(p->photo.file_size);
    default:
      return photogrid_cell(p, column);
  }
}

// Returns a reference into the record, falling back to computed_name while the photo has no name;
// the caller must not keep it past the record.
const string_t& gridphoto_shown_name(const gridphoto_t* p) {
  return string_is_empty(p->photo.name) ? p->photo.computed_name : p->photo.name;
}

int photo_icon(const gridphoto_t* p) {
  // Hidden wins over every location, so a hidden photo's picture does not tell where it lies.
  if (p->photo.is_hidden) return APPICON_Location4;
  switch (p->photo.location) {
    case PHOTOLOCATION_Orphaned:
    case PHOTOLOCATION_Deleted:
      return APPICON_Location3;
    case PHOTOLOCATION_Camera:
      return APPICON_Location2;
    case PHOTOLOCATION_LocalDisk:
      return p->saved ? APPICON_Location1 : APPICON_DriveNetwork;
    default:
      return MODELICON_None;
  }
}

PhotoGridModel::PhotoGridModel(QObject* parent) : PhotoGridModel(app_grid(), parent) {}

PhotoGridModel::PhotoGridModel(grid_t& grid, QObject* parent)
    : GridTableModel(grid, photo_list_size, PHOTO_HEADERS, PHOTOCOLUMN_Count, parent) {
  m_listener.on_photo_added = [](void* u, gridphoto_t* p) { static_cast<PhotoGridModel*>(u)->photoAdded(p); };
  m_listener.on_photo_updated = [](void* u, gridphoto_t* p) { static_cast<PhotoGridModel*>(u)->photoUpdated(p); };
  // The callbacks cast this back to PhotoGridModel, so it is stored as that type before listening
  // starts.
  m_listener.userctx = this;
  listen();
}

QVariant PhotoGridModel::data(const QModelIndex& index, int role) const {
  if (!inRange(index)) return QVariant();
  gridphoto_t* p = *array_get(grid_photo_list(*m_grid), u64(index.row()));
  if (!p) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return photogrid_cell(p, index.column());
    case Qt::DecorationRole:
      return index.column() == PHOTOCOLUMN_Location || index.column() == PHOTOCOLUMN_NameAndLocation
                 ? modelicon(photo_icon(p))
                 : QVariant();
    case Qt::TextAlignmentRole:
      return GRIDMODEL_Alignment;
    case GUIROLE_Record:
      return gui_variant(p);
    case GUIROLE_Sort:
      return photogrid_sortkey(p, index.column());
    default:
      return QVariant();
  }
}

void PhotoGridModel::photoAdded(gridphoto_t*) { rowsArrived(); }

void PhotoGridModel::photoUpdated(gridphoto_t* photo) {
  if (photo) cellsChanged(photo->index, 0, PHOTOCOLUMN_Count - 1);
}

}  // namespace zu
