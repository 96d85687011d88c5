#pragma once
// CSysUtil: small helpers several parts of the program share. No state; all
// operations are static and thread-safe.
//
// Paper by locale: the paper locale is the first set of LC_ALL, LC_PAPER and
// LANG. Unset, "C", "POSIX" or a name without a territory count as the
// classic country code 1 (Letter). An installed locale answers with its own
// paper width (216 mm = the US Letter family); for one that is not installed
// its territory decides (the territories whose locales use Letter).

#include "platform/Ipv4.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tsr {

enum class TruncateFrom { Start, End };

class CSysUtil {
public:
    // "a.b.c.d": each field's decimal value modulo 256. The first three fields
    // must each end in "."; the fourth must not be empty and may be followed
    // by "." and anything. `bytes` is zeroed first, so a failed parse keeps
    // the bytes read before the fault and zeros after them. No range check.
    static bool ParseDottedAddress(std::string_view text, Ipv4Address& bytes);

    // "/.../report.pdf" for "/home/u/docs/report.pdf" (".../name" for a
    // relative path): short enough for a message box.
    static std::string ShortDisplayName(std::string_view path);
    // "report.pdf": the name after the last "/".
    static std::string FileNameOnly(std::string_view path);

    // The HTML help beside the program: help/index.html in the program's
    // folder (its pictures sit beside it); empty when the program's path is unknown.
    static std::filesystem::path HelpFilePath();

    // The program's version as set in the build; false when there is none.
    static bool GetFileVersionText(std::string& out);

    // Keeps at most `n` bytes of `source`, from its start or its end, without
    // splitting a UTF-8 sequence; a text of at most `n` bytes is kept whole.
    // Returns the number of bytes kept.
    static std::size_t TruncateText(std::string_view source, std::string& destination,
                                    std::size_t n, TruncateFrom from);

    // 1 = A4, 0 = Letter, from the environment's paper locale.
    static int IsA4Country();
};

// The paper locale name from the environment ("" when none is set).
std::string PaperLocaleName();
// 1 = A4, 0 = Letter for a locale name (rules in the header comment).
int IsA4Locale(std::string_view localeName);

} // namespace tsr
