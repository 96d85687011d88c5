/*
 * Reads the company from the setup file and uses it to write or delete the installation key that
 * LoadHandlerConfig later reads. Both changes build the path with InstallationKey, so they need
 * the same company text as the handler or they would touch a different key.
 */
#include "shellext/Installation.h"

#include "app/IniFile.h"
#include "shellext/HandlerConfig.h"

namespace tsr {

std::optional<std::string> SetupCompany(const std::filesystem::path& setupFile) {
    std::string company;
    // The handler reads the same value into 100 bytes.
    if (!IniFile(setupFile).ReadString(company, 100, "Company", "Main") || company.empty()) {
        return std::nullopt;
    }
    return company;
}

RegResult WriteInstallationKey(const RegistryStore& registry, std::string_view company,
                               const std::filesystem::path& program) {
    return registry.WriteString(Hive::LocalMachine, InstallationKey(company), "Program",
                                program.string());
}

RegResult RemoveInstallationKey(const RegistryStore& registry, std::string_view company) {
    const RegResult result = registry.Update(Hive::LocalMachine, [&](RegHive& hive) {
        std::string key = InstallationKey(company);
        if (!hive.HasKey(key)) {
            return RegStatus::NotFound;
        }
        // For company "Foo" the path shrinks from "SOFTWARE\Foo\Tessera Suite" to "SOFTWARE\Foo"
        // and then "SOFTWARE", where no backslash is left and the loop ends. A failed deletion
        // ends it too, and its status is returned.
        RegStatus status = hive.DeleteKey(key);
        // "SOFTWARE\<Company>" and "SOFTWARE" go too when nothing else is in them.
        for (std::size_t cut = key.rfind('\\'); status == RegStatus::Ok && cut != std::string::npos;
             cut = key.rfind('\\')) {
            key.resize(cut);
            if (!hive.SubKeys(key).empty() || !hive.ValueNames(key).empty()) {
                break;
            }
            status = hive.DeleteKey(key);
        }
        return status;
    });
    // A missing key becomes success, so removing twice is no error.
    return result.status == RegStatus::NotFound ? RegResult{} : result;
}

} // namespace tsr
