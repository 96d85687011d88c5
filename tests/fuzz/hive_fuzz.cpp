// The hive parser on arbitrary bytes. A hive that parses must write out a
// text that parses back to the same hive.
#include "platform/RegHive.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tsr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RegHive hive;
    if (!hive.Parse(text)) {
        return 0;
    }
    RegHive again;
    if (!again.Parse(hive.Serialize()) || !(again == hive)) {
        std::abort();
    }
    for (const auto& key : hive.SubKeys("")) {
        (void)hive.ValueNames(key);
    }
    return 0;
}
