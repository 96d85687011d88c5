// The local status block and its name on arbitrary bytes.
//
// Block: the whole input. Only the declared identifier is looked at, so
// bytes past it (cut off or other ones) change nothing; a block is valid only
// when the status tag and the status data lie inside the identifier; the
// identifier's fields stay within their sizes and their ';'.
//
// Name: first byte = the monitor's length, then the monitor, then the port.
// A name is one shared-memory object of its own (one leading '/', no other,
// not "." or "..") that gives the monitor and the port back, and opening it
// never fails for any reason but its absence.

#include "spooler/LocalStatus.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tsr;

namespace {

bool Same(const LocalStatusData& a, const LocalStatusData& b) {
    return a.valid == b.valid && a.manufacturer == b.manufacturer && a.model == b.model &&
           a.commandSet == b.commandSet &&
           (!a.valid || (a.firstFlags == b.firstFlags && a.secondFlags == b.secondFlags &&
                         a.statusCode == b.statusCode && a.deviceStatus == b.deviceStatus &&
                         a.printerStatus == b.printerStatus));
}

bool FieldFits(std::string_view field) {
    return field.size() <= 32 && field.find_first_of(std::string_view(";\0", 2)) == field.npos;
}

void CheckBlock(const std::uint8_t* data, std::size_t size) {
    LocalStatusData parsed;
    if (ParseStatusBlock({data, size}, parsed) != parsed.valid) {
        std::abort();
    }
    if (!FieldFits(parsed.manufacturer.view()) || !FieldFits(parsed.model.view())) {
        std::abort();
    }
    if (size < 2) {
        return;
    }
    const std::size_t declared = (std::size_t{data[0]} << 8) | data[1];
    const std::size_t end = std::min(declared, size);
    const std::string_view identifier(reinterpret_cast<const char*>(data), end);
    const std::size_t tag = identifier.find("VSTATUS:", 2);
    if (parsed.valid && (tag == identifier.npos || tag + 178 > end)) {
        std::abort();
    }
    // What lies past the identifier is never read.
    LocalStatusData cut;
    ParseStatusBlock({data, end}, cut);
    if (!Same(parsed, cut)) {
        std::abort();
    }
    if (declared <= size && end >= 2) {
        std::vector<std::uint8_t> other(data, data + end);
        other.insert(other.end(), {'V', 'S', 'T', 'A', 'T', 'U', 'S', ':'});
        other.resize(end + 200, 0x5A);
        LocalStatusData padded;
        ParseStatusBlock(other, padded);
        if (!Same(parsed, padded)) {
            std::abort();
        }
    }
}

std::string Decoded(std::string_view name) {
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.substr(i, 3) == "%25") {
            text += '%';
            i += 2;
        } else if (name.substr(i, 3) == "%2F") {
            text += '/';
            i += 2;
        } else {
            text += name[i];
        }
    }
    return text;
}

void CheckName(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view monitor = rest.substr(0, data[0]);
    const std::string_view port = rest.substr(monitor.size());
    const std::string name = StatusBlockName(monitor, port);
    if (name.empty()) {
        return;
    }
    const std::string_view object = std::string_view(name).substr(1);
    if (name.front() != '/' || object.empty() || object.find('/') != object.npos ||
        object.find('\0') != object.npos || object == "." || object == ".." ||
        Decoded(object) != std::string(monitor) + std::string(port) || monitor == "none") {
        std::abort();
    }
    const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno != ENOENT) {
            std::abort();
        }
        return;
    }
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (!regular) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckBlock(data, size);
    CheckName(data, size);
    return 0;
}
