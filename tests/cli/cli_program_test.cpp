// tessera run as a script runs it, against virtual printers on loopback:
// exit codes and messages, the JSON it writes, and jobs byte for byte the
// same as the ones TSR sends with the same options.

#include "app/SettingsStore.h"
#include "app/UserProfile.h"
#include "cli/Json.h"
#include "platform/RegistryStore.h"
#include "snmp/SnmpClient.h"
#include "support/LoopbackPrinters.h"
#include "support/PrintFixtures.h"
#include "vprinter/VirtualPrinter.h"

#include "TesseraRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;

// Runs the tessera and TSR programs against printers simulated on loopback addresses, then
// compares exit codes, output and the job data the printers recorded. The fixture starts the
// printers first, because the ports they got have to be in TSR.ini before a program runs. A test
// then runs a program, checks what it wrote and, where jobs matter, reads the recorded files back.
// Recorded jobs add up over a test, so a later count includes the jobs of earlier runs. Settings,
// environment and serial numbers changed in a test also stay in force for its later runs.
constexpr const char* kPrinter = "127.0.0.1";
constexpr const char* kForeign = "127.0.0.2";  // answers, but is no supported model
constexpr const char* kSilent = "127.0.0.3";   // nothing answers there
constexpr const char* kRefusing = "127.0.0.4"; // answers SNMP, refuses every job

class TesseraProgram : public ::testing::Test {
protected:
    // Sets up three printers and the installation that reaches them. No printer is configured for
    // kSilent, which is what makes it silent.
    void SetUp() override {
        // The order here fixes the index used everywhere else: raw(0) and serial number 0 belong
        // to kPrinter, 1 to kForeign and 2 to kRefusing.
        std::vector<vprinter::PrinterConfig> configs(3);
        configs[0].name = "zr";
        configs[0].address = kPrinter;
        configs[1].name = "acme";
        configs[1].address = kForeign;
        configs[1].profile.description = "Acme Laser 9";
        configs[2].name = "refusing";
        configs[2].address = kRefusing;
        configs[2].refuse = true;
        printers_ = test::StartSharingOnePort(t_.work / "jobs", std::move(configs));
        // A fatal check, because the next lines dereference printers_ to get the ports.
        ASSERT_TRUE(printers_);
        const auto& install = t_.install;
        // One port number serves for all printers, since they share the port and differ only by
        // address. That is why the port of printer 0 is enough here.
        install.set_value("TSR.ini", "Transport", "RawPort",
                          std::to_string(printers_->raw(0).port()));
        install.set_value("TSR.ini", "SNMP", "AgentPort", std::to_string(printers_->snmpPort()));
        // A printer that takes no job is given up after two retry periods.
        install.set_value("TSR.ini", "Main", "RetryTime", "1");
        // The same .pdf extension on a file without this %PDF header is refused in the first test,
        // so the header has to stay for the file to count as printable.
        pdf_ = install.write("docs/report.pdf", "%PDF-1.4\nhello\n").string();
    }

    // Waits up to ten seconds for the given number of jobs, then returns the contents of every job
    // recorded so far. A timeout is noted as a failure but does not stop the test, and there may
    // be more jobs than asked for, so callers compare the size of the result too.
    std::vector<std::string> Jobs(std::size_t printer, std::size_t count) {
        EXPECT_TRUE(printers_->raw(printer).WaitForJobs(count, 10s));
        std::vector<std::string> jobs;
        for (const auto& job : printers_->raw(printer).jobs()) {
            jobs.push_back(test::ReadFile(job.file));
        }
        return jobs;
    }

    // Declared before printers_ so that it is destroyed after them: members go in reverse order,
    // and the printers keep their jobs in a folder below t_.work.
    test::TesseraInstall t_;
    std::unique_ptr<vprinter::VirtualPrinters> printers_;
    std::string pdf_;
};

// Each row of the table is one run of the program in the same installation. Only the last row
// prints successfully on kPrinter, which is why exactly one job is expected there after the loop.
// A new row that prints would change that count.
TEST_F(TesseraProgram, EveryEndHasItsExitCodeAndSaysWhy) {
    const std::string text = t_.install.write("docs/notes.pdf", "just text, no PDF").string();
    const std::string missing = (t_.install / "docs/missing.pdf").string();
    const std::string password = t_.install.write("docs/password.txt", "s3cret\n").string();
    // The length is given because the text holds a NUL: built from the literal alone, the string
    // would end after "s3". The eight characters are s, 3, NUL, c, r, e, t and the newline.
    const std::string nul = t_.install.write("docs/nul.txt", std::string("s3\0cret\n", 8)).string();
    const std::string fifo = (t_.install / "docs/fifo.pdf").string();
    // Opening a FIFO for reading blocks while nobody writes to it, and nobody does here. The
    // program therefore has to notice the kind of file instead of waiting, both for a document and
    // for a password file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = (t_.install / "docs").string();
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out; // a part of standard output
        std::string err; // a part of standard error
    } cases[] = {
        {{"--help"}, 0, "Usage: tessera [OPTION]... COMMAND", ""},
        {{"--version"}, 0, "tessera (Tessera) ", ""},
        {{"scan"}, 2, "", "tessera: unknown command 'scan'\nTry 'tessera --help'"},
        {{"status", kPrinter}, 0, "Model:       Corvane ZR520\nLocation:    Virtual printer\n", ""},
        {{"status", "--timeout", "1", kSilent}, 4, "", "127.0.0.3: no answer"},
        {{"status", kForeign}, 5, "Acme Laser 9 (not supported)", "not a supported model"},
        {{"print", "--printer", kForeign, pdf_}, 5, "", "\"Acme Laser 9\" is not a supported"},
        {{"print", "--timeout", "1", "--printer", kSilent, pdf_}, 4, "", "no answer"},
        {{"print", "--printer", "no_such_queue", pdf_},
         4,
         "",
         "queue no_such_queue: the CUPS server " + (t_.work / "no-cups.sock").string() +
             ": cannot connect"},
        {{"print", "--printer", kPrinter, text}, 6, "", "not a file the Corvane ZR520 prints"},
        {{"print", "--printer", kPrinter, missing}, 6, "", "cannot read"},
        {{"print", "--printer", kPrinter, fifo}, 6, "", "fifo.pdf: not a regular file"},
        {{"print", "--printer", kPrinter, "--paper", "A9", pdf_}, 2, "", "offers A4, Letter"},
        {{"print", "--printer", kPrinter, "--dept-code", "123456789", pdf_},
         2,
         "",
         "at most 8 digits"},
        {{"print", "--printer", kPrinter, "--dept-code", "12ab", pdf_}, 2, "", "at most 8 digits"},
        {{"print", "--printer", kPrinter, "--password-file", missing, pdf_},
         2,
         "",
         "cannot read the password file"},
        {{"print", "--printer", kPrinter, "--password-file", fifo, pdf_},
         2,
         "",
         "fifo.pdf: not a regular file"},
        {{"print", "--printer", kPrinter, "--password-file", folder, pdf_}, 2, "", "a folder"},
        {{"print", "--printer", kPrinter, "--password-file", nul, pdf_},
         2,
         "",
         "nul.txt holds a NUL byte"},
        {{"print", "--printer", kPrinter, "--password-file", "-", pdf_},
         2,
         "",
         "standard input holds no PDF password"},
        {{"print", "--printer", kPrinter, "--password-file", password, pdf_},
         0,
         "report.pdf on Corvane ZR520 (127.0.0.1), Virtual printer: sent\n",
         ""},
    };
    for (const auto& c : cases) {
        // Puts the arguments into each failure message, since all rows fail at the same lines.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const test::ProgramRun run = t_.Tessera(c.args);
        // A run that did not end has no exit code worth comparing, so the test stops here with
        // what the program said so far.
        ASSERT_TRUE(run.ended) << run.err;
        EXPECT_EQ(run.exitCode, c.code) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    // Nothing was sent for a run refused before printing.
    EXPECT_EQ(Jobs(0, 1).size(), 1u);

    // Standard input closed, not just empty.
    const test::ProgramRun closed = test::RunProgram(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" <&-", (t_.install / "tessera").string(), "print",
         "--printer", kPrinter, "--password-file", "-", pdf_},
        t_.env, t_.work.path(), 60s);
    // The shell closes descriptor 0 with "<&-" and then replaces itself with the program: "$0" is
    // the path to tessera and "$@" the arguments after it. Reading then fails with an error
    // instead of reporting the end of the input, so the message differs from the one for "-" in
    // the table.
    ASSERT_TRUE(closed.ended);
    EXPECT_EQ(closed.exitCode, 2) << closed.err;
    EXPECT_NE(closed.err.find("cannot read standard input: Bad file descriptor"), std::string::npos)
        << closed.err;
}

// A script can always parse standard output: every failing end carries the
// error as JSON, with the code the program exits with.
TEST_F(TesseraProgram, JsonCarriesTheErrorOfEveryFailingEnd) {
    const std::string missing = (t_.install / "docs/missing.pdf").string();
    // The rows hold only arguments and code. The expected message is taken from the run's own
    // standard error, so the two outputs are checked against each other and rewording a message
    // does not break the test.
    const struct {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"--json", "scan"}, 2},
        {{"print", "--json", "--copies", "0", "--printer", kPrinter, pdf_}, 2},
        {{"status", "--json", "--timeout", "1", kSilent}, 4},
        {{"print", "--json", "--timeout", "1", "--printer", kSilent, pdf_}, 4},
        {{"print", "--json", "--printer", kPrinter, missing}, 6},
        {{"status", "--json", kForeign}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const test::ProgramRun run = t_.Tessera(c.args);
        ASSERT_TRUE(run.ended) << run.err;
        EXPECT_EQ(run.exitCode, c.code) << run.err;
        // The message is the complaint on standard error.
        const std::string message = run.err.substr(9, run.err.find('\n') - 9);
        const std::string error = "\"error\":{\"code\":" + std::to_string(c.code) +
                                  ",\"message\":" + cli::JsonString(message) + "}}\n";
        // Has to come before the subtraction below: with output shorter than the expected end, the
        // unsigned difference would wrap and substr would throw.
        ASSERT_GE(run.out.size(), error.size()) << run.out;
        // Only the end of the output is compared, which leaves room for members written before the
        // error.
        EXPECT_EQ(run.out.substr(run.out.size() - error.size()), error) << run.out;
    }
    // Has to follow the loop, because the rows above need the model file to tell a supported
    // printer from another one.
    t_.install.remove("models/ZR520.ini");
    const test::ProgramRun setup = t_.Tessera({"status", "--json", kPrinter});
    EXPECT_EQ(setup.exitCode, 3) << setup.err;
    // rfind with position 0 matches only at the very start, so the error is the first member here
    // and no printer facts come before it.
    EXPECT_EQ(setup.out.rfind("{\"error\":{\"code\":3,\"message\":\"", 0), 0u) << setup.out;
}

// The plain text side of the setup error: the exit code is the same as with --json, and standard
// error has to name the file that is missing, so that the user knows what to restore.
TEST_F(TesseraProgram, SetupThatCannotBeReadEndsWithCodeThree) {
    t_.install.remove("models/ZR520.ini");
    const test::ProgramRun run = t_.Tessera({"status", kPrinter});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("ZR520.ini"), std::string::npos) << run.err;
}

// One printer takes the job, the other refuses every connection: the run
// gives up on it by itself (no one can press Retry) and says so.
TEST_F(TesseraProgram, PrinterThatTakesNoJobEndsTheRunWithCodeOneAndJson) {
    // One file and two printers give two results. The limit is longer than in most runs because
    // the program has to wait out the retry periods of the refusing printer before it ends by
    // itself.
    const test::ProgramRun run =
        t_.Tessera({"print", "--json", "--printer", kPrinter, "--printer", kRefusing, pdf_}, 90s);
    ASSERT_TRUE(run.ended) << "the run hung: " << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("cannot reach the printer"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cancelled"), std::string::npos) << run.err;
    // Both result objects are spelled out in full, so a member that is added, renamed or moved
    // fails the test. The code in a result belongs to that printer alone: 0 here and 1 for the
    // cancelled job, while the run as a whole exits with 1.
    const std::string sent = "{\"file\":\"" + pdf_ +
                             "\",\"printer\":\"127.0.0.1\",\"model\":\"Corvane ZR520\","
                             "\"location\":\"Virtual printer\",\"result\":\"sent\",\"code\":0,"
                             "\"printed\":false,\"printedPages\":0}";
    const std::string cancelled = "{\"file\":\"" + pdf_ +
                                  "\",\"printer\":\"127.0.0.4\",\"model\":\"Corvane ZR520\","
                                  "\"location\":\"Virtual printer\",\"result\":\"cancelled\","
                                  "\"code\":1,\"printed\":false,\"printedPages\":0}";
    // The senders run in parallel: either may report first.
    const std::string end = "],\"unreachable\":[]}\n";
    EXPECT_TRUE(run.out == "{\"allSent\":false,\"results\":[" + sent + "," + cancelled + end ||
                run.out == "{\"allSent\":false,\"results\":[" + cancelled + "," + sent + end)
        << run.out;
    // The failure of one printer neither takes the job from the other nor sends it there twice.
    EXPECT_EQ(Jobs(0, 1).size(), 1u);
}

// Where the setup asks for it, a printer that reports the job's end shows
// "printed" beside "sent", in the lines and in the JSON.
TEST_F(TesseraProgram, ProofOfPrintingShowsPrintedBesideSent) {
    // Written before both runs, so the text and the JSON below come from the same setting.
    t_.install.set_value("TSR.ini", "Transport", "ProofOfPrinting", "1");
    const test::ProgramRun text = t_.Tessera({"print", "--printer", kPrinter, pdf_});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("report.pdf on Corvane ZR520 (127.0.0.1), Virtual printer: sent, "
                            "printed (1 page)"),
              std::string::npos)
        << text.out;
    // A second run that prints the file again. The page count has to be 1 once more, not 2, as it
    // belongs to the job and not to the printer.
    const test::ProgramRun json = t_.Tessera({"print", "--json", "--printer", kPrinter, pdf_});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"result\":\"sent\",\"code\":0,\"printed\":true,\"printedPages\":1}"),
              std::string::npos)
        << json.out;
}

// Ctrl-C in the middle of a job: the job is aborted (the connection reset,
// so the printer drops it), the rest is not sent, and the exit status says so.
TEST_F(TesseraProgram, InterruptCancelsTheRunAndTheJobInProgress) {
    // About four seconds at the default pause between blocks.
    const std::string big =
        t_.install.write("docs/big.tsw", test::TestData("TSW", 3'000'000)).string();
    // The callback gets the process id of the running program and sends the signal from outside,
    // as a terminal or a script would.
    const test::ProgramRun run =
        t_.Tessera({"print", "--json", "--printer", kPrinter, big, pdf_}, 60s, [](pid_t pid) {
            // The wait has to fall inside the transfer. Much shorter, and no job may have begun;
            // longer than the four seconds or so the file takes, and the job would be complete.
            std::this_thread::sleep_for(1s);
            kill(pid, SIGINT);
        });
    ASSERT_TRUE(run.ended) << run.err;
    // The usual shell convention for an end by signal: 128 plus the signal number, and SIGINT is
    // 2.
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("{\"allSent\":false,"), std::string::npos) << run.out;
    // Neither file may be reported as sent: the first was cut off and the second never started.
    EXPECT_EQ(run.out.find("\"result\":\"sent\""), std::string::npos) << run.out;
    // Fatal, because jobs[0] is read below and would not exist without a recorded job.
    ASSERT_TRUE(printers_->raw(0).WaitForJobs(1, 10s));
    const auto jobs = printers_->raw(0).jobs();
    EXPECT_FALSE(jobs[0].complete) << "the job was reset, not ended";
    // The file alone has 3,000,000 bytes, so a smaller count shows that the data was cut short,
    // whatever the job carries besides the file.
    EXPECT_LT(jobs[0].bytes, 3'000'000u);
    // The connection made again after the reset carries nothing.
    for (std::size_t i = 1; i < jobs.size(); ++i) {
        // The loop has nothing to do when the printer recorded only the one connection, and that
        // is accepted too.
        EXPECT_EQ(jobs[i].bytes, 0u) << "the second file was not sent";
    }
}

// Scripts read it: with Language=auto the user's locale changes nothing.
// A printer that reports no serial number has none in the JSON.
TEST_F(TesseraProgram, StatusJsonNamesEveryFactOfThePrinterInEveryLocale) {
    // The runs differ only in the locale, and all three have to give the identical text, down to
    // the order of the members and the final newline.
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8"}) {
        // LC_ALL takes precedence over LANG and the other LC_ variables, so the locale of the
        // machine running the test does not matter.
        t_.SetEnv("LC_ALL", locale);
        const test::ProgramRun run = t_.Tessera({"status", "--json", kPrinter});
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Percentages come from level and capacity: 9600 of 12000 is 80, and 51000 of 60000 is 85.
        // The waste toner box has negative figures that cannot be divided, so its percent is null
        // and its state says what is known.
        EXPECT_EQ(run.out,
                  "{\"address\":\"127.0.0.1\",\"model\":\"Corvane ZR520\",\"supported\":true,"
                  "\"location\":\"Virtual printer\",\"serialNumber\":null,"
                  "\"status\":\"ready\",\"statusText\":"
                  "\"Ready\",\"capabilities\":{\"hardDisk\":true,\"pdf\":true,\"pdfPassword\":true,"
                  "\"optionBits\":7},\"fileTypes\":["
                  "{\"name\":\"PDF document\",\"extensions\":[\"pdf\"]},"
                  "{\"name\":\"TIFF image\",\"extensions\":[\"tif\",\"tiff\"]},"
                  "{\"name\":\"JPEG image\",\"extensions\":[\"jpg\",\"jpeg\"]},"
                  "{\"name\":\"TSW document\",\"extensions\":[\"tsw\"]}],"
                  "\"supplies\":[{\"index\":\"1.1\",\"description\":\"Black toner cartridge\","
                  "\"class\":3,\"type\":21,\"unit\":7,\"maxCapacity\":12000,\"level\":9600,"
                  "\"state\":\"percent\",\"percent\":80,\"low\":false},"
                  "{\"index\":\"1.2\",\"description\":\"Drum unit\",\"class\":3,\"type\":9,"
                  "\"unit\":7,\"maxCapacity\":60000,\"level\":51000,\"state\":\"percent\","
                  "\"percent\":85,\"low\":false},"
                  "{\"index\":\"1.3\",\"description\":\"Waste toner box\",\"class\":4,"
                  "\"type\":4,\"unit\":19,\"maxCapacity\":-2,\"level\":-3,"
                  "\"state\":\"some-remaining\",\"percent\":null,\"low\":false}],"
                  "\"pageCount\":48213,\"alerts\":[]}\n")
            << locale;
    }
    // The serial number the printer reports, where it reports one.
    printers_->SetSerialNumber(0, "CV520-0042");
    // The rest of the object was compared in full above, so looking for the one member that
    // changed is enough.
    const test::ProgramRun json = t_.Tessera({"status", "--json", kPrinter});
    EXPECT_NE(json.out.find("\"serialNumber\":\"CV520-0042\","), std::string::npos) << json.out;
    // LC_ALL still holds the last locale of the loop, ja_JP.UTF-8, so this also shows that the
    // plain text keeps its English labels there.
    const test::ProgramRun text = t_.Tessera({"status", kPrinter});
    EXPECT_NE(text.out.find("Serial no.:  CV520-0042"), std::string::npos) << text.out;
}

// What the printer publishes of its supplies, page counter and alerts, in
// lines and in JSON; "not reported" for a printer without those tables.
TEST_F(TesseraProgram, StatusReportsSuppliesPageCountAndAlerts) {
    // Gives the running printer another set of SNMP values without restarting it, so address and
    // ports stay as they are in TSR.ini. The fatal check inside leaves only this lambda: after a
    // profile that fails to load, the test goes on with the old values, and the later comparisons
    // fail as well.
    const auto publish = [&](const std::string& profileFile,
                             std::vector<vprinter::ProfileAlert> extraAlerts) {
        vprinter::PrinterConfig config;
        config.address = kPrinter;
        ASSERT_TRUE(vprinter::LoadPrinterProfile(std::filesystem::path(TSR_SOURCE_DIR) /
                                                     "tools/vprinter/profiles" / profileFile,
                                                 config.profile));
        // Set after loading, because the profile may bring its own description. A printer whose
        // description is not that of a supported model is refused, as the one at kForeign is.
        config.profile.description = "Corvane ZR520";
        for (auto& alert : extraAlerts) {
            config.profile.alerts.push_back(alert);
        }
        const test::FakeSnmpDevice wanted =
            vprinter::MakeSnmpDevice(config, kDefaultVendorEnterprise);
        // Only the table is replaced; everything else about the simulated device stays.
        printers_->snmp().Change(kPrinter,
                                 [&](test::FakeSnmpDevice& d) { d.table = wanted.table; });
    };

    // The numbers come back in the JSON below: 3 as severity, shown as "critical", 13 as group and
    // 8 as code. The jam is appended after the profile's own alert, so it is listed second.
    publish("toner-low.ini", {{3, 13, 8, "Paper jam in tray 2"}});
    const test::ProgramRun low = t_.Tessera({"status", kPrinter});
    EXPECT_EQ(low.exitCode, 0) << low.err;
    // The whole block is compared, with its line order and padding. The toner shows 4% because its
    // level is 480 of 12000.
    EXPECT_NE(low.out.find("Supplies:    Black toner cartridge  4%\n"
                           "             Drum unit              70%\n"
                           "             Waste toner box        some remaining\n"
                           "Page count:  131072\n"
                           "Alerts:      warning   Toner low\n"
                           "             critical  Paper jam in tray 2\n"),
              std::string::npos)
        << low.out;
    const test::ProgramRun lowJson = t_.Tessera({"status", "--json", kPrinter});
    // The same cartridge has "low" false at 80 percent in the locale test and true here at 4.
    EXPECT_NE(lowJson.out.find("{\"index\":\"1.1\",\"description\":\"Black toner cartridge\","
                               "\"class\":3,\"type\":21,\"unit\":7,\"maxCapacity\":12000,"
                               "\"level\":480,\"state\":\"percent\",\"percent\":4,\"low\":true}"),
              std::string::npos)
        << lowJson.out;
    // The added alert has the index 1.3, right after 1.2 of the alert from the profile, which
    // shows that both went through the same table.
    EXPECT_NE(lowJson.out.find("\"pageCount\":131072,\"alerts\":["
                               "{\"index\":\"1.2\",\"severity\":4,\"severityName\":\"warning\","
                               "\"group\":11,\"groupIndex\":1,\"location\":-2,\"code\":1104,"
                               "\"description\":\"Toner low\"},"
                               "{\"index\":\"1.3\",\"severity\":3,\"severityName\":\"critical\","
                               "\"group\":13,\"groupIndex\":1,\"location\":-2,\"code\":8,"
                               "\"description\":\"Paper jam in tray 2\"}]}\n"),
              std::string::npos)
        << lowJson.out;

    publish("no-tables.ini", {});
    const test::ProgramRun bare = t_.Tessera({"status", kPrinter});
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_NE(bare.out.find("Supplies:    not reported\n"
                            "Page count:  not reported\n"
                            "Alerts:      not reported\n"),
              std::string::npos)
        << bare.out;
    const test::ProgramRun bareJson = t_.Tessera({"status", "--json", kPrinter});
    EXPECT_EQ(bareJson.exitCode, 0) << bareJson.err;
    // null means that the printer has no such table. A printer that has one but no current alert
    // gives an empty list instead, as in the locale test, and scripts rely on the difference.
    EXPECT_NE(bareJson.out.find("\"supplies\":null,\"pageCount\":null,\"alerts\":null}\n"),
              std::string::npos)
        << bareJson.out;
}

// The same files with the same options through TSR (options stored in its
// profile, printed headless at once) and through tessera: the same bytes.
TEST_F(TesseraProgram, JobsAreByteForByteThoseOfTsr) {
    // Opened on the registry file of this installation, so what is saved here is what TSR finds
    // when it starts.
    UserProfile profile(RegistryStore(t_.registry.path()), "Corvane", "TSR");
    SettingsStore store(profile, kDefaultPasswordKey, "English.ini", [] { return true; });
    // Each print option set here needs its counterpart in the tessera arguments below, for example
    // duplex 2 and "--duplex short". Changing one side alone makes the jobs differ.
    PrintSettings s;
    s.copies = 3;
    s.collate = 1;
    s.copyMode = 1;
    s.paperSize = "Letter";
    s.paperSource = "Tray 1";
    s.mediaType = "Thick paper";
    s.duplex = 2;
    s.savePassword = 1;
    s.password = "s3cret";
    s.deptCodeEnabled = 1;
    s.deptCode = "0042";
    s.timeout = 3;
    s.printersChanged = 1;
    // Uses entry 0 and raises the count to 1 in the same step. An entry filled without raising the
    // count would lie outside the counted printers.
    PrinterEntry& p = s.printers[s.printerCount++];
    p.modelName = "Corvane ZR520";
    p.ipAddress = {127, 0, 0, 1};
    p.output = 1;
    p.copies = 3;
    // Has to happen before TSR starts, since TSR gets no options on its command line.
    store.SaveAllSettings(s);

    const std::string tsw =
        t_.install.write("docs/scan.tsw", test::TestData("TSW", 30000)).string();
    // FF D8 is the marker every JPEG file starts with. The data after it need not be a real
    // picture, because only the bytes sent are compared.
    const std::string jpg =
        t_.install.write("docs/photo.jpg", test::TestData("\xFF\xD8", 9000)).string();
    // The file ends with a newline but the password in the settings does not, so the jobs match
    // only if tessera drops the line end.
    const std::string password = t_.install.write("docs/password.txt", "s3cret\n").string();
    // The order counts: job i of each program is compared with the other program's job i, and the
    // trace below names the file by the same index.
    const std::vector<std::string> files = {pdf_, tsw, jpg};

    std::vector<std::string> tsrArgs = files;
    const test::ProgramRun tsr = t_.Run("TSR", tsrArgs, 90s);
    ASSERT_TRUE(tsr.ended) << tsr.err;
    ASSERT_EQ(tsr.exitCode, 0) << tsr.err;
    // Read before tessera runs, while the printer holds only the three jobs from TSR.
    const std::vector<std::string> fromTsr = Jobs(0, 3);
    ASSERT_EQ(fromTsr.size(), 3u);

    // Some names are spelled differently from the stored settings on purpose of the comparison:
    // LETTER for "Letter" and tray1 for "Tray 1" have to select the same paper and tray.
    std::vector<std::string> args = {
        "print",    "--printer",   kPrinter,          "--copies", "3",           "--collate",
        "--duplex", "short",       "--paper",         "LETTER",   "--tray",      "tray1",
        "--media",  "Thick paper", "--password-file", password,   "--dept-code", "0042"};
    args.insert(args.end(), files.begin(), files.end());
    const test::ProgramRun cli = t_.Tessera(args);
    ASSERT_TRUE(cli.ended) << cli.err;
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    // The printer keeps the earlier jobs, so three more make six: 0 to 2 are from TSR and 3 to 5
    // from tessera.
    const std::vector<std::string> all = Jobs(0, 6);
    ASSERT_EQ(all.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i]);
        // Equality alone would also hold if both programs left the options out, so one option is
        // looked for in the data itself.
        EXPECT_NE(fromTsr[i].find("@PJL SET PDFPASSWORD=s3cret\n"), std::string::npos)
            << "the options reached the job at all";
        // The two programs print at different moments, so the job time is taken out of both sides
        // before they are compared.
        EXPECT_EQ(test::WithoutJobTime(all[3 + i]), test::WithoutJobTime(fromTsr[i]));
    }
}

// Another printer of the same model now answers at a stored printer's
// address: as shipped both programs print there; where identities are kept
// (KeepIdentity=1 for TSR, --check-identity for tessera) neither sends it
// anything and both say why, until the stored printer is back.
TEST_F(TesseraProgram, ADifferentPrinterAtAStoredAddressGetsNothingFromEitherProgram) {
    test::StoreLoopbackPrinter(t_.registry.path());
    UserProfile profile(RegistryStore(t_.registry.path()), "Corvane", "TSR");
    // Written directly into the stored printer's section, so that the stored number and the one
    // the printer reports on the next line differ.
    ASSERT_TRUE(profile.WriteString("Printer00", "Serial Number", "CV520-0042"));
    printers_->SetSerialNumber(0, "CV520-0077");
    const std::string refused =
        "report.pdf on Corvane ZR520 (127.0.0.1): a different printer answers at this address";

    // Without --check-identity the differing number does not matter, and this run leaves the one
    // job that the later counts start from.
    const test::ProgramRun asShipped = t_.Tessera({"print", "--printer", kPrinter, pdf_});
    EXPECT_EQ(asShipped.exitCode, 0) << asShipped.err;
    EXPECT_EQ(Jobs(0, 1).size(), 1u);

    const test::ProgramRun checked =
        t_.Tessera({"print", "--json", "--check-identity", "--printer", kPrinter, pdf_});
    // The run exits with 1 because not everything was sent, while the result itself carries its
    // own code 6.
    EXPECT_EQ(checked.exitCode, 1) << checked.err;
    EXPECT_NE(checked.out.find("{\"allSent\":false,"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("\"result\":\"different-printer\",\"code\":6,"), std::string::npos)
        << checked.out;
    const test::ProgramRun lines =
        t_.Tessera({"print", "--check-identity", "--printer", kPrinter, pdf_});
    EXPECT_EQ(lines.exitCode, 1) << lines.err;
    EXPECT_NE(lines.out.find("report.pdf on Corvane ZR520 (127.0.0.1), Virtual printer: a "
                             "different printer answers at this address"),
              std::string::npos)
        << lines.out;

    // Stays on for the rest of the test and governs the TSR runs; the tessera runs ask for the
    // check on the command line.
    t_.install.set_value("TSR.ini", "Transport", "KeepIdentity", "1");
    const test::ProgramRun tsr = t_.Run("TSR", {pdf_}, 90s);
    ASSERT_TRUE(tsr.ended) << tsr.err;
    EXPECT_EQ(tsr.exitCode, 7) << tsr.err;
    EXPECT_NE(tsr.err.find(refused), std::string::npos) << tsr.err;
    // Read without waiting, as the one job was already there. The two tessera runs and the TSR run
    // that were refused have added nothing.
    EXPECT_EQ(printers_->raw(0).jobs().size(), 1u) << "no connection since the first job";

    // The stored printer is back.
    printers_->SetSerialNumber(0, "CV520-0042");
    const test::ProgramRun tsrBack = t_.Run("TSR", {pdf_}, 90s);
    EXPECT_EQ(tsrBack.exitCode, 0) << tsrBack.err;
    const test::ProgramRun cliBack =
        t_.Tessera({"print", "--check-identity", "--printer", kPrinter, pdf_});
    EXPECT_EQ(cliBack.exitCode, 0) << cliBack.err;
    // One job from the unchecked first run and one from each program after the stored printer came
    // back.
    EXPECT_EQ(Jobs(0, 3).size(), 3u);

    // Nothing stored to compare with: tessera prints and says it did not check.
    ASSERT_TRUE(profile.WriteString("Printer00", "Serial Number", ""));
    printers_->SetSerialNumber(0, "CV520-0077");
    const test::ProgramRun unchecked =
        t_.Tessera({"print", "--check-identity", "--printer", kPrinter, pdf_});
    EXPECT_EQ(unchecked.exitCode, 0) << unchecked.err;
    EXPECT_NE(unchecked.err.find("127.0.0.1: no serial number is stored with this printer"),
              std::string::npos)
        << unchecked.err;
    // The three jobs so far and this one: the missing number leads to a message on standard error
    // but does not hold the job back.
    EXPECT_EQ(Jobs(0, 4).size(), 4u);
}

// Eight printers of which three do not answer: the five that answer get the
// job, every silent one is named, and the exit status says not all did.
TEST(TesseraPrinters, ThoseThatAnswerPrintAndEverySilentOneIsNamed) {
    // An installation of its own instead of the fixture's, because this test needs a different set
    // of addresses.
    test::TesseraInstall t;
    const auto printers = test::StartLoopbackPrinters(t.work / "jobs", 5); // 127.0.0.2 to .6
    ASSERT_TRUE(printers);
    t.install.set_value("TSR.ini", "Transport", "RawPort", std::to_string(printers->raw(0).port()));
    t.install.set_value("TSR.ini", "SNMP", "AgentPort", std::to_string(printers->snmpPort()));
    const std::string pdf = t.install.write("docs/report.pdf", "%PDF-1.4\nhello\n").string();
    const std::vector<std::string> silent = {"127.0.0.7", "127.0.0.8", "127.0.0.9"};
    std::vector<std::string> args = {"print", "--json", "--timeout", "1"};
    // The silent addresses stand between the answering ones, so a program that stopped at the
    // first silent printer would miss those after it.
    for (const char* printer : {"127.0.0.2", "127.0.0.7", "127.0.0.3", "127.0.0.4", "127.0.0.8",
                                "127.0.0.5", "127.0.0.9", "127.0.0.6"}) {
        args.insert(args.end(), {"--printer", printer});
    }
    args.push_back(pdf);
    const test::ProgramRun run = t.Tessera(args, 90s);
    ASSERT_TRUE(run.ended) << run.err;
    // Some printers got the job, so the code is 1. When the only printer named is silent, the code
    // is 4, as in the table of the first test.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out.rfind("{\"allSent\":false,", 0), 0u) << run.out;
    for (const std::string& address : silent) {
        EXPECT_NE(run.err.find("tessera: " + address + ": no answer"), std::string::npos)
            << run.err;
        // Each silent printer is an object of its own in the JSON, and its message starts with the
        // address just as on standard error.
        EXPECT_NE(run.out.find("{\"printer\":\"" + address + "\",\"message\":\"" + address +
                               ": no answer"),
                  std::string::npos)
            << run.out;
    }
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(printers->raw(i).WaitForJobs(1, 10s)) << "printer " << i;
        EXPECT_NE(run.out.find("\"printer\":\"127.0.0." + std::to_string(i + 2) +
                               "\",\"model\":\"Corvane ZR520\",\"location\":\"Virtual "
                               "printer\",\"result\":\"sent\""),
                  std::string::npos)
            << run.out;
    }
}

} // namespace
} // namespace tsr
