#pragma once
// The camera table's editor: a property cell opens a drop-down list of the values
// the camera allows, filled once, opened at once and closed by the first choice,
// which writes that value; the other editable cells use the standard editors.
#include <QStyledItemDelegate>

namespace zu {

class CameraDBDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit CameraDBDelegate(QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 public Q_SLOTS:
  void closeWidgetEditor();

 private:
  // Set by each new editor, cleared by its first fill: a camera update never
  // refills an open list.
  mutable bool m_fillPending = true;
};

}  // namespace zu
