// tsr-shell: the file managers' menu command and its switch.
//   tsr-shell open [--] FILE...      start TSR with the files, when the
//                                    context menu would offer its item
//   tsr-shell open-uris URI...       the same for file:// URIs
//   tsr-shell register [--system]    turn the menu on (per user, or for all)
//   tsr-shell unregister [--system]  turn it off
// Exit status: 0 done; 1 the menu offers nothing here, or (un)registering
// failed; 2 usage.

#include "platform/PrintableText.h"
#include "platform/SystemInfo.h"
#include "shellext/ShellHost.h"
#include "shellext/TsrCMenuApp.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: tsr-shell open [--] FILE...\n"
                               "       tsr-shell open-uris URI...\n"
                               "       tsr-shell register|unregister [--system]\n";

// One line on standard error; names from outside (URIs, paths) may hold
// escape sequences and other control bytes, which are shown escaped.
void Complain(const std::string& text) {
    const std::string line = "tsr-shell: " + tsr::EscapeControl(text) + "\n";
    std::fputs(line.c_str(), stderr);
}

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

tsr::ModuleSetup Setup(tsr::MenuScope scope) {
    tsr::ModuleSetup setup;
    setup.modulePath = tsr::ProgramPath();
    setup.menuFolders = tsr::MenuFoldersFor(scope);
    setup.locale = tsr::ProcessLocaleNames();
    setup.starter = [](const std::string& program, const std::vector<std::string>& argv) {
        const bool started = tsr::StartProgram(program, argv);
        if (!started) {
            Complain("cannot start " + program);
        }
        return started;
    };
    return setup;
}

int Open(std::vector<std::string> args, bool uris) {
    std::vector<std::string> files;
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!uris && i == 0 && args[i] == "--") {
            continue;
        }
        if (uris) {
            const auto path = tsr::PathFromFileUri(args[i]);
            if (!path) {
                Complain("not a local file: " + args[i]);
                return 1;
            }
            files.push_back(*path);
        } else if (!args[i].empty()) {
            // File managers may pass names relative to the folder shown.
            const std::filesystem::path path(args[i]);
            files.push_back(path.is_absolute() ? path.string() : (here / path).string());
        }
    }
    tsr::CTsrCMenuApp module(Setup(tsr::MenuScope::User));
    switch (tsr::OpenWithContextMenu(module, files)) {
    case tsr::OpenOutcome::Invoked:
        return 0;
    case tsr::OpenOutcome::NotRegistered:
        Complain("the context menu is not registered (tsr-shell register)");
        return 1;
    case tsr::OpenOutcome::NotAvailable:
        Complain("the context menu is not ready: check TSR.ini, the model files, the "
                 "installation key's Program and the language file");
        return 1;
    case tsr::OpenOutcome::NoItem:
        Complain("no supported file among the selection, or more than ten files");
        return 1;
    }
    return 1;
}

int Register(const std::vector<std::string>& args, bool on) {
    tsr::MenuScope scope = tsr::MenuScope::User;
    for (const std::string& arg : args) {
        if (arg != "--system") {
            return Usage();
        }
        scope = tsr::MenuScope::System;
    }
    tsr::CTsrCMenuApp module(Setup(scope));
    std::string why;
    const tsr::HRESULT hr = on ? module.RegisterFileMenu(&why) : module.UnregisterFileMenu(&why);
    if (hr != tsr::S_OK) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        Complain(std::string(on ? "registering" : "unregistering") + " failed (" + code +
                 "): " + why);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "open" || command == "open-uris") {
        return args.empty() ? Usage() : Open(args, command == "open-uris");
    }
    if (command == "register" || command == "unregister") {
        return Register(args, command == "register");
    }
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return Usage();
}
