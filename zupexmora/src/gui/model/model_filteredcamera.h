#pragma once
// The cameras every camera list shows: Lost and Absent cameras by switch, and
// optionally only one group or one node (exact, case-sensitive names).
#include <QSortFilterProxyModel>

#include "zu/core/core_string.h"

namespace zu {

class FilteredCameraModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  // Over the application's camera model when there is one.
  explicit FilteredCameraModel(QObject* parent = nullptr);
  ~FilteredCameraModel() override;

 public Q_SLOTS:
  void showLost(bool show);
  void showAbsent(bool show);
  void filterGroup(bool filter);
  void filterNode(bool filter);
  void setGroup(const QString& group);
  void setNode(const QString& node);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  bool m_showLost = true;
  bool m_showAbsent = true;
  bool m_filterGroup = false;
  bool m_filterNode = false;
  string_t m_group;
  string_t m_node;
};

}  // namespace zu
