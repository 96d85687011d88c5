#pragma once
// Decides whether a file may be printed on one printer (file-type admission)
// and composes the PJL job header and trailer that wrap the file's bytes.
// One composer per printer sender; it keeps its option lines from file to
// file. Pure: it reads the settings, the model record and the printer's
// capabilities and returns bytes and result codes. Not thread-safe.
//
// Every outside text that reaches a PJL line (user, host, file name, PDF
// password, department code) loses its control bytes, and a double quote in
// a quoted value becomes an apostrophe, so no text can end a line or a value
// early and smuggle in a command of its own.

#include "app/Records.h"
#include "print/PrinterCaps.h"
#include "print/ResultCodes.h"
#include "print/job/PjlAnswers.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tsr {

// Universal Exit Language: starts and ends every job.
inline constexpr std::string_view kPjlUel = "\x1B%-12345X";

// Bits of FileTypeEntry::requiredOptions the composer looks at.
inline constexpr std::uint16_t FILE_OPTION_FSIZE = 0x20; // no hard disk: up to the size limit
inline constexpr std::uint16_t FILE_OPTION_HDD = 0x80;   // needs a printer hard disk

// `text` without control bytes (0x00-0x1F, 0x7F).
std::string PjlPlainValue(std::string_view text);
// As PjlPlainValue, and a double quote becomes an apostrophe.
std::string PjlQuotedValue(std::string_view text);

class CPjlComposer {
public:
    using LocalTimeSource = std::function<std::tm()>;

    // `copies` is the printer's own copy count. Without a time source the
    // header carries the local time when it is composed.
    CPjlComposer(const PrintSettings& settings, std::uint16_t copies,
                 LocalTimeSource localTime = {});

    // The printer's model record (may be null: nothing is admitted) and what
    // its link found; set once the link is open.
    void SetPrinter(const ModelEntry* model, PrinterCaps caps);

    // Admits one file by its extension and first bytes (up to 64). On
    // RESULT_SENT the file type code, error-print value and option lines are set.
    PrintResultCode AdmitFile(std::string_view path, std::span<const std::uint8_t> firstBytes,
                              std::uint64_t fileSize);
    // Prepares one page of a split TIFF (page language 2 = one-page TIFF, 4 = JPEG).
    void PrepareSplitPage(int pageLanguage);
    // The job header for the admitted file or prepared page; sets the repeat
    // count and progress multiplier. `pageNumber` names split pages only.
    std::string ComposeHeader(std::string_view path, std::uint32_t pageNumber,
                              std::uint64_t dataSize);
    std::string ComposeTrailer(std::uint8_t lastDataByte) const;

    // Off by default. On, every header asks the printer to report the job's
    // progress and to echo a token of its own, which JobWatch() names.
    void AskProofOfPrinting(bool on) { askProof_ = on; }
    // Of the last header composed.
    const PjlJobWatch& JobWatch() const { return watch_; }

    std::uint16_t FileTypeCode() const { return fileType_; }
    std::uint16_t ErrorPrint() const { return errorPrint_; }
    // How often the sender sends the data inside the one job.
    std::uint16_t RepeatCount() const { return repeatCount_; }
    std::uint16_t ProgressMultiplier() const { return progressMultiplier_; }

private:
    void FillChoiceSlots();
    void FillDuplexSlots();
    std::string CopiesLines();
    std::string ProofLines(std::string jobName);

    const PrintSettings& settings_;
    std::uint16_t copies_;
    LocalTimeSource localTime_;
    const ModelEntry* model_ = nullptr;
    PrinterCaps caps_;

    std::uint16_t fileType_ = FILE_KIND_NONE;
    std::uint16_t errorPrint_ = 0;
    std::uint16_t repeatCount_ = 1;
    std::uint16_t progressMultiplier_ = 1;
    // Complete option lines, or empty.
    std::string languageLine_;
    std::string paperLine_;
    std::string mediaTypeLine_;
    std::string mediaSourceLine_;
    std::string duplexLine_;
    std::string bindingLine_;

    bool askProof_ = false;
    std::uint64_t tokenSeed_ = 0;
    std::uint32_t jobCount_ = 0;
    PjlJobWatch watch_;
};

} // namespace tsr
