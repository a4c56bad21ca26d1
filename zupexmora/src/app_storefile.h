#pragma once
// The JSON file of a small store (camera presets, script parameters): loading
// with its log lines and keeping an unreadable file aside, and saving, or
// deleting the file when the store is empty.
#include "zu/core/core_file.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_json.h"
#include "zu/core/core_log.h"

namespace zu {

// Each store's own log texts.
struct storefiletexts_t {
  const char *missing;       // Warning: the file could not be read
  const char *unreadable;    // Error: it did not parse, or not all of it was taken
  const char *deleted;       // Info, with the path
  const char *write_failed;  // Error
  const char *saved;         // Info, with the path
  const char *save_failed;   // Error
};

// `loaded(path, text)` logs the loaded file; `read(root)` takes a parsed one and
// says whether it took all of it. A file that exists but could not be taken whole
// (no text, no JSON, elements left behind) is kept aside, so that the save at
// shutdown cannot replace (or, with nothing loaded, delete) it.
template <class Loaded, class Read>
void storefile_load(const string_t &path, const storefiletexts_t &texts, Loaded loaded, Read read) {
  string_t text;
  string_init(text);
  s64 timestamp = 0;
  if (!filesys_load_text_str(path, text, timestamp)) {
    log_cstr(LOGLEVEL_Warning, LOGCATEGORY_App, texts.missing);
    filesys_set_aside(path, LOGCATEGORY_App);  // a NUL byte, UTF-16, no permission
    string_free(text);
    return;
  }
  loaded(path, text);
  jsondoc_t doc;
  jsondoc_init(doc);
  if (!jsondoc_parse(doc, text) || !read(jsondoc_root(doc))) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, texts.unreadable);
    filesys_set_aside(path, LOGCATEGORY_App);
  }
  jsondoc_free(doc);
  string_free(text);
}

// `write(writer)` writes the whole document; true when the file was saved.
template <class Write>
bool storefile_save(bool empty, const string_t &path, const storefiletexts_t &texts, Write write) {
  if (empty) {
    if (filesys_exists_str(path) && filesys_delete_str(path))
      log_printf(LOGLEVEL_Info, LOGCATEGORY_App, texts.deleted, string_cstr(path));
    return false;
  }
  jsonwriter_t w;
  jsonwriter_init(w);
  jsonwriter_lock(w);
  bool saved = false;
  if (!write(w)) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, texts.write_failed);
  } else if (filesys_save_text_str(path, w.output, FILEFLAG_UTF8Bom | FILEFLAG_SafeSave | FILEFLAG_CreateDir)) {
    saved = true;
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, texts.saved, string_cstr(path));
  } else {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, texts.save_failed);
  }
  jsonwriter_unlock(w);
  jsonwriter_free(w);
  return saved;
}

}  // namespace zu
