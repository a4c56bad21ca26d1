#pragma once
// The nodes a view shows: absent (never linked, or removed) and private nodes by
// switch.
#include <QSortFilterProxyModel>

namespace zu {

class FilteredNodeModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  // Over the application's node model when there is one.
  explicit FilteredNodeModel(QObject* parent = nullptr);

 public Q_SLOTS:
  void showAbsent(bool show);
  void showPrivate(bool show);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  bool m_showAbsent = true;
  bool m_showPrivate = false;
};

}  // namespace zu
