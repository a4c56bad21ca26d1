#pragma once
// The filename expression: the operator's pattern for naming downloaded photos,
// such as "PXM_[S]", in which bracketed tokens stand for the sequence number, the
// camera's name, the date and so on.
//
// A token is "[" letter [width | separator | parameter] "]". Letters: A application
// name, B batch number, C camera name, D date, E/e extension in upper/lower case,
// G camera group, I session number, M milliseconds, N session name, O original
// name's stem, S sequence number, T time (a parameter is a strftime format), U
// unique tag, X serial number, Z barcode (a parameter names a vCard property).
//
// Values that come from outside (names, barcodes, the camera's file name) never
// make folders: "/" and "\" inside them, and a value of only dots, become "_".
// Only the expression's own text may place photos in subfolders.
#include "zu/core/core_vcard.h"

namespace zu {

// Widths beyond this (either way) are cut to it.
constexpr s32 FILENAMEEXPRESSION_MAX_WIDTH = 32;
// Longest parameter between a token's letter and its "]".
constexpr u32 FILENAMEEXPRESSION_MAX_PARAMETER = 40;
// Longest output of a [T<format>] token.
constexpr u32 FILENAMEEXPRESSION_MAX_TIME = 100;

struct filenameinputs_t {
  const string_t* expression;
  const string_t* application_name;
  const string_t* session_name;
  const string_t* unique_tag;
  const string_t* barcode;
  const string_t* camera_name;
  const string_t* serial_number;
  const string_t* group;
  const string_t* original_name;
  const string_t* extension;  // with its dot (".JPG")
  u32 session_num;
  u32 sequence_num;
  u32 batch_num;
  const vcard_t* barcode_record;
};

// Every text input the empty string, every number 0, no barcode record.
void filenameinputs_init(filenameinputs_t& in);

// Replaces `name` with the expression evaluated at the current local time.
void filenameexpression_evaluate(string_t& name, const filenameinputs_t& in);

// Whether names made by the expression stay in the photo folder: its own text
// (evaluated on empty values) is not absolute and climbs out with no "..". An
// expression that names nothing at all stays in.
bool filenameexpression_stays_in_folder(const string_t& expression);

// One token at `text` (which starts with "["): its length, or 0 when none of the
// forms "[c]", "[c<integer>]", "[c<char>]", "[c<1-40 chars without ]>]" matches, in
// that order of trial. The width is clamped to +-32; the separator is 0 unless the
// third form matched; the parameter is empty unless the fourth did.
// Control characters (below 0x20, and DEL) become "_" in every name the program
// writes to disk: an escape or a newline in a file name acts on the terminal or
// breaks the listing of whoever reads the folder.
bool filename_char_is_control(u32 c);

u32 filenameexpression_parse_token(const char* text, char& letter, char& separator, s32& width, string_t& parameter);

}  // namespace zu
