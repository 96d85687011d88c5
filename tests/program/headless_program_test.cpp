// The program itself, started as a user would start it without a display:
// every run ends by itself, says why on standard error and exits with its
// documented code, even where a window would wait for an answer.

#include "app/DialogTexts.h"
#include "app/TesseraApp.h"
#include "snmp/SnmpClient.h"
#include "support/InstallFixture.h"
#include "support/LoopbackPrinters.h"
#include "support/TestEnv.h"
#include "vprinter/VirtualPrinter.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tsr {
namespace {

using namespace std::chrono_literals;

class HeadlessProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(std::filesystem::path(TSR_BIN_DIR) / "TSR", install_ / "TSR");
        env_ = {"QT_QPA_PLATFORM=offscreen",
                "DISPLAY=", "WAYLAND_DISPLAY=", "TSR_REGISTRY_DIR=" + registry_.path().string(),
                "XDG_RUNTIME_DIR=" + runtime_.path().string()};
        install_.set_value("TSR.ini", "Main", "RetryTime", "1");
    }

    test::ProgramRun Run(std::vector<std::string> args, std::chrono::seconds limit = 90s) {
        args.insert(args.begin(), (install_ / "TSR").string());
        return test::RunProgram(args, env_, registry_.path(), limit);
    }

    test::InstallFixture install_;
    test::TempDir registry_;
    test::TempDir runtime_;
    std::vector<std::string> env_;
};

TEST_F(HeadlessProgram, HelpAndVersionPrintAndEnd) {
    const test::ProgramRun help = Run({"--help"}, 20s);
    ASSERT_TRUE(help.ended);
    EXPECT_EQ(help.exitCode, 0);
    const test::ProgramRun version = Run({"--version"}, 20s);
    ASSERT_TRUE(version.ended);
    EXPECT_EQ(version.exitCode, 0);
}

// TSR.ini says Language=auto: the user's locale chooses the language file,
// for the help text as for the reasons a run gives.
TEST_F(HeadlessProgram, SpeaksTheLanguageOfTheUsersLocale) {
    const std::string pdf = install_.write("docs/report.pdf", "%PDF-1.4\nhello\n").string();
    const struct {
        const char* locale;
        const char* file;
    } cases[] = {{"C.UTF-8", "English.ini"},
                 {"de_DE.UTF-8", "German.ini"},
                 {"fr_CA.UTF-8", "French.ini"},
                 {"ja_JP.UTF-8", "Japanese.ini"}};
    for (const auto& c : cases) {
        env_.push_back(std::string("LC_ALL=") + c.locale);
        TextCatalogue language((install_ / c.file).string());
        const std::string usage = language.Message(keys::IDS_USAGE);
        const test::ProgramRun help = Run({"--help"}, 20s);
        ASSERT_TRUE(help.ended);
        EXPECT_EQ(help.out.substr(0, usage.find('\r')), usage.substr(0, usage.find('\r')))
            << c.locale;
        // No printer is stored, and without a display none can be chosen.
        const test::ProgramRun run = Run({pdf}, 30s);
        ASSERT_TRUE(run.ended) << run.err;
        EXPECT_EQ(run.exitCode, 5) << run.err;
        EXPECT_NE(run.err.find(language.Message(keys::IDS_NO_PRINTER)), std::string::npos)
            << c.locale << ": " << run.err;
        env_.pop_back();
    }
}

// The printer answers SNMP but takes no job (nothing listens on its raw
// port): nobody can press Retry or Cancel, so the run cancels by itself.
TEST_F(HeadlessProgram, PrinterThatTakesNoJobEndsTheRunByItself) {
    const auto printers = test::StartOnePrinter(registry_ / "jobs");
    ASSERT_TRUE(printers);
    install_.set_value("TSR.ini", "SNMP", "AgentPort", std::to_string(printers->snmpPort()));
    install_.set_value("TSR.ini", "Transport", "RawPort", std::to_string(test::FreeTcpPort()));
    ASSERT_TRUE(test::StoreLoopbackPrinter(registry_.path()));
    const std::string pdf = install_.write("docs/report.pdf", "%PDF-1.4\nhello\n").string();

    const test::ProgramRun run = Run({pdf});
    ASSERT_TRUE(run.ended) << "the run hung; its standard error:\n" << run.err;
    EXPECT_EQ(run.exitCode, 7) << run.err; // printed, but a file was not sent
    // A refused connection is a communication error, shown after the open
    // attempts, not a busy printer waited on for a retry interval.
    EXPECT_NE(run.err.find("cannot reach the printer"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cancelled"), std::string::npos) << run.err;
    EXPECT_TRUE(printers->raw(0).jobs().empty());
}

// ShowDialog on, but no display for the main window: the named files print
// at once, as after a main window that cannot be made. With no file named
// there is nothing to print.
TEST_F(HeadlessProgram, NamedFilesPrintThoughTheMainWindowIsAskedFor) {
    const auto printers = test::StartLoopbackPrinters(registry_ / "jobs", 1);
    ASSERT_TRUE(printers);
    install_.set_value("TSR.ini", "SNMP", "AgentPort", std::to_string(printers->snmpPort()));
    install_.set_value("TSR.ini", "Transport", "RawPort", std::to_string(printers->raw(0).port()));
    ASSERT_TRUE(test::StoreLoopbackPrinter(registry_.path(), {127, 0, 0, 2}));
    ASSERT_TRUE(UserProfile(RegistryStore(registry_.path()), "Corvane", "TSR")
                    .WriteFlag("", "ShowDialog", true));
    const std::string pdf = install_.write("docs/report.pdf", "%PDF-1.4\nhello\n").string();

    const test::ProgramRun run = Run({pdf});
    ASSERT_TRUE(run.ended) << "the run hung; its standard error:\n" << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(printers->raw(0).WaitForJobs(1, 10s));

    const test::ProgramRun empty = Run({}, 30s);
    ASSERT_TRUE(empty.ended) << empty.err;
    EXPECT_EQ(empty.exitCode, 6) << empty.err;
    EXPECT_EQ(printers->raw(0).jobs().size(), 1u);
}

// With a display, TSR becomes the windowed program beside it, with the same
// arguments and its own path to run as; without that program it says so.
TEST_F(HeadlessProgram, WithADisplayTheRunBecomesTheWindowedProgram) {
    env_ = {"QT_QPA_PLATFORM=", "DISPLAY=:77",
            "WAYLAND_DISPLAY=", "TSR_REGISTRY_DIR=" + registry_.path().string(),
            "XDG_RUNTIME_DIR=" + runtime_.path().string()};
    const test::ProgramRun missing = Run({"a.pdf"}, 20s);
    ASSERT_TRUE(missing.ended);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(kWindowedProgram), std::string::npos) << missing.err;

    const auto windowed = install_ / kWindowedProgram;
    install_.write(kWindowedProgram,
                   "#!/bin/sh\nprintf '%s\\n' \"$TSR_RUN_AS\" \"$@\" >\"$0.args\"\n"
                   "exit 3\n");
    std::filesystem::permissions(windowed, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    const test::ProgramRun handed = Run({"a.pdf", "--", "--help"}, 20s);
    ASSERT_TRUE(handed.ended);
    EXPECT_EQ(handed.exitCode, 3) << handed.err;
    EXPECT_EQ(test::ReadFile(windowed.string() + ".args"),
              std::filesystem::canonical(install_ / "TSR").string() + "\na.pdf\n--\n--help\n");
}

} // namespace
} // namespace tsr
