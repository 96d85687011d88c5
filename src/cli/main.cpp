// tessera: the command-line front end of Tessera (no windows, no Qt).
#include "cli/CliCommands.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return tsr::cli::RunCli(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
