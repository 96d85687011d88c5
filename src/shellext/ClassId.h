#pragma once
// Class identifiers of the context-menu handler: the registry text form
// "{7C5E1618-7A8B-4AC2-9E2A-0D982B1206D2}" and the 16 bytes stored as
// "GUID bin", laid out as the platform's GUID record is in memory (the first
// three groups little-endian, the last two as written). Pure functions.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tsr {

using ClassId = std::array<std::uint8_t, 16>;

// Exactly braces, 8-4-4-4-12 hexadecimal digits (either case) and dashes;
// anything else gives nothing.
std::optional<ClassId> ClassIdFromString(std::string_view text);

} // namespace tsr
