// The Lightroom plug-in installer: the plug-in's files from this program's
// folder into Lightroom's modules folder under the user's application data, and
// the location file through which the plug-in finds this program.
#include "zu/app/app_lrplugin.h"
#include "zu/core/core_file.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"
#include "zu/core/core_stringarray.h"

namespace zu {

bool lrplugin_install_files(const path_t& source, const path_t& target, const string_t& exe) {
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "installing Lightroom plugin to: %s", path_cstr(target));
  if (!filesys_exists(target)) filesys_mkdir(target);
  bool ok = true;
  stringarray_t files;
  stringarray_init(files);
  // A missing plug-in folder is a failed listing; an empty one copies nothing.
  if (!filesys_exists(source)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "Lightroom plugin files not found in: %s", path_cstr(source));
    ok = false;
  } else {
    filesys_list(source, false, files);
  }
  pathparts_t from, to;
  pathparts_init(from);
  pathparts_init(to);
  for (u64 i = 0; i < stringarray_size(files); ++i) {
    pathparts_set(from, stringarray_get(files, i));
    pathparts_join_path(to, target, from.name);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "copying plugin file:  %s", string_cstr(to.path));
    ok = filesys_copy_str(to.path, from.path) && ok;
  }
  pathparts_join_path(to, target, ZU_STR("PX4Location.txt"));
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "adding plugin config: %s", string_cstr(to.path));
  buffer_t content;
  buffer_init(content);
  buffer_set_const(content, string_cstr(exe), string_length(exe));
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "plugin process link:  %s", string_cstr(exe));
  ok = filesys_safe_save(to.path, content, FILEFLAG_Write) && ok;
  buffer_free(content);
  pathparts_free(from);
  pathparts_free(to);
  stringarray_free(files);
  return ok;
}

bool lrplugin_install() {
  path_t source, target;
  path_init(source);
  path_init(target);
  path_set_folder(source, FOLDER_Exe);
  path_append(source, ZU_STR("lightroom/Pexmora4.lrplugin"));
  path_set_folder(target, FOLDER_AppData);
  path_append(target, ZU_STR("Adobe/Lightroom/Modules/Pexmora4.lrplugin"));
  pathparts_t exe;
  pathparts_init(exe);
  pathparts_set_exe(exe);
  const bool ok = lrplugin_install_files(source, target, exe.path);
  pathparts_free(exe);
  path_free(source);
  path_free(target);
  return ok;
}

}  // namespace zu
