#pragma once
// What the file manager does with the handler when the user picks the menu
// command, for the launcher: it finds the class registered for the handler
// name under HKEY_CLASSES_ROOT\*\shellex\ContextMenuHandlers, asks the module
// for that class, creates a handler, hands it the selection, asks for the
// menu and, when the item is there, invokes it. Not thread-safe.

#include "shellext/TsrCMenuApp.h"

#include <string>
#include <vector>

namespace tsr {

enum class OpenOutcome {
    Invoked,       // the program was started (or the start was tried)
    NotRegistered, // no class registered for the handler name
    NotAvailable,  // the module refused the class (not ready, another class)
    NoItem,        // no supported file, or more than ten files
};

// `files` are full paths.
OpenOutcome OpenWithContextMenu(CTsrCMenuApp& module, const std::vector<std::string>& files);

// The local path of a file URI ("file:///a%20b" -> "/a b"); nothing for other
// URIs, a host other than "" or "localhost", bad escapes or a NUL byte.
std::optional<std::string> PathFromFileUri(std::string_view uri);

} // namespace tsr
