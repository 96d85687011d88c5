// The context-menu handler's decisions: which selections show the item, what
// the program is started with, and when the module is ready at all.

#include "shellext/ClassId.h"
#include "shellext/ShellExt.h"
#include "shellext/ShellFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tsr {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the context-menu handler the way a shell does: the module gives a class factory, the
// factory a handler, and Initialize hands it the selected files. QueryContextMenu,
// GetCommandString and InvokeCommand then work on that selection, and programs to be started are
// recorded in started_ instead of being run. A module reflects the installation at the time it is
// built, so tests change files or registry values first and call Module() or Handler() afterwards.
// Both replace the fixture's previous module.
class ShellHandler : public test::ShellModuleTest {};

TEST(ClassIdText, GivesTheStoredByteLayoutAndRefusesOtherForms) {
    const auto id = ClassIdFromString("{7C5E1618-7A8B-4AC2-9e2a-0D982B1206D2}");
    ASSERT_TRUE(id);
    // The first three groups are stored with their lowest byte first: 7C5E1618 becomes 18 16 5E
    // 7C, 7A8B becomes 8B 7A and 4AC2 becomes C2 4A. The last two groups keep their written order.
    // The text above has 9e2a in lower case, which is accepted too.
    EXPECT_EQ(*id, (ClassId{0x18, 0x16, 0x5E, 0x7C, 0x8B, 0x7A, 0xC2, 0x4A, 0x9E, 0x2A, 0x0D, 0x98,
                            0x2B, 0x12, 0x06, 0xD2}));
    // In order: empty, no braces, one digit short, a dash one place too late, a G that is no hex
    // digit, and a blank after the closing brace.
    for (const char* bad :
         {"", "7C5E1618-7A8B-4AC2-9E2A-0D982B1206D2", "{7C5E1618-7A8B-4AC2-9E2A-0D982B1206D}",
          "{7C5E1618-7A8B-4AC2-9E2A0-D982B1206D2}", "{7C5E1618-7A8B-4AC2-9E2A-0D982B1206DG}",
          "{7C5E1618-7A8B-4AC2-9E2A-0D982B1206D2} "}) {
        EXPECT_FALSE(ClassIdFromString(bad)) << bad;
    }
}

TEST_F(ShellHandler, ReadyModuleKnowsTheModelsExtensionsAndTexts) {
    // The reference points into the fixture's current module and ends with the next call of
    // Module() or Handler().
    const HandlerConfig& config = Module().config();
    EXPECT_TRUE(config.ready);
    // ElementsAre also checks the order, so the list has to be sorted and in upper case.
    EXPECT_THAT(config.extensions, ElementsAre("JPEG", "JPG", "PDF", "TIF", "TIFF", "TSW"));
    EXPECT_EQ(config.programPath, Program());
    EXPECT_EQ(config.menuText, "Tessera Direct Print");
    EXPECT_EQ(config.helpText, "Print the selected files directly on a Corvane printer");
}

TEST_F(ShellHandler, PdfAndTextFileShowTheItemAndBothArePassedOn) {
    // One supported file is enough to show the item. The text file would not show it alone, but
    // goes to the program with the rest.
    const auto handler = Handler({"/docs/report.pdf", "/docs/notes.txt"});
    ASSERT_TRUE(handler);
    Menu menu{{false, 7, "Open"}};
    // Inserts at position 1, after "Open", with 40 as the first free command id. The result 3
    // counts the entries added: a separator, the item with id 40 and another separator.
    EXPECT_EQ(handler->QueryContextMenu(&menu, 1, 40, CMF_NORMAL), 3);
    EXPECT_THAT(menu,
                ElementsAre(MenuEntry{false, 7, "Open"}, MenuEntry{true, 0, ""},
                            MenuEntry{false, 40, "Tessera Direct Print"}, MenuEntry{true, 0, ""}));
    std::string help;
    // The size includes the terminating null, so 6 leaves room for five characters: "Print" from
    // the longer help text.
    EXPECT_EQ(handler->GetCommandString(GCS_HELPTEXTA, &help, 6), S_OK);
    EXPECT_EQ(help, "Print");

    // Commands are given as an offset from the first id, so 0 stands for the item that got id 40.
    EXPECT_EQ(handler->InvokeCommand(0), S_OK);
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program, Program());
    EXPECT_THAT(started_[0].argv,
                ElementsAre(Program(), "--", "/docs/report.pdf", "/docs/notes.txt"));
}

TEST_F(ShellHandler, SelectionsThatShowNoItem) {
    std::vector<std::string> eleven;
    // Every file here has a supported extension, so it is the number of files alone that keeps the
    // item away.
    for (int i = 0; i < 11; ++i) {
        eleven.push_back("/docs/page" + std::to_string(i) + ".pdf");
    }
    const std::vector<std::vector<std::string>> cases = {
        eleven,
        {"/docs/README"},             // no extension
        {"/docs/archive.pdf/README"}, // a dot in a folder name is no extension
        {"/docs/report.pdf."},
        {"/docs/notes.txt"},
        {},
    };
    for (const auto& files : cases) {
        const auto handler = Handler(files);
        ASSERT_TRUE(handler);
        Menu menu;
        EXPECT_EQ(handler->QueryContextMenu(&menu, 0, 1, CMF_NORMAL), 0)
            << (files.empty() ? "" : files[0]) << " (" << files.size() << " files)";
        EXPECT_THAT(menu, IsEmpty());
    }
}

TEST_F(ShellHandler, ANewSelectionForgetsTheLastOne) {
    const auto handler = Handler({"/docs/report.pdf"});
    ASSERT_TRUE(handler);
    const std::vector<std::string> plain = {"/docs/README"};
    ASSERT_EQ(handler->Initialize(&plain), S_OK);
    Menu menu;
    // The PDF of the first selection would have shown the item, so a 0 proves that the decision
    // was made anew.
    EXPECT_EQ(handler->QueryContextMenu(&menu, 0, 1, CMF_NORMAL), 0);
    EXPECT_THAT(handler->files(), ElementsAre("/docs/README"));
    // The call fails but still empties the list, so a later command cannot act on the old files.
    EXPECT_EQ(handler->Initialize(nullptr), E_FAIL); // no data object
    EXPECT_THAT(handler->files(), IsEmpty());
}

TEST_F(ShellHandler, ExtensionsMatchInAnyCase) {
    // The shipped model files write their extensions in lower case.
    for (const char* name : {"/d/A.PDF", "/d/b.Pdf", "/d/c.tiff", "/d/D.JPEG", "/d/e.TsW"}) {
        const auto handler = Handler({name});
        ASSERT_TRUE(handler);
        EXPECT_TRUE(handler->supported()) << name;
    }
}

TEST_F(ShellHandler, MenuFlagsThatAddNothing) {
    const struct {
        unsigned flags;
        bool added;
    } cases[] = {
        {CMF_NORMAL, true},
        {CMF_DEFAULTONLY, false},
        {CMF_NOVERBS, false},
        {CMF_VERBSONLY, true},
        {CMF_EXPLORE | CMF_DEFAULTONLY, true},
        {0x10, true}, // above the four lowest bits
    };
    // CMF_DEFAULTONLY hides the item by itself but not together with CMF_EXPLORE. Each case gets a
    // new handler, so no result depends on the flags before it.
    for (const auto& c : cases) {
        const auto handler = Handler({"/docs/report.pdf"});
        ASSERT_TRUE(handler);
        Menu menu;
        EXPECT_EQ(handler->QueryContextMenu(&menu, 0, 1, c.flags), c.added ? 3 : 0) << c.flags;
        // Without a menu there is nowhere to insert, so the result is 0 even for flags that would
        // add the item.
        EXPECT_EQ(handler->QueryContextMenu(nullptr, 0, 1, c.flags), 0);
    }
}

TEST_F(ShellHandler, CommandPassesThirtyFilesAndRefusesVerbTexts) {
    std::vector<std::string> files;
    for (int i = 0; i < 31; ++i) {
        files.push_back("/d/f" + std::to_string(i) + ".pdf");
    }
    const auto handler = Handler(files);
    ASSERT_TRUE(handler);
    // A value above 0xFFFF is not an offset but, by the Windows convention, the address of a verb
    // text. It is refused before anything is started.
    EXPECT_EQ(handler->InvokeCommand(0x10000), E_INVALIDARG);
    EXPECT_TRUE(started_.empty());
    // The offset is not compared with the number of items: 5 starts the program just as 0 does.
    // The limit that hides the item for eleven files does not apply here either.
    EXPECT_EQ(handler->InvokeCommand(5), S_OK);
    ASSERT_EQ(started_.size(), 1u);
    // The program, "--" and the first 30 files make 32 arguments. The list is cut after f29, so
    // the 31st file, f30, is left out without an error.
    ASSERT_EQ(started_[0].argv.size(), 32u);
    EXPECT_EQ(started_[0].argv.back(), "/d/f29.pdf");

    // A known text shows that neither the refused verb requests nor the successful help request
    // without a text write to the string.
    std::string text = "untouched";
    EXPECT_EQ(handler->GetCommandString(GCS_VERBA, &text, 64), E_INVALIDARG);
    EXPECT_EQ(handler->GetCommandString(GCS_VERBW, &text, 64), E_INVALIDARG);
    EXPECT_EQ(handler->GetCommandString(GCS_HELPTEXTA, &text, 64), S_OK); // 31 files: no text
    EXPECT_EQ(text, "untouched");
}

TEST_F(ShellHandler, CompanyModePutsTheCompanyFirst) {
    // The value is in lower case here and in upper case in the locale test; both turn the mode on.
    install_.set_value("TSR.ini", "Main", "Company Mode", "on");
    EXPECT_EQ(Module().config().menuText, "Corvane Tessera Direct Print");
}

// Puts each translation into one "language=name" string, so that a test can compare the whole list
// and its order. The entry without a language starts with "=".
std::vector<std::string> MenuTextLanguages(const HandlerConfig& config) {
    std::vector<std::string> out;
    for (const MenuTranslation& texts : config.menuTexts) {
        out.push_back(texts.language + "=" + texts.name);
    }
    return out;
}

TEST_F(ShellHandler, MenuTextsFollowTheUsersLocaleAsTheProgramChoosesItsLanguage) {
    ModuleSetup setup = MakeSetup();
    // The empty first entry is passed over and the next one wins, so French is chosen although
    // German is listed too.
    setup.locale = {"", "fr_FR.UTF-8", "de_DE.UTF-8"};
    {
        // Built directly from the changed setup, because Module() would make a fresh setup without
        // this locale.
        CTsrCMenuApp module(setup);
        EXPECT_TRUE(module.config().ready);
        EXPECT_EQ(module.config().menuText, "Tessera Impression directe");
        EXPECT_EQ(module.config().helpText,
                  "Imprimer directement les fichiers sélectionnés sur une imprimante Corvane");
        // Menu files are read by every user: each language goes in.
        EXPECT_THAT(MenuTextLanguages(module.config()),
                    ElementsAre("=Tessera Direct Print", "de=Tessera Direktdruck",
                                "fr=Tessera Impression directe", "ja=Tessera ダイレクトプリント"));
    }
    // A language file that is not there leaves out only its language.
    install_.remove("German.ini");
    // The company name goes in front of the text in every language, not only the user's own.
    install_.set_value("TSR.ini", "Main", "Company Mode", "ON");
    EXPECT_THAT(MenuTextLanguages(CTsrCMenuApp(setup).config()),
                ElementsAre("=Corvane Tessera Direct Print",
                            "fr=Corvane Tessera Impression directe",
                            "ja=Corvane Tessera ダイレクトプリント"));
    // A named language file is everyone's.
    install_.set_value("TSR.ini", "Main", "Language", "Japanese.ini");
    // The locale in setup is still French, but the language named in TSR.ini outweighs it. The
    // list of translations stays empty, since one text now serves all users.
    const CTsrCMenuApp fixed(setup);
    EXPECT_EQ(fixed.config().menuText, "Corvane Tessera ダイレクトプリント");
    EXPECT_THAT(fixed.config().menuTexts, IsEmpty());
}

TEST_F(ShellHandler, AModelWithOneFileTypeContributesNoExtension) {
    install_.set_value("TSR.ini", "SUPPORT MODEL", "Model Num", "2");
    install_.set_value("TSR.ini", "SUPPORT MODEL", "Model1", "models/one.ini");
    install_.set_value("TSR.ini", "SUPPORT MODEL", "Model2", "models/two.ini");
    // This model has a single file type, so its abc must not appear among the extensions.
    install_.write("models/one.ini", "[Main]\nMachine=One\n[One]\nSupport file=1\n"
                                     "1File ExtNum=1\n1File Ext1=abc\n");
    install_.write("models/two.ini",
                   "[Main]\nMachine=Two\n[Two]\nSupport file=2\n"
                   "1File ExtNum=1\n1File Ext1=pdf\n2File ExtNum=1\n2File Ext1=Xy\n");
    const HandlerConfig& config = Module().config();
    EXPECT_TRUE(config.ready);
    // Only the second model, with two file types, contributes. Its pdf and Xy come out in upper
    // case.
    EXPECT_THAT(config.extensions, ElementsAre("PDF", "XY"));
}

// Whatever is missing, the module offers no class and the menu no item.
TEST_F(ShellHandler, NotReadyWithoutEveryPart) {
    const ClassId id = *ClassIdFromString(test::kClassIdText);
    // Each entry takes away or empties one part that the module needs; the changes can reach the
    // fixture because its members are public. The title is set to an empty text instead of being
    // erased, so an empty value counts as missing too.
    const struct {
        const char* what;
        std::function<void(test::ShellModuleTest&)> change;
    } cases[] = {
        {"REG_NAME", [](auto& t) { t.install_.erase_value("TSR.ini", "Main", "REG_NAME"); }},
        {"Company", [](auto& t) { t.install_.erase_value("TSR.ini", "Main", "Company"); }},
        {"models",
         [](auto& t) { t.install_.set_value("TSR.ini", "SUPPORT MODEL", "Model Num", "0"); }},
        {"Program",
         [](auto& t) {
             // registry() returns a new store on the same folder each time, so the module built
             // afterwards sees the deletion.
             t.registry().DeleteValue(Hive::LocalMachine, InstallationKey("Corvane"), "Program");
         }},
        {"installation key",
         [](auto& t) { t.registry().DeleteKey(Hive::LocalMachine, "SOFTWARE\\Corvane"); }},
        {"title",
         [](auto& t) { t.install_.set_value("English.ini", "Message", "IDS_APP_TITLE", ""); }},
        {"help text",
         [](auto& t) { t.install_.erase_value("English.ini", "Message", "IDS_CONTEXTMENU"); }},
    };
    for (const auto& c : cases) {
        c.change(*this);
        std::shared_ptr<CShellExtClassFactory> factory;
        // Module() is called after the change, so the new module finds the part missing and
        // refuses even the right class id.
        EXPECT_EQ(Module().DllGetClassObject(id, Interface::ClassFactory, factory),
                  CLASS_E_CLASSNOTAVAILABLE)
            << c.what;
        EXPECT_FALSE(factory);
        // Back to a ready installation for the next case.
        install_.write("TSR.ini", test::ReadFile(std::filesystem::path(TSR_DATA_DIR) / "TSR.ini"));
        install_.write("English.ini",
                       test::ReadFile(std::filesystem::path(TSR_DATA_DIR) / "English.ini"));
        // The two ini files do not bring back registry values, and two of the cases delete those.
        WriteInstallationKey();
        // Confirms that the installation is whole again, so a refusal in the next case comes from
        // its own change alone.
        ASSERT_TRUE(Module().config().ready) << c.what;
    }
}

TEST_F(ShellHandler, ClassObjectOnlyForTheStoredClassAndUnloadWhenNothingLives) {
    // The same module is used throughout, because another call of Module() would replace it
    // together with what it knows of living objects.
    CTsrCMenuApp& module = Module();
    std::shared_ptr<CShellExtClassFactory> factory;
    ClassId other = *ClassIdFromString(test::kClassIdText);
    // Flips the lowest bit of the last byte, D2 to D3, so an id that differs in one bit is already
    // another class.
    other[15] ^= 1;
    EXPECT_EQ(module.DllGetClassObject(other, Interface::ClassFactory, factory),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(module.DllGetClassObject(*ClassIdFromString(test::kClassIdText),
                                       Interface::ContextMenu, factory),
              E_NOINTERFACE);
    // The two refused requests have left no object behind that would keep the module loaded.
    EXPECT_EQ(module.DllCanUnloadNow(), S_OK);

    ASSERT_EQ(module.DllGetClassObject(*ClassIdFromString(test::kClassIdText), Interface::Unknown,
                                       factory),
              S_OK);
    // The factory alone keeps the module in use, before any handler exists.
    EXPECT_EQ(module.DllCanUnloadNow(), S_FALSE);
    std::shared_ptr<CShellExt> handler;
    // Only its address matters: an outer object that is not null asks for aggregation, which the
    // factory refuses.
    int outer = 0;
    EXPECT_EQ(factory->CreateInstance(&outer, Interface::ContextMenu, handler),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, Interface::ClassFactory, handler), E_NOINTERFACE);
    ASSERT_EQ(factory->CreateInstance(nullptr, Interface::ShellExtInit, handler), S_OK);
    // With the factory gone, the handler is the only object left, so the next check shows that it
    // holds the module by itself.
    factory.reset();
    EXPECT_EQ(module.DllCanUnloadNow(), S_FALSE); // the handler still lives
    handler.reset();
    EXPECT_EQ(module.DllCanUnloadNow(), S_OK);
}

} // namespace
} // namespace tsr
