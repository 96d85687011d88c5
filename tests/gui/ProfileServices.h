#pragma once
// What a window test hands a dialog as its services: a user profile in a
// private folder, and saves that do nothing.

#include "app/TesseraApp.h"
#include "support/TestEnv.h"

namespace tsr::test {

class ProfileServices final : public DialogServices {
public:
    const std::string& title() const override { return title_; }
    const SetupTexts& setupTexts() const override { return texts_; }
    const UserProfile& profile() const override { return profile_; }
    void SaveAllSettings(const PrintSettings&) override {}
    void SaveSearchSettings(const PrintSettings&) override {}
    void SavePaperOptions(const PrintSettings&) override {}

private:
    TempDir folder_;
    std::string title_ = "Tessera";
    SetupTexts texts_;
    UserProfile profile_{RegistryStore(folder_.path()), "Corvane", "TSR"};
};

} // namespace tsr::test
