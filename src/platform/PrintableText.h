#pragma once
// Text bound for a terminal or a log: a file name or a setup-file value may
// hold any byte, and a raw line feed or escape sequence would split a row or
// steer the terminal. Every line the program prints goes through here.

#include <string>
#include <string_view>

namespace tsr {

// Control bytes made visible: \n, \r and \t by name, every other byte below
// 0x20 and 0x7F as \xHH. Everything else (UTF-8 included) is kept.
std::string EscapeControl(std::string_view text);

// `text` as terminal lines, each ended by a line feed: CR LF, the program's
// own line break (language texts, lists of names), ends a line; every other
// control byte is escaped.
std::string PrintableLines(std::string_view text);

// Writes `text` to standard error as lines: CR LF, the program's own line
// break (language texts, lists of names), ends a line; every other control
// byte is escaped, so a line feed inside a file name cannot split a line.
// Safe to call from several threads (each call's lines stay together).
void WriteErrorLines(std::string_view text);

} // namespace tsr
