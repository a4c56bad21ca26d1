#include "gui/model/model_nodedelegate.h"

namespace zu {

NodeDBDelegate::NodeDBDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* NodeDBDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  editorIsNew = true;
  return QStyledItemDelegate::createEditor(parent, option, index);
}

// The view calls this again whenever the model announces a change of the row;
// only the first call, right after the editor was made, copies the model's text.
void NodeDBDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (!editorIsNew) return;
  editorIsNew = false;
  QStyledItemDelegate::setEditorData(editor, index);
}

}  // namespace zu
