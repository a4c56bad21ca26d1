// The options record, its file and its push into the camera side.
#include "zu/app/app_options.h"
#include "zu/app/app_options_kept.h"

#include "app_options_tables.h"
#include "zu/app/app_cmdline.h"
#include "zu/app/app_context.h"
#include "zu/app/app_info.h"
#include "zu/app/app_qt.h"
#include "zu/core/core_base64.h"
#include "zu/core/core_context.h"
#include "zu/core/core_file.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_filesys_aside.h"
#include "zu/core/core_log.h"
#include "zu/core/core_scope.h"

namespace zu {

namespace {

using string_scope = scope_t<string_t, string_init, string_free>;
// The same text as the filenameExpression fallback in kStrings; the two have to be changed
// together. This one is what an emptied expression falls back to.
constexpr string_t kDefaultExpression = ZU_STR("PXM_[S]");

// The pictures folder plus the program's display name. The backup folder and the script path are
// built on this in appoptions_defaults.
void default_photo_folder(path_t& out) {
  qt_pictures_folder(out);
  path_append(out, get_appinfo()->display_name);
}

// Called both after reading and before writing, so neither a file nor an edit in memory can leave
// an empty expression in what is saved.
void ensure_expression(appoptions_t& o) {
  if (string_is_empty(o.filenameExpression)) string_set(o.filenameExpression, kDefaultExpression);
}

// The range check is done on 64 bits, before narrowing. For gridRows (1 to 1000) a value of
// 4294967297 becomes 1000; narrowed first, it would pass as 1.
s32 clamp_loaded(const optionkeys::intkey_t& k, s64 value) {
  if (value >= k.min && value <= k.max) return s32(value);
  const s32 clamped = value < k.min ? k.min : k.max;
  log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "option %s out of range: %lld, clamped to %d", string_cstr(k.key),
             static_cast<long long>(value), clamped);
  return clamped;
}

// A number another node sent, held to the range the file would allow.
s32 clamp_pulled(s32 appoptions_t::*member, s64 value) {
  // The row is found by its member pointer, so the ranges live in kInts alone and hold for files
  // and other nodes alike.
  for (const optionkeys::intkey_t& k : optionkeys::kInts)
    if (k.member == member) return clamp_loaded(k, value);
  // A member without a row in kInts has no range and is only narrowed, so give any new pulled
  // number a row.
  return s32(value);
}

// A whole number from a number node (clamped later like any value).
s64 node_whole(const jsonnode_t* node) {
  // A value readable as a signed integer is taken exactly. Others go through a double and lose
  // their fraction toward zero: 20.9 gives 20.
  s64 value = 0;
  if (jsonnode_signed(node, value)) return value;
  const f64 d = jsonnode_double(node);
  // NaN is the one value unequal to itself. It has to be caught here, because it would pass both
  // comparisons below and reach the cast.
  if (d != d) return 0;
  // Casting a double outside the s64 range is undefined. 9.2e18 lies just under 2^63 (about
  // 9.223e18), and clamp_loaded then brings the result down to the key's own limit.
  if (d >= 9.2e18) return s64(9.2e18);
  if (d <= -9.2e18) return -s64(9.2e18);
  return s64(d);
}

// Modes are stored by name and not by number, so the names in the enum tables are part of the file
// format.
s32 enum_from_node(const jsonnode_t* node, const enumnames_t& names) {
  return s32(enumnames_from_name(names, jsonnode_string(node)));
}

// A present key of another type empties the string instead of keeping it. Callers come here only
// when the key was found, so an absent key leaves the current text alone.
void string_from_node(string_t& out, const jsonnode_t* node) {
  if (jsonnode_type(node) == JSONTYPE_String) {
    string_set(out, jsonnode_string(node));
  } else {
    string_clear(out);
  }
}

// A path must be a non-empty text: as the empty text a photo folder would refuse
// every photo ("leaves the photo folder"), so the current path stays, with a line.
bool path_from_node(string_t& out, const jsonnode_t* node, const char* key, const string_t& kept) {
  // `out` is the caller's scratch string and is written only on success; `kept` serves the log
  // line. The caller assigns the real path only after true.
  if (jsonnode_type(node) == JSONTYPE_String && string_not_empty(jsonnode_string(node))) {
    string_set(out, jsonnode_string(node));
    return true;
  }
  log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "option %s is not a path, keeps %s", key, string_cstr(kept));
  return false;
}

// Sets the log's own switches, which are not part of the options record. A level or category the
// file does not name keeps its present setting.
void load_log_levels(const jsonnode_t* levels) {
  for (const optionkeys::levelkey_t& l : optionkeys::kLevels) {
    const jsonnode_t* level = jsonnode_find(levels, l.key);
    if (!level) continue;
    for (u32 c = 0; c < LOGCATEGORY_Count; ++c) {
      const jsonnode_t* on = jsonnode_find(level, optionkeys::kCategories[c]);
      if (on) log_set_enabled(l.level, c, jsonnode_is_true(on));
    }
  }
}

// Writes the shape load_log_levels reads, level first and then category, as in {"Info": {"App":
// true}}. The values come from the live log, so switches changed at run time are saved too.
bool write_log_levels(jsonwriter_t& w) {
  jsonblock_t levels;
  if (!jsonwriter_begin_named(w, JSONTYPE_Object, levels, ZU_STR("logLevels"), true)) return false;
  for (const optionkeys::levelkey_t& l : optionkeys::kLevels) {
    jsonblock_t level;
    if (!jsonwriter_begin_named(w, JSONTYPE_Object, level, l.key, true)) return false;
    for (u32 c = 0; c < LOGCATEGORY_Count; ++c)
      jsonwriter_add_bool(w, optionkeys::kCategories[c], log_is_enabled(l.level, c));
    jsonwriter_end(w);
  }
  jsonwriter_end(w);
  return true;
}

// Whoever remembers the counter can tell from it that the record has changed. Code that edits
// members directly does not pass through here.
void options_moved(appoptions_t& o) { version_increment(o.change); }

// A forced switch is saved with the value it had before appoptions_force. If the file had false
// and it was forced to true, false is written again. Once someone turns the forced switch off, the
// member no longer holds true and its current value is saved instead.
bool saved_bool(const appoptions_t& o, bool appoptions_t::*member) {
  for (u32 i = 0; i < o.num_forced; ++i)
    if (o.forced[i].member == member && o.*member) return o.forced[i].file_value;
  return o.*member;
}

}  // namespace

// Prepares storage and file paths only; switches, numbers, modes and colours get their values from
// appoptions_defaults. The order is init, defaults, then load, because loading replaces only what
// the file holds.
void appoptions_init(appoptions_t& o) {
  path_init(o.photoPath);
  path_init(o.backupPath);
  pathparts_init(o.scriptFile);
  for (const optionkeys::stringkey_t& k : optionkeys::kStrings) string_init(o.*k.member);
  for (const optionkeys::bufferkey_t& k : optionkeys::kBuffers) buffer_init(o.*k.member);
  version_init(o.change);
  version_new(o.change);
  pathparts_init(o.options_path);
  pathparts_init(o.database_path);
  pathparts_init(o.presets_path);
  pathparts_init(o.scriptparameters_path);
  // The four files share the data folder and the program's file stem, so a changed stem makes the
  // program look for different files.
  const path_t& data = context_data_folder();
  const char* stem = string_cstr(get_appinfo()->file_stem);
  pathparts_joinf_path(o.options_path, data, "%s_options.json", stem);
  pathparts_joinf_path(o.database_path, data, "%s_db.json", stem);
  pathparts_joinf_path(o.presets_path, data, "%s_presets.json", stem);
  pathparts_joinf_path(o.scriptparameters_path, data, "%s_scriptparameters.json", stem);
  o.sceneLayouts.clear();
  // appoptions_force and saved_bool look only at the first num_forced entries, so this must be
  // zero before either runs.
  o.num_forced = 0;
}

// Walks the same tables as appoptions_init, so a new string or buffer row is released without a
// change here. Members outside the tables need a line in both functions.
void appoptions_free(appoptions_t& o) {
  path_free(o.photoPath);
  path_free(o.backupPath);
  pathparts_free(o.scriptFile);
  for (const optionkeys::stringkey_t& k : optionkeys::kStrings) string_free(o.*k.member);
  for (const optionkeys::bufferkey_t& k : optionkeys::kBuffers) buffer_free(o.*k.member);
  version_free(o.change);
  pathparts_free(o.options_path);
  pathparts_free(o.database_path);
  pathparts_free(o.presets_path);
  pathparts_free(o.scriptparameters_path);
  o.sceneLayouts.clear();
}

// photoPath comes first because the other two are derived from it: backupPath is its "Backup"
// subfolder and scriptFile its "script.py". They are not derived again when photoPath changes
// later.
void appoptions_defaults(appoptions_t& o) {
  default_photo_folder(o.photoPath);
  path_copy(o.backupPath, o.photoPath);
  path_append(o.backupPath, ZU_STR("Backup"));
  pathparts_join_path(o.scriptFile, o.photoPath, ZU_STR("script.py"));
  for (const optionkeys::stringkey_t& k : optionkeys::kStrings) string_set(o.*k.member, k.fallback);
  // Must follow the loop above, which has just set applicationName to its table fallback.
  qt_host_name(o.applicationName);
  for (const optionkeys::bufferkey_t& k : optionkeys::kBuffers) {
    // Freeing and initialising again empties the buffer and leaves it ready for use.
    buffer_free(o.*k.member);
    buffer_init(o.*k.member);
  }
  for (const optionkeys::boolkey_t& k : optionkeys::kBools) o.*k.member = k.fallback;
  // This switch has no row in kBools, so the loop above does not reach it.
  o.addBarcodeToMetadata = false;
  for (const optionkeys::intkey_t& k : optionkeys::kInts) o.*k.member = k.fallback;
  // The modes, like the colours below, are outside the tables and need their defaults set one by
  // one.
  o.networkMode = GRIDNETWORKMODE_P2P;
  o.networkTransferMode = GRIDTRANSFERMODE_None;
  o.cardPreviewMode = GRIDTRANSFERMODE_None;
  o.backgroundColour = colour_make(0.1f, 0.1f, 0.1f, 1.0f);
  o.gridColour = colour_make(1, 1, 1, 1);
  o.sceneLayouts.clear();
  options_moved(o);
}

namespace {
std::string g_kept_as;  // the options are the process's one set
}  // namespace

// Looks at the name without using it up; appoptions_take_kept_as also clears it. Empty means the
// last load set no file aside.
const std::string& appoptions_kept_as() { return g_kept_as; }

// The swap leaves the global empty, so a second call returns an empty name and the same file is
// not reported twice.
std::string appoptions_take_kept_as() {
  std::string kept;
  kept.swap(g_kept_as);
  return kept;
}

// Lays the file over the values already in the record. Both failure paths leave those values as
// they were and try to move the unusable file aside, recording its new name only when that worked.
void appoptions_load(appoptions_t& o) {
  string_scope text, kept_as;
  s64 timestamp = 0;
  // Cleared first, so that a name from an earlier load is not taken for a result of this one.
  g_kept_as.clear();
  if (!filesys_load_text_str(o.options_path.path, text.get(), timestamp)) {
    log_cstr(LOGLEVEL_Warning, LOGCATEGORY_App, "unable to load options");
    // a NUL byte, UTF-16, no permission
    if (filesys_set_aside_as(o.options_path.path, LOGCATEGORY_App, kept_as.get()))
      g_kept_as = string_cstr(kept_as.get());
    return;
  }
  logquote_t quote;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "options loaded from: %s\n%s", string_cstr(o.options_path.path),
             log_quote(quote, text.get()));
  // The shutdown save would overwrite what could not be read: keep it beside.
  if (!appoptions_read(o, text.get()) && filesys_set_aside_as(o.options_path.path, LOGCATEGORY_App, kept_as.get()))
    g_kept_as = string_cstr(kept_as.get());
}

// The text is parsed and its root checked before any member is touched, so false means an
// unchanged record. After that, keys are taken one by one: a missing one keeps its value, and a
// bad one does not fail the whole read.
bool appoptions_read(appoptions_t& o, const string_t& text) {
  jsondoc_t doc;
  jsondoc_init(doc);
  // Valid JSON is not enough: a file holding just [] parses but is refused, since the keys are
  // looked up in an object.
  if (!jsondoc_parse(doc, text) || jsonnode_type(jsondoc_root(doc)) != JSONTYPE_Object) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "unable to read options");
    jsondoc_free(doc);
    return false;
  }
  const jsonnode_t* root = jsondoc_root(doc);
  const jsonnode_t* n = nullptr;
  // Paths are checked in this string first, so a refused one never reaches the record.
  string_scope scratch;
  if ((n = jsonnode_find(root, ZU_STR("photoPath"))) && path_from_node(scratch.get(), n, "photoPath", path_string(o.photoPath)))
    path_set(o.photoPath, scratch.get());
  if ((n = jsonnode_find(root, ZU_STR("scriptFile"))) && path_from_node(scratch.get(), n, "scriptFile", o.scriptFile.path))
    pathparts_set(o.scriptFile, scratch.get());
  for (const optionkeys::stringkey_t& k : optionkeys::kStrings)
    if ((n = jsonnode_find(root, k.key))) string_from_node(o.*k.member, n);
  for (const optionkeys::bufferkey_t& k : optionkeys::kBuffers)
    if ((n = jsonnode_find(root, k.key))) jsonnode_base64(n, o.*k.member);
  for (const optionkeys::boolkey_t& k : optionkeys::kBools)
    if ((n = jsonnode_find(root, k.key))) o.*k.member = jsonnode_is_true(n);
  // Numbers are clamped and not refused: a fontSize of 2 becomes 4, a networkPort of 70000 becomes
  // 65535.
  for (const optionkeys::intkey_t& k : optionkeys::kInts) {
    if (!(n = jsonnode_find(root, k.key))) continue;
    if (jsonnode_type(n) == JSONTYPE_Number) {
      o.*k.member = clamp_loaded(k, node_whole(n));
    } else {
      // Taken as 0, a quoted "54442" would move the node to a random port.
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "option %s is not a number, keeps %d", string_cstr(k.key),
                 o.*k.member);
    }
  }
  // Must come after the kBools loop, because the fallback below relies on networkDistributeOptions
  // having been read.
  if ((n = jsonnode_find(root, ZU_STR("networkMode")))) {
    o.networkMode = enum_from_node(n, gridnetworkmode_names);
  } else if (o.networkDistributeOptions) {
    o.networkMode = GRIDNETWORKMODE_Master;  // files from before the network modes
  }
  if ((n = jsonnode_find(root, ZU_STR("networkTransferMode"))))
    o.networkTransferMode = enum_from_node(n, gridtransfermode_names);
  if ((n = jsonnode_find(root, ZU_STR("cardPreviewMode"))))
    o.cardPreviewMode = enum_from_node(n, gridtransfermode_names);
  colour_from_json(o.backgroundColour, jsonnode_find(root, ZU_STR("backgroundColour")));
  colour_from_json(o.gridColour, jsonnode_find(root, ZU_STR("gridColour")));
  if ((n = jsonnode_find(root, ZU_STR("logLevels")))) load_log_levels(n);
  // The list is replaced, not merged, so a file without this key leaves no layouts.
  o.sceneLayouts.clear();
  if ((n = jsonnode_find(root, ZU_STR("sceneLayouts"))) && jsonnode_type(n) == JSONTYPE_Array) {
    // An element that is not a text still takes a place as an empty layout. From ["a", 5, "b"] the
    // "b" stays at index 2, where its index expects it.
    for (const jsonnode_t* e = jsonnode_next(n, nullptr); e; e = jsonnode_next(n, e))
      o.sceneLayouts.push_back(jsonnode_type(e) == JSONTYPE_String ? string_to_std(jsonnode_string(e)) : "");
  }
  // Every node pointer used above came from this document, so it is freed only after the last
  // lookup.
  jsondoc_free(doc);

  const string_t& running = get_appinfo()->version;
  // Compares the version that wrote the file with the running one. A file without a version is not
  // logged as an upgrade, but gets the running version as well.
  if (string_ne(o.lastVersion, running)) {
    if (string_not_empty(o.lastVersion))
      log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "detected upgrade from version: %s",
                 log_quote(logquote_t(), o.lastVersion));
    string_set(o.lastVersion, running);
  }
  // These run after the numbers were read, so the switches win over the file: a saved sequenceNum
  // of 250 starts again at 1.
  if (o.resetSequenceNum) o.sequenceNum = 1;
  if (o.resetBatchNum) o.batchNum = 1;
  options_moved(o);
  ensure_expression(o);
  return true;
}

// The record is not const because an empty filename expression is filled in first. Each key
// written here needs its counterpart in appoptions_read.
bool appoptions_write(appoptions_t& o, jsonwriter_t& w) {
  ensure_expression(o);
  jsonblock_t root;
  if (!jsonwriter_begin(w, JSONTYPE_Object, root, true)) return false;
  jsonwriter_add_string(w, ZU_STR("photoPath"), path_string(o.photoPath));
  jsonwriter_add_string(w, ZU_STR("scriptFile"), o.scriptFile.path);
  for (const optionkeys::stringkey_t& k : optionkeys::kStrings) jsonwriter_add_string(w, k.key, o.*k.member);
  for (const optionkeys::bufferkey_t& k : optionkeys::kBuffers) jsonwriter_add_base64(w, k.key, o.*k.member);
  // Goes through saved_bool, so that a switch forced for this run does not become the user's
  // setting.
  for (const optionkeys::boolkey_t& k : optionkeys::kBools) jsonwriter_add_bool(w, k.key, saved_bool(o, k.member));
  for (const optionkeys::intkey_t& k : optionkeys::kInts) jsonwriter_add_int(w, k.key, o.*k.member);
  jsonwriter_add_string(w, ZU_STR("networkMode"), gridnetworkmode_name(u32(o.networkMode)));
  jsonwriter_add_string(w, ZU_STR("networkTransferMode"), gridtransfermode_name(u32(o.networkTransferMode)));
  jsonwriter_add_string(w, ZU_STR("cardPreviewMode"), gridtransfermode_name(u32(o.cardPreviewMode)));
  colour_to_json(o.backgroundColour, w, ZU_STR("backgroundColour"));
  colour_to_json(o.gridColour, w, ZU_STR("gridColour"));
  write_log_levels(w);
  jsonblock_t layouts;
  if (jsonwriter_begin_named(w, JSONTYPE_Array, layouts, ZU_STR("sceneLayouts"), true)) {
    string_scope text;
    for (const std::string& layout : o.sceneLayouts) {
      // The one string is reused for each layout, as the writer takes a string_t and the list
      // holds std::string.
      string_set_std(text.get(), layout);
      jsonwriter_push_string(w, text.get());
    }
    jsonwriter_end(w);
  }
  jsonwriter_end(w);
  return true;
}

namespace {

// The whole file, written safely (a temporary file that replaces the old one once
// it is complete); a failure is logged when `report` says so.
bool save_file(appoptions_t& o, bool report) {
  jsonwriter_t w;
  jsonwriter_init(w);
  jsonwriter_lock(w);
  bool saved = false;
  if (!appoptions_write(o, w)) {
    if (report) log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to write options");
  } else if (filesys_save_text_str(o.options_path.path, w.output,
                                   FILEFLAG_UTF8Bom | FILEFLAG_SafeSave | FILEFLAG_CreateDir)) {
    saved = true;
  } else if (report) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to save options");
  }
  // The save reads w.output straight from the writer, so unlocking and freeing wait until it is
  // done; every outcome above ends up here.
  jsonwriter_unlock(w);
  jsonwriter_free(w);
  return saved;
}

}  // namespace

// The change counter moves only after the file was written, so a failed save does not look like a
// change.
bool appoptions_save(appoptions_t& o) {
  if (!save_file(o, true)) return false;
  options_moved(o);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "options saved to: %s", string_cstr(o.options_path.path));
  return true;
}

// Writes the whole file like appoptions_save, but leaves the change counter alone and logs at
// Verbose, which suits frequent saves. With report_failure false a failure shows only in the
// return value.
bool appoptions_save_numbering(appoptions_t& o, bool report_failure) {
  if (!save_file(o, report_failure)) return false;
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_App, "numbering saved to: %s", string_cstr(o.options_path.path));
  return true;
}

// The u32 casts count on the table minimums of 0 or 1; a negative number such as -1 would turn
// into 4294967295.
void appoptions_to_camera(const appoptions_t& o, cameraoptions_t& out) {
  out.auto_connect = o.autoConnect && !cmdline_is_lightroom();  // the plug-in connects cameras itself
  out.auto_synchronise_time = o.autoSynchroniseTime;
  out.auto_scan_barcode = o.autoScanBarcode;
  out.add_barcode_to_metadata = o.addBarcodeToMetadata;
  out.filter_barcode_scanning = o.filterBarcodeScanning;
  out.reset_sequence_num_on_edit = o.resetSequenceNumOnEdit;
  out.reset_batch_num_on_edit = o.resetBatchNumOnEdit;
  out.session_num = u32(o.sessionNum);
  out.node_timeout = u32(o.nodeTimeout);
  out.default_liveview_fps = u32(o.defaultLiveviewFPS);
  out.default_video_fps = u32(o.defaultVideoFPS);
  // The two folders and the expression are handed over here, but the pull below does not take them
  // back.
  string_set(out.download_path, path_string(o.photoPath));
  string_set(out.fallback_path, path_string(o.backupPath));
  string_set(out.filename_expression, o.filenameExpression);
  string_set(out.application_name, o.applicationName);
  string_set(out.session_name, o.sessionName);
  string_set(out.unique_tag, o.uniqueTag);
  string_set(out.barcode, o.barcode);
  string_set(out.barcode_camera_filter, o.barcodeCameraFilter);
  string_set(out.default_storage, o.defaultStorage);
  string_set(out.default_focus_mode, o.defaultFocusMode);
}

// The camera options travel inside the grid's, so a single push carries both.
void appoptions_to_grid(const appoptions_t& o, gridoptions_t& out) {
  appoptions_to_camera(o, out.camera);
  out.liveview_consumer = o.networkLiveviewConsumer;
  out.persist_photos = o.persistPhotos;
  out.transfer_request_size = u32(o.networkTransferSize);
  out.max_transfers = o.networkMaxTransfers;
  out.network_mode = gridnetworkmode_t(o.networkMode);
  out.transfer_mode = gridtransfermode_t(o.networkTransferMode);
}

// The grid passes them on to every node, the camera thread of this one included.
s32 appoptions_apply(appoptions_t& o) {
  // The grid options own strings, hence the init and free around the push; the free must stay
  // after grid_set_options.
  gridoptions_t grid;
  gridoptions_init(grid);
  appoptions_to_grid(o, grid);
  grid_set_options(app_grid(), grid);
  gridoptions_free(grid);
  // Taken before this call's own increment, so a caller can compare it with a counter it
  // remembered and see whether something else changed the record meanwhile.
  const s32 before = o.change.counter;
  options_moved(o);
  return before;
}

// The download and fallback folders and the filename expression are never taken
// from another node: a peer could otherwise make this machine write its photos
// anywhere it can reach.
void appoptions_pull(appoptions_t& o, const cameraoptions_t& from) {
  string_set(o.applicationName, from.application_name);
  string_set(o.sessionName, from.session_name);
  string_set(o.uniqueTag, from.unique_tag);
  string_set(o.barcode, from.barcode);
  string_set(o.barcodeCameraFilter, from.barcode_camera_filter);
  string_set(o.defaultStorage, from.default_storage);
  string_set(o.defaultFocusMode, from.default_focus_mode);
  // Another node's numbers are held to the ranges a file would be.
  o.defaultLiveviewFPS = clamp_pulled(&appoptions_t::defaultLiveviewFPS, from.default_liveview_fps);
  o.defaultVideoFPS = clamp_pulled(&appoptions_t::defaultVideoFPS, from.default_video_fps);
  // Under Lightroom appoptions_to_camera sends auto_connect as false whatever the user chose.
  // Taking it back would overwrite that choice with the forced value.
  if (!cmdline_is_lightroom()) o.autoConnect = from.auto_connect;
  o.autoSynchroniseTime = from.auto_synchronise_time;
  o.autoScanBarcode = from.auto_scan_barcode;
  o.addBarcodeToMetadata = from.add_barcode_to_metadata;
  o.filterBarcodeScanning = from.filter_barcode_scanning;
  o.resetSequenceNumOnEdit = from.reset_sequence_num_on_edit;
  o.resetBatchNumOnEdit = from.reset_batch_num_on_edit;
  // The unsigned value is widened to s64 before the check, so 4294967295 is clamped to 2147483647
  // and does not arrive as -1.
  o.sessionNum = clamp_pulled(&appoptions_t::sessionNum, from.session_num);
  o.nodeTimeout = clamp_pulled(&appoptions_t::nodeTimeout, from.node_timeout);
  options_moved(o);
}

void appoptions_pull(appoptions_t& o, const gridoptions_t& from) {
  o.networkLiveviewConsumer = from.liveview_consumer;
  o.persistPhotos = from.persist_photos;
  o.networkTransferSize = clamp_pulled(&appoptions_t::networkTransferSize, s64(from.transfer_request_size));
  o.networkMaxTransfers = clamp_pulled(&appoptions_t::networkMaxTransfers, from.max_transfers);
  o.networkMode = s32(from.network_mode);
  o.networkTransferMode = s32(from.transfer_mode);
  // Comes last, as the camera overload moves the change counter once for the whole pull.
  appoptions_pull(o, from.camera);
}

// Turns a switch on for this run and remembers the value to save for it.
void appoptions_force(appoptions_t& o, bool appoptions_t::*member) {
  u32 i = 0;
  while (i < o.num_forced && o.forced[i].member != member) ++i;
  // Only the first force records the old value. A second one would find the member already true
  // and store that as the file's value.
  if (i == o.num_forced) {
    // With no room to remember the old value the switch is not forced at all, since saving would
    // then make it permanent.
    if (!zu_ASSERT(o.num_forced < APPOPTIONS_MAX_FORCED)) return;
    o.forced[o.num_forced++] = optionforce_t{member, o.*member};
  }
  o.*member = true;
}

// An index past the end gives an empty text and does not grow the list, so callers may ask for any
// index.
void appoptions_scene_layout(const appoptions_t& o, u64 index, string_t& out) {
  if (index < o.sceneLayouts.size()) {
    string_set_std(out, o.sceneLayouts[index]);
  } else {
    string_clear(out);
  }
}

// The gap up to a high index is filled with empty layouts: setting index 3 in a list of one makes
// four entries, with 1 and 2 empty. The change counter is not moved.
void appoptions_set_scene_layout(appoptions_t& o, u64 index, const string_t& text) {
  if (index >= o.sceneLayouts.size()) o.sceneLayouts.resize(index + 1);
  o.sceneLayouts[index] = string_to_std(text);
}

void appoptions_clear_scene_layouts(appoptions_t& o) { o.sceneLayouts.clear(); }

namespace {
// A component from 0 to 1; a member that is no number keeps the component.
void component_from_json(f32& out, const jsonnode_t* node, const string_t& name) {
  const jsonnode_t* n = jsonnode_find(node, name);
  if (jsonnode_type(n) != JSONTYPE_Number) return;
  const f64 v = jsonnode_double(n);
  // Limits the value on both sides: 1.5 gives 1 and -0.2 gives 0. A NaN fails both comparisons and
  // also ends as 0.
  out = v > 1 ? 1.0f : v > 0 ? f32(v) : 0.0f;
}
}  // namespace

// Anything but an object leaves the colour untouched, and the components are independent: an
// object with only "red" as a number changes red alone.
void colour_from_json(colour_t& c, const jsonnode_t* node) {
  if (jsonnode_type(node) != JSONTYPE_Object) return;
  component_from_json(c.red, node, ZU_STR("red"));
  component_from_json(c.green, node, ZU_STR("green"));
  component_from_json(c.blue, node, ZU_STR("blue"));
  component_from_json(c.alpha, node, ZU_STR("alpha"));
}

// Uses the four names colour_from_json looks up; a name changed on one side only would drop that
// component on the next load.
bool colour_to_json(const colour_t& c, jsonwriter_t& w, const string_t& name) {
  jsonblock_t block;
  if (!jsonwriter_begin_named(w, JSONTYPE_Object, block, name, false)) return false;
  jsonwriter_add_float(w, ZU_STR("red"), c.red);
  jsonwriter_add_float(w, ZU_STR("green"), c.green);
  jsonwriter_add_float(w, ZU_STR("blue"), c.blue);
  jsonwriter_add_float(w, ZU_STR("alpha"), c.alpha);
  jsonwriter_end(w);
  return true;
}

}  // namespace zu
