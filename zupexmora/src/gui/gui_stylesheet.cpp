// Chooses the style sheet (data folder, program folder, built in) and applies it.
#include "gui/gui_stylesheet.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

#include "zu/app/app_info.h"
#include "zu/app/app_qt.h"
#include "zu/core/core_context.h"
#include "zu/core/core_file.h"
#include "zu/core/core_fileoverride.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

// A file that exists but cannot be read counts as missing; so does one that is not
// a regular file (a named pipe would block the start) or is too large.
bool load_sheet(const path_t& folder, string_t& text, string_t& where) {
  pathparts_t file;
  pathparts_init(file);
  pathparts_joinf_path(file, folder, "%s_qtstyle.qss", string_cstr(get_appinfo()->file_stem));
  const bool ok = filesys_load_regular_text_str(file.path, FILE_OverrideMaxBytes, text);
  string_set(where, file.path);
  pathparts_free(file);
  return ok;
}

}  // namespace

void stylesheet_builtin(string_t& out) {
  QFile file(QStringLiteral(":/styles/qtstyle.qss"));
  string_clear(out);
  if (file.open(QIODevice::ReadOnly)) string_from_qstring(out, QString::fromUtf8(file.readAll()));
}

stylesheetsource_t stylesheet_choose(string_t& out) {
  string_t where;
  string_init(where);
  stylesheetsource_t source = STYLESHEETSOURCE_BuiltIn;
  path_t program;
  path_init(program);
  path_set_folder(program, FOLDER_AppResource);
  if (load_sheet(context_data_folder(), out, where)) {
    logquote_t quote;
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "using custom stylesheet: %s\n%s", string_cstr(where),
               log_quote(quote, out));
    source = STYLESHEETSOURCE_DataFolder;
  } else if (load_sheet(program, out, where)) {
    source = STYLESHEETSOURCE_ProgramFolder;
  } else {
    stylesheet_builtin(out);
  }
  path_free(program);
  string_free(where);
  return source;
}

void stylesheet_apply() {
  QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!zu_ASSERT(app != nullptr)) return;
  string_t text;
  string_init(text);
  stylesheet_choose(text);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QString sheet;
  app->setStyleSheet(qstring_from_string(sheet, text));
  string_free(text);
}

}  // namespace zu
