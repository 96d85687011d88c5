#pragma once
// Starting the program for the context menu: a new process from an argument
// vector (posix_spawn, never a shell), with no descriptor beyond standard
// input, output and error, default signal handling and an empty signal mask.
// The caller does not wait for it.

#include <functional>
#include <string>
#include <vector>

namespace tsr {

// Starts `program` with `argv` (argv[0] included); true when the process
// was created.
bool StartProgram(const std::string& program, const std::vector<std::string>& argv);

using ProgramStarter =
    std::function<bool(const std::string& program, const std::vector<std::string>& argv)>;

} // namespace tsr
