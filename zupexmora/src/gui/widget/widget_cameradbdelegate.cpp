/*
 * Splits the table's editing by column: columns that map to a camera property get a combo box, the
 * others the standard Qt editor. The view calls createEditor and then setEditorData, with
 * m_fillPending letting one fill through for each new editor. A pick in the combo runs
 * closeWidgetEditor, which has the view commit through setModelData and then close the editor.
 */
#include "gui/widget/widget_cameradbdelegate.h"

#include <QComboBox>
#include <QSpinBox>

#include "gui/gui_metatypes.h"
#include "gui/model/model_cameragrid.h"
#include "gui/model/model_text.h"

namespace zu {

CameraDBDelegate::CameraDBDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* CameraDBDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  m_fillPending = true;
  if (cameracolumn_property(index.column()) == CAMERAPROPERTYTYPE_Unknown) {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* number = qobject_cast<QSpinBox*>(editor); number && index.column() == CAMERACOLUMN_TriggerIndex)
      number->setRange(CAMERATRIGGERINDEX_Min, CAMERATRIGGERINDEX_Max);
    return editor;
  }
  auto* combo = new QComboBox(parent);
  connect(combo, QOverload<int>::of(&QComboBox::activated), this, &CameraDBDelegate::closeWidgetEditor);
  return combo;
}

void CameraDBDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (!m_fillPending) return;
  // Cleared before the checks below, so an editor whose row yields no camera is not tried again on
  // later updates.
  m_fillPending = false;
  QVariant v = index.data(Qt::UserRole);
  if (!v.canConvert<gridcamera_t*>()) return;
  gridcamera_t* camera = v.value<gridcamera_t*>();
  if (!camera) return;
  camerapropertytype_t type = cameracolumn_property(index.column());
  if (type == CAMERAPROPERTYTYPE_Unknown) {
    QStyledItemDelegate::setEditorData(editor, index);
    return;
  }
  auto* combo = qobject_cast<QComboBox*>(editor);
  if (!combo) return;
  combo->clear();
  if (!grid_camera_is_connected(camera)) {
    combo->setEnabled(false);
    return;
  }
  const camerapropertyinfo_t& prop = camera->camera.properties[type];
  for (u64 i = 0; i < stringarray_size(prop.range); i++) combo->addItem(qtext(stringarray_get(prop.range, i)));
  // A current value that is not in the range makes findText return -1, and the list then opens
  // with nothing selected.
  combo->setCurrentIndex(combo->findText(qtext(prop.value), Qt::MatchExactly | Qt::MatchCaseSensitive));
  if (combo->isEnabled() != prop.is_writeable) combo->setEnabled(prop.is_writeable);
  combo->showPopup();
}

void CameraDBDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (cameracolumn_property(index.column()) == CAMERAPROPERTYTYPE_Unknown) {
    QStyledItemDelegate::setModelData(editor, model, index);
    return;
  }
  if (auto* combo = qobject_cast<QComboBox*>(editor)) model->setData(index, combo->currentText(), Qt::EditRole);
}

// The commit comes first because the view reads the choice out of the editor at that moment.
// sender() is set only during a signal's delivery, so a direct call does nothing.
void CameraDBDelegate::closeWidgetEditor() {
  auto* editor = qobject_cast<QWidget*>(sender());
  if (!editor) return;
  Q_EMIT commitData(editor);
  Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
}

}  // namespace zu
