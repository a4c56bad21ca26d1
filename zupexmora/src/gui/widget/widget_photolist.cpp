/*
 * Wires a single-selection list view to a filtered photo model and to an Actions and menu pair of
 * its own. A selection change goes to the menu first and then has the actions show the photo.
 * Separately, the application's tick drives a check of the grid's photo count, which decides
 * whether to scroll.
 */
#include "gui/widget/widget_photolist.h"

#include <QItemSelectionModel>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/menu/menu_photo.h"
#include "gui/model/model_photogrid.h"
#include "ui_widget_photolist.h"
#include "zu/app/app_context.h"

namespace zu {

PhotoList::PhotoList(QWidget* parent) : QWidget(parent), m_ui(new Ui::PhotoList) {
  m_ui->setupUi(this);
  m_photos.showHidden(false);
  m_photos.showDeleted(false);
  m_photos.showOnCard(true);
  QListView* list = m_ui->list;
  list->setViewMode(QListView::ListMode);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  list->setModel(&m_photos);
  list->setModelColumn(PHOTOCOLUMN_NameAndLocation);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  if (GUIApplication* app = GUIApplication::running())
    connect(app, &GUIApplication::tick, this, &PhotoList::checkScrollToBottom);
  m_actions = new Actions(this);
  connect(list, &QListView::activated, m_actions, &Actions::photoActivate);
  m_menu = new PhotoMenu(m_actions, this);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  // setModel() gives the view a new selection model, so this connection has to come after it.
  connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PhotoList::handleSelectionChanged);
  connect(list, &QListView::customContextMenuRequested, m_menu, &PhotoMenu::popupFromTable);
}

PhotoList::~PhotoList() {
  // The view goes before the filter it shows.
  delete m_ui->list;
  delete m_ui;
}

QListView* PhotoList::list() const { return m_ui->list; }

void PhotoList::handleSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  // Called directly, so the menu takes the newly selected row (or nothing).
  m_menu->setPhoto(selected, deselected);
  m_actions->photoView();
}

void PhotoList::checkScrollToBottom() {
  // A hidden panel leaves m_lastCount alone, so photos that arrive meanwhile still cause a scroll
  // at the first tick after it is shown.
  if (!isVisible()) return;
  const u64 count = array_size(grid_photo_list(app_grid()));
  // A drop counts as well: going from 10 photos to 9 scrolls too.
  if (count == m_lastCount) return;
  m_lastCount = count;
  m_ui->list->scrollToBottom();
}

}  // namespace zu
