#include "spooler/CupsLibrary.h"

#include <dlfcn.h>

namespace tsr::cups {
namespace {

// The library's name with its ABI version: the one the headers describe.
constexpr const char* kLibrary = "libcups.so.2";

struct Loaded {
    CupsApi api;
    bool ok = false;
    std::string problem;
};

Loaded Load() {
    Loaded loaded;
    // The library stays for the rest of the process: its functions may be in
    // use on any thread at any time.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        loaded.problem = std::string("libcups cannot be loaded: ") + (why ? why : kLibrary);
        return loaded;
    }
#define TSR_CUPS_RESOLVE(name)                                                                     \
    loaded.api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                  \
    if (loaded.api.name == nullptr) {                                                              \
        loaded.problem = std::string("libcups lacks ") + #name;                                    \
        return loaded;                                                                             \
    }
    TSR_CUPS_FUNCTIONS(TSR_CUPS_RESOLVE)
#undef TSR_CUPS_RESOLVE
    loaded.ok = true;
    return loaded;
}

const Loaded& Library() {
    static const Loaded loaded = Load();
    return loaded;
}

} // namespace

const CupsApi* Cups() {
    const Loaded& loaded = Library();
    return loaded.ok ? &loaded.api : nullptr;
}

const std::string& CupsProblem() {
    return Library().problem;
}

} // namespace tsr::cups
