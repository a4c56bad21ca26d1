// Migration from the earlier program's data folder.
#include "zu/app/app_migration.h"

#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

// Copies "<earlier folder>/pexmora3_<suffix>" to `target` when the target is
// missing and the source exists; true when it copied.
bool migrate_file(const pathparts_t& target, const char* suffix, const char* what) {
  if (filesys_exists_str(target.path)) return false;
  path_t earlier;
  path_init(earlier);
  path_set_folder(earlier, FOLDER_AppData);
  path_append(earlier, ZU_STR("Pexmora 3"));
  pathparts_scope source;
  pathparts_joinf_path(source.get(), earlier, "pexmora3_%s", suffix);
  path_free(earlier);
  if (!filesys_exists_str(source.get().path)) return false;
  if (!filesys_copy_str(target.path, source.get().path)) return false;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "migrated %s from: %s", what, string_cstr(source.get().path));
  return true;
}

}  // namespace

bool appmigration_run(const appoptions_t& options) {
  migrate_file(options.presets_path, "presets.json", "camera presets");
  return migrate_file(options.database_path, "db.json", "camera DB");
}

}  // namespace zu
