/*
 * Plays the file manager's part towards the module for one selection, and turns file URIs into the
 * paths that such a selection holds. In the open sequence each step feeds the next, from registry
 * text to class identifier, factory, handler and menu, and the first step that fails decides the
 * outcome.
 */
#include "shellext/ShellHost.h"

#include "platform/AsciiText.h"

namespace tsr {

OpenOutcome OpenWithContextMenu(CTsrCMenuApp& module, const std::vector<std::string>& files) {
    RegHive classes;
    std::optional<std::string> text;
    // A hive that does not load leaves `text` unset, which ends as NotRegistered just like text
    // that is no class identifier.
    if (module.registry().Load(Hive::ClassesRoot, classes)) {
        text = classes.GetString(ContextMenuHandlerKey(module.config().handlerName), "");
    }
    const auto classId = text ? ClassIdFromString(*text) : std::nullopt;
    if (!classId) {
        return OpenOutcome::NotRegistered;
    }
    std::shared_ptr<CShellExtClassFactory> factory;
    if (module.DllGetClassObject(*classId, Interface::ClassFactory, factory) != S_OK) {
        return OpenOutcome::NotAvailable;
    }
    std::shared_ptr<CShellExt> handler;
    if (factory->CreateInstance(nullptr, Interface::ContextMenu, handler) != S_OK ||
        handler->Initialize(&files) != S_OK) {
        return OpenOutcome::NotAvailable;
    }
    Menu menu;
    constexpr unsigned kFirstId = 1;
    if (handler->QueryContextMenu(&menu, 0, kFirstId, CMF_NORMAL) == 0) {
        return OpenOutcome::NoItem;
    }
    handler->InvokeCommand(0); // the first (and only) command
    return OpenOutcome::Invoked;
}

std::optional<std::string> PathFromFileUri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size() || !EqualsIgnoreAsciiCase(uri.substr(0, 7), kScheme)) {
        return std::nullopt;
    }
    uri.remove_prefix(kScheme.size());
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && !EqualsIgnoreAsciiCase(host, "localhost")) {
        return std::nullopt;
    }
    std::string path;
    for (std::size_t i = slash; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
        // Both digits must be there, so "%4" at the end is refused; "%20" gives 2 * 16 + 0 = 32, a
        // blank.
        const int hi = i + 2 < uri.size() ? HexDigitValue(uri[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigitValue(uri[i + 2]) : -1;
        if (lo < 0 || (hi == 0 && lo == 0)) {
            return std::nullopt;
        }
        path += static_cast<char>(hi * 16 + lo);
        // Skips the two digits, so decoded text is not decoded again: "%2541" becomes "%41".
        i += 2;
    }
    return path;
}

} // namespace tsr
