#pragma once
// Joins the code base's strings, paths and colours to Qt's types, and hands
// files, folders and links to the desktop. Every program is started with an
// argument vector, never a command line, so a name with quotes or blanks is
// passed as one argument and cannot add others.
#include <QColor>
#include <QString>
#include <QStringList>

#include "zu/core/core_path.h"
#include "zu/image/image_colour.h"

namespace zu {

QString& qstring_from_string(QString& out, const string_t& s);
QString& qstring_from_path(QString& out, const path_t& p);
QString& qstring_from_pathparts(QString& out, const pathparts_t& p);
void string_from_qstring(string_t& s, const QString& q);
void path_from_qstring(path_t& p, const QString& q);
void pathparts_from_qstring(pathparts_t& p, const QString& q);
void colour_from_qcolor(colour_t& c, const QColor& q);
QColor& qcolor_from_colour(QColor& out, const colour_t& c);

// The user's Pictures folder (Qt's writable location, else home + "Pictures").
void qt_pictures_folder(path_t& out);
// The computer's host name.
void qt_host_name(string_t& out);

// Each returns whether the desktop took the request. Files and folders open in
// the desktop's default program for them (QDesktopServices); "edit" does the
// same, since the desktop has no edit verb.
bool shell_open(const string_t& path);
bool shell_edit(const string_t& path);
bool shell_open_with(const string_t& file, const string_t& program);
bool shell_open_path(const path_t& path);
bool shell_edit_path(const path_t& path);
bool shell_open_path_with(const path_t& file, const string_t& program);
bool open_url(const string_t& address);

// Test seam: what starts a program with its arguments (QProcess::startDetached
// unless overridden); null restores it.
using shellstart_fn = bool (*)(const QString& program, const QStringList& arguments);
void shell_override_start(shellstart_fn start);

}  // namespace zu
