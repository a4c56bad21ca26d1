#pragma once
// One row per photo of the grid, seventeen columns, none editable.
#include "gui/model/model_gridtable.h"

namespace zu {

enum photocolumn_t : int {
  PHOTOCOLUMN_Location = 0,
  PHOTOCOLUMN_Name,
  PHOTOCOLUMN_NameAndLocation,
  PHOTOCOLUMN_Camera,
  PHOTOCOLUMN_Node,
  PHOTOCOLUMN_Batch,
  PHOTOCOLUMN_SessionNumber,
  PHOTOCOLUMN_SessionName,
  PHOTOCOLUMN_Size,
  PHOTOCOLUMN_Format,
  PHOTOCOLUMN_Aperture,
  PHOTOCOLUMN_ShutterSpeed,
  PHOTOCOLUMN_ISO,
  PHOTOCOLUMN_FocalLength,
  PHOTOCOLUMN_Filesize,
  PHOTOCOLUMN_Captured,
  PHOTOCOLUMN_Added,
  PHOTOCOLUMN_Count,
};

// A cell's display text (a number for some columns), read from the record.
QVariant photogrid_cell(gridphoto_t* photo, int column);
// The cell's value as the table sorts it (GUIROLE_Sort).
QVariant photogrid_sortkey(gridphoto_t* photo, int column);
// The location and name columns' picture.
int photo_icon(const gridphoto_t* photo);
// The photo's name, or its computed name while it has none.
const string_t& gridphoto_shown_name(const gridphoto_t* photo);

class PhotoGridModel : public GridTableModel {
  Q_OBJECT

 public:
  explicit PhotoGridModel(QObject* parent = nullptr);  // over the application's grid
  explicit PhotoGridModel(grid_t& grid, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 public Q_SLOTS:
  void photoAdded(zu::gridphoto_t* photo);
  void photoUpdated(zu::gridphoto_t* photo);
};

}  // namespace zu
