// The command object's selections, row activation and what its commands share;
// the commands themselves are in gui_actions_commands.cpp.
#include "gui/gui_actions.h"

#include <QWidget>

#include "gui/model/model_text.h"
#include "zu/app/app_context.h"

namespace zu {

namespace {

// Reads the rows' records in row order; rows without one are skipped.
template <class T>
void rows_to_list(const QModelIndexList& rows, array_t<T*>& out) {
  // Appends without emptying the list first and without dropping duplicates, so a row given twice
  // is listed twice.
  for (const QModelIndex& row : rows)
    if (T* record = gui_record<T>(row)) array_append(out, record);
}

// Node, photo and barcode selections take lists alike.
template <class T, class S>
void select_list(S& sel, T* S::*current, array_t<T*> S::*list, const QModelIndexList& rows) {
  // Only some fields are written below, so the old selection has to be cleared first. With no
  // rows, just the mode is set.
  selection_clear(sel);
  // Each selection type has its own mode enum, so the mode is cast from a number. This holds only
  // while 1 is Single and 2 is Multiple in each of them.
  sel.mode = decltype(sel.mode)(1);  // Single
  if (rows.size() == 1) {
    sel.*current = gui_record<T>(rows.first());
  } else if (rows.size() > 1) {
    sel.mode = decltype(sel.mode)(2);  // Multiple
    rows_to_list(rows, sel.*list);
    // The current record is the first one kept in the list, not the first row's. If row 0 of three
    // has no record, row 1's becomes current, and the mode stays Multiple even if one record is
    // left.
    sel.*current = array_not_empty(sel.*list) ? *array_get(sel.*list, 0) : nullptr;
  }
}

template <class T, class S>
void select_one(S& sel, T* S::*current, T* record) {
  // A null record is accepted and gives a Single selection of nothing, which the commands have to
  // check for.
  selection_clear(sel);
  sel.mode = decltype(sel.mode)(1);
  sel.*current = record;
}

}  // namespace

Actions::Actions(QObject* parent) : QObject(parent), m_context(new appcontext_t{}) {
  gui_register_metatypes();
  appcontext_acquire(*m_context);
  selection_init(m_barcodeSelection);
  cameraselection_init(m_cameraSelection);
  selection_init(m_nodeSelection);
  selection_init(m_photoSelection);
  m_prompts = std::make_unique<DialogPrompts>();
  // Puts the four selections in Single mode with a null record. The context is acquired and the
  // selections are initialised by now, as these calls clear them first.
  selectBarcode(nullptr);
  selectCamera(nullptr);
  selectNode(nullptr);
  selectPhoto(nullptr);
}

Actions::~Actions() {
  m_prompts.reset();
  selection_free(m_barcodeSelection);
  cameraselection_free(m_cameraSelection);
  selection_free(m_nodeSelection);
  selection_free(m_photoSelection);
  appcontext_release(*m_context);
  delete m_context;
}

grid_t& Actions::grid() const { return *appcontext_grid(*m_context); }

// The override is looked up on each call, so one installed after this object was built still takes
// effect.
ActionsPrompts& Actions::prompts() const {
  ActionsPrompts* p = actions_prompts_override();
  return p ? *p : *m_prompts;
}

// sender() is null outside a signal's delivery, and the cast gives null for a sender that is no
// widget, such as a QAction. Dialogs then get a null parent.
QWidget* Actions::senderWidget() const { return qobject_cast<QWidget*>(sender()); }

gridphoto_t* Actions::currentPhoto() const { return m_photoSelection.photo; }

// Selections ---------------------------------------------------------------------------

void Actions::followCamera(gridcamera_t* camera) {
  if (camera) selectNode(camera->node);
}

// Replaces the camera alone: mode, group and list stay as they are, and the node selection does
// not follow.
void Actions::setCamera(gridcamera_t* camera) {
  m_cameraSelection.camera = camera;
  Q_EMIT cameraSelectionChanged();
}

void Actions::selectCamera(gridcamera_t* camera) {
  cameraselection_clear(m_cameraSelection);
  m_cameraSelection.mode = CAMERASELECTION_Single;
  m_cameraSelection.camera = camera;
  // The node selection moves before cameraSelectionChanged is sent, so its listeners find both
  // selections up to date. A null camera leaves the node selection alone.
  followCamera(camera);
  Q_EMIT cameraSelectionChanged();
}

void Actions::selectAllCameras(gridcamera_t* camera) {
  cameraselection_clear(m_cameraSelection);
  m_cameraSelection.mode = CAMERASELECTION_All;
  m_cameraSelection.camera = camera;
  followCamera(camera);
  Q_EMIT cameraSelectionChanged();
}

void Actions::selectCameraGroup(const QString& group, gridcamera_t* camera) {
  cameraselection_clear(m_cameraSelection);
  m_cameraSelection.mode = CAMERASELECTION_Group;
  m_cameraSelection.camera = camera;
  string_set(m_cameraSelection.group, scopedtext_t(group));
  followCamera(camera);
  Q_EMIT cameraSelectionChanged();
}

void Actions::selectCameraList(const QModelIndexList& rows) {
  if (rows.size() == 1) {
    selectCamera(gui_record<gridcamera_t>(rows.first()));
    // selectCamera has already sent the signal, so going on would send it twice.
    return;
  }
  cameraselection_clear(m_cameraSelection);
  m_cameraSelection.mode = CAMERASELECTION_Single;
  if (rows.size() > 1) {
    m_cameraSelection.mode = CAMERASELECTION_Multiple;
    // Taken straight from the first row, while the list keeps only rows that have a record. When
    // this is null, the node selection stays where it was.
    m_cameraSelection.camera = gui_record<gridcamera_t>(rows.first());
    rows_to_list(rows, m_cameraSelection.cameras);
    followCamera(m_cameraSelection.camera);
  }
  Q_EMIT cameraSelectionChanged();
}

void Actions::selectNode(gridnode_t* node) {
  select_one(m_nodeSelection, &nodeselection_t::node, node);
  Q_EMIT nodeSelectionChanged();
}

void Actions::selectNodeList(const QModelIndexList& rows) {
  select_list(m_nodeSelection, &nodeselection_t::node, &nodeselection_t::nodes, rows);
  Q_EMIT nodeSelectionChanged();
}

void Actions::selectPhoto(gridphoto_t* photo) {
  select_one(m_photoSelection, &photoselection_t::photo, photo);
  Q_EMIT photoSelectionChanged();
}

void Actions::selectPhotoList(const QModelIndexList& rows) {
  select_list(m_photoSelection, &photoselection_t::photo, &photoselection_t::photos, rows);
  Q_EMIT photoSelectionChanged();
}

void Actions::selectBarcode(gridbarcode_t* barcode) {
  select_one(m_barcodeSelection, &barcodeselection_t::barcode, barcode);
  Q_EMIT barcodeSelectionChanged();
}

void Actions::selectBarcodeList(const QModelIndexList& rows) {
  select_list(m_barcodeSelection, &barcodeselection_t::barcode, &barcodeselection_t::barcodes, rows);
  Q_EMIT barcodeSelectionChanged();
}

// Row activation -----------------------------------------------------------------------

void Actions::barcodeActivate(const QModelIndex& index) {
  gridbarcode_t* barcode = gui_record<gridbarcode_t>(index);
  if (!barcode) return;
  // The overload without arguments works on the selection and wants Single mode, which
  // selectBarcode sets.
  selectBarcode(barcode);
  barcodeActivate();
}

void Actions::photoActivate(const QModelIndex& index) {
  gridphoto_t* photo = gui_record<gridphoto_t>(index);
  if (!photo) return;
  const photolocation_t where = photo->photo.location;
  // Photos at other locations are ignored before the selection changes.
  if (where != PHOTOLOCATION_Camera && where != PHOTOLOCATION_LocalDisk) return;
  selectPhoto(photo);
  if (photo->saved)
    photoView();
  else
    photoDownload();
}

void Actions::cameraActivate(const QModelIndex&) {}

void Actions::nodeActivate(const QModelIndex&) {}

}  // namespace zu
