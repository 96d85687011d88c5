/*
 * Builds print job headers with CPjlComposer and compares them, line by line or as a whole, with
 * the PJL text expected. The fixture owns the settings and the model, Make ties a composer to
 * both, and Header admits a file before composing, because the type found by AdmitFile decides
 * which lines appear. Split pages take another way in: PrepareSplitPage sets the type by code,
 * without an admission. Small helpers cut the header into lines, so that a test can look at one
 * kind of line and ignore the rest. Tables cover admission, copies, duplex and the stripping of
 * outside texts.
 */
#include "print/job/PjlComposer.h"
#include "support/PrintFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace tsr {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The name is what the settings refer to and the value is what goes out: mediaType "Plain" becomes
// MEDIATYPE=PLAIN.
ChoiceEntry Choice(const char* name, const char* value) {
    ChoiceEntry c;
    c.name = name;
    c.value = value;
    return c;
}

// A model shaped like the installed ones: type 1 lists every extension.
ModelEntry Model() {
    ModelEntry m = test::TestModel();
    m.papers = {Choice("Default", ""), Choice("A4", "A4"), Choice("Letter", "LETTER")};
    m.media = {Choice("Default", ""), Choice("Plain", "PLAIN")};
    m.trays = {Choice("Tray 1", "TRAY1")};
    // The order matters: duplex 1 takes the first binding and duplex 2 the second.
    m.bindings = {Choice("Long edge", "LONGEDGE"), Choice("Short edge", "SHORTEDGE")};
    // Gives the limit of 2 * 1048576 = 2097152 bytes that the admission test works with.
    m.maxFileSizeMB = 2;
    return m;
}

// Replaces the clock, so that whole headers can be compared. tm_mon counts from 0, so 2 is March,
// and the one-digit values show the zero padding: 2024:03:05 09:07:01.
std::tm FixedTime() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 1;
    return t;
}

// The span only points into the text, so the string behind it must live until the call that uses
// it returns.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const std::string kPdf = "%PDF-1.7\n";
// The length is given because the fourth byte is a NUL, where construction from the bare literal
// would stop after three bytes.
const std::string kTiff = std::string("II*\0", 4);
const std::string kJpeg = "\xFF\xD8\xFF\xE0";
const std::string kTsw = "TSW1";

// Checks and removes the leading UEL, which has no line break after it and would otherwise stick
// to the first command. Don't pass the "" of a refused file: besides the failed check, substr
// throws when its start lies past the end of the string.
std::vector<std::string> Lines(const std::string& header) {
    EXPECT_EQ(header.substr(0, kPjlUel.size()), kPjlUel);
    std::vector<std::string> lines;
    std::istringstream in(header.substr(kPjlUel.size()));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Matching(const std::string& header, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(header)) {
        // rfind with position 0 can match at the start of the line only, so a prefix that turns up
        // inside a job name is not counted.
        if (line.rfind(prefix, 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

class PjlComposerTest : public ::testing::Test {
protected:
    PjlComposerTest() {
        settings_.userName = "alice";
        settings_.computerName = "WS01";
        settings_.paperSize = "A4";
        // "Default" brings no MEDIATYPE line, as the exact header below shows.
        settings_.mediaType = "Default";
        // The model has no such tray, so no MEDIASOURCE line appears unless a test picks "Tray 1".
        settings_.paperSource = "Tray 9";
    }

    // The composer goes on reading settings_ and model_ after this call: tests below change either
    // one and see the next result change. Both must therefore outlive the composer.
    CPjlComposer Make(std::uint16_t copies = 1, PrinterCaps caps = {.hardDisk = true}) {
        CPjlComposer composer(settings_, copies, FixedTime);
        composer.SetPrinter(&model_, caps);
        return composer;
    }

    // Admits `path` and returns its header, or "" when it is refused.
    std::string Header(CPjlComposer& composer, const std::string& path, const std::string& first,
                       std::uint64_t size = 1000) {
        // Admission comes first because it fixes the file type that ComposeHeader and, later,
        // ComposeTrailer and RepeatCount go by.
        if (composer.AdmitFile(path, Bytes(first), size) != RESULT_SENT) {
            return {};
        }
        return composer.ComposeHeader(path, 1, size);
    }

    PrintSettings settings_;
    ModelEntry model_ = Model();
};

TEST_F(PjlComposerTest, CollatedPdfExampleComesOutExactly) {
    settings_.collate = 1;
    // Two collated copies on a printer with a disk become COPIES=1 and QTY=2. The printer repeats
    // the set itself, so the file is sent once and RepeatCount stays 1.
    CPjlComposer composer =
        Make(2, {.hardDisk = true, .pdfInterpreter = true, .pdfPassword = true});
    const std::string header = Header(composer, "/home/alice/report.pdf", kPdf);
    EXPECT_EQ(header, "\x1B%-12345X"
                      "@PJL COMMENT TREATASCHARACTER\n"
                      "@PJL JOB OWNER=\"alice\"\n"
                      "@PJL JOB HOST=\"WS01\"\n"
                      "@PJL JOB NAME=\"report.pdf\"\n"
                      "@PJL JOB TIME=\"2024:03:05 09:07:01\"\n"
                      "@PJL SET COPIES=1\n"
                      "@PJL SET QTY=2\n"
                      "@PJL SET PAPER=A4\n"
                      "@PJL SET ERRORPRINT = OFF\n"
                      "@PJL ENTER LANGUAGE=PDF\n");
    EXPECT_EQ(composer.FileTypeCode(), FILE_KIND_PDF);
    EXPECT_EQ(composer.RepeatCount(), 1);
}

// Asked for, the job reports its progress and echoes a token of its own
// before the job lines; the rest of the header stays as it was.
TEST_F(PjlComposerTest, ProofOfPrintingAsksForTheJobsStatusAndAnEcho) {
    // The same file, settings and fixed time give the baseline, so the two status lines are the
    // only difference allowed.
    CPjlComposer plain = Make();
    const std::string before = Header(plain, "/home/alice/scan.tif", kTiff);
    CPjlComposer composer = Make();
    composer.AskProofOfPrinting(true);
    const std::string first = Header(composer, "/home/alice/scan.tif", kTiff);
    const PjlJobWatch watch = composer.JobWatch();
    EXPECT_EQ(watch.jobName, "scan.tif");
    ASSERT_FALSE(watch.echoToken.empty());
    // The token stands unquoted in its ECHO line, so it must hold no blank, quote or line break.
    // The cast is needed because isalnum is undefined for negative char values.
    EXPECT_TRUE(std::all_of(watch.echoToken.begin(), watch.echoToken.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    })) << watch.echoToken;
    const std::string lines = "@PJL USTATUS JOB = ON\n@PJL ECHO " + watch.echoToken + "\n";
    std::string expected = before;
    expected.insert(expected.find("@PJL JOB OWNER"), lines);
    EXPECT_EQ(first, expected);

    // A second header from the same composer is a second job and needs its own token, or a late
    // echo of the first could be taken for it.
    Header(composer, "/home/alice/scan.tif", kTiff);
    EXPECT_NE(composer.JobWatch().echoToken, watch.echoToken) << "one token per job";
    CPjlComposer other = Make();
    other.AskProofOfPrinting(true);
    Header(other, "/home/alice/scan.tif", kTiff);
    EXPECT_NE(other.JobWatch().echoToken, watch.echoToken) << "one token per run";
}

TEST_F(PjlComposerTest, EveryOptionLineInOrder) {
    settings_.hostAddress = "192.168.001.020";
    settings_.hostAddressValid = 1;
    settings_.password = "s3cret";
    settings_.deptCodeEnabled = 1;
    settings_.deptCode = "D-42";
    settings_.duplex = 1;
    settings_.mediaType = "Plain";
    settings_.paperSource = "Tray 1";
    // The full line list fixes the order as well as the content. The upper-case extension is still
    // found, while the job name keeps its case. Collating is not asked for here, so the three
    // copies stand in COPIES alone.
    CPjlComposer composer = Make(3, {.hardDisk = true, .pdfPassword = true});
    EXPECT_THAT(Lines(Header(composer, "/d/scan.TIF", kTiff, 4321)),
                ElementsAre("@PJL COMMENT TREATASCHARACTER", "@PJL JOB OWNER=\"alice\"",
                            "@PJL JOB HOST=\"WS01\"", "@PJL JOB NAME=\"scan.TIF\"",
                            "@PJL JOB TIME=\"2024:03:05 09:07:01\"",
                            "@PJL JOB PCIP=\"192.168.001.020\"", "@PJL SET COPIES=3",
                            "@PJL SET DIRECTFILESIZE=4321", "@PJL SET PDFPASSWORD=s3cret",
                            "@PJL SET DUPLEX=AUTO", "@PJL SET BINDING=LONGEDGE",
                            "@PJL SET PAPER=A4", "@PJL SET MEDIASOURCE=TRAY1",
                            "@PJL SET MEDIATYPE=PLAIN", "@PJL SET DEPTCODE =\"D-42\"",
                            "@PJL SET ERRORPRINT = ON", "@PJL ENTER LANGUAGE=TIFF"));
}

TEST_F(PjlComposerTest, PasswordLineNeedsAcceptanceAndAPasswordLeftAfterStripping) {
    // Control characters are taken out before the password is judged: tab, "pw" and line feed
    // leave "pw", while a password made of control characters leaves nothing and drops the line.
    // DEL (0x7f) counts as one of them.
    const struct {
        const char* password;
        bool accepted;
        const char* line; // nullptr: no PDFPASSWORD line
    } cases[] = {
        {"pw", false, nullptr},
        {"", true, nullptr},
        {"\r\n\x1b\x7f", true, nullptr},
        {"\tpw\n", true, "@PJL SET PDFPASSWORD=pw\n"},
        {"pw", true, "@PJL SET PDFPASSWORD=pw\n"},
    };
    for (const auto& c : cases) {
        settings_.password = c.password;
        CPjlComposer composer = Make(1, {.hardDisk = true, .pdfPassword = c.accepted});
        // A JPEG is used on purpose: the password line depends on the printer's acceptance and the
        // password, not on the file being a PDF.
        const std::string header = Header(composer, "a.jpg", kJpeg);
        if (c.line == nullptr) {
            EXPECT_THAT(header, Not(HasSubstr("PDFPASSWORD")))
                << testing::PrintToString(c.password);
        } else {
            EXPECT_THAT(header, HasSubstr(c.line)) << testing::PrintToString(c.password);
        }
    }
}

TEST_F(PjlComposerTest, DepartmentCodeLineGoesOutWheneverTheFeatureIsOn) {
    // Unlike the password, a code that is stripped to nothing still gets its line, with nothing
    // between the quotes. Only the enabled flag takes the line away.
    const struct {
        std::int32_t enabled;
        const char* code;
        const char* line; // nullptr: no DEPTCODE line
    } cases[] = {
        {0, "1234", nullptr},
        {1, "1234", "@PJL SET DEPTCODE =\"1234\"\n"},
        {1, "", "@PJL SET DEPTCODE =\"\"\n"},
        {1, "\r\n", "@PJL SET DEPTCODE =\"\"\n"},
    };
    for (const auto& c : cases) {
        settings_.deptCodeEnabled = c.enabled;
        settings_.deptCode = c.code;
        CPjlComposer composer = Make();
        const std::string header = Header(composer, "a.jpg", kJpeg);
        if (c.line == nullptr) {
            EXPECT_THAT(header, Not(HasSubstr("DEPTCODE")));
        } else {
            EXPECT_THAT(header, HasSubstr(c.line)) << testing::PrintToString(c.code);
        }
    }
}

TEST_F(PjlComposerTest, Admission) {
    struct Case {
        const char* name;
        std::string path;
        std::string first;
        std::uint64_t size;
        bool hardDisk;
        PrintResultCode result;
    };
    // Must agree with maxFileSizeMB in Model(). A file of exactly this size still passes; one byte
    // more is too large without a disk.
    const std::uint64_t limit = 2 * 1048576;
    // Both the extension and the first bytes must fit. The entry that lists every extension does
    // not catch files whose signature is unknown, and one byte of a longer signature is no match.
    // The size limit binds the PDF and TIFF rows without a disk, while the JPEG passes at nine
    // times the limit.
    const std::vector<Case> cases = {
        {"upper-case extension", "/x/A.PDF", kPdf, 10, true, RESULT_SENT},
        {"mixed-case extension, second signature", "b.TiFf", std::string("MM\0*", 4), 10, true,
         RESULT_SENT},
        {"no extension", "/x/report", kPdf, 10, true, RESULT_NOT_SUPPORTED},
        {"dot in the folder only", "/x.pdf/report", kPdf, 10, true, RESULT_NOT_SUPPORTED},
        {"signature matches no entry", "c.pdf", "NOPE", 10, true, RESULT_NOT_SUPPORTED},
        {"first entry never decides", "d.tsw", "XYZ", 10, true, RESULT_NOT_SUPPORTED},
        {"fewer bytes than the signature", "e.jpg", "\xFF", 1, true, RESULT_NOT_SUPPORTED},
        {"PDF at the limit without disk", "f.pdf", kPdf, limit, false, RESULT_SENT},
        {"PDF one byte over without disk", "f.pdf", kPdf, limit + 1, false, RESULT_TOO_LARGE},
        {"PDF over the limit with disk", "f.pdf", kPdf, limit + 1, true, RESULT_SENT},
        {"TIFF over the limit without disk", "g.tif", kTiff, limit + 1, false, RESULT_TOO_LARGE},
        {"JPEG without options, no disk", "h.jpg", kJpeg, limit * 9, false, RESULT_SENT},
    };
    for (const Case& c : cases) {
        CPjlComposer composer = Make(1, {.hardDisk = c.hardDisk});
        EXPECT_EQ(composer.AdmitFile(c.path, Bytes(c.first), c.size), c.result) << c.name;
    }

    CPjlComposer composer = Make(1, {.hardDisk = false});
    // Changed after Make on purpose, as the composer reads the model through the pointer it was
    // given. The file is far below the size limit, so the refusal comes from the required option
    // alone.
    model_.fileTypes[1].requiredOptions = FILE_OPTION_HDD;
    EXPECT_EQ(composer.AdmitFile("i.pdf", Bytes(kPdf), 10), RESULT_NO_HARD_DISK);
    // The type is recorded even though the file was refused.
    EXPECT_EQ(composer.FileTypeCode(), FILE_KIND_PDF);

    // Leaves just the first entry, the one that lists every extension. It does not admit a PDF by
    // itself.
    model_.fileTypes.resize(1);
    EXPECT_EQ(composer.AdmitFile("a.pdf", Bytes(kPdf), 10), RESULT_NOT_SUPPORTED);
    // With no model set, files are refused and not looked up.
    composer.SetPrinter(nullptr, {});
    EXPECT_EQ(composer.AdmitFile("a.pdf", Bytes(kPdf), 10), RESULT_NOT_SUPPORTED);
}

// The copies lines and repeat count for every file type, collate setting and disk.
TEST_F(PjlComposerTest, CopiesTable) {
    struct Case {
        const char* path;
        std::string first;
        bool collate;
        bool hardDisk;
        std::vector<std::string> lines;
        std::uint16_t repeat;
    };
    using V = std::vector<std::string>;
    const V plain = {"@PJL SET COPIES=3"};
    const V qty = {"@PJL SET COPIES=1", "@PJL SET QTY=3"};
    const V emu = {"@PJL SET COPIES=1", "@PJL SET EMUQTY=3"};
    const std::vector<Case> cases = {
        {"a.tsw", kTsw, false, false, plain, 1},
        {"a.tsw", kTsw, true, true, qty, 1},
        {"a.tsw", kTsw, true, false, {"@PJL SET COPIES=1"}, 3},
        {"a.tif", kTiff, false, true, plain, 1},
        {"a.tif", kTiff, true, true, qty, 1},
        {"a.tif", kTiff, true, false, emu, 1},
        {"a.pdf", kPdf, true, false, emu, 1},
        {"a.pdf", kPdf, false, false, plain, 1},
        {"a.jpg", kJpeg, true, true, qty, 1},
        {"a.jpg", kJpeg, true, false, plain, 1},
    };
    for (const Case& c : cases) {
        settings_.collate = c.collate ? 1 : 0;
        CPjlComposer composer = Make(3, {.hardDisk = c.hardDisk});
        const std::string header = Header(composer, c.path, c.first);
        const auto copies = Matching(header, "@PJL SET COPIES");
        auto lines = copies;
        // QTY and EMUQTY are gathered separately because the prefix "@PJL SET QTY" does not match
        // an EMUQTY line. The list is therefore in the order of these searches, not of the header.
        for (const char* more : {"@PJL SET QTY", "@PJL SET EMUQTY"}) {
            for (const auto& l : Matching(header, more)) {
                lines.push_back(l);
            }
        }
        EXPECT_EQ(lines, c.lines) << c.path << " collate " << c.collate << " disk " << c.hardDisk;
        EXPECT_EQ(composer.RepeatCount(), c.repeat) << c.path;
        // Progress has to count every pass of the file, so it grows with the repeats.
        EXPECT_EQ(composer.ProgressMultiplier(), c.repeat) << c.path;
    }
    // A split page is copied like a JPEG.
    settings_.collate = 1;
    CPjlComposer composer = Make(3, {.hardDisk = false});
    // No file was admitted on this composer; the code alone is enough to compose a page.
    composer.PrepareSplitPage(2);
    EXPECT_THAT(Matching(composer.ComposeHeader("s.tif", 1, 5), "@PJL SET COPIES"),
                ElementsAre("@PJL SET COPIES=3"));
}

TEST_F(PjlComposerTest, DirectFileSizeOnlyForTypesOtherThanTswAndPdf) {
    CPjlComposer composer = Make();
    EXPECT_THAT(Header(composer, "a.tsw", kTsw, 77), Not(HasSubstr("DIRECTFILESIZE")));
    EXPECT_THAT(Header(composer, "a.pdf", kPdf, 77), Not(HasSubstr("DIRECTFILESIZE")));
    EXPECT_THAT(Header(composer, "a.jpg", kJpeg, 77), HasSubstr("@PJL SET DIRECTFILESIZE=77\n"));
    // Sizes beyond 32 bits are stated as they are.
    EXPECT_THAT(Header(composer, "a.jpg", kJpeg, 5000000000ull),
                HasSubstr("@PJL SET DIRECTFILESIZE=5000000000\n"));
}

TEST_F(PjlComposerTest, DuplexAndBinding) {
    struct Case {
        std::uint16_t duplex;
        std::size_t bindings;
        std::vector<std::string> lines;
    };
    // The duplex value minus one is the index into the bindings. With one binding, value 2 finds
    // none and just the BINDING line is left out. With no bindings at all, the DUPLEX line goes
    // too.
    const std::vector<Case> cases = {
        {0, 2, {}},
        {1, 2, {"@PJL SET DUPLEX=AUTO", "@PJL SET BINDING=LONGEDGE"}},
        {2, 2, {"@PJL SET DUPLEX=AUTO", "@PJL SET BINDING=SHORTEDGE"}},
        {2, 1, {"@PJL SET DUPLEX=AUTO"}},
        {1, 0, {}},
    };
    for (const Case& c : cases) {
        settings_.duplex = c.duplex;
        // Starts from a full model each round, since resize would otherwise fill a list shortened
        // before with blank entries.
        model_ = Model();
        model_.bindings.resize(c.bindings);
        CPjlComposer composer = Make();
        const std::string header = Header(composer, "a.pdf", kPdf);
        auto lines = Matching(header, "@PJL SET DUPLEX");
        for (const auto& l : Matching(header, "@PJL SET BINDING")) {
            lines.push_back(l);
        }
        EXPECT_EQ(lines, c.lines) << c.duplex << "/" << c.bindings;
    }
}

TEST_F(PjlComposerTest, OwnerHostAndJobNameKeepTheirLastBytes) {
    // The limit is 20 bytes, counted from the end, so "abcde" is dropped.
    settings_.userName = "abcdefghijklmnopqrstuvwxy"; // 25 bytes
    CPjlComposer composer = Make();
    EXPECT_THAT(Header(composer, "a.pdf", kPdf), HasSubstr("OWNER=\"fghijklmnopqrstuvwxy\"\n"));

    // The 20-byte cut would start inside "é" (2 bytes): only 19 bytes go out.
    settings_.userName = "abcd\xC3\xA9"
                         "fghijklmnopqrstuvwxy";
    EXPECT_THAT(Header(composer, "a.pdf", kPdf), HasSubstr("OWNER=\"fghijklmnopqrstuvwxy\"\n"));
    // A cut right at the start of a character keeps it.
    settings_.userName = "abc\xC3\xA9"
                         "hijklmnopqrstuvwxy";
    // The name is 23 bytes long: dropping "abc" leaves the two bytes of the accented letter and 18
    // letters, exactly 20.
    EXPECT_THAT(Header(composer, "a.pdf", kPdf), HasSubstr("OWNER=\"\xC3\xA9"
                                                           "hijklmnopqrstuvwxy\"\n"));

    // 94 bytes against a limit of 80: the first 14 go, and the extension at the end survives.
    const std::string longName = std::string(90, 'n') + ".pdf";
    EXPECT_THAT(Header(composer, "/dir/" + longName, kPdf),
                HasSubstr("NAME=\"" + longName.substr(longName.size() - 80) + "\"\n"));
}

TEST_F(PjlComposerTest, OutsideTextsCannotStartNewCommands) {
    // The line break is removed before the cut to 20 bytes. That leaves 22 bytes, of which the
    // last 20 start with the final "e" of "eve". Cutting first would have lost that letter.
    settings_.userName = "eve\r\n@PJL SET COPIES=999";
    settings_.computerName = "h\"o\tst";
    settings_.password = "pw\n@PJL RDYMSG";
    settings_.deptCodeEnabled = 1;
    settings_.deptCode = "12\"\n@PJL SET QTY=50";
    CPjlComposer composer = Make(1, {.hardDisk = true, .pdfPassword = true});
    const std::string path = "/tmp/in\nvoice\n@PJL ENTER LANGUAGE=POSTSCRIPT \".pdf";
    const std::string header = Header(composer, path, kPdf);
    // Stops here if the file was refused, since Lines needs a header that begins with the UEL.
    ASSERT_FALSE(header.empty());
    for (const std::string& line : Lines(header)) {
        // A text that broke its line could still begin with "@PJL ", so this check is not enough
        // alone. The exact lists of ENTER LANGUAGE and COPIES lines below catch that.
        EXPECT_EQ(line.rfind("@PJL ", 0), 0u) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
    EXPECT_THAT(Matching(header, "@PJL ENTER LANGUAGE"), ElementsAre("@PJL ENTER LANGUAGE=PDF"));
    EXPECT_THAT(Matching(header, "@PJL SET COPIES"), ElementsAre("@PJL SET COPIES=1"));
    EXPECT_THAT(header,
                HasSubstr("@PJL JOB NAME=\"invoice@PJL ENTER LANGUAGE=POSTSCRIPT '.pdf\"\n"));
    EXPECT_THAT(header, HasSubstr("@PJL JOB OWNER=\"e@PJL SET COPIES=999\"\n"));
    EXPECT_THAT(header, HasSubstr("@PJL JOB HOST=\"h'ost\"\n"));
    EXPECT_THAT(header, HasSubstr("@PJL SET PDFPASSWORD=pw@PJL RDYMSG\n"));
    // Double quotes become apostrophes, so a value cannot close its own quoted text early.
    EXPECT_THAT(header, HasSubstr("@PJL SET DEPTCODE =\"12'@PJL SET QTY=50\"\n"));
}

TEST_F(PjlComposerTest, SplitPages) {
    settings_.duplex = 1;
    CPjlComposer composer = Make();
    // A normal file first fills the duplex and binding lines.
    EXPECT_THAT(Header(composer, "a.pdf", kPdf), HasSubstr("@PJL SET DUPLEX=AUTO\n"));

    // Code 2 gives a TIFF page and, further down, code 4 a JPEG page.
    composer.PrepareSplitPage(2);
    EXPECT_EQ(composer.FileTypeCode(), FILE_KIND_TIFF_PAGE);
    EXPECT_EQ(composer.ErrorPrint(), 1);
    const std::string page2 = composer.ComposeHeader("/scans/scan.tif", 2, 345);
    // The page number goes in before the extension with three digits; a name without an extension
    // gets it at the end, as in "scan003".
    EXPECT_THAT(page2, HasSubstr("@PJL JOB NAME=\"scan002.tif\"\n"));
    EXPECT_THAT(page2, HasSubstr("@PJL SET DIRECTFILESIZE=345\n"));
    // Each page is a job of its own, so the duplex lines are held back although settings_.duplex
    // is still 1.
    EXPECT_THAT(page2, Not(HasSubstr("DUPLEX")));
    EXPECT_THAT(page2, Not(HasSubstr("BINDING")));
    EXPECT_THAT(Matching(page2, "@PJL ENTER"), ElementsAre("@PJL ENTER LANGUAGE=TIFF"));
    // A split page ends with the bare UEL even when the character passed in is no line break.
    EXPECT_EQ(composer.ComposeTrailer('x'), kPjlUel);

    composer.PrepareSplitPage(4);
    const std::string page3 = composer.ComposeHeader("/scans/scan", 3, 9);
    EXPECT_THAT(page3, HasSubstr("@PJL JOB NAME=\"scan003\"\n"));
    EXPECT_THAT(Matching(page3, "@PJL ENTER"), ElementsAre("@PJL ENTER LANGUAGE=JPEG"));

    // A code no type has keeps the language of the page before.
    composer.PrepareSplitPage(9);
    EXPECT_THAT(Matching(composer.ComposeHeader("s.tif", 4, 9), "@PJL ENTER"),
                ElementsAre("@PJL ENTER LANGUAGE=JPEG"));

    // The next normal file gets its duplex and binding lines back.
    EXPECT_THAT(Header(composer, "b.pdf", kPdf), HasSubstr("@PJL SET BINDING=LONGEDGE\n"));
}

TEST_F(PjlComposerTest, Trailer) {
    CPjlComposer composer = Make();
    Header(composer, "a.pdf", kPdf);
    // The trailer follows the type of the last header. A PDF that does not end in a line break
    // gets a "\r" first, so that the UEL does not run on from its last line; a JPEG gets no extra
    // byte.
    EXPECT_EQ(composer.ComposeTrailer('\n'), kPjlUel);
    EXPECT_EQ(composer.ComposeTrailer('\r'), kPjlUel);
    EXPECT_EQ(composer.ComposeTrailer('%'), "\r" + std::string(kPjlUel));
    Header(composer, "a.jpg", kJpeg);
    EXPECT_EQ(composer.ComposeTrailer('%'), kPjlUel);
}

TEST_F(PjlComposerTest, NoAddressLineWithoutAResolvedAddress) {
    settings_.hostAddress = "010.000.000.001";
    // The flag decides, not the text: an address is filled in and still no PCIP line may appear.
    settings_.hostAddressValid = 0;
    CPjlComposer composer = Make();
    EXPECT_THAT(Header(composer, "a.pdf", kPdf), Not(HasSubstr("PCIP")));
}

} // namespace
} // namespace tsr
