/*
 * Normalises path text and splits full paths into directory, name, stem and extension. Text
 * becomes a boost path through fspath_from, is normalised lexically, and set_text writes the
 * results back into zu strings. Calls that change one part rebuild the whole path and refresh only
 * the fields tied to it. Init comes before any other call on a record, free at the end.
 */
#include "zu/core/core_path.h"

#include <boost/filesystem/path.hpp>

#include "core_fspath.h"
#include "zu/core/core_context.h"

namespace zu {
namespace fs = boost::filesystem;

namespace {

void set_text(string_t& out, const fs::path& p) {
  const std::string& text = p.native();
  string_set_n(out, text.data(), text.size());
}

// Lexically normal with the platform's separators; a trailing separator leaves
// a final "." element.
fs::path normal(const fs::path& p) { return p.lexically_normal().make_preferred(); }

// The path form: without the final "." elements a trailing separator leaves.
void store_path(path_t& out, fs::path p) {
  while (!p.empty() && p.filename_is_dot()) p = p.parent_path();
  // A path of just "." loses its only element here, so both "." and "a/.." are stored as empty
  // text.
  set_text(out.path, p);
}

// Fills every field of the record from an already normalised full path.
void fill_parts(pathparts_t& parts, const fs::path& p) {
  // For "a/x.tar.gz" the directory is "a", the name "x.tar.gz", the stem "x.tar" and the extension
  // ".gz", dot included.
  set_text(parts.path, p);
  store_path(parts.directory, normal(p.parent_path()));
  set_text(parts.name, p.filename());
  set_text(parts.stem, p.stem());
  set_text(parts.extension, p.extension());
}

// Path, name, stem and extension from a new full path; the directory stays.
void fill_name(pathparts_t& parts, const fs::path& p) {
  set_text(parts.path, p);
  set_text(parts.name, p.filename());
  set_text(parts.stem, p.stem());
  set_text(parts.extension, p.extension());
}

}  // namespace

void path_init(path_t& p) { string_init(p.path); }
void path_free(path_t& p) { string_free(p.path); }
void path_clear(path_t& p) { string_clear(p.path); }
void path_copy(path_t& dst, const path_t& src) { string_set(dst.path, src.path); }

void path_set(path_t& p, const string_t& text) {
  if (string_is_empty(text)) {
    path_clear(p);
    return;
  }
  // "a/b/../c/" normalises to "a/c/." and is stored as "a/c".
  store_path(p, normal(fspath_from(text)));
}

void path_append(path_t& p, const string_t& name) { store_path(p, normal(fspath_from(p.path) / fspath_from(name))); }

void path_join(path_t& out, const path_t& base, const string_t& name) {
  // out is overwritten before name is read, so name must not be out's own text; base may be out
  // itself.
  path_set(out, base.path);
  path_append(out, name);
}

void pathparts_init(pathparts_t& parts) {
  string_init(parts.path);
  path_init(parts.directory);
  string_init(parts.name);
  string_init(parts.stem);
  string_init(parts.extension);
}

void pathparts_free(pathparts_t& parts) {
  string_free(parts.path);
  path_free(parts.directory);
  string_free(parts.name);
  string_free(parts.stem);
  string_free(parts.extension);
}

u32 pathparts_texts(pathparts_t& parts, string_t** out) {
  u32 n = 0;
  // The pointers lead into parts itself, so out needs room for five and they last no longer than
  // the record.
  for (string_t* t : {&parts.path, &parts.directory.path, &parts.name, &parts.stem, &parts.extension}) out[n++] = t;
  return n;
}

void pathparts_clear(pathparts_t& parts) {
  string_clear(parts.path);
  path_clear(parts.directory);
  string_clear(parts.name);
  string_clear(parts.stem);
  string_clear(parts.extension);
}

void pathparts_copy(pathparts_t& dst, const pathparts_t& src) {
  if (&dst == &src) return;
  string_set(dst.path, src.path);
  path_copy(dst.directory, src.directory);
  string_set(dst.name, src.name);
  string_set(dst.stem, src.stem);
  string_set(dst.extension, src.extension);
}

void pathparts_set(pathparts_t& parts, const string_t& text) {
  if (string_is_empty(text)) {
    pathparts_clear(parts);
    return;
  }
  // p holds its own copy, so text may be one of the strings in parts that are about to be
  // overwritten.
  fs::path p = normal(fspath_from(text));
  if (p.empty() || p.stem().empty()) {
    pathparts_clear(parts);
    return;
  }
  fill_parts(parts, p);
}

void pathparts_join(pathparts_t& parts, const string_t& folder, const string_t& name) {
  fill_parts(parts, normal(fspath_from(folder) / fspath_from(name)));
}

void pathparts_join_path(pathparts_t& parts, const path_t& folder, const string_t& name) {
  pathparts_join(parts, folder.path, name);
}

namespace {
// Formats into a scratch string of the calling thread and hands it on.
template <class Fn>
void with_formatted(const char* format, va_list args, Fn&& fn) {
  string_t* text = string_push_temp();
  // Without a scratch string fn does not run and the record keeps its old contents.
  if (!text) return;
  string_vprintf(*text, format, args);
  fn(*text);
  string_pop_temp();
}
}  // namespace

void pathparts_setf(pathparts_t& parts, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatting finishes before parts is written, so the arguments may point into its current text.
  with_formatted(format, args, [&](const string_t& text) { pathparts_set(parts, text); });
  va_end(args);
}

void pathparts_joinf(pathparts_t& parts, const string_t& folder, const char* format, ...) {
  va_list args;
  va_start(args, format);
  with_formatted(format, args, [&](const string_t& name) { pathparts_join(parts, folder, name); });
  va_end(args);
}

void pathparts_joinf_path(pathparts_t& parts, const path_t& folder, const char* format, ...) {
  va_list args;
  va_start(args, format);
  with_formatted(format, args, [&](const string_t& name) { pathparts_join(parts, folder.path, name); });
  va_end(args);
}

void pathparts_set_dir(pathparts_t& parts, const path_t& folder) {
  fs::path p = normal(fspath_from(folder.path) / fspath_from(parts.name));
  set_text(parts.path, p);
  store_path(parts.directory, normal(p.parent_path()));
}

void pathparts_set_extension(pathparts_t& parts, const string_t& extension) {
  fs::path p = fspath_from(parts.path);
  // Boost adds a missing dot, so "zip" and ".zip" both turn "a/x.tar.gz" into "a/x.tar.zip"; an
  // empty extension removes the old one.
  p.replace_extension(fspath_from(extension));
  fill_name(parts, normal(p));
}

void pathparts_set_stem(pathparts_t& parts, const string_t& stem) {
  fs::path p = fspath_from(parts.directory.path) / fspath_from(stem);
  p += fspath_from(parts.extension);
  // The new path is split again: with no stored extension, the stem "v1.2" comes back as stem "v1"
  // and extension ".2". The stem must hold no separator, as the directory stays as it was.
  fill_name(parts, normal(p));
}

}  // namespace zu
