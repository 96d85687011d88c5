/*
 * Fills one value into a text with a single pass over the format.
 */
#include "app/LanguageFormat.h"

namespace tsr {

std::string FormatText(std::string_view format, std::string_view argument) {
    std::string text;
    text.reserve(format.size() + argument.size());
    bool replaced = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (format[i] == '%' && next == '%') {
            text += '%';
            ++i;
        } else if (format[i] == '%' && !replaced &&
                   (next == 's' || next == 'd' || next == 'i' || next == 'u')) {
            // The argument is appended without being scanned, so a percent sign in it stays as it
            // is. Later placeholders are copied literally once replaced is set.
            text += argument;
            replaced = true;
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

} // namespace tsr
