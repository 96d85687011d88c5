/*
 * Runs whole application starts against a temporary install, settings folder and lock folder, with
 * fakes for the dialogs and the print run, and tests command line parsing, copy splitting and exit
 * codes directly. A typical test stores printers and flags, calls Run, then reads the fakes, the
 * shown message boxes and the store. Run builds a new application each time, but the fakes, the
 * stored settings and the boxes not yet taken carry over within a test. Run counts therefore add
 * up, and an expected count depends on the steps before it.
 */
#include "app/TesseraApp.h"

#include "app/MessageBox.h"
#include "support/InstallFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tsr {
namespace {

using ::testing::ElementsAre;
using Request = MessageBox::Request;

const std::string kTitle = "Tessera Direct Print";

// The box expected when setup fails. Its text comes from constants in the program, because the
// language file may be the very thing that is missing.
Request SetupErrorBox() {
    return {std::string(kSetupErrorText), std::string(kSetupErrorCaption), MessageBox::Icon::Error};
}

// Returns the end and the printers a test has set. The list is handed over even on Cancel, and the
// search settings change whatever the end is, so a test can pair a change with a cancelled dialog.
struct FakeSelectPrinter : SelectPrinterDialog {
    DialogEnd end = DialogEnd::Cancel;
    std::vector<PrinterEntry> chosen;
    bool changeSearchSettings = false;
    int runs = 0;
    DialogEnd Run(DialogServices&, PrintSettings& settings,
                  std::vector<PrinterEntry>& out) override {
        ++runs;
        if (changeSearchSettings) {
            settings.searchSettingsChanged = 1;
            settings.timeout = 17;
        }
        out = chosen;
        return end;
    }
};

struct FakeMainDialog : MainDialog {
    DialogEnd end = DialogEnd::Cancel;
    std::function<void(PrintSettings&, FileList&)> edit;
    int runs = 0;
    PrintSettings seen;
    DialogEnd Run(DialogServices&, PrintSettings& working, FileList& files) override {
        ++runs;
        // Copied before the edit runs, so seen holds what the application passed in and not what
        // the test made of it.
        seen = working;
        if (edit) {
            edit(working, files);
        }
        return end;
    }
};

// Copies the application's files and settings at the moment of printing, so a test can compare
// them after the run has ended or the application has been replaced.
struct FakePrintRun : PrintRun {
    int runs = 0;
    FileList files;
    PrintSettings settings;
    bool lockWasFree = true;
    PrintOutcome outcome = PrintOutcome::AllSent;
    PrintOutcome PrintAll(CTesseraApp& app) override {
        ++runs;
        files = app.files();
        settings = app.settings();
        // A second lock object on the same name stands for another copy of the program: if it can
        // take the lock, the application is not holding it. The flag starts as true, so a test
        // that expects false also fails when printing never happened.
        InstanceLock probe;
        lockWasFree = probe.Create("Corvane.Tessera.TSR") && probe.TryLock();
        return outcome;
    }
};

class TesseraAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBox::Reset();
        // The lock is opened below this folder. A folder of its own for each test keeps a copy
        // running on the same machine, or a test in another process, from holding the lock.
        setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    }
    void TearDown() override { MessageBox::Reset(); }

    // Starts a new application with the program path as argument 0 and the given files after it.
    // The application stays in app_ until the next call replaces it, so a check after Run sees a
    // finished start, not a destroyed object.
    RunEnd Run(std::vector<std::string> files = {}) {
        files.insert(files.begin(), (install_ / "TSR").string());
        AppParts parts;
        parts.selectPrinter = &select_;
        parts.mainDialog = &main_;
        parts.printRun = &print_;
        // Reads identity_ when called, so a test can change the member between two runs.
        parts.identity = [this] { return identity_; };
        parts.isA4Country = [] { return true; };
        parts.registryFolder = registry_.path();
        app_ = std::make_unique<CTesseraApp>(std::move(files), std::move(parts));
        return app_->InitInstance();
    }

    // Opens the settings below the same registry folder that Run hands to the application. Each
    // call makes a new store, so a test reads what a run left behind and not the application's own
    // object.
    SettingsStore Store() const {
        return SettingsStore(UserProfile(RegistryStore(registry_.path()), "Corvane", "TSR"),
                             kDefaultPasswordKey, "English.ini", [] { return true; });
    }
    // Stores printers of the given models, all marked for output unless told.
    void StorePrinters(const std::vector<std::string>& models, int output = 1) const {
        PrintSettings s;
        s.printersChanged = 1;
        for (const auto& model : models) {
            PrinterEntry& p = s.printers[s.printerCount++];
            p.modelName = model;
            p.output = output;
            p.copies = 1;
            p.ipAddress = {127, 0, 0, static_cast<std::uint8_t>(s.printerCount)};
        }
        Store().SavePrinters(s);
    }
    // Writes the flag to the settings folder, so it counts from the next Run on and stays for the
    // rest of the test.
    void SetShowDialog(bool on) const {
        UserProfile(RegistryStore(registry_.path()), "Corvane", "TSR")
            .WriteFlag("", "ShowDialog", on);
    }
    // Creates a real file with the same PDF header whatever its name. A letter.doc made here is
    // still refused, so it is the extension that counts and not the content.
    std::string File(std::string_view name) const {
        return install_.write(std::string("docs/") + std::string(name), "%PDF-1.4\n").string();
    }

    test::InstallFixture install_;
    test::TempDir registry_;
    test::TempDir runtime_;
    FakeSelectPrinter select_;
    FakeMainDialog main_;
    FakePrintRun print_;
    Identity identity_{"alice", "WORKSTATION", std::array<std::uint8_t, 4>{10, 0, 0, 7}};
    // Members are destroyed in reverse order. Being last, the application goes first, while the
    // fakes it points to and the temporary folders still exist.
    std::unique_ptr<CTesseraApp> app_;
};

TEST_F(TesseraAppTest, SetupErrorsEndTheRunWithTheBuiltInMessage) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*breakIt)(const test::InstallFixture&);
    };
    const Case cases[] = {
        {"no TSR.ini", [](auto& i) { i.remove("TSR.ini"); }},
        {"no MutexName", [](auto& i) { i.erase_value("TSR.ini", "Main", "MutexName"); }},
        {"empty MutexName", [](auto& i) { i.set_value("TSR.ini", "Main", "MutexName", ""); }},
        {"no Company", [](auto& i) { i.erase_value("TSR.ini", "Main", "Company"); }},
        {"no language file", [](auto& i) { i.remove("English.ini"); }},
        {"a model file missing", [](auto& i) { i.remove("models/ZR530.ini"); }},
        {"no title", [](auto& i) { i.set_value("English.ini", "Message", "IDS_APP_TITLE", ""); }},
    };
    for (const Case& c : cases) {
        // A new install for each case keeps the damage of one case out of the next.
        test::InstallFixture install;
        c.breakIt(install);
        std::vector<std::string> args = {"TSR", File("a.pdf")};
        AppParts parts;
        parts.mainDialog = &main_;
        parts.registryFolder = registry_.path();
        parts.identity = [] { return Identity{}; };
        CTesseraApp app(args, parts);
        EXPECT_EQ(app.InitInstance(), RunEnd::SetupError) << c.what;
        EXPECT_THAT(MessageBox::TakeShown(), ElementsAre(SetupErrorBox())) << c.what;
    }
    // The fake is shared by all cases, so this one check covers every row: setup fails before the
    // main dialog is reached.
    EXPECT_EQ(main_.runs, 0);
}

// With a marked printer stored and the dialog switched off, a start with a file would print at
// once. A run count of 0 therefore comes from the refusal and not from some other stop.
TEST_F(TesseraAppTest, SecondInstanceIsRefused) {
    InstanceLock first;
    ASSERT_TRUE(first.Create("Corvane.Tessera.TSR"));
    ASSERT_TRUE(first.TryLock());
    StorePrinters({"Corvane ZR520"});
    SetShowDialog(false);

    EXPECT_EQ(Run({File("a.pdf")}), RunEnd::AlreadyRunning);
    const auto shown = MessageBox::TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0].text, ::testing::HasSubstr("already running"));
    EXPECT_EQ(shown[0].caption, kTitle);
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Error);
    EXPECT_EQ(print_.runs, 0) << "the files of the second start are dropped";
    EXPECT_EQ(main_.runs, 0);

    // Without a usable language file the second copy shows the setup error.
    install_.set_value("English.ini", "Message", "IDS_APP_TITLE", "");
    // The empty title alone would be a setup error. The result is still AlreadyRunning, so a held
    // lock decides first and the unusable language file changes just the box that is shown.
    EXPECT_EQ(Run(), RunEnd::AlreadyRunning);
    EXPECT_THAT(MessageBox::TakeShown(), ElementsAre(SetupErrorBox()));

    // Once the first copy ends, the next start runs and holds the lock itself.
    first.Destroy();
    install_.set_value("English.ini", "Message", "IDS_APP_TITLE", kTitle);
    EXPECT_EQ(Run({File("a.pdf")}), RunEnd::Finished);
    EXPECT_EQ(print_.runs, 1);
    EXPECT_FALSE(print_.lockWasFree) << "the lock is held while printing";
    // app_ still holds the finished application here. The lock must be released by the end of
    // InitInstance, not by the destructor.
    InstanceLock after;
    ASSERT_TRUE(after.Create("Corvane.Tessera.TSR"));
    EXPECT_TRUE(after.TryLock()) << "and released at the end";
}

// A value out of range is replaced by the default and not moved to the nearest bound: a RetryTime
// of 1001 gives 30, not 1000. RetryTime accepts 1 to 1000. AutoCloseTime accepts 0 to 100000 and
// falls back to 60, so 0 is a valid value there but not for RetryTime.
TEST_F(TesseraAppTest, RetryAndAutoCloseTimesAreClamped) {
    StorePrinters({"Corvane ZR520"});
    const std::pair<const char*, std::uint32_t> retry[] = {
        {"0", 30}, {"1", 1}, {"1000", 1000}, {"1001", 30}, {"-5", 30}};
    for (const auto& [value, expected] : retry) {
        install_.set_value("TSR.ini", "Main", "RetryTime", value);
        // Started without a file, the run goes to the main dialog, which records the settings it
        // was given.
        Run();
        EXPECT_EQ(main_.seen.retryTime, expected) << value;
    }
    const std::pair<const char*, std::uint32_t> autoClose[] = {
        {"0", 0}, {"100000", 100000}, {"100001", 60}, {"-1", 60}};
    for (const auto& [value, expected] : autoClose) {
        install_.set_value("TSR.ini", "Main", "AutoCloseTime", value);
        Run();
        EXPECT_EQ(main_.seen.autoCloseTime, expected) << value;
    }
}

TEST_F(TesseraAppTest, IdentityOfTheUserAndHost) {
    StorePrinters({"Corvane ZR520"});
    Run();
    EXPECT_EQ(main_.seen.userName, "alice");
    EXPECT_EQ(main_.seen.computerName, "WORKSTATION");
    EXPECT_EQ(main_.seen.hostAddress, "010.000.000.007");
    EXPECT_EQ(main_.seen.hostAddressValid, 1);

    identity_.hostAddress.reset();
    Run();
    EXPECT_EQ(main_.seen.hostAddressValid, 0);
    EXPECT_EQ(main_.seen.hostAddress, "");
}

// With copyMode 0 the copies are shared among the marked printers and the remainder goes one each
// to the first of them: 8 over 3 is 2 each with 2 left, giving 3, 3, 2. With copyMode 1 each
// marked printer gets the full number. With no printer marked there is nothing to divide by, and
// the counts are 0.
TEST(SplitCopies, DeliveryAndTandem) {
    struct Case {
        int copies;
        int copyMode;
        std::vector<int> marks;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {8, 0, {1, 1, 1}, {3, 3, 2}}, {7, 0, {1, 0, 1, 1}, {3, 0, 2, 2}},
        {2, 0, {1, 1, 1}, {1, 1, 0}}, {5, 0, {0, 0}, {0, 0}},
        {5, 1, {1, 0, 1}, {5, 0, 5}},
    };
    for (const Case& c : cases) {
        PrintSettings s;
        s.copies = static_cast<std::uint16_t>(c.copies);
        s.copyMode = c.copyMode;
        for (int mark : c.marks) {
            PrinterEntry& p = s.printers[s.printerCount++];
            p.output = mark;
            // A leftover value that no case expects. It shows that unmarked printers are set to 0
            // and not just passed over.
            p.copies = 99;
        }
        SplitCopies(s);
        std::vector<int> copies;
        for (int i = 0; i < s.printerCount; ++i) {
            copies.push_back(s.printers[i].copies);
        }
        EXPECT_EQ(copies, c.expected) << c.copies << " copies, mode " << c.copyMode;
    }
}

// Calls the parser without an application, using one file type with three extensions. The messages
// are short marker texts, so a test can compare a whole message and see which limit or check
// produced it.
class CommandLineTest : public ::testing::Test {
protected:
    CommandLineTest() {
        FileTypeEntry all;
        all.name = "All";
        for (const char* ext : {"pdf", "tif", "jpeg"}) {
            all.extensions[all.extCount++] = ext;
        }
        caps_.fileTypes = {all};
        texts_ = {"NOT SUPPORTED", "TOO LONG", "TOO MANY"};
    }
    CommandLineResult Parse(std::vector<std::string> args) const {
        args.insert(args.begin(), "TSR");
        return ParseCommandLine(args, caps_, texts_);
    }
    // Copies just the used slots of the fixed file array into a vector, so that a failed match
    // prints the names.
    static std::vector<std::string> Files(const CommandLineResult& r) {
        std::vector<std::string> out;
        for (int i = 0; i < r.files.count; ++i) {
            out.push_back(r.files.files[i].str());
        }
        return out;
    }

    ModelEntry caps_;
    SetupTexts texts_;
    test::TempDir dir_;
};

// The whole extension must match, so neither "tiff" nor "pdfx" passes. A dot in a folder name does
// not start an extension, and a model without file types supports nothing.
TEST_F(CommandLineTest, ExtensionsCompareIgnoringCase) {
    EXPECT_TRUE(IsSupportedExtension("/a/b/REPORT.Pdf", caps_));
    EXPECT_TRUE(IsSupportedExtension("scan.tif", caps_));
    EXPECT_FALSE(IsSupportedExtension("scan.tiff", caps_));
    EXPECT_FALSE(IsSupportedExtension("/a.pdf/noext", caps_));
    EXPECT_FALSE(IsSupportedExtension("file.pdfx", caps_));
    EXPECT_FALSE(IsSupportedExtension("", caps_));
    EXPECT_FALSE(IsSupportedExtension("a.pdf", ModelEntry{}));
}

TEST_F(CommandLineTest, AcceptedFilesKeepTheirOrderAndOthersAreListed) {
    const auto r = Parse({"/d/b.TIF", "/d/letter.doc", "/d/a.pdf", "/e/notes"});
    EXPECT_THAT(Files(r), ElementsAre("/d/b.TIF", "/d/a.pdf"));
    // The refused files share one message: the heading, then one shortened name per line, each
    // ended by CR LF. With nothing refused there is no message at all.
    EXPECT_THAT(r.messages, ElementsAre("NOT SUPPORTED\r\n/.../letter.doc\r\n/.../notes\r\n"));
    EXPECT_TRUE(Parse({}).messages.empty());
}

TEST_F(CommandLineTest, LengthLimits) {
    // The folder part is 1 + 248 + 1 = 250 bytes. Adding the 9 bytes of "12345.pdf" gives 259, the
    // longest path accepted here, and one digit more gives 260.
    const std::string dir = "/" + std::string(248, 'd') + "/";
    const std::string fits = dir + "12345.pdf";     // 259 bytes
    const std::string tooLong = dir + "123456.pdf"; // 260 bytes
    const std::string huge = "/" + std::string(1022, 'x') + ".doc";
    ASSERT_EQ(fits.size(), 259u);
    ASSERT_EQ(huge.size(), 1027u);
    const auto r = Parse({fits, tooLong, huge});
    EXPECT_THAT(Files(r), ElementsAre(fits));
    // Paths that are too long are listed in full and not shortened, with no line end after the
    // last. The .doc file appears here and not under the unsupported ones, and the file that fits
    // is still accepted.
    EXPECT_THAT(r.messages, ElementsAre("TOO LONG\r\n\r\n" + tooLong + "\r\n" + huge))
        << "an argument of 1024 bytes or more is never type-checked";
}

TEST_F(CommandLineTest, EleventhFileDropsEverything) {
    std::vector<std::string> args = {"/d/other.doc"};
    for (int i = 0; i < 10; ++i) {
        args.push_back("/d/f" + std::to_string(i) + ".pdf");
    }
    EXPECT_EQ(Parse(args).files.count, 10);

    args.push_back("/d/eleventh.pdf");
    args.push_back("/d/never-looked-at.doc");
    const auto r = Parse(args);
    EXPECT_EQ(r.files.count, 0);
    EXPECT_THAT(r.messages, ElementsAre("TOO MANY"));

    // The same through a shortcut's target.
    args.resize(11);
    // The link has no extension of its own, so it can become the eleventh accepted file just
    // through its target's name.
    const auto target = dir_.write("target.pdf", "%PDF");
    std::filesystem::create_symlink(target, dir_ / "link");
    args.push_back((dir_ / "link").string());
    EXPECT_THAT(Parse(args).messages, ElementsAre("TOO MANY"));
}

TEST_F(CommandLineTest, ShortcutsStandForTheirTargets) {
    const auto pdf = dir_.write("docs/report.pdf", "%PDF");
    const auto doc = dir_.write("docs/letter.doc", "x");
    // A relative target counts from the folder of the link, not from the current folder, and the
    // next link adds a second hop to follow.
    std::filesystem::create_symlink("docs/report.pdf", dir_ / "relative-link");
    std::filesystem::create_symlink(dir_ / "relative-link", dir_ / "chained-link");
    std::filesystem::create_symlink(doc, dir_ / "doc-link");
    // Both targets are absent. The link named .pdf is accepted under its own name, while the one
    // without an extension is followed and refused under the name of its target.
    std::filesystem::create_symlink(dir_ / "absent.pdf", dir_ / "dangling-link.pdf");
    std::filesystem::create_symlink(dir_ / "absent", dir_ / "dangling-link");
    // A desktop entry of type Link stands for the file in its URL, with %20 decoded to a space.
    // That file is never created here, so being accepted does not depend on its existence. An
    // entry of type Application is not followed and is refused under its own name.
    const auto desktop =
        dir_.write("report.desktop", "[Desktop Entry]\nType=Link\nName=Report\n"
                                     "URL=file://" +
                                         dir_.path().string() + "/docs/my%20report.pdf\n");
    const auto app = dir_.write("app.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");

    const auto r =
        Parse({(dir_ / "relative-link").string(), (dir_ / "chained-link").string(),
               (dir_ / "dangling-link.pdf").string(), desktop.string(),
               (dir_ / "doc-link").string(), (dir_ / "dangling-link").string(), app.string()});
    EXPECT_THAT(Files(r),
                ElementsAre(pdf.string(), pdf.string(), (dir_ / "dangling-link.pdf").string(),
                            (dir_ / "docs/my report.pdf").string()));
    EXPECT_THAT(r.messages, ElementsAre("NOT SUPPORTED\r\n/.../letter.doc\r\n/.../absent"
                                        "\r\n/.../app.desktop\r\n"));
}

TEST_F(TesseraAppTest, CommandLineOfOnlyUnsupportedFilesEndsTheRun) {
    StorePrinters({"Corvane ZR520"});
    EXPECT_EQ(Run({File("letter.doc")}), RunEnd::NothingAccepted);
    const auto shown = MessageBox::TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0].text, ::testing::EndsWith("/.../letter.doc\r\n"));
    EXPECT_EQ(shown[0].caption, kTitle);
    // None of the counts can be negative, so a sum of 0 means that no dialog opened and nothing
    // was printed.
    EXPECT_EQ(main_.runs + print_.runs + select_.runs, 0);
}

TEST_F(TesseraAppTest, CommandLineIsCheckedAgainstTheStoredPrinters) {
    // The ZR410 prints no TSW files, the ZR520 does; an unknown model is dropped.
    StorePrinters({"Corvane ZR999", "Corvane ZR410"});
    SetShowDialog(false);
    EXPECT_EQ(Run({File("a.tsw")}), RunEnd::NothingAccepted);
    MessageBox::TakeShown();

    // A refused file does not stop the run while another is accepted: a.tsw is dropped and b.PDF
    // is printed. The printer count of 1 shows that the unknown model has left the list.
    EXPECT_EQ(Run({File("a.tsw"), File("b.PDF")}), RunEnd::Finished);
    EXPECT_EQ(print_.files.count, 1);
    EXPECT_EQ(print_.settings.printerCount, 1);
    EXPECT_EQ(print_.settings.printers[0].modelName, "Corvane ZR410");

    // With no stored printer the first model decides; a model without file
    // types accepts nothing.
    StorePrinters({});
    install_.set_value("models/ZR520.ini", "Corvane ZR520", "Support file", "1");
    EXPECT_EQ(Run({File("a.pdf")}), RunEnd::NothingAccepted);
}

TEST_F(TesseraAppTest, DecisionAfterStartUp) {
    StorePrinters({"Corvane ZR520", "Corvane ZR530"});

    // ShowDialog on (the default): the main dialog, even with files.
    main_.end = DialogEnd::Cancel;
    EXPECT_EQ(Run({File("a.pdf")}), RunEnd::NotPrinted);
    EXPECT_EQ(main_.runs, 1);
    EXPECT_EQ(print_.runs, 0);

    // ShowDialog off but no file: still the main dialog.
    SetShowDialog(false);
    Run();
    EXPECT_EQ(main_.runs, 2);
    EXPECT_EQ(print_.runs, 0);

    // ShowDialog off, files and a marked printer: print at once.
    Run({File("a.pdf")});
    EXPECT_EQ(main_.runs, 2);
    EXPECT_EQ(print_.runs, 1);
    EXPECT_THAT(MessageBox::TakeShown(), ElementsAre());

    // No printer marked: the warning, then the main dialog; Ok prints.
    StorePrinters({"Corvane ZR520"}, /*output=*/0);
    main_.end = DialogEnd::Ok;
    // No edit is set, so the dialog hands the settings back with the printer still unmarked. Ok
    // starts the print run all the same.
    Run({File("a.pdf")});
    EXPECT_EQ(main_.runs, 3);
    EXPECT_EQ(print_.runs, 2);
    const auto shown = MessageBox::TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Warning);
    EXPECT_THAT(shown[0].text, ::testing::HasSubstr("No printer is marked"));
}

// The codes are written out as numbers, so a reordered enum cannot change what a calling script
// sees without failing here.
TEST(RunEnds, ExitCodesAndOptions) {
    const std::pair<RunEnd, int> codes[] = {
        {RunEnd::Finished, 0},       {RunEnd::SetupError, 1},      {RunEnd::NoLock, 2},
        {RunEnd::AlreadyRunning, 3}, {RunEnd::NothingAccepted, 4}, {RunEnd::NoPrinter, 5},
        {RunEnd::NotPrinted, 6},     {RunEnd::PrintFailed, 7},
    };
    for (const auto& [end, code] : codes) {
        EXPECT_EQ(ExitCode(end), code);
    }
    using Action = ProgramOptions::Action;
    // Help wins even when --version comes first. The first "--" ends the options and is removed,
    // and a later one stays as a file name. An unknown option is passed on as a file as well.
    const struct {
        std::vector<std::string> args;
        Action action;
        std::vector<std::string> files;
    } cases[] = {
        {{"TSR", "a.pdf"}, Action::Run, {"TSR", "a.pdf"}},
        {{"TSR", "--help"}, Action::Help, {"TSR"}},
        {{"TSR", "--version", "--help"}, Action::Help, {"TSR"}},
        {{"TSR", "--version"}, Action::Version, {"TSR"}},
        {{"TSR", "--", "--help", "--"}, Action::Run, {"TSR", "--help", "--"}},
        {{"TSR", "-x.pdf", "--other"}, Action::Run, {"TSR", "-x.pdf", "--other"}},
    };
    for (const auto& c : cases) {
        const ProgramOptions options = ParseOptions(c.args);
        EXPECT_EQ(options.action, c.action) << c.args[1];
        EXPECT_EQ(options.args, c.files) << c.args[1];
    }
}

// A user hive that cannot be used is said, with the file and its kept copy,
// once; the run goes on with the defaults, and a save that fails is said too.
TEST_F(TesseraAppTest, UnusableUserHiveIsReported) {
    const auto hive = registry_.path() / "HKEY_CURRENT_USER.reg";
    const struct {
        const char* what;
        std::function<void()> breakIt;
        const char* detail;
    } cases[] = {
        {"corrupt", [&] { registry_.write("HKEY_CURRENT_USER.reg", "REGEDIT4\n[x\n"); }, ".bad"},
        {"empty", [&] { registry_.write("HKEY_CURRENT_USER.reg", ""); }, "empty file"},
        {"a folder", [&] { std::filesystem::create_directory(hive); }, "not a regular file"},
    };
    for (const auto& c : cases) {
        // The case before may have left a file or a folder at this path, and creating the folder
        // needs the path to be free.
        std::filesystem::remove_all(hive);
        c.breakIt();
        main_.end = DialogEnd::Ok;
        // GoogleTest allows one capture of standard error at a time, so it must be fetched before
        // the next round begins. The run ends with NoPrinter because nothing is stored and the
        // fake printer selection is cancelled.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Run({File("a.pdf")}), RunEnd::NoPrinter) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        const auto shown = MessageBox::TakeShown();
        ASSERT_FALSE(shown.empty()) << c.what;
        EXPECT_EQ(shown[0].icon, MessageBox::Icon::Warning);
        EXPECT_THAT(shown[0].text, ::testing::HasSubstr(hive.string())) << c.what;
        EXPECT_THAT(shown[0].text, ::testing::HasSubstr(c.detail)) << c.what;
        EXPECT_THAT(err, ::testing::HasSubstr(hive.string())) << c.what;
        EXPECT_THAT(err, ::testing::HasSubstr("nothing was printed")) << c.what;
    }
    std::filesystem::remove_all(hive);
    std::filesystem::remove(hive.string() + ".bad.2"); // the empty one

    // A second, different bad version does not replace the first copy.
    registry_.write("HKEY_CURRENT_USER.reg", "REGEDIT4\n[y\n");
    // The copy of [x from the first case is still there. The new text [y differs from it and goes
    // to the next free name, which the removal above has made available.
    Run({File("a.pdf")});
    EXPECT_EQ(test::ReadFile(hive.string() + ".bad"), "REGEDIT4\n[x\n");
    EXPECT_EQ(test::ReadFile(hive.string() + ".bad.2"), "REGEDIT4\n[y\n");
    MessageBox::TakeShown();

    // Saving over the bad file fails and says so.
    select_.end = DialogEnd::Ok;
    select_.chosen.resize(1);
    select_.chosen[0].modelName = "Corvane ZR520";
    Run({File("a.pdf")});
    const auto shown = MessageBox::TakeShown();
    ASSERT_FALSE(shown.empty());
    // The save is tried after the printer selection, so its error is the last box. The warning
    // about the unusable file comes before it.
    EXPECT_EQ(shown.back().icon, MessageBox::Icon::Error);
    EXPECT_THAT(shown.back().text, ::testing::HasSubstr("could not be saved"));
}

// Setup values and files that cannot be used end the start with the setup
// error, and standard error names what and where.
TEST_F(TesseraAppTest, UnusableSetupSaysWhy) {
    // The Company case gives the string length as 8, that is 3 + 1 + 4 bytes. Without it the
    // string would end at the NUL and the value would be plain "Cor".
    const struct {
        const char* what;
        std::function<void(const test::InstallFixture&)> breakIt;
        const char* why;
    } cases[] = {
        {"NUL in Company",
         [](auto& i) { i.set_value("TSR.ini", "Main", "Company", std::string("Cor\0vane", 8)); },
         "Company holds a control character"},
        {"model file is a folder",
         [](auto& i) {
             // The file must go first, because a folder cannot be created under a name that is
             // taken.
             i.remove("models/ZR530.ini");
             std::filesystem::create_directory(i / "models/ZR530.ini");
         },
         "ZR530.ini: not a regular file"},
    };
    for (const auto& c : cases) {
        test::InstallFixture install;
        c.breakIt(install);
        AppParts parts;
        parts.mainDialog = &main_;
        parts.registryFolder = registry_.path();
        parts.identity = [] { return Identity{}; };
        CTesseraApp app({"TSR", File("a.pdf")}, parts);
        testing::internal::CaptureStderr();
        EXPECT_EQ(app.InitInstance(), RunEnd::SetupError) << c.what;
        EXPECT_THAT(testing::internal::GetCapturedStderr(), ::testing::HasSubstr(c.why)) << c.what;
        EXPECT_THAT(MessageBox::TakeShown(), ElementsAre(SetupErrorBox())) << c.what;
    }
}

TEST_F(TesseraAppTest, LockThatCannotBeOpenedIsSaid) {
    // Replaces the folder from SetUp with one that does not exist, so the lock file cannot be
    // opened. SetUp sets the variable again for the next test of this fixture.
    setenv("XDG_RUNTIME_DIR", (runtime_.path() / "missing").c_str(), 1);
    EXPECT_EQ(Run({File("a.pdf")}), RunEnd::NoLock);
    const auto shown = MessageBox::TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0].text, ::testing::HasSubstr((runtime_.path() / "missing").string()));
}

TEST_F(TesseraAppTest, FilesNotAllSentEndTheRunAsFailed) {
    StorePrinters({"Corvane ZR520"});
    SetShowDialog(false);
    // The application takes its end from the outcome of the print run: the same start with AllSent
    // ends as Finished.
    print_.outcome = PrintOutcome::NotAllSent;
    EXPECT_EQ(Run({File("a.pdf")}), RunEnd::PrintFailed);
}

TEST_F(TesseraAppTest, MainDialogEnds) {
    StorePrinters({"Corvane ZR520"});
    const std::string file = File("a.pdf");

    // Ok: the dialog's settings are taken back whole and stored.
    main_.end = DialogEnd::Ok;
    main_.edit = [](PrintSettings& s, FileList&) { s.copies = 5; };
    Run({file});
    EXPECT_EQ(print_.runs, 1);
    EXPECT_EQ(print_.settings.copies, 5);
    PrintSettings stored;
    ASSERT_TRUE(Store().LoadSettings(stored));
    EXPECT_EQ(stored.copies, 5);

    // Ok with the file list emptied: nothing to print.
    main_.edit = [](PrintSettings&, FileList& files) { files = FileList{}; };
    Run({file});
    EXPECT_EQ(print_.runs, 1);

    // Cancel drops the dialog's edits.
    main_.end = DialogEnd::Cancel;
    main_.edit = [](PrintSettings& s, FileList&) { s.copies = 9; };
    Run({file});
    EXPECT_EQ(print_.runs, 1);
    ASSERT_TRUE(Store().LoadSettings(stored));
    EXPECT_EQ(stored.copies, 5);

    // Any other end prints what the application holds; without a file that
    // is nothing, and the run says so.
    main_.end = DialogEnd::Other;
    // The edit from the Cancel step is still in place and sets 9 copies in the dialog's working
    // settings. The 5 that gets printed shows that these were dropped and the stored value was
    // used.
    EXPECT_EQ(Run({file}), RunEnd::Finished);
    EXPECT_EQ(print_.runs, 2);
    EXPECT_EQ(print_.settings.copies, 5);
    EXPECT_EQ(print_.files.count, 1);
    EXPECT_EQ(Run(), RunEnd::NotPrinted);
}

TEST_F(TesseraAppTest, FirstRunSelectsAndStoresPrinters) {
    // Cancelled: no printer, the run ends quietly, changed search settings are kept.
    select_.changeSearchSettings = true;
    EXPECT_EQ(Run({File("a.pdf")}), RunEnd::NoPrinter);
    EXPECT_EQ(select_.runs, 1);
    EXPECT_THAT(MessageBox::TakeShown(), ElementsAre());
    PrintSettings stored;
    ASSERT_TRUE(Store().LoadSettings(stored));
    EXPECT_EQ(stored.timeout, 17);

    // Chosen: stored in order, checked, copies split, each with the serial
    // number the search read where it read one.
    select_.changeSearchSettings = false;
    select_.end = DialogEnd::Ok;
    for (const char* model : {"Corvane ZR520", "Corvane ZR410", "Corvane ZR530"}) {
        PrinterEntry p;
        p.modelName = model;
        select_.chosen.push_back(p);
    }
    select_.chosen[0].ipAddress = {10, 0, 0, 5};
    select_.chosen[0].serialNumber = "CV520-0042";
    // Stored before the start, so the run loads 8 copies and splits them over the three chosen
    // printers as 3, 3 and 2.
    UserProfile(RegistryStore(registry_.path()), "Corvane", "TSR").WriteInt("", "Copies", 8);
    // With this end the application prints its own settings, so the checks below see what the
    // selection produced and not what a dialog returned.
    main_.end = DialogEnd::Other;
    EXPECT_EQ(Run({File("a.pdf")}), RunEnd::Finished);
    ASSERT_EQ(print_.runs, 1);
    ASSERT_EQ(print_.settings.printerCount, 3);
    EXPECT_EQ(print_.settings.printers[1].modelName, "Corvane ZR410");
    // The test never set this mark on the chosen entries, so it was added after the selection.
    // Without it the split would give the printer no copies.
    EXPECT_EQ(print_.settings.printers[0].output, 1);
    EXPECT_EQ(print_.settings.printers[0].copies, 3);
    EXPECT_EQ(print_.settings.printers[2].copies, 2);
    ASSERT_TRUE(Store().LoadSettings(stored));
    EXPECT_EQ(stored.printerCount, 3);
    EXPECT_EQ(stored.printers[2].modelName, "Corvane ZR530");
    EXPECT_EQ(stored.printers[2].copies, 2);
    EXPECT_EQ(stored.printers[0].serialNumber, "CV520-0042");
    EXPECT_EQ(stored.printers[1].serialNumber, "");
}

} // namespace
} // namespace tsr
