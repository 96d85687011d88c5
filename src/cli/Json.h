#pragma once
// A small JSON writer for the --json output: objects, arrays, strings,
// numbers and booleans, written in order into one text. Strings are escaped
// (quotes, backslash, control bytes); bytes that are not valid UTF-8 become
// U+FFFD, so the output always parses whatever a printer or a file name held.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsr::cli {

std::string JsonString(std::string_view text);

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The key of the next value inside an object.
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view value);
    JsonWriter& Number(std::int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    // The text with a final line feed.
    std::string str() const { return text_ + "\n"; }

private:
    void BeforeValue();

    std::string text_;
    std::vector<bool> first_; // per open container: nothing written in it yet
    bool afterKey_ = false;
};

} // namespace tsr::cli
