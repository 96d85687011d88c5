#pragma once
// A handler module on a private copy of the installation: its TSR.ini and
// model files, a registry folder whose installation key names the copy's
// program, menu folders in a temporary home, and a starter that records
// what the handler would start.

#include "platform/RegistryStore.h"
#include "shellext/HandlerConfig.h"
#include "shellext/TsrCMenuApp.h"
#include "support/InstallFixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tsr::test {

inline constexpr const char* kClassIdText = "{7C5E1618-7A8B-4AC2-9E2A-0D982B1206D2}";

struct StartedProgram {
    std::string program;
    std::vector<std::string> argv;
};

class ShellModuleTest : public ::testing::Test {
public: // the test bodies and their case tables reach in
    ShellModuleTest() {
        WriteInstallationKey();
        // A home as a desktop session has it: the base folders are there.
        std::filesystem::create_directories(home_ / "data");
        std::filesystem::create_directories(home_ / "config");
    }

    std::string Program() const { return (install_ / "TSR").string(); }

    void WriteInstallationKey() {
        ASSERT_TRUE(registry().WriteString(Hive::LocalMachine, InstallationKey("Corvane"),
                                           "Program", Program()));
        ASSERT_TRUE(
            registry().WriteBinary(Hive::LocalMachine, InstallationKey("Corvane"), "GUID bin", [] {
                const ClassId id = *ClassIdFromString(kClassIdText);
                return std::vector<std::uint8_t>(id.begin(), id.end());
            }()));
    }

    RegistryStore registry() const { return RegistryStore(registryDir_.path()); }

    ModuleSetup MakeSetup() {
        ModuleSetup setup;
        setup.modulePath = install_ / "tsr-shell";
        setup.registry = registry();
        setup.menuFolders = {home_ / "data", home_ / "config", true};
        setup.starter = [this](const std::string& program, const std::vector<std::string>& argv) {
            started_.push_back({program, argv});
            return true;
        };
        return setup;
    }

    // The module as loaded now (after the test changed the installation).
    CTsrCMenuApp& Module() {
        module_ = std::make_unique<CTsrCMenuApp>(MakeSetup());
        return *module_;
    }

    // A handler from the ready module, initialised with `files`.
    std::shared_ptr<CShellExt> Handler(const std::vector<std::string>& files) {
        std::shared_ptr<CShellExtClassFactory> factory;
        EXPECT_EQ(Module().DllGetClassObject(*ClassIdFromString(kClassIdText),
                                             Interface::ClassFactory, factory),
                  S_OK);
        std::shared_ptr<CShellExt> handler;
        if (factory) {
            EXPECT_EQ(factory->CreateInstance(nullptr, Interface::ContextMenu, handler), S_OK);
        }
        if (handler) {
            EXPECT_EQ(handler->Initialize(&files), S_OK);
        }
        return handler;
    }

    InstallFixture install_;
    TempDir registryDir_;
    TempDir home_;
    std::vector<StartedProgram> started_;
    std::unique_ptr<CTsrCMenuApp> module_;
};

} // namespace tsr::test
