#pragma once
// The barcodes a view shows: hidden ones by switch.
#include <QSortFilterProxyModel>

namespace zu {

class FilteredBarcodeModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  // Over the application's barcode model when there is one.
  explicit FilteredBarcodeModel(QObject* parent = nullptr);

 public Q_SLOTS:
  void showHidden(bool show);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  bool m_showHidden = true;
};

}  // namespace zu
