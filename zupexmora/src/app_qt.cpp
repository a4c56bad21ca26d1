// Conversions between our types and Qt's, and the desktop calls.
#include "zu/app/app_qt.h"

#include <QDesktopServices>
#include <QDir>
#include <QHostInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "zu/core/core_log.h"

namespace zu {

// Carries strings, paths and colours between the program's types and Qt's, with text passing
// through UTF-8 both ways, and hands files, programs and addresses to the desktop. The converters
// write into an object the caller owns; those towards Qt also return it, so a call can sit inside
// an expression. Opening and editing a file end in the same desktop call, while opening with a
// named program goes through g_start, which can be replaced.
QString& qstring_from_string(QString& out, const string_t& s) {
  out = QString::fromUtf8(string_cstr(s), int(string_length(s)));
  return out;
}
QString& qstring_from_path(QString& out, const path_t& p) { return qstring_from_string(out, path_string(p)); }
QString& qstring_from_pathparts(QString& out, const pathparts_t& p) { return qstring_from_string(out, p.path); }

void string_from_qstring(string_t& s, const QString& q) {
  // The named array keeps the bytes alive for constData() and gives the length in UTF-8 bytes, not
  // QChars: "é" is one QChar but 2 bytes.
  const QByteArray utf8 = q.toUtf8();
  string_set_n(s, utf8.constData(), u64(utf8.size()));
}

void path_from_qstring(path_t& p, const QString& q) {
  string_t s;
  string_init(s);
  string_from_qstring(s, q);
  path_set(p, s);
  string_free(s);
}

void pathparts_from_qstring(pathparts_t& p, const QString& q) {
  string_t s;
  string_init(s);
  string_from_qstring(s, q);
  pathparts_set(p, s);
  string_free(s);
}

void colour_from_qcolor(colour_t& c, const QColor& q) {
  colour_set(c, f32(q.redF()), f32(q.greenF()), f32(q.blueF()), f32(q.alphaF()));
}

QColor& qcolor_from_colour(QColor& out, const colour_t& c) {
  out = QColor::fromRgbF(c.red, c.green, c.blue, c.alpha);
  return out;
}

void qt_pictures_folder(path_t& out) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // Qt returns an empty string when it cannot determine the location; a home of /home/user then
  // gives /home/user/Pictures. The folder is not created here.
  if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/Pictures");
  path_from_qstring(out, folder);
}

void qt_host_name(string_t& out) { string_from_qstring(out, QHostInfo::localHostName()); }

namespace {

bool start_detached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

shellstart_fn g_start = start_detached;

bool open_local(const string_t& path) {
  QString q;
  // fromLocalFile takes the text as a path, so a # or % stays part of the file name; open_url
  // parses its text as an address instead.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(qstring_from_string(q, path)));
}

bool start_program(const string_t& program, const string_t& file) {
  QString p, f;
  // The file is one list element, so a path with spaces arrives as a single argument. Each
  // converter returns a reference to its own output, hence two strings.
  return g_start(qstring_from_string(p, program), QStringList{qstring_from_string(f, file)});
}

}  // namespace

// Null restores start_detached, so g_start can be called without a check.
void shell_override_start(shellstart_fn start) { g_start = start ? start : start_detached; }

bool shell_open(const string_t& path) { return open_local(path); }

// The desktop has no edit verb: the file's default program opens it, as for
// "open". $VISUAL and $EDITOR name terminal editors, which started from a
// window open nowhere to be seen, and cannot show a photo.
bool shell_edit(const string_t& path) { return open_local(path); }

bool shell_open_with(const string_t& file, const string_t& program) { return start_program(program, file); }
bool shell_open_path(const path_t& path) { return shell_open(path_string(path)); }
bool shell_edit_path(const path_t& path) { return shell_edit(path_string(path)); }
bool shell_open_path_with(const path_t& file, const string_t& program) {
  return shell_open_with(path_string(file), program);
}

bool open_url(const string_t& address) {
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "opening URL: %s", string_cstr(address));
  QString q;
  return QDesktopServices::openUrl(QUrl(qstring_from_string(q, address), QUrl::TolerantMode));
}

}  // namespace zu
