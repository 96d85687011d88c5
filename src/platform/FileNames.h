#pragma once
// The parts of a file path the program shows and matches on: the name after
// the last "/", that name's extension, and the short form a message box
// shows. Paths are plain text here (no file system access), so a trailing
// "/" leaves an empty name. Pure functions; the views they return point into
// the argument.

#include <string>
#include <string_view>

namespace tsr {

// "report.pdf" for "/home/u/report.pdf"; the whole text when it has no "/".
std::string_view FileNameOf(std::string_view path);

// "pdf" for "/home/u/report.pdf": the text after the last "." of the file
// name, without the dot; empty when the name has no "." or ends in one.
// A dot in a folder name never counts.
std::string_view ExtensionOf(std::string_view path);

// "/.../report.pdf" for "/home/u/docs/report.pdf" (".../name" for a
// relative path): short enough for a message box.
std::string ShortDisplayName(std::string_view path);

} // namespace tsr
