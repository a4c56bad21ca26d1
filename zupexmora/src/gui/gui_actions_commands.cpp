// The commands: each one grid action (or one call of another service) on one of
// the object's selections, or on a selection made for the command alone.
#include <QThread>
#include <algorithm>
#include <vector>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/gui_mainwindow.h"
#include "gui/model/model_cameragrid.h"
#include "gui/model/model_photogrid.h"
#include "gui/model/model_text.h"
#include "gui/widget/widget_main.h"
#include "zu/app/app_context.h"
#include "zu/app/app_network.h"
#include "zu/app/app_qt.h"
#include "zu/core/core_filesys.h"
#include "zu/grid/grid_transfer.h"

namespace zu {

namespace {

// A selection made for one command, freed when the command ends.
struct allcameras_t {
  // Camera selections have their own init and free functions, so they cannot use the template
  // below.
  cameraselection_t sel;
  allcameras_t() {
    cameraselection_init(sel);
    sel.mode = CAMERASELECTION_All;
  }
  ~allcameras_t() { cameraselection_free(sel); }
};

// The node, photo or barcode counterpart of allcameras_t. The constructor takes the mode as a
// plain number because each selection type has its own enum. Hand sel on by reference: a copy of
// this struct would run selection_free a second time on the same contents.
template <class S>
struct scopedselection_t {
  S sel;
  explicit scopedselection_t(u32 mode) {
    selection_init(sel);
    sel.mode = decltype(sel.mode)(mode);
  }
  ~scopedselection_t() { selection_free(sel); }
};
// These must match the mode enums of the node, photo and barcode selections, to which they are
// cast unchecked. The list selection in gui_actions.cpp relies on the same 1 and 2.
constexpr u32 SELECTION_Single = 1, SELECTION_Multiple = 2, SELECTION_All = 3;

// The photo of a Single selection, else null.
gridphoto_t* single_photo(const photoselection_t& sel) {
  return sel.mode == PHOTOSELECTION_Single ? sel.photo : nullptr;
}

// Accepts null, so callers can pass a selection's photo or a barcode's photo unchecked. A photo
// that is not saved, or is not an image, cannot be shown.
bool viewable(const gridphoto_t* photo) { return photo && photo->photo.is_image && photo->saved; }

}  // namespace

// The result holds a bare pointer to this object and must not be used after the object is gone. A
// preset applied through it acts on this object's camera selection, as its property slots do.
camerapresetactions_t Actions::presetActions() {
  camerapresetactions_t a{};
  a.userctx = this;
  // The lambda captures nothing and gets its object back through the user context. The table is
  // indexed by preset property, so its order must follow that enum: index 5 gives MeteringMode,
  // for instance. ProgramMode has no entry, so a preset cannot set it here.
  a.set = [](void* u, camerapresetproperty_t property, const string_t& text) {
    // Preset properties and camera properties are numbered differently.
    static const camerapropertytype_t TYPES[CAMERAPRESETPROPERTY_Count] = {
        CAMERAPROPERTYTYPE_Aperture,     CAMERAPROPERTYTYPE_ShutterSpeed,      CAMERAPROPERTYTYPE_ISO,
        CAMERAPROPERTYTYPE_Exposure,     CAMERAPROPERTYTYPE_Quality,           CAMERAPROPERTYTYPE_MeteringMode,
        CAMERAPROPERTYTYPE_WhiteBalance, CAMERAPROPERTYTYPE_ColourTemperature, CAMERAPROPERTYTYPE_FocusMode,
        CAMERAPROPERTYTYPE_DriveMode,    CAMERAPROPERTYTYPE_Storage,           CAMERAPROPERTYTYPE_MirrorLockup,
        CAMERAPROPERTYTYPE_PixelShiftMode};
    // A property number at or past the count is dropped, which keeps the index inside the table.
    if (property < CAMERAPRESETPROPERTY_Count) static_cast<Actions*>(u)->setProperty(TYPES[property], qtext(text));
  };
  return a;
}

// Cameras ------------------------------------------------------------------------------

void Actions::cameraConnect() { grid_camera_connect(grid(), m_cameraSelection); }
void Actions::cameraDisconnect() { grid_camera_disconnect(grid(), m_cameraSelection); }

void Actions::cameraShoot() {
  // Sent before the grid gets the command, so directly connected listeners have run by the time
  // the shot is asked for.
  Q_EMIT aboutToShoot();
  grid_camera_shoot(grid(), m_cameraSelection);
}

void Actions::cameraMultiShoot() {
  Q_EMIT aboutToShoot();
  // Acts on all cameras through a temporary selection, leaving the object's own selection and its
  // listeners undisturbed.
  allcameras_t all;
  grid_camera_shoot(grid(), all.sel);
}

void Actions::cameraAutofocus() { grid_camera_autofocus(grid(), m_cameraSelection); }
void Actions::cameraIdentify() { grid_camera_identify(grid(), m_cameraSelection); }

void Actions::cameraSetShutterButtonOff() {
  grid_camera_set_shutter_button(grid(), m_cameraSelection, CAMERASHUTTERBUTTONSTATE_Off);
}
void Actions::cameraSetShutterButtonHalf() {
  grid_camera_set_shutter_button(grid(), m_cameraSelection, CAMERASHUTTERBUTTONSTATE_Half);
}
void Actions::cameraSetShutterButtonFull() {
  grid_camera_set_shutter_button(grid(), m_cameraSelection, CAMERASHUTTERBUTTONSTATE_Full);
}

// Two grid commands back to back with no wait between them. The order matters: Off has to come
// last, or the button would be left at Full.
void Actions::cameraPressShutterButton() {
  grid_camera_set_shutter_button(grid(), m_cameraSelection, CAMERASHUTTERBUTTONSTATE_Full);
  grid_camera_set_shutter_button(grid(), m_cameraSelection, CAMERASHUTTERBUTTONSTATE_Off);
}

void Actions::cameraPowerZoomTele() {
  log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "powerzoom to: tele");
  grid_camera_power_zoom(grid(), m_cameraSelection, CAMERAPOWERZOOMDIRECTION_Tele1);
}

void Actions::cameraPowerZoomWide() {
  log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "powerzoom to: wide");
  grid_camera_power_zoom(grid(), m_cameraSelection, CAMERAPOWERZOOMDIRECTION_Wide1);
}

void Actions::cameraPowerZoomPosition(int position) {
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "powerzoom to: %d", position);
  grid_camera_power_zoom_position(grid(), m_cameraSelection, position);
}

void Actions::cameraPowerZoomStop() {
  log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "stop powerzoom");
  grid_camera_power_zoom_stop(grid(), m_cameraSelection);
}

void Actions::cameraLiveviewFocusNear1() { grid_camera_liveview_focus(grid(), m_cameraSelection, LIVEVIEWFOCUSSTEP_Near1); }
void Actions::cameraLiveviewFocusNear2() { grid_camera_liveview_focus(grid(), m_cameraSelection, LIVEVIEWFOCUSSTEP_Near2); }
void Actions::cameraLiveviewFocusNear3() { grid_camera_liveview_focus(grid(), m_cameraSelection, LIVEVIEWFOCUSSTEP_Near3); }
void Actions::cameraLiveviewFocusFar1() { grid_camera_liveview_focus(grid(), m_cameraSelection, LIVEVIEWFOCUSSTEP_Far1); }
void Actions::cameraLiveviewFocusFar2() { grid_camera_liveview_focus(grid(), m_cameraSelection, LIVEVIEWFOCUSSTEP_Far2); }
void Actions::cameraLiveviewFocusFar3() { grid_camera_liveview_focus(grid(), m_cameraSelection, LIVEVIEWFOCUSSTEP_Far3); }

void Actions::cameraLiveviewPosition(int x, int y) { grid_camera_liveview_position(grid(), m_cameraSelection, x, y); }
void Actions::cameraEnableLiveview(bool on) { grid_camera_enable_liveview(grid(), m_cameraSelection, on); }
void Actions::cameraEnableLiveviewZoom(bool on) { grid_camera_enable_liveview_zoom(grid(), m_cameraSelection, on); }
void Actions::cameraEnableLiveviewDOF(bool on) { grid_camera_enable_liveview_dof(grid(), m_cameraSelection, on); }
void Actions::cameraEnableVideo(bool on) { grid_camera_enable_video(grid(), m_cameraSelection, on); }
// Both frame rates travel in one grid call. This slot fills the first and passes -1 for the video
// rate; the next slot does the reverse.
void Actions::cameraSetLiveviewFPS(int fps) { grid_camera_set_liveview_fps(grid(), m_cameraSelection, fps, -1); }
void Actions::cameraSetLiveviewVideoFPS(int fps) { grid_camera_set_liveview_fps(grid(), m_cameraSelection, -1, fps); }

void Actions::cameraSetBulbTimer(double seconds) {
  // Takes no selection, so the timer is set for the grid as a whole. The cast cuts off fractions
  // of a millisecond: 2.5 seconds gives 2500, and 0.0015 gives 1.
  grid_set_bulb_timer(grid(), s64(seconds * 1000.0), TIMEUNIT_Milliseconds);
}

void Actions::cameraSetOrientation(orientation_t orientation) {
  grid_camera_set_orientation(grid(), m_cameraSelection, orientation);
}

void Actions::cameraRename() {
  // A name is given to one camera only, so in the other modes the command ends before any dialog,
  // even when a current camera is set.
  gridcamera_t* camera = m_cameraSelection.mode == CAMERASELECTION_Single ? m_cameraSelection.camera : nullptr;
  if (!camera) return;
  QString name;
  if (!prompts().getText(senderWidget(), QStringLiteral("Rename Camera"), QStringLiteral("Specify new name for camera:"),
                         qtext(camerametadatarecord_get(camera->camera.metadata).name), name))
    return;
  grid_camera_rename(grid(), camera, scopedtext_t(name));
}

void Actions::cameraSetGroup() {
  // Unlike renaming, this works on several cameras at once. Only a Single selection has one
  // current group to offer; in the other modes the dialog starts empty. The string is both the
  // text offered and the answer.
  QString group;
  if (m_cameraSelection.mode == CAMERASELECTION_Single) {
    if (!m_cameraSelection.camera) return;
    group = qtext(camerametadatarecord_get(m_cameraSelection.camera->camera.metadata).group);
  }
  if (!prompts().getText(senderWidget(), QStringLiteral("Set Camera Group"),
                         QStringLiteral("Specify new group for camera:"), group, group))
    return;
  grid_camera_set_group(grid(), m_cameraSelection, scopedtext_t(group));
}

void Actions::cameraSetTriggerIndex() {
  // Follows the same pattern as the group: a Single selection offers the camera's present index,
  // the other modes offer 0, and a Single selection without a camera ends before the dialog.
  int index = 0;
  if (m_cameraSelection.mode == CAMERASELECTION_Single) {
    if (!m_cameraSelection.camera) return;
    index = camerametadatarecord_get(m_cameraSelection.camera->camera.metadata).trigger_index;
  }
  if (!prompts().getInt(senderWidget(), QStringLiteral("Set Camera Trigger Index"),
                        QStringLiteral("Specify new trigger index for camera:"), index, CAMERATRIGGERINDEX_Min, CAMERATRIGGERINDEX_Max, 1, index))
    return;
  grid_camera_set_trigger_index(grid(), m_cameraSelection, index);
}

void Actions::cameraFormat() {
  if (prompts().confirmFormat()) grid_camera_format(grid(), m_cameraSelection);
}

void Actions::cameraFormatAll() {
  // The object's own selection plays no part here. The temporary one is freed whether or not the
  // user confirms.
  allcameras_t all;
  if (prompts().confirmFormat()) grid_camera_format(grid(), all.sel);
}

// Nothing is sent to the grid; the index is read when a latch is engaged or released. Engaging
// with 1, setting 2 and then releasing would release latch 2, so keep the index unchanged between
// the two.
void Actions::cameraSetLatchIndex(int index) { m_latchIndex = index; }

void Actions::cameraSetTriggerInterval(int milliseconds) {
  // The value is kept twice: in the application options, and in this object, whose copy
  // cameraReleaseTrigger reads. Other Actions objects keep the interval they had.
  appcontext_options(*m_context)->triggerInterval = milliseconds;
  m_triggerInterval = milliseconds;
}

void Actions::cameraEngageLatch() { grid_camera_engage_latch(grid(), m_cameraSelection, m_latchIndex); }
// Goes by the latch index alone, so a camera selection changed since the latch was engaged makes
// no difference to this call.
void Actions::cameraReleaseLatch() { grid_camera_release_latch(grid(), m_latchIndex); }
void Actions::cameraEngageTrigger() { grid_camera_engage_trigger(grid(), m_cameraSelection); }
void Actions::cameraReleaseTrigger() { grid_camera_release_trigger(grid(), m_triggerInterval); }
void Actions::cameraCancelTrigger() { grid_camera_cancel_trigger(grid()); }

// The cameras hold the engaged trigger while the window waits; no tick runs.
void Actions::cameraSynchronisedTrigger() {
  cameraEngageTrigger();
  // The argument is in seconds. This thread handles no events until the sleep ends, and the
  // release uses the interval last set on this object.
  QThread::sleep(1);
  cameraReleaseTrigger();
}

// Camera properties ----------------------------------------------------------------------

void Actions::setProperty(camerapropertytype_t type, const QString& value) {
  // The value slots and the presets both end here. The text is passed on as it came, with no check
  // against the values a camera allows.
  grid_camera_set_property(grid(), m_cameraSelection, type, scopedtext_t(value));
}

void Actions::stepProperty(camerapropertytype_t type, s32 step) {
  grid_camera_increment_property(grid(), m_cameraSelection, type, step);
}

// Defines three slots for one property: the first argument forms the slot names, the second the
// property type. ISO gives cameraSetISO, cameraDecrISO with step -1 and cameraIncrISO with step 1.
// The class declaration lists the slots by hand, so a new property needs its three declarations
// there as well.
#define ZU_PROPERTY_SLOTS(Name, Type)                                                          \
  void Actions::cameraSet##Name(const QString& value) { setProperty(CAMERAPROPERTYTYPE_##Type, value); } \
  void Actions::cameraDecr##Name() { stepProperty(CAMERAPROPERTYTYPE_##Type, -1); }           \
  void Actions::cameraIncr##Name() { stepProperty(CAMERAPROPERTYTYPE_##Type, 1); }
ZU_PROPERTY_SLOTS(Aperture, Aperture)
ZU_PROPERTY_SLOTS(ShutterSpeed, ShutterSpeed)
ZU_PROPERTY_SLOTS(ISO, ISO)
ZU_PROPERTY_SLOTS(Exposure, Exposure)
ZU_PROPERTY_SLOTS(Quality, Quality)
ZU_PROPERTY_SLOTS(ProgramMode, ProgramMode)
ZU_PROPERTY_SLOTS(MeteringMode, MeteringMode)
ZU_PROPERTY_SLOTS(FocusMode, FocusMode)
ZU_PROPERTY_SLOTS(DriveMode, DriveMode)
ZU_PROPERTY_SLOTS(WhiteBalance, WhiteBalance)
ZU_PROPERTY_SLOTS(ColourTemperature, ColourTemperature)
ZU_PROPERTY_SLOTS(Storage, Storage)
ZU_PROPERTY_SLOTS(MirrorLockup, MirrorLockup)
ZU_PROPERTY_SLOTS(PixelShiftMode, PixelShiftMode)
#undef ZU_PROPERTY_SLOTS

// The whole grid -------------------------------------------------------------------------

void Actions::detectCameras() { grid_detect_cameras(grid()); }

void Actions::syncClocks() {
  // Clocks are synchronised on all cameras whatever is selected, and checkClocks covers the same
  // set.
  allcameras_t all;
  grid_sync_clocks(grid(), all.sel, 0, TIMEUNIT_Milliseconds);
}

void Actions::checkClocks() {
  allcameras_t all;
  grid_check_clocks(grid(), all.sel);
}

void Actions::syncBatchNumber() { grid_sync_batch_number(grid()); }

// Nodes ----------------------------------------------------------------------------------

void Actions::nodeRename() {
  // Works like cameraRename: just one node can be renamed, and a cancelled dialog changes nothing.
  gridnode_t* node = m_nodeSelection.mode == NODESELECTION_Single ? m_nodeSelection.node : nullptr;
  if (!node) return;
  QString name;
  if (!prompts().getText(senderWidget(), QStringLiteral("Rename Node"), QStringLiteral("Specify new name for node:"),
                         qtext(node->name), name))
    return;
  grid_node_rename(grid(), node, scopedtext_t(name));
}

// The node selection also follows the camera selection, so after a camera has been picked these
// commands act on that camera's node.
void Actions::nodeReconnect() { grid_node_reconnect(grid(), m_nodeSelection); }
void Actions::nodeRemove() { grid_node_remove(grid(), m_nodeSelection); }
void Actions::nodeTransferLog() { grid_node_transfer_log(grid(), m_nodeSelection); }
void Actions::nodeSetNetworkMode(gridnetworkmode_t mode) { grid_node_set_network_mode(grid(), m_nodeSelection, mode); }

void Actions::nodeAdd() {
  QString address;
  if (!prompts().getText(senderWidget(), QStringLiteral("Add Node"), QStringLiteral("Specify IP address of node:"),
                         QString(), address))
    return;
  // Trimmed before the check, so an address pasted with spaces around it is accepted. The refusal
  // below quotes the text as it was typed.
  scopedtext_t text(address.trimmed());
  // The text becomes the node's key and its endpoint: anything but a plain IPv4
  // address would build an endpoint nobody can link or answer from.
  if (!grid_is_ipv4_address(text)) {
    prompts().refuse(senderWidget(), prompts_warning_title(),
                     QStringLiteral("'%1' is not an IPv4 address such as 192.168.1.20.").arg(address));
    return;
  }
  // A node is added through the network service, not by a direct grid call like the other node
  // commands.
  appnetwork_add_node(*appcontext_network(*m_context), text);
}

// The four clean commands all come through here, so none of them reaches the grid without the
// user's consent.
void Actions::cleanNodes(const nodeselection_t& selection) {
  if (prompts().confirmClean()) grid_node_clean(grid(), selection);
}

void Actions::nodeClean() { cleanNodes(m_nodeSelection); }

void Actions::nodeCleanLocal() {
  scopedselection_t<nodeselection_t> local(SELECTION_Single);
  // The local node is taken from the grid at the moment of the command, independent of the node
  // selected.
  local.sel.node = grid().local_node;
  cleanNodes(local.sel);
}

void Actions::nodeCleanRemote() {
  scopedselection_t<nodeselection_t> remote(SELECTION_Multiple);
  const array_t<gridnode_t*>& nodes = grid_node_list(grid());
  // Collects the nodes marked as network nodes; the others are left out.
  for (u64 i = 0; i < array_size(nodes); ++i)
    if ((*array_get(nodes, i))->is_network) array_append(remote.sel.nodes, *array_get(nodes, i));
  // Keeps the convention of a list selection, where the current node is the first of the list.
  // With no network nodes the list stays empty and the node is not set.
  if (array_not_empty(remote.sel.nodes)) remote.sel.node = *array_get(remote.sel.nodes, 0);
  cleanNodes(remote.sel);
}

void Actions::nodeCleanAll() {
  scopedselection_t<nodeselection_t> all(SELECTION_All);
  cleanNodes(all.sel);
}

// Photos ---------------------------------------------------------------------------------

void Actions::photoDownload() { grid_photo_download(grid(), m_photoSelection); }
void Actions::photoTransfer() { grid_photo_transfer(grid(), m_photoSelection); }

void Actions::photoReshoot() {
  // A reshoot announces itself like any other shot, before the grid is asked.
  Q_EMIT aboutToShoot();
  grid_photo_reshoot(grid(), m_photoSelection);
}

void Actions::photoHide() { grid_photo_set_hidden(grid(), m_photoSelection, true); }
void Actions::photoUnhide() { grid_photo_set_hidden(grid(), m_photoSelection, false); }

void Actions::photoRecomputeName() {
  grid_photo_recompute_name(grid(), m_photoSelection);
}

void Actions::photoRename() {
  gridphoto_t* photo = single_photo(m_photoSelection);
  if (!photo) return;
  QString name;
  // The dialog offers the name as gridphoto_shown_name gives it, which is not read directly from
  // the name field that showPhoto logs.
  if (!prompts().getText(senderWidget(), QStringLiteral("Rename Photo"), QStringLiteral("Specify new name for photo:"),
                         qtext(gridphoto_shown_name(photo)), name))
    return;
  grid_photo_rename(grid(), photo, scopedtext_t(name));
}

// The photo must not be null, since its name is logged first; both callers test it with viewable.
// The connection is made before the signal is sent, or the first photo viewed would not reach the
// main window.
void Actions::showPhoto(gridphoto_t* photo) {
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "viewing: %s", string_cstr(photo->photo.name));
  if (!m_viewPhotoConnected) connectViewPhoto();
  Q_EMIT viewPhoto(photo);
}

void Actions::connectViewPhoto() {
  GUIApplication* app = GUIApplication::running();
  if (!zu_ASSERT(app != nullptr)) return;
  MainWindow* window = app->window();
  if (!zu_ASSERT(window != nullptr)) return;
  // Without a central widget the method gives up but leaves the flag unset, so the next photo
  // shown tries again.
  MainWidget* central = window->mainWidget();
  if (!central) return;
  connect(this, &Actions::viewPhoto, central, &MainWidget::handleViewPhoto);
  // Set only after connecting. Without the flag, each view would add one more connection and the
  // handler would run once for each of them.
  m_viewPhotoConnected = true;
}

void Actions::photoView() {
  // In the other modes, or when the photo cannot be shown, nothing happens and no message appears.
  gridphoto_t* photo = single_photo(m_photoSelection);
  if (viewable(photo)) showPhoto(photo);
}

void Actions::deletePhotos(const photoselection_t& selection) {
  // The question is given the selection itself, and its answer carries two decisions: whether to
  // delete at all, and whether the files go too.
  deleteanswer_t answer = prompts().confirmDelete(selection);
  if (answer.accepted) grid_photo_delete(grid(), selection, answer.delete_files);
}

void Actions::photoDelete() { deletePhotos(m_photoSelection); }

void Actions::photoDeleteAll() {
  scopedselection_t<photoselection_t> all(SELECTION_All);
  deletePhotos(all.sel);
}

// One question for every selected photo. Each is rolled back, the latest first, so
// the numbering ends where the earliest of them was taken.
void Actions::photoDeleteAndRollback() {
  if (!selection_is_valid(m_photoSelection)) return;
  array_t<gridphoto_t*> photos;
  array_init(photos);
  // Turns a selection of whatever mode into a plain list of photos. The pointers are then copied
  // to a vector for sorting, after which the array can be freed.
  grid_resolve_photos(grid(), m_photoSelection, photos);
  std::vector<gridphoto_t*> order(array_size(photos));
  for (u64 i = 0; i < array_size(photos); ++i) order[i] = *array_get(photos, i);
  array_free(photos);
  // A valid selection may still resolve to no photos, and then there is nothing to ask about.
  if (order.empty()) return;
  // Highest index first: photos 4, 9 and 7 are handled as 9, 7, 4.
  std::sort(order.begin(), order.end(), [](const gridphoto_t* a, const gridphoto_t* b) { return a->index > b->index; });
  QStringList names;
  // Walked backwards, so the question names the earliest photo first: 4, 7, 9 in that example.
  for (auto it = order.rbegin(); it != order.rend(); ++it) names << qtext((*it)->photo.name);
  // The outer quotes are in the text and the inner ones come from the join, so names A and B read
  // as photos 'A', 'B'. Both values go into one arg call, which keeps a %1 inside a photo's name
  // from being replaced.
  const QString text = QStringLiteral(
                           "This will delete %1 '%2' and all subsequent photos, and rollback to before they were "
                           "taken.\nAre you sure you want to continue?")
                           .arg(order.size() == 1 ? QStringLiteral("photo") : QStringLiteral("photos"),
                                names.join(QStringLiteral("', '")));
  if (!prompts().warn(nullptr, prompts_warning_title(), text)) return;
  // By the question's own wording a rollback also takes the subsequent photos, so starting with
  // the earliest could remove the others before the loop reached them.
  for (gridphoto_t* photo : order) {
    scopedselection_t<photoselection_t> one(PHOTOSELECTION_Single);
    one.sel.photo = photo;
    grid_photo_delete_and_rollback(grid(), one.sel);
  }
}

void Actions::photoScanBarcode() {
  if (!selection_is_valid(m_photoSelection)) return;
  appbarcode_t& scanner = *appcontext_barcode(*m_context);
  if (m_photoSelection.mode == PHOTOSELECTION_Single) {
    appbarcode_scan_photo(scanner, m_photoSelection.photo);
    return;
  }
  // A selection of all photos carries no list of its own from the selection slots, so the grid's
  // list is used; a Multiple selection brings its own.
  const array_t<gridphoto_t*>& photos =
      m_photoSelection.mode == PHOTOSELECTION_All ? grid_photo_list(grid()) : m_photoSelection.photos;
  for (u64 i = 0; i < array_size(photos); ++i) appbarcode_scan_photo(scanner, *array_get(photos, i));
}

void Actions::photoEdit() {
  gridphoto_t* photo = single_photo(m_photoSelection);
  if (!photo) return;
  const appoptions_t& options = *appcontext_options(*m_context);
  path_t file;
  path_init(file);
  string_set(file.path, photo->photo.file_path.path);
  // An editor chosen but not named leaves the photo to the desktop, not to nothing.
  if (options.useCustomEditor && string_not_empty(options.customEditor))
    shell_open_path_with(file, options.customEditor);
  else
    shell_edit_path(file);
  // Both branches meet here, so the path is freed whichever editor was used.
  path_free(file);
}

void Actions::photoBrowse() {
  gridphoto_t* photo = single_photo(m_photoSelection);
  // The photo's own folder is opened only if it is set and still exists. In the other cases,
  // including no single photo, the configured photo folder is opened instead.
  if (photo && string_not_empty(photo->photo.file_path.directory.path) &&
      filesys_exists(photo->photo.file_path.directory)) {
    shell_open_path(photo->photo.file_path.directory);
    return;
  }
  const path_t& folder = appcontext_options(*m_context)->photoPath;
  // Created on demand, so that the call below has a folder to open.
  if (!filesys_exists(folder)) filesys_mkdir(folder);
  shell_open_path(folder);
}

void Actions::photoDownloadAll() {
  // Like the other commands for all photos, this builds its own selection and leaves the one shown
  // in the table as it is.
  scopedselection_t<photoselection_t> all(SELECTION_All);
  grid_photo_download(grid(), all.sel);
}

void Actions::photoTransferAll() {
  scopedselection_t<photoselection_t> all(SELECTION_All);
  grid_photo_transfer(grid(), all.sel);
}

void Actions::photoHideAll() {
  scopedselection_t<photoselection_t> all(SELECTION_All);
  grid_photo_set_hidden(grid(), all.sel, true);
}

void Actions::photoUnhideAll() {
  scopedselection_t<photoselection_t> all(SELECTION_All);
  grid_photo_set_hidden(grid(), all.sel, false);
}

// This and the next command take no selection and concern the whole grid.
void Actions::photoRestoreAll() { grid_photo_restore_all(grid()); }
void Actions::photoCancelTransfers() { grid_photo_cancel_transfers(grid()); }

// Barcodes -------------------------------------------------------------------------------

void Actions::barcodeActivate() {
  gridbarcode_t* barcode =
      m_barcodeSelection.mode == BARCODESELECTION_Single ? m_barcodeSelection.barcode : nullptr;
  if (!barcode) return;
  // Activating a barcode makes its text the current one in the options, as if it had been entered
  // again. The sequence and batch numbers restart at 1 only where their options ask for it.
  appoptions_t& options = *appcontext_options(*m_context);
  string_set(options.barcode, barcode->text);
  if (options.resetSequenceNumOnEdit) grid_set_sequence_num(grid(), 1);
  if (options.resetBatchNumOnEdit) grid_set_batch_num(grid(), 1);
  // Comes last, when the barcode text is in place and the numbers have been reset.
  appoptions_apply(options);
}

void Actions::barcodeView() {
  gridbarcode_t* barcode =
      m_barcodeSelection.mode == BARCODESELECTION_Single ? m_barcodeSelection.barcode : nullptr;
  // A barcode need not have a photo; viewable turns null away before showPhoto would read it.
  if (barcode && viewable(barcode->photo)) showPhoto(barcode->photo);
}

void Actions::barcodeHide() { grid_barcode_set_hidden(grid(), m_barcodeSelection, true); }
void Actions::barcodeUnhide() { grid_barcode_set_hidden(grid(), m_barcodeSelection, false); }

void Actions::barcodeHideAll() {
  // Hides all barcodes without touching the selection; barcodeUnhideAll is the same call with the
  // flag reversed.
  scopedselection_t<barcodeselection_t> all(SELECTION_All);
  grid_barcode_set_hidden(grid(), all.sel, true);
}

void Actions::barcodeUnhideAll() {
  scopedselection_t<barcodeselection_t> all(SELECTION_All);
  grid_barcode_set_hidden(grid(), all.sel, false);
}

}  // namespace zu
