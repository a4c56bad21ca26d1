#pragma once
// The photos a view shows: hidden, deleted, not on this computer and not still
// images, each by its own switch; the tests are independent.
#include <QSortFilterProxyModel>

namespace zu {

class FilteredPhotoModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  // Over the application's photo model when there is one.
  explicit FilteredPhotoModel(QObject* parent = nullptr);

 public Q_SLOTS:
  void showHidden(bool show);
  void showDeleted(bool show);
  void showOnCard(bool show);
  void showVideos(bool show);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  bool m_showHidden = true;
  bool m_showDeleted = true;
  bool m_showOnCard = true;
  bool m_showVideos = true;
};

}  // namespace zu
