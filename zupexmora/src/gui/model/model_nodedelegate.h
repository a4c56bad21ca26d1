#pragma once
// The node table's editor: a node's name is edited in place, and the model's
// steady updates of the row (status, statistics) never overwrite what the
// operator is typing.
#include <QStyledItemDelegate>

namespace zu {

class NodeDBDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit NodeDBDelegate(QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Fills a new editor from the model once; later calls for it are ignored.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;

 private:
  mutable bool editorIsNew = true;
};

}  // namespace zu
