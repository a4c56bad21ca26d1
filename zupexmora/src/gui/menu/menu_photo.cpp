/*
 * Builds the photo context menu from a fixed table of commands and keeps its entries in step with
 * the photo selection held by Actions. The entry points write that selection first and then call
 * updateForSelection, which turns the current photo into a bit mask and applies it to the entries.
 * Both popup functions open the menu only after that, so a triggered command acts on the photos
 * the menu was opened for.
 */
#include "gui/menu/menu_photo.h"

#include <QAbstractItemView>

#include "gui/gui_actions.h"
#include "gui/menu/menu_photo_rules.h"
#include "gui/menu/menu_rows.h"
#include "zu/app/app_icons.h"

namespace zu {

namespace {

// Position in this table is the bit number in the mask from photomenu_enabled, so order matters:
// "View" is entry 3 and follows PHOTOMENU_View, 1u << 3. An entry moved or inserted without the
// same change to the enum would shift the enabling of those after it.
const menuentry_t PHOTO_ENTRIES[] = {
    {"Download", APPICON_DriveDownload, &Actions::photoDownload},
    {"Transfer", APPICON_ComputerNetwork, &Actions::photoTransfer},
    {"Reshoot with same name", APPICON_Camera, &Actions::photoReshoot},
    {"View", APPICON_ImageArrow, &Actions::photoView},
    {"Rename", APPICON_EditSigniture, &Actions::photoRename},
    {"Recompute name", APPICON_EditImageCenter, &Actions::photoRecomputeName},
    {"Scan for barcode", APPICON_Barcode, &Actions::photoScanBarcode},
    {"Hide", APPICON_Location4, &Actions::photoHide},
    {"Unhide", APPICON_Location4, &Actions::photoUnhide},
    {"Delete", APPICON_Cross, &Actions::photoDelete},
    {"Delete and Rollback", APPICON_Cross, &Actions::photoDeleteAndRollback},
    {"Open in editor", APPICON_ImagePencil, &Actions::photoEdit},
    {"Browse to folder", APPICON_FolderOpenImage, &Actions::photoBrowse},
};

}  // namespace

PhotoMenu::PhotoMenu(Actions* actions, QWidget* parent) : QMenu(parent), m_actions(actions) {
  m_entries = menu_add_entries(this, m_actions, PHOTO_ENTRIES);
  menu_enable(m_entries, 0);
  // Covers openings that go through neither popup function.
  connect(this, &QMenu::aboutToShow, this, &PhotoMenu::updateForSelection);
}

void PhotoMenu::setPhoto(gridphoto_t* photo) {
  m_actions->selectPhoto(photo);
  updateForSelection();
}

void PhotoMenu::setPhoto(const QItemSelection& selected, const QItemSelection&) {
  m_actions->selectPhotoList(menu_selected_rows(sender(), selected));
  updateForSelection();
}

void PhotoMenu::popupFromTable(const QPoint& pos) {
  auto* view = qobject_cast<QAbstractItemView*>(sender());
  if (!view) return;
  m_actions->selectPhotoList(menu_view_rows(view));
  updateForSelection();
  // The position is taken as relative to the viewport, as customContextMenuRequested gives it for
  // scroll areas.
  popup(view->viewport()->mapToGlobal(pos));
}

void PhotoMenu::popupFromScene(gridphoto_t* photo, const QPoint& global) {
  m_actions->selectPhoto(photo);
  updateForSelection();
  popup(global);
}

// Worked out on every update: the rule is a few comparisons, and a photo's place
// and flags change under the same selection as it is downloaded or hidden.
void PhotoMenu::updateForSelection() {
  const photoselection_t& sel = m_actions->photoSelection();
  const gridphoto_t* p = sel.photo;
  // Placeholder for an empty selection; the mask is then 0 whatever it holds.
  photomenustate_t state{PHOTOLOCATION_Unknown, false, false, false};
  if (p) state = {p->photo.location, p->saved, p->photo.is_image, p->photo.is_hidden};
  menu_enable(m_entries, photomenu_enabled(p != nullptr, sel.mode, state));
}

}  // namespace zu
