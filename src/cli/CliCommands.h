#pragma once
// The commands of `tessera` on the program's core: the same setup file,
// model files and language file as TSR (beside the program), the device
// search, the device queries and the print run with its PJL composer.
//
// Every command writes its outcome to standard output (text, or JSON with
// --json) and its complaints to standard error, and returns an exit status:

#include "cli/CliArgs.h"

#include <string>
#include <vector>

namespace tsr::cli {

enum class CliExit : int {
    Ok = 0,            // every file reached every printer; the printer answered
    NotAllSent = 1,    // printed, but some file did not reach some printer
    Usage = 2,         // bad command line, option value or password file
    Setup = 3,         // setup, language or model file missing or unusable
    NoAnswer = 4,      // a printer does not answer, or no such queue
    UnknownModel = 5,  // a printer answers but is not a supported model
    FileRejected = 6,  // a file cannot be read or no chosen printer takes its type
    Interrupted = 130, // print: SIGINT or SIGTERM cancelled the run
};

// The whole program: `args` without the program name.
int RunCli(const std::vector<std::string>& args);

std::string UsageText();
std::string VersionText();

} // namespace tsr::cli
