#pragma once
// The Photos page: every photo of the grid in a sortable table with where it is,
// and buttons for the commands on the selected or all photos. Its own Actions
// follows the table's selection, so commands started here act on the selected
// rows and never change the application's photo.
#include <QWidget>

#include "gui/model/model_filteredphoto.h"

class QMenu;
class QTableView;

namespace Ui {
class PhotoDBWidget;
}

namespace zu {

class Actions;
class PhotoMenu;
class TableColumns;

class PhotoDBWidget : public QWidget {
  Q_OBJECT

 public:
  explicit PhotoDBWidget(QWidget* parent = nullptr);
  ~PhotoDBWidget() override;

  void saveHeaderState();
  QTableView* table() const;
  Actions* actions() const { return m_actions; }
  PhotoMenu* menu() const { return m_menu; }
  QMenu* columnsMenu() const;

 public Q_SLOTS:
  void updateSelection();

 private:
  Ui::PhotoDBWidget* m_ui;
  FilteredPhotoModel m_photos;
  Actions* m_actions = nullptr;
  PhotoMenu* m_menu = nullptr;
  TableColumns* m_columns = nullptr;
};

}  // namespace zu
