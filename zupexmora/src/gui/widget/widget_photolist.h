#pragma once
// The Recent Photos panel: the grid's photos in the order they arrived, without
// hidden or deleted ones. It follows the newest photo while it is shown, and a
// photo selected here is shown in the main display at once. Its own Actions and
// menu keep its selection apart from every other photo view.
#include <QWidget>

#include "gui/model/model_filteredphoto.h"
#include "zu/core/core_types.h"

class QItemSelection;
class QListView;

namespace Ui {
class PhotoList;
}

namespace zu {

class Actions;
class PhotoMenu;

class PhotoList : public QWidget {
  Q_OBJECT

 public:
  explicit PhotoList(QWidget* parent = nullptr);
  ~PhotoList() override;

  QListView* list() const;
  Actions* actions() const { return m_actions; }
  PhotoMenu* menu() const { return m_menu; }

 public Q_SLOTS:
  void handleSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  // Scrolls to the end when the grid's photo count moved since the last look.
  void checkScrollToBottom();

 private:
  Ui::PhotoList* m_ui;
  FilteredPhotoModel m_photos;
  Actions* m_actions = nullptr;
  PhotoMenu* m_menu = nullptr;
  u64 m_lastCount = 0;
};

}  // namespace zu
