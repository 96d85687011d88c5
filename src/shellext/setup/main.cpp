// tsr-setup: the installer's steps that the handler's own registration
// leaves to it, for the package's maintainer scripts.
//   tsr-setup install     write the installation key: Program = the TSR
//                         beside this program
//   tsr-setup uninstall   remove the installation key
// The company comes from the TSR.ini beside this program; the key lives in
// the machine hive (TSR_REGISTRY_DIR moves it). Run `tsr-shell register
// --system` after install and `tsr-shell unregister --system` before
// uninstall. Exit status: 0 done, 1 failed, 2 usage.

#include "platform/SystemInfo.h"
#include "shellext/Installation.h"

#include <cstdio>
#include <string>

namespace {

int Usage() {
    std::fputs("usage: tsr-setup install|uninstall\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return Usage();
    }
    const std::string command = argv[1];
    if (command != "install" && command != "uninstall") {
        return Usage();
    }
    const std::filesystem::path folder = tsr::ProgramFolder();
    const std::filesystem::path setupFile = folder / "TSR.ini";
    const auto company = tsr::SetupCompany(setupFile);
    if (!company) {
        std::fprintf(stderr, "tsr-setup: no Company in section Main of %s\n", setupFile.c_str());
        return 1;
    }
    const tsr::RegistryStore registry;
    const tsr::RegResult result =
        command == "install" ? tsr::WriteInstallationKey(registry, *company, folder / "TSR")
                             : tsr::RemoveInstallationKey(registry, *company);
    if (!result) {
        std::fprintf(stderr, "tsr-setup: %s: %s\n", command.c_str(),
                     result.message.empty() ? tsr::RegStatusText(result.status)
                                            : result.message.c_str());
        return 1;
    }
    return 0;
}
