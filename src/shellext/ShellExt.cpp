/*
 * Offers one menu command for the selected files and starts the program with them. The class
 * factory creates a handler; Initialize then stores the selection and notes whether it holds a
 * supported file, QueryContextMenu adds the entry on that basis, and InvokeCommand passes the
 * stored paths to the starter. Factory and handlers raise the object count when constructed and
 * lower it when destroyed.
 */
#include "shellext/ShellExt.h"

#include <algorithm>
#include <new>

namespace tsr {

std::vector<std::string> ProgramArguments(const std::string& program,
                                          const std::vector<std::string>& files) {
    // The "--" keeps a file name that starts with a dash from being taken as an option. Files
    // beyond kMaxCommandFiles are left out.
    std::vector<std::string> argv{program, "--"};
    const std::size_t count = std::min(files.size(), kMaxCommandFiles);
    argv.insert(argv.end(), files.begin(), files.begin() + static_cast<std::ptrdiff_t>(count));
    return argv;
}

CShellExt::CShellExt(const HandlerConfig& config, int& objectCount, ProgramStarter starter)
    : config_(config), objectCount_(objectCount), starter_(std::move(starter)) {
    ++objectCount_;
}

CShellExt::~CShellExt() {
    --objectCount_;
}

HRESULT CShellExt::QueryInterface(Interface iid) const {
    switch (iid) {
    case Interface::Unknown:
    case Interface::ShellExtInit:
    case Interface::ContextMenu:
        return S_OK;
    default:
        return E_NOINTERFACE;
    }
}

HRESULT CShellExt::Initialize(const std::vector<std::string>* files) {
    // Clearing first lets a handler be initialised again, and leaves nothing to offer after a null
    // list.
    files_.clear();
    supported_ = false;
    if (files == nullptr) {
        return E_FAIL;
    }
    for (const std::string& path : *files) {
        files_.push_back(path);
        const std::string extension = UpperExtension(path);
        // One supported file is enough; the others in the selection are kept and passed on too.
        if (!extension.empty() && config_.extensions.count(extension) != 0) {
            supported_ = true;
        }
    }
    return S_OK;
}

HRESULT CShellExt::QueryContextMenu(Menu* menu, std::size_t index, unsigned firstId,
                                    unsigned flags) {
    // Flags with a nonzero low half-byte are accepted only if CMF_VERBSONLY or CMF_EXPLORE is
    // among them; with those four bits clear the entry is added.
    const bool lowBits = (flags & 0xFu) != 0;
    const bool verbsOrExplore = (flags & (CMF_VERBSONLY | CMF_EXPLORE)) != 0;
    if (!supported_ || (lowBits && !verbsOrExplore) || menu == nullptr ||
        files_.size() > kMaxMenuFiles) {
        return 0;
    }
    // An index past the end is cut to the menu's size, as an iterator beyond the end would be
    // invalid.
    const auto at = menu->begin() + static_cast<std::ptrdiff_t>(std::min(index, menu->size()));
    menu->insert(at, {MenuEntry{true, 0, {}}, MenuEntry{false, firstId, config_.menuText},
                      MenuEntry{true, 0, {}}});
    // The number of entries inserted: the command and the two textless ones around it.
    return 3;
}

HRESULT CShellExt::InvokeCommand(std::uintptr_t verb) {
    // By shell convention a value above 0xFFFF is a pointer to a verb's name, which is not
    // supported. Smaller numbers are not told apart, as there is only one command.
    if ((verb >> 16) != 0) {
        return E_INVALIDARG;
    }
    // Calling an empty std::function would throw, hence the test of `starter_`.
    if (!config_.programPath.empty() && starter_) {
        const std::string program = config_.programPath.str();
        starter_(program, ProgramArguments(program, files_));
    }
    return S_OK; // whether or not the program started
}

HRESULT CShellExt::GetCommandString(unsigned type, std::string* buffer, std::size_t size) const {
    if (type == GCS_VERBA || type == GCS_VERBW) {
        return E_INVALIDARG;
    }
    if (type == GCS_HELPTEXTA && files_.size() <= kMaxMenuFiles && buffer != nullptr && size > 0) {
        // Cut to the buffer, terminator included.
        *buffer = config_.helpText.view().substr(0, size - 1);
    }
    return S_OK;
}

CShellExtClassFactory::CShellExtClassFactory(const HandlerConfig& config, int& objectCount,
                                             ProgramStarter starter)
    : config_(config), objectCount_(objectCount), starter_(std::move(starter)) {
    ++objectCount_;
}

CShellExtClassFactory::~CShellExtClassFactory() {
    --objectCount_;
}

HRESULT CShellExtClassFactory::QueryInterface(Interface iid) const {
    return iid == Interface::Unknown || iid == Interface::ClassFactory ? S_OK : E_NOINTERFACE;
}

HRESULT CShellExtClassFactory::CreateInstance(const void* outer, Interface iid,
                                              std::shared_ptr<CShellExt>& result) {
    // Emptied first, so each failure below leaves the caller without a handler.
    result.reset();
    if (outer != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    std::shared_ptr<CShellExt> handler(new (std::nothrow)
                                           CShellExt(config_, objectCount_, starter_));
    if (!handler) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = handler->QueryInterface(iid);
    // If the interface is refused, the new handler is destroyed on return and the object count
    // falls back.
    if (hr == S_OK) {
        result = std::move(handler);
    }
    return hr;
}

} // namespace tsr
