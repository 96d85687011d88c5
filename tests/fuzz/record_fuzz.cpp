// Record values and INI lookups from arbitrary bytes. Input layout: first
// byte = field count for the plain splitter, then "section\0key\0content"
// for the lookup; the content also goes through every record reader.
#include "app/IniFile.h"
#include "platform/PrivateProfile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tsr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t count = data[0] % 20;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    if (const auto fields = SplitRecord(input, count)) {
        if (fields->size() != count) {
            std::abort();
        }
        for (const auto field : *fields) {
            if (field.data() < input.data() ||
                field.data() + field.size() > input.data() + input.size()) {
                std::abort(); // fields must be views into the value
            }
        }
    }
    (void)ParseRectRecord(input);
    (void)ParseTextRectRecord(input);
    (void)ParseTextNumberRecord(input);
    if (const auto font = ParseFontRecord(input); font && font->faceName.size() > 31) {
        std::abort();
    }
    if (ExpandLineBreaks(input).size() != input.size()) {
        std::abort();
    }

    const std::size_t s = input.find('\0');
    const std::size_t k = s == std::string_view::npos ? s : input.find('\0', s + 1);
    if (k != std::string_view::npos) {
        const auto value = FindProfileValue(input.substr(k + 1), input.substr(0, s),
                                            input.substr(s + 1, k - s - 1));
        if (value) {
            (void)ParseFontRecord(*value);
            (void)ParseTextRectRecord(*value);
        }
    }
    return 0;
}
