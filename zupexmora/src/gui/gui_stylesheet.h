#pragma once
// The window's one look: Qt's Fusion style with a dark grey style sheet and purple
// accents. A user replaces the built-in sheet, whole, with a file named after the
// program ("<stem>_qtstyle.qss") in the data folder or beside the program; applying
// again picks up an edited or removed file.
#include "zu/core/core_string.h"

namespace zu {

enum stylesheetsource_t : u32 {
  STYLESHEETSOURCE_DataFolder,
  STYLESHEETSOURCE_ProgramFolder,
  STYLESHEETSOURCE_BuiltIn,
};

// The sheet's text from the first place that has it; which place that was.
stylesheetsource_t stylesheet_choose(string_t& out);
// The compiled-in sheet.
void stylesheet_builtin(string_t& out);
// Sets the Fusion style and the chosen sheet on the running application.
void stylesheet_apply();

}  // namespace zu
