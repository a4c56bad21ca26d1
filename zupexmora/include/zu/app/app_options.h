#pragma once
// The options record: every user setting of the application, kept in the JSON
// file "<stem>_options.json" of the data folder and pushed into the camera side.
// Read and written on the main thread only; a change counter tells the logic's
// tick that the options changed.
#include <string>
#include <vector>

#include "zu/camera/camera_ag.h"
#include "zu/camera/camera_options.h"
#include "zu/core/core_json.h"
#include "zu/core/core_path.h"
#include "zu/core/core_version.h"
#include "zu/grid/grid.h"
#include "zu/image/image_colour.h"

namespace zu {


// A switch the command line turned on for this run, with the value to keep in
// the file.
struct appoptions_t;
struct optionforce_t {
  bool appoptions_t::*member;
  bool file_value;
};
constexpr u32 APPOPTIONS_MAX_FORCED = 3;

struct appoptions_t {
  path_t photoPath;
  path_t backupPath;  // not kept in the file
  pathparts_t scriptFile;
  string_t applicationName, sessionName, uniqueTag, barcode, barcodeCameraFilter, customEditor,
      filenameExpression, filenameValidation, lastVersion, defaultStorage, defaultFocusMode, networkAddress,
      networkMACAddress, networkDiscoveryMode, networkMulticastGroup, apiServerEndpoint, apiPublisherEndpoint,
      lightroomServerEndpoint, lightroomPublisherEndpoint, cameraSelectionMode, cameraSelectionGroup;
  buffer_t barcodedbState, cameradbState, nodedbState, photodbState;
  s32 networkMode;  // gridnetworkmode_t
  s32 networkTransferMode, cardPreviewMode;  // gridtransfermode_t
  bool useCustomEditor, wakeScreenSaver, checkForUpdates, autoConnect, autoLoadScript, autoSynchroniseTime,
      autoScanBarcode, addBarcodeToMetadata /* not kept in the file */, filterBarcodeScanning, resetSequenceNum,
      resetSequenceNumOnEdit, resetBatchNum, resetBatchNumOnEdit, autofillSessionName, autofillUniqueTag,
      enableAPI, enableLightroomPlugin, enableNetwork, apiLiveviewConsumer, networkSendDiscovery,
      networkDistributeOptions, networkLiveviewConsumer, networkPriorityMode, showGrid, showHistogram,
      showHighlights, showQuickLoupe, showLiveviewQuickLoupe, showLiveviewIndicator, showPhotosOnCard,
      showMismatchWarning, showCameraLostPopup, showFilmstripPanel, showToolPanels, applyPhotoRotation,
      applyCameraRotation, mouseWheelFocus, enablePhotoDisplay, persistPhotos, startMinimised,
      allowShutdownFromLightroom, validateFilenames, confirmDeleteOperations;
  s32 triggerPort, networkPort, networkMaxTransfers, networkTransferSize, triggerInterval, nodeTimeout, sessionNum,
      sequenceNum, batchNum, defaultLiveviewFPS, defaultVideoFPS, reviewTime, lineHistory, fontSize, gridRows,
      gridColumns, photoSpacing, quickLoupeSize;
  colour_t backgroundColour, gridColour;
  version_t change;
  pathparts_t options_path, database_path, presets_path, scriptparameters_path;
  std::vector<std::string> sceneLayouts;  // one per display window
  optionforce_t forced[APPOPTIONS_MAX_FORCED];
  u32 num_forced;
};

void appoptions_init(appoptions_t& o);
void appoptions_free(appoptions_t& o);
void appoptions_defaults(appoptions_t& o);
void appoptions_load(appoptions_t& o);
// False (logged) when the file could not be written.
bool appoptions_save(appoptions_t& o);
// The same file saved for the sake of the sequence and batch numbers, which move
// with every photo: the change counter stays (nothing is to be reconfigured), the
// line is logged at Verbose, and a failure only when `report_failure` says so.
bool appoptions_save_numbering(appoptions_t& o, bool report_failure);
// The file's text read over the current values; false when it is no JSON object.
bool appoptions_read(appoptions_t& o, const string_t& text);
// The file's text into a locked writer; false when the writer cannot start it.
bool appoptions_write(appoptions_t& o, jsonwriter_t& w);
// Pushes the options into the grid, which hands them to every node; returns the
// change count before it moved.
s32 appoptions_apply(appoptions_t& o);
// The camera and grid options the options stand for.
void appoptions_to_camera(const appoptions_t& o, cameraoptions_t& out);
void appoptions_to_grid(const appoptions_t& o, gridoptions_t& out);
// Takes back what another node distributed, except the paths and the filename
// expression: those stay this machine's choice.
void appoptions_pull(appoptions_t& o, const cameraoptions_t& from);
void appoptions_pull(appoptions_t& o, const gridoptions_t& from);
// Turns a switch on for this run only: the file keeps the value it had, unless the
// switch is turned off again before the save.
void appoptions_force(appoptions_t& o, bool appoptions_t::*member);
void appoptions_scene_layout(const appoptions_t& o, u64 index, string_t& out);
void appoptions_set_scene_layout(appoptions_t& o, u64 index, const string_t& text);
void appoptions_clear_scene_layouts(appoptions_t& o);

void colour_from_json(colour_t& c, const jsonnode_t* node);
bool colour_to_json(const colour_t& c, jsonwriter_t& w, const string_t& name);

}  // namespace zu
