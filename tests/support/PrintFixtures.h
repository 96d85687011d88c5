#pragma once
// Small fixtures for print tests: a model record shaped like the installed
// ZR520, file contents, result rows, a print run's context, and helpers that
// take a PJL job apart.

#include "app/Records.h"
#include "print/PrintRecords.h"
#include "print/engine/PrintRunContext.h"
#include "print/job/FileReader.h"
#include "print/job/PjlComposer.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tsr::test {

inline FileTypeEntry TestFileType(const char* name, std::vector<const char*> extensions,
                                  const char* language, std::vector<std::string> signatures,
                                  std::uint16_t options, std::uint16_t kind,
                                  std::uint16_t errorPrint) {
    FileTypeEntry t;
    t.name = name;
    t.extCount = static_cast<std::uint8_t>(extensions.size());
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        t.extensions[i] = extensions[i];
    }
    t.language = language;
    t.signatureCount = static_cast<std::uint8_t>(signatures.size());
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        t.signatureLength[i] = static_cast<std::uint8_t>(signatures[i].size());
        std::copy(signatures[i].begin(), signatures[i].end(), t.signatures[i].begin());
    }
    t.requiredOptions = options;
    t.fileKind = kind;
    t.errorPrint = errorPrint;
    return t;
}

// "Corvane ZR520": PDF (hard disk, or up to the limit), TIFF, JPEG, TSW;
// a size limit of 1 MB.
inline ModelEntry TestModel() {
    ModelEntry m;
    m.modelName = "Corvane ZR520";
    m.fileTypes = {
        TestFileType("All", {"pdf", "tif", "tiff", "jpg", "tsw"}, "", {""}, 0, FILE_KIND_NONE, 0),
        TestFileType("PDF", {"pdf"}, "PDF", {"%PDF"}, FILE_OPTION_HDD | FILE_OPTION_FSIZE,
                     FILE_KIND_PDF, 2),
        TestFileType("TIFF", {"tif", "tiff"}, "TIFF",
                     {std::string("II*\0", 4), std::string("MM\0*", 4)}, FILE_OPTION_FSIZE,
                     FILE_KIND_TIF, 1),
        TestFileType("JPEG", {"jpg", "jpeg"}, "JPEG", {"\xFF\xD8"}, 0, FILE_KIND_JPG, 1),
        TestFileType("TSW", {"tsw"}, "TSW", {"TSW"}, 0, FILE_KIND_TSW, 0),
    };
    m.maxFileSizeMB = 1;
    return m;
}

// `size` bytes that start with `signature` and do not repeat for a while,
// so that a slip in the data shows.
inline std::string TestData(const std::string& signature, std::size_t size) {
    std::string data = signature.substr(0, std::min(signature.size(), size));
    for (std::size_t i = data.size(); i < size; ++i) {
        data.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
    }
    return data;
}

// `n` bytes of noise, the same for the same `seed`.
inline std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) {
        c = static_cast<char>(rng());
    }
    return s;
}

// A result row as a sender reports it, from the ZR at 127.0.0.2 in the Lab
// (limit 40 MB).
inline PrintResult Result(std::string_view model, std::string_view path, std::uint16_t code) {
    PrintResult r;
    r.modelName = model;
    r.location = "Lab";
    r.addressText = "127.0.0.2";
    r.filePath = path;
    r.resultCode = code;
    r.sizeLimitMB = 40;
    return r;
}

// A print run over `settings`, `files` and `models`, which the caller keeps
// for the run's length, showing its windows through `windowHost`. Files are
// read as the program reads them unless `makeReader` says otherwise; sleeps
// and timers are real.
inline PrintRunContext RunContext(const PrintSettings& settings, const FileList& files,
                                  const std::vector<ModelEntry>& models, TargetHandle windowHost,
                                  LinkFactory makeLink,
                                  ReaderFactory makeReader = FileReaderFactory()) {
    PrintRunContext context;
    context.settings = &settings;
    context.files = &files;
    context.models = &models;
    context.windowHost = windowHost;
    context.makeLink = std::move(makeLink);
    context.makeReader = std::move(makeReader);
    return context;
}

// A job taken apart: header (UEL and PJL lines up to the language line),
// the data, and the trailer (the closing UEL, with a CR before it for a PDF).
struct JobParts {
    std::string header;
    std::string data;
    std::string trailer;
    bool ok = false;
};

inline JobParts SplitJob(const std::string& job) {
    JobParts parts;
    const std::string enter = "@PJL ENTER LANGUAGE=";
    const std::size_t language = job.find(enter);
    if (job.rfind(std::string(kPjlUel), 0) != 0 || language == std::string::npos) {
        return parts;
    }
    const std::size_t dataStart = job.find('\n', language);
    const std::size_t uel = job.size() >= kPjlUel.size() ? job.size() - kPjlUel.size() : 0;
    if (dataStart == std::string::npos || job.compare(uel, kPjlUel.size(), kPjlUel) != 0 ||
        dataStart + 1 > uel) {
        return parts;
    }
    parts.header = job.substr(0, dataStart + 1);
    parts.data = job.substr(dataStart + 1, uel - dataStart - 1);
    parts.trailer = job.substr(uel);
    parts.ok = true;
    return parts;
}

// The job with its time line taken out: that line reads the wall clock, and
// two runs may straddle a second.
inline std::string WithoutJobTime(std::string job) {
    const std::string line = "@PJL JOB TIME=";
    if (const auto at = job.find(line); at != std::string::npos) {
        job.erase(at, job.find('\n', at) - at);
    }
    return job;
}

} // namespace tsr::test
