/*
 * Matches a file against the printer model's type table and turns the user's settings into the
 * text placed before and after its bytes. SetPrinter comes first, then AdmitFile for a file or
 * PrepareSplitPage for one page, and only then ComposeHeader and ComposeTrailer. The preparing
 * calls leave finished PJL lines in member strings, which the header joins in a fixed order. These
 * strings outlive a file, so a step that finds nothing to set can leave an earlier line in force.
 */
#include "print/job/PjlComposer.h"

#include "platform/FileNames.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace tsr {
namespace {

constexpr std::size_t kOwnerBytes = 20;
constexpr std::size_t kHostBytes = 16;
constexpr std::size_t kJobNameBytes = 80;
constexpr std::uint64_t kMegabyte = 1048576;

// The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61, below 0x20, and
// accented letters would lose their bytes.
bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// A signature longer than the bytes at hand is passed over, not read past their end. One of length
// 0 matches any file; a type without signatures matches none.
bool SignatureMatches(const FileTypeEntry& type, std::span<const std::uint8_t> firstBytes) {
    const int count = std::min<int>(type.signatureCount, FileTypeEntry::kMaxSignatures);
    for (int i = 0; i < count; ++i) {
        const std::size_t length =
            std::min<std::size_t>(type.signatureLength[i], FileTypeEntry::kMaxSignatureLength);
        if (length <= firstBytes.size() &&
            std::equal(firstBytes.begin(), firstBytes.begin() + length,
                       type.signatures[i].begin())) {
            return true;
        }
    }
    return false;
}

// The line for the first choice whose display name is `selected`, or empty
// when there is none or its value is empty.
std::string ChoiceLine(const std::vector<ChoiceEntry>& choices, std::string_view selected,
                       std::string_view command) {
    const auto it = std::find_if(choices.begin(), choices.end(),
                                 [&](const ChoiceEntry& c) { return c.name == selected; });
    if (it == choices.end() || it->value.empty()) {
        return {};
    }
    return "@PJL SET " + std::string(command) + "=" + it->value.str() + "\n";
}

void SetIfFound(std::string& slot, std::string line) {
    if (!line.empty()) {
        slot = std::move(line);
    }
}

std::string LanguageLine(const FileTypeEntry& type) {
    return "@PJL ENTER LANGUAGE=" + type.language.str() + "\n";
}

// Sanitised first, then cut to its last `maxBytes` bytes on a character boundary.
std::string CutQuotedValue(std::string_view text, std::size_t maxBytes) {
    // Cutting first would count control bytes against the limit. Keeping the end of the text saves
    // a file name's extension and a split page's number.
    return std::string(Utf8Suffix(PjlQuotedValue(text), maxBytes));
}

std::string QuotedLine(std::string_view prefix, std::string_view text, std::size_t maxBytes) {
    return std::string(prefix) + "\"" + CutQuotedValue(text, maxBytes) + "\"\n";
}

std::tm SystemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string JobTimeLine(const std::tm& t) {
    char text[64];
    std::snprintf(text, sizeof text, "@PJL JOB TIME=\"%04d:%02d:%02d %02d:%02d:%02d\"\n",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string SetLine(std::string_view name, std::uint64_t value) {
    return "@PJL SET " + std::string(name) + "=" + std::to_string(value) + "\n";
}

} // namespace

std::string PjlPlainValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(out),
                 [](char c) { return !IsControl(c); });
    return out;
}

std::string PjlQuotedValue(std::string_view text) {
    std::string out = PjlPlainValue(text);
    std::replace(out.begin(), out.end(), '"', '\'');
    return out;
}

// The settings are held by reference and must outlive the composer. ComposeHeader calls localTime_
// without a test, so an empty source is replaced here.
CPjlComposer::CPjlComposer(const PrintSettings& settings, std::uint16_t copies,
                           LocalTimeSource localTime)
    : settings_(settings), copies_(copies),
      localTime_(localTime ? std::move(localTime) : LocalTimeSource(SystemLocalTime)) {}

void CPjlComposer::SetPrinter(const ModelEntry* model, PrinterCaps caps) {
    model_ = model;
    caps_ = caps;
}

// The first row that fits both extension and signature decides: if it refuses the file for lack of
// a disk or for its size, no later row is tried.
PrintResultCode CPjlComposer::AdmitFile(std::string_view path,
                                        std::span<const std::uint8_t> firstBytes,
                                        std::uint64_t fileSize) {
    if (model_ == nullptr) {
        return RESULT_NOT_SUPPORTED;
    }
    const std::string_view extension = ExtensionOf(path);
    const std::vector<FileTypeEntry>& types = model_->fileTypes;
    // The first type lists every extension of the model and takes no part.
    for (std::size_t i = 1; i < types.size(); ++i) {
        const FileTypeEntry& type = types[i];
        if (!type.ListsExtension(extension) || !SignatureMatches(type, firstBytes)) {
            continue;
        }
        fileType_ = type.fileKind;
        const bool needsDisk = (type.requiredOptions & FILE_OPTION_HDD) != 0;
        const bool sizeLimited = (type.requiredOptions & FILE_OPTION_FSIZE) != 0;
        // With a hard disk neither bit matters. Without one, the size bit overrides the disk bit:
        // options 0xA0 carry both, and with maxFileSizeMB 10 a file of 10485760 bytes is admitted
        // while one byte more gives RESULT_TOO_LARGE. The product is taken in 64 bits so that a
        // large limit cannot wrap.
        if (!caps_.hardDisk) {
            if (needsDisk && !sizeLimited) {
                return RESULT_NO_HARD_DISK;
            }
            if (sizeLimited && fileSize > std::uint64_t{model_->maxFileSizeMB} * kMegabyte) {
                return RESULT_TOO_LARGE;
            }
        }
        errorPrint_ = type.errorPrint;
        languageLine_ = LanguageLine(type);
        FillChoiceSlots();
        FillDuplexSlots();
        return RESULT_SENT;
    }
    return RESULT_NOT_SUPPORTED;
}

// When no row has this page language, the last admitted file's language line and error-print value
// stay. Duplex and binding are cleared because each page is a job of its own with no second side
// to fill.
void CPjlComposer::PrepareSplitPage(int pageLanguage) {
    if (model_ != nullptr) {
        const auto& types = model_->fileTypes;
        const auto it = std::find_if(types.begin(), types.end(), [&](const FileTypeEntry& t) {
            return t.fileKind == pageLanguage;
        });
        if (it != types.end()) {
            languageLine_ = LanguageLine(*it);
            errorPrint_ = it->errorPrint;
        }
        FillChoiceSlots();
    }
    duplexLine_.clear();
    bindingLine_.clear();
    fileType_ = FILE_KIND_TIFF_PAGE;
}

void CPjlComposer::FillChoiceSlots() {
    SetIfFound(paperLine_, ChoiceLine(model_->papers, settings_.paperSize, "PAPER"));
    SetIfFound(mediaTypeLine_, ChoiceLine(model_->media, settings_.mediaType, "MEDIATYPE"));
    SetIfFound(mediaSourceLine_, ChoiceLine(model_->trays, settings_.paperSource, "MEDIASOURCE"));
}

// Duplex 1 takes the model's first binding and 2 the second. With 2 on a model that lists a single
// binding, DUPLEX=AUTO is set and no new binding line is written.
void CPjlComposer::FillDuplexSlots() {
    const auto& bindings = model_->bindings;
    if (settings_.duplex == 0 || bindings.empty()) {
        return;
    }
    duplexLine_ = "@PJL SET DUPLEX=AUTO\n";
    const ChoiceEntry* binding = nullptr;
    if (settings_.duplex == 1) {
        binding = &bindings[0];
    } else if (settings_.duplex == 2 && bindings.size() >= 2) {
        binding = &bindings[1];
    }
    if (binding != nullptr && !binding->value.empty()) {
        bindingLine_ = "@PJL SET BINDING=" + binding->value.str() + "\n";
    }
}

// For 3 collated copies a printer with a disk gets COPIES=1 and QTY=3. Without one, a TIF or PDF
// gets COPIES=1 and EMUQTY=3, a TSW file gets COPIES=1 and a repeat count of 3, and other kinds
// fall back to COPIES=3.
std::string CPjlComposer::CopiesLines() {
    // Reset first, or the repeat count of an earlier TSW file would multiply the data of the next
    // file.
    repeatCount_ = progressMultiplier_ = 1;
    const std::uint16_t n = copies_;
    if (settings_.collate == 0) {
        return SetLine("COPIES", n);
    }
    if (caps_.hardDisk) {
        return SetLine("COPIES", 1) + SetLine("QTY", n);
    }
    switch (fileType_) {
    case FILE_KIND_TSW:
        // The printer cannot collate by itself: the data goes out n times.
        repeatCount_ = progressMultiplier_ = n;
        return SetLine("COPIES", 1);
    case FILE_KIND_TIF:
    case FILE_KIND_PDF:
        return SetLine("COPIES", 1) + SetLine("EMUQTY", n);
    default:
        return SetLine("COPIES", n);
    }
}

// The token tells this run's jobs from any other's: a random part per
// composer and a count per job, in letters, digits and a hyphen only.
std::string CPjlComposer::ProofLines(std::string jobName) {
    // Zero means not drawn yet. Setting the lowest bit keeps a drawn seed from being zero, so it
    // is drawn once per composer.
    if (tokenSeed_ == 0) {
        std::random_device device;
        tokenSeed_ = (std::uint64_t{device()} << 32 | device()) | 1;
    }
    char token[40];
    std::snprintf(token, sizeof token, "TSR%016llX-%u", static_cast<unsigned long long>(tokenSeed_),
                  ++jobCount_);
    // The name must be the very text of the JOB NAME line, since the printer's reports are matched
    // against it. maxPages stays at kMaxJobPages here.
    watch_ = PjlJobWatch{std::move(jobName), token};
    return "@PJL USTATUS JOB = ON\n@PJL ECHO " + watch_.echoToken + "\n";
}

std::string CPjlComposer::ComposeHeader(std::string_view path, std::uint32_t pageNumber,
                                        std::uint64_t dataSize) {
    std::string jobName(FileNameOf(path));
    if (fileType_ == FILE_KIND_TIFF_PAGE) {
        // scan.tif, page 2 -> scan002.tif
        const std::size_t dot = jobName.rfind('.');
        char number[16];
        std::snprintf(number, sizeof number, "%03u", pageNumber);
        jobName.insert(dot == std::string::npos ? jobName.size() : dot, number);
    }

    std::string h(kPjlUel);
    h += "@PJL COMMENT TREATASCHARACTER\n";
    const std::string shownName = CutQuotedValue(jobName, kJobNameBytes);
    // The echo request precedes the JOB lines because the answer reader takes only what follows
    // the echo as being about this job.
    if (askProof_) {
        h += ProofLines(shownName);
    }
    h += QuotedLine("@PJL JOB OWNER=", settings_.userName, kOwnerBytes);
    h += QuotedLine("@PJL JOB HOST=", settings_.computerName, kHostBytes);
    h += "@PJL JOB NAME=\"" + shownName + "\"\n";
    h += JobTimeLine(localTime_());
    if (settings_.hostAddressValid != 0) {
        h += "@PJL JOB PCIP=\"" + PjlQuotedValue(settings_.hostAddress) + "\"\n";
    }
    // This also sets the repeat count and progress multiplier, so they are valid for this job only
    // once its header is composed.
    h += CopiesLines();
    if (fileType_ != FILE_KIND_TSW && fileType_ != FILE_KIND_PDF) {
        h += SetLine("DIRECTFILESIZE", dataSize);
    }
    // Emptiness is judged after stripping: a password of control bytes alone
    // is no password, while the department-code line below goes out even empty.
    if (const std::string password = PjlPlainValue(settings_.password);
        caps_.pdfPassword && !password.empty()) {
        h += "@PJL SET PDFPASSWORD=" + password + "\n";
    }
    h += duplexLine_ + bindingLine_ + paperLine_ + mediaSourceLine_ + mediaTypeLine_;
    if (settings_.deptCodeEnabled != 0) {
        h += "@PJL SET DEPTCODE =\"" + PjlQuotedValue(settings_.deptCode) + "\"\n";
    }
    if (errorPrint_ == 1) {
        h += "@PJL SET ERRORPRINT = ON\n";
    } else if (errorPrint_ == 2) {
        h += "@PJL SET ERRORPRINT = OFF\n";
    }
    // Must stay last: after ENTER LANGUAGE the printer hands what follows to that language, so a
    // PJL line placed later would be taken as file data.
    h += languageLine_;
    return h;
}

// A PDF ending in %%EOF without a line break gets a carriage return and then the exit sequence;
// one ending in a line feed gets the exit sequence alone.
std::string CPjlComposer::ComposeTrailer(std::uint8_t lastDataByte) const {
    // A PDF whose last line is open gets a carriage return so the exit
    // sequence starts on a line of its own.
    const bool closeLine =
        fileType_ == FILE_KIND_PDF && lastDataByte != '\r' && lastDataByte != '\n';
    std::string trailer(closeLine ? "\r" : "");
    trailer += kPjlUel;
    return trailer;
}

} // namespace tsr
