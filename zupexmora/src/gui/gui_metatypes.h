#pragma once
// Grid records and enumerations inside QVariants. Every item model row carries its
// record in Qt::UserRole; menus and combo boxes carry enumerations as item data.
// The names are registered once per process, thread-safely, the first time any of
// them is needed.
#include <QAbstractItemModel>
#include <QMetaType>
#include <QModelIndex>
#include <QVariant>

#include "zu/app/app_ids.h"
#include "zu/app/app_presets.h"
#include "zu/grid/grid.h"

Q_DECLARE_METATYPE(zu::gridnode_t*)
Q_DECLARE_METATYPE(zu::gridcamera_t*)
Q_DECLARE_METATYPE(zu::gridphoto_t*)
Q_DECLARE_METATYPE(zu::gridbarcode_t*)
Q_DECLARE_METATYPE(zu::camerapreset_t*)
Q_DECLARE_METATYPE(zu::orientation_t)
Q_DECLARE_METATYPE(zu::gridnetworkmode_t)
Q_DECLARE_METATYPE(zu::discoverymode_t)

namespace zu {

constexpr int GUIROLE_Record = Qt::UserRole;  // 256
// What the tables sort by: the number behind a number column's text (so 9 % comes
// before 50 %), the shown value elsewhere.
constexpr int GUIROLE_Sort = Qt::UserRole + 1;

void gui_register_metatypes();

// The photo of a photo model's row, as its first cell holds it.
inline gridphoto_t* gui_row_photo(const QAbstractItemModel& model, int row) {
  return model.index(row, 0).data(Qt::UserRole).value<gridphoto_t*>();
}

// The record a variant holds: the registered type directly, else whatever the
// variant converts to it; null when neither works.
template <class T>
T* gui_record(const QVariant& v) {
  gui_register_metatypes();
  if (v.userType() == qMetaTypeId<T*>()) return v.value<T*>();
  QVariant copy(v);
  if (copy.isValid() && copy.convert(qMetaTypeId<T*>())) return copy.value<T*>();
  return nullptr;
}

// The record of an index's row (role 256).
template <class T>
T* gui_record(const QModelIndex& index) {
  return index.isValid() ? gui_record<T>(index.data(GUIROLE_Record)) : nullptr;
}

template <class T>
QVariant gui_variant(T* record) {
  gui_register_metatypes();
  return QVariant::fromValue(record);
}

}  // namespace zu
