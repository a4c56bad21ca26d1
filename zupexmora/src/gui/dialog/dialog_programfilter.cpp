/*
 * Decides row by row what the source file model shows, and has the rows judged again when the
 * switch changes.
 */
#include "gui/dialog/dialog_programfilter.h"

#include <QFileSystemModel>

namespace zu {

ProgramFilter::ProgramFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

void ProgramFilter::setProgramsOnly(bool on) {
  if (on == m_programsOnly) return;
  m_programsOnly = on;
  invalidateFilter();
}

bool ProgramFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
  if (!m_programsOnly) return true;
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  // Over another kind of model there is no file to ask about, so nothing is hidden.
  if (!files) return true;
  const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
  return info.isDir() || info.isExecutable();
}

}  // namespace zu
