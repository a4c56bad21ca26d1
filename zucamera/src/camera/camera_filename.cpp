// The filename expression evaluator. It runs on download threads under the camera
// context's lock, so it keeps to the inputs it is handed and the clock.
#include "zu/camera/camera_filename.h"

#include <locale.h>

#include <ctime>
#include <string>

#include "zu/camera/camera_photofile.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu/core/core_log.h"

namespace zu {

namespace {

bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

s32 digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The C library's "%20i": blanks skipped, then at most 20 characters of an
// optional sign and a decimal, octal (leading 0) or hexadecimal (leading 0x)
// number. `length` counts the skipped blanks too.
bool scan_int(const char* t, s64& value, u32& length) {
  u32 i = 0;
  while (is_c_space(t[i])) i++;
  const u32 end = i + 20;
  bool negative = false;
  if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
  s32 base = 10;
  if (t[i] == '0') {
    base = 8;
    if ((t[i + 1] == 'x' || t[i + 1] == 'X') && i + 2 < end && digit_value(t[i + 2]) < 16) {
      base = 16;
      i += 2;
    }
  }
  const u32 first = i;
  s64 v = 0;
  while (i < end && t[i] != '\0' && digit_value(t[i]) < base) {
    if (v < (s64(1) << 48)) v = v * base + digit_value(t[i]);  // saturates long before it could wrap
    i++;
  }
  if (i == first) return false;
  value = negative ? -v : v;
  length = i;
  return true;
}

// "/" and "\" inside a value from outside, or a value of only dots, would climb
// out of the photo folder or make folders there; a NUL would cut the value short
// after its dots were judged.
void append_value(string_t& out, const string_t& value, s32 width) {
  std::string text(string_cstr(value), string_length(value));
  const bool only_dots = !text.empty() && text.find_first_not_of('.') == std::string::npos;
  for (char& c : text)
    if (c == '/' || c == '\\' || c == '\0' || only_dots) c = '_';
  string_appendf(out, "%-*s", width, text.c_str());
}

void append_extension_letters(string_t& out, const string_t& extension, bool upper) {
  string_t text;
  string_init(text);
  for (const char* c = string_cstr(extension); *c; ++c)
    if (*c != '.') string_append_char(text, char(upper ? utf8_toupper(u8(*c)) : utf8_tolower(u8(*c))));
  append_value(out, text, 0);
  string_free(text);
}

// The name without its last extension.
void stem_of(string_t& stem, const string_t& name) {
  const char* s = string_cstr(name);
  u64 n = string_length(name);
  for (u64 i = n; i > 1; --i)
    if (s[i - 1] == '.') {
      n = i - 1;
      break;
    }
  string_set_n(stem, s, n);
}

// strftime in the C locale, so names never depend on the user's language.
void append_time_format(string_t& out, const std::tm& tm, const string_t& format) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  char text[FILENAMEEXPRESSION_MAX_TIME + 1];
  crash_catch_invalid_parameters(false);
  const size_t n = c_locale ? strftime_l(text, sizeof text, string_cstr(format), &tm, c_locale) : 0;
  crash_catch_invalid_parameters(true);
  if (n > 0) string_append_n(out, text, n);
}

bool is_replaced(char c) { return c == ' ' || c == ':' || filename_char_is_control(u8(c)); }
bool is_path_separator(char c) { return c == '/' || c == '\\'; }

void trim_separators(std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && is_path_separator(text[begin])) begin++;
  while (end > begin && is_path_separator(text[end - 1])) end--;
  text = text.substr(begin, end - begin);
}

// The end of a name: no separators at its ends (stripped before the extension
// goes on too, else "[G]/" would name a file ".JPG" in a folder), a fallback for
// an empty name, the extension, and no blanks, colons or control characters.
void finish_name(string_t& out, const filenameinputs_t& in, bool extension_written) {
  std::string text(string_cstr(out), string_length(out));
  trim_separators(text);
  if (text.empty()) text = "PXM_" + std::to_string(in.sequence_num);
  if (!extension_written) {
    std::string extension(string_cstr(*in.extension), string_length(*in.extension));
    for (char& c : extension)
      if (is_path_separator(c)) c = '_';  // the extension comes from the camera's file name
    text += extension;
  }
  trim_separators(text);
  for (char& c : text)
    if (is_replaced(c)) c = '_';
  string_set_n(out, text.data(), text.size());
}

}  // namespace

bool filename_char_is_control(u32 c) { return c < 0x20 || c == 0x7F; }

void filenameinputs_init(filenameinputs_t& in) {
  const string_t& empty = string_empty();
  in.expression = in.application_name = in.session_name = in.unique_tag = in.barcode = &empty;
  in.camera_name = in.serial_number = in.group = in.original_name = in.extension = &empty;
  in.session_num = in.sequence_num = in.batch_num = 0;
  in.barcode_record = nullptr;
}

u32 filenameexpression_parse_token(const char* t, char& letter, char& separator, s32& width, string_t& parameter) {
  letter = 0;
  separator = 0;
  width = 0;
  string_clear(parameter);
  if (t[0] != '[' || t[1] == '\0') return 0;
  if (t[2] == ']') {
    letter = t[1];
    return 3;
  }
  s64 value = 0;
  u32 length = 0;
  if (scan_int(t + 2, value, length) && t[2 + length] == ']') {
    letter = t[1];
    width = s32(value > FILENAMEEXPRESSION_MAX_WIDTH    ? FILENAMEEXPRESSION_MAX_WIDTH
                : value < -FILENAMEEXPRESSION_MAX_WIDTH ? -FILENAMEEXPRESSION_MAX_WIDTH
                                                        : value);
    return 3 + length;
  }
  if (t[2] != '\0' && t[3] == ']') {
    letter = t[1];
    separator = t[2];
    return 4;
  }
  u32 n = 0;
  while (n < FILENAMEEXPRESSION_MAX_PARAMETER && t[2 + n] != '\0' && t[2 + n] != ']') n++;
  if (n == 0 || t[2 + n] != ']') return 0;
  letter = t[1];
  string_set_n(parameter, t + 2, n);
  return 3 + n;
}

void filenameexpression_evaluate(string_t& out, const filenameinputs_t& in) {
  std::tm now{};
  s32 milliseconds = 0;
  clock_local(clock_wall_us(), now, milliseconds);
  string_clear(out);
  string_t parameter, text;
  string_init(parameter);
  string_init(text);
  bool extension_written = false;  // the expression ended in ".[e]" or ".[E]"
  const char* s = string_cstr(*in.expression);
  for (u64 i = 0; s[i] != '\0';) {
    char letter = 0, separator = 0;
    s32 width = 0;
    const u32 length = s[i] == '[' ? filenameexpression_parse_token(s + i, letter, separator, width, parameter) : 0;
    if (length == 0) {
      string_append_char(out, s[i++]);
      extension_written = false;
      continue;
    }
    const u64 before = string_length(out);
    const bool after_dot = before > 0 && string_cstr(out)[before - 1] == '.';
    const char key = letter == 'e' ? 'e' : char(utf8_toupper(u8(letter)));
    if (key == 'Z' && separator != 0) string_set_n(parameter, &separator, 1);
    switch (key) {
      case 'A':
        append_value(out, *in.application_name, width);
        break;
      case 'B':
        string_appendf(out, "%0*u", width, in.batch_num);
        break;
      case 'C':
        append_value(out, *in.camera_name, width);
        break;
      case 'D':
        if (separator)
          string_appendf(out, "%04d%c%02d%c%02d", now.tm_year + 1900, separator, now.tm_mon + 1, separator,
                         now.tm_mday);
        else
          string_appendf(out, "%04d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
        break;
      case 'E':
        append_extension_letters(out, *in.extension, true);
        break;
      case 'e':
        append_extension_letters(out, *in.extension, false);
        break;
      case 'G':
        append_value(out, *in.group, width);
        break;
      case 'I':
        string_appendf(out, "%0*u", width, in.session_num);
        break;
      case 'M':
        string_appendf(out, "%03d", milliseconds);
        break;
      case 'N':
        append_value(out, *in.session_name, width);
        break;
      case 'O':
        stem_of(text, *in.original_name);
        append_value(out, text, width);
        break;
      case 'S':
        string_appendf(out, "%0*u", width, in.sequence_num);
        break;
      case 'T':
        if (string_not_empty(parameter))
          append_time_format(out, now, parameter);
        else if (separator)
          string_appendf(out, "%02d%c%02d%c%02d", now.tm_hour, separator, now.tm_min, separator, now.tm_sec);
        else
          string_appendf(out, "%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
        break;
      case 'U':
        append_value(out, *in.unique_tag, width);
        break;
      case 'X':
        append_value(out, *in.serial_number, width);
        break;
      case 'Z':
        if (string_not_empty(parameter))
          append_value(out, in.barcode_record ? vcard_value(*in.barcode_record, parameter) : string_empty(), width);
        else if (in.barcode_record && vcard_not_empty(*in.barcode_record))
          string_appendf(out, "%-*s", width, "VCARD");
        else
          append_value(out, *in.barcode, width);
        break;
      default:
        // Not a token after all: the "[" stays and the rest is read as text.
        string_append_char(out, s[i++]);
        extension_written = false;
        continue;
    }
    extension_written = (key == 'E' || key == 'e') && after_dot;
    i += length;
  }
  finish_name(out, in, extension_written);
  string_free(parameter);
  string_free(text);
}

bool filenameexpression_stays_in_folder(const string_t& expression) {
  filenameinputs_t in;
  filenameinputs_init(in);
  in.expression = &expression;
  string_t name;
  string_init(name);
  filenameexpression_evaluate(name, in);
  const bool inside = string_is_empty(name) || photo_name_is_safe(name);
  string_free(name);
  return inside;
}

}  // namespace zu
