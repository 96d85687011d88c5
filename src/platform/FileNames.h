#pragma once
// The parts of a file path the program shows and matches on: the name after
// the last "/", and that name's extension. Paths are plain text here (no
// file system access), so a trailing "/" leaves an empty name. Pure
// functions; the results are views into the argument.

#include <string_view>

namespace tsr {

// "report.pdf" for "/home/u/report.pdf"; the whole text when it has no "/".
std::string_view FileNameOf(std::string_view path);

// "pdf" for "/home/u/report.pdf": the text after the last "." of the file
// name, without the dot; empty when the name has no "." or ends in one.
// A dot in a folder name never counts.
std::string_view ExtensionOf(std::string_view path);

} // namespace tsr
