#pragma once
// Texts of the language file that take one value ("Printer: %s",
// "larger than %d MB"), filled without printf: the file is outside input.

#include <string>
#include <string_view>

namespace tsr {

// `format` with its first "%s" (or "%d", "%i", "%u" for a number given as
// text) replaced by `argument` and "%%" by "%"; any other "%" stays as it is.
// A language-file text is never used as a printf format.
std::string FormatText(std::string_view format, std::string_view argument);

} // namespace tsr
