#pragma once
// Where this run's options load kept an unreadable options file before the
// defaults took over: the window says so once, at start.
#include <string>

namespace zu {

// Empty when the file was read, missing, or the notice was taken.
const std::string& appoptions_kept_as();
// Takes the notice: later calls of appoptions_kept_as give an empty text.
std::string appoptions_take_kept_as();

}  // namespace zu
