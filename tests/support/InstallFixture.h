#pragma once
// A copy of the shipped installation data in a private temp folder, with the
// running program's path pointed into it, so that code reading TSR.ini, the
// model files and the language file "beside the program" reads this copy.
// Tests change single files with write() or set_value().

#include "support/TestEnv.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tsr::test {

class InstallFixture {
public:
    InstallFixture();
    ~InstallFixture();
    InstallFixture(const InstallFixture&) = delete;
    InstallFixture& operator=(const InstallFixture&) = delete;

    const std::filesystem::path& folder() const { return dir_.path(); }
    std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }

    // Replaces a whole file of the installation.
    std::filesystem::path write(std::string_view name, std::string_view content) const;
    void remove(std::string_view name) const;

    // Sets `key` of `section` in INI file `name`: an existing line is
    // replaced, else the line is added at the top of the section (the
    // section is created when missing). erase_value removes the line.
    void set_value(std::string_view name, std::string_view section, std::string_view key,
                   std::string_view value) const;
    void erase_value(std::string_view name, std::string_view section, std::string_view key) const;

private:
    TempDir dir_;
};

} // namespace tsr::test
