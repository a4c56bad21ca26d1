#pragma once
// The program picker's filter over its file model: while on, files the user may
// not run are left out (folders stay, to walk through). Programs here carry no
// extension that a name filter could pick them by.
#include <QSortFilterProxyModel>

namespace zu {

class ProgramFilter : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit ProgramFilter(QObject* parent = nullptr);
  bool programsOnly() const { return m_programsOnly; }
  void setProgramsOnly(bool on);

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

 private:
  bool m_programsOnly = true;
};

}  // namespace zu
