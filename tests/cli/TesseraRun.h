#pragma once
// Runs an installed copy of tessera (beside its own TSR.ini, model and
// language files) as a script would.

#include "support/InstallFixture.h"
#include "support/TestEnv.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tsr::test {

// An installation of the shipped data with tessera (and TSR) copied in.
class TesseraInstall {
public:
    TesseraInstall() {
        for (const char* program : {"tessera", "TSR"}) {
            std::filesystem::copy_file(std::filesystem::path(TSR_BIN_DIR) / program,
                                       install / program);
        }
        // No local queue of this machine's scheduler takes part.
        env = {"CUPS_SERVER=" + (work / "no-cups.sock").string(),
               "DISPLAY=",
               "WAYLAND_DISPLAY=",
               "QT_QPA_PLATFORM=offscreen",
               "TSR_REGISTRY_DIR=" + registry.path().string(),
               "XDG_RUNTIME_DIR=" + work.path().string(),
               "TERM=dumb"};
    }

    // Replaces the variable `name` of the programs' environment.
    void SetEnv(const std::string& name, const std::string& value) {
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
        env.push_back(name + "=" + value);
    }

    ProgramRun Run(const char* program, std::vector<std::string> args,
                   std::chrono::seconds limit = std::chrono::seconds(60)) const {
        args.insert(args.begin(), (install / program).string());
        return RunProgram(args, env, work.path(), limit);
    }
    ProgramRun Tessera(std::vector<std::string> args,
                       std::chrono::seconds limit = std::chrono::seconds(60),
                       const std::function<void(int pid)>& started = {}) const {
        args.insert(args.begin(), (install / "tessera").string());
        return RunProgram(args, env, work.path(), limit, started);
    }

    InstallFixture install;
    TempDir registry;
    TempDir work;
    std::vector<std::string> env;
};

} // namespace tsr::test
