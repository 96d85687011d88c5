#pragma once
// The context-menu handler's objects, with the shell's contract kept: a class
// factory that makes handlers, and the handler that takes the selection
// (Initialize), decides whether the menu shows its item (QueryContextMenu),
// gives the item's help text (GetCommandString) and starts the program with
// the selection (InvokeCommand). Results are the shell's status codes.
// Factories and handlers count themselves in the module's object count.
// One thread (the file manager's, or the launcher's) uses them.

#include "shellext/HandlerConfig.h"
#include "shellext/ProgramStart.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsr {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

enum class Interface { Unknown, ClassFactory, ShellExtInit, ContextMenu, Other };

// The menu the handler adds to: separators and command items.
struct MenuEntry {
    bool separator = false;
    unsigned commandId = 0;
    std::string text;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};
using Menu = std::vector<MenuEntry>;

// QueryContextMenu flags (the shell's CMF_ values that matter here).
inline constexpr unsigned CMF_NORMAL = 0x0;
inline constexpr unsigned CMF_DEFAULTONLY = 0x1;
inline constexpr unsigned CMF_VERBSONLY = 0x2;
inline constexpr unsigned CMF_EXPLORE = 0x4;
inline constexpr unsigned CMF_NOVERBS = 0x8;

// GetCommandString request types.
inline constexpr unsigned GCS_VERBA = 0;
inline constexpr unsigned GCS_HELPTEXTA = 1;
inline constexpr unsigned GCS_VERBW = 4;

inline constexpr std::size_t kMaxMenuFiles = 10;    // more selected files: no item
inline constexpr std::size_t kMaxCommandFiles = 30; // files passed on

class CShellExt {
public:
    CShellExt(const HandlerConfig& config, int& objectCount, ProgramStarter starter);
    ~CShellExt();
    CShellExt(const CShellExt&) = delete;
    CShellExt& operator=(const CShellExt&) = delete;

    // ContextMenu, ShellExtInit and Unknown are answered; others E_NOINTERFACE.
    HRESULT QueryInterface(Interface iid) const;

    // The selection's full paths in order; nothing (no data object) is E_FAIL.
    HRESULT Initialize(const std::vector<std::string>* files);
    // Returns 3 when the separator, item and separator were inserted at
    // `index`, else 0.
    HRESULT QueryContextMenu(Menu* menu, std::size_t index, unsigned firstId, unsigned flags);
    // `verb` above 0xFFFF stands for a verb given as text: E_INVALIDARG.
    HRESULT InvokeCommand(std::uintptr_t verb);
    HRESULT GetCommandString(unsigned type, std::string* buffer, std::size_t size) const;

    const std::vector<std::string>& files() const { return files_; }
    bool supported() const { return supported_; }

private:
    const HandlerConfig& config_;
    int& objectCount_;
    ProgramStarter starter_;
    std::vector<std::string> files_;
    bool supported_ = false;
};

class CShellExtClassFactory {
public:
    CShellExtClassFactory(const HandlerConfig& config, int& objectCount, ProgramStarter starter);
    ~CShellExtClassFactory();
    CShellExtClassFactory(const CShellExtClassFactory&) = delete;
    CShellExtClassFactory& operator=(const CShellExtClassFactory&) = delete;

    // Unknown and ClassFactory give the factory; others E_NOINTERFACE.
    HRESULT QueryInterface(Interface iid) const;
    // `outer` stands for an aggregating object: CLASS_E_NOAGGREGATION.
    HRESULT CreateInstance(const void* outer, Interface iid, std::shared_ptr<CShellExt>& result);

private:
    const HandlerConfig& config_;
    int& objectCount_;
    ProgramStarter starter_;
};

// The program's arguments for a selection: the program, "--", then the
// first kMaxCommandFiles paths, each one argument.
std::vector<std::string> ProgramArguments(const std::string& program,
                                          const std::vector<std::string>& files);

} // namespace tsr
