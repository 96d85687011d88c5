/*
 * Checks how the setup file, the model files and the language file become model tables, and how
 * those tables are reduced to what the stored printers can do. One group of tests loads an
 * installation, after changing single values in it or replacing a whole model file. The other
 * builds models in code and passes them to FindModel, RemoveUnsupportedPrinters and
 * BuildEffectiveCaps, with no files involved. Small helpers turn entries into plain strings so
 * that a failed comparison prints readable names.
 */
#include "app/SetupTables.h"

#include "app/IniFile.h"
#include "support/InstallFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tsr {
namespace {

using ::testing::ElementsAre;

// The first model's file, and below it the section that its Machine value names; both must follow
// if the shipped data changes.
constexpr std::string_view kModel = "models/ZR520.ini";
constexpr std::string_view kSection = "Corvane ZR520";

// Only the first extCount slots are in use; the rest of the array is left out.
std::vector<std::string> Extensions(const FileTypeEntry& type) {
    std::vector<std::string> out;
    for (int i = 0; i < type.extCount; ++i) {
        out.push_back(type.extensions[i].str());
    }
    return out;
}

std::vector<std::string> Names(const std::vector<ChoiceEntry>& choices) {
    std::vector<std::string> out;
    for (const auto& c : choices) {
        out.push_back(c.name.str() + "=" + c.value.str());
    }
    return out;
}

std::vector<std::string> TypeNames(const ModelEntry& model) {
    std::vector<std::string> out;
    for (const auto& t : model.fileTypes) {
        out.push_back(t.name.str());
    }
    return out;
}

struct Loaded {
    bool ok = false;
    PrintSettings settings;
    SetupTexts texts;
};

// The empty locale makes the names English on every machine. The caller must keep an
// InstallFixture alive, since ReadSetupFile works on the files it provides.
Loaded Load() {
    Loaded result;
    result.ok = LoadSetupFile(ReadSetupFile(), LocaleNames{}, result.settings, result.texts);
    return result;
}

TEST(SetupTables, ShippedDataLoadsThreeModelsWithEveryName) {
    test::InstallFixture install;
    const Loaded loaded = Load();
    ASSERT_TRUE(loaded.ok);
    const auto& models = loaded.settings.models;
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0].modelName, "Corvane ZR520");
    EXPECT_EQ(models[1].modelName, "Corvane ZR530");
    EXPECT_EQ(models[2].modelName, "Corvane ZR410");
    EXPECT_EQ(loaded.settings.languageFile, "English.ini");
    EXPECT_EQ(loaded.settings.deptCodeEnabled, 1);
    EXPECT_FALSE(loaded.texts.notSupported.empty());
    EXPECT_FALSE(loaded.texts.nameTooLong.empty());
    EXPECT_FALSE(loaded.texts.tooManyFiles.empty());

    const ModelEntry& zr520 = models[0];
    EXPECT_EQ(zr520.maxFileSizeMB, 1024);
    EXPECT_LT(models[2].maxFileSizeMB, zr520.maxFileSizeMB);
    ASSERT_EQ(zr520.fileTypes.size(), 5u);
    // The first type gathers the extensions of the others and has no language of its own.
    const FileTypeEntry& all = zr520.fileTypes[0];
    EXPECT_EQ(all.name, "All supported files");
    EXPECT_THAT(Extensions(all), ElementsAre("pdf", "tif", "tiff", "jpg", "jpeg", "tsw"));
    EXPECT_TRUE(all.language.empty());

    const FileTypeEntry& pdf = zr520.fileTypes[1];
    EXPECT_EQ(pdf.language, "PDF");
    EXPECT_EQ(pdf.fileKind, FILE_KIND_PDF);
    EXPECT_EQ(pdf.requiredOptions, OPTION_HDD | OPTION_FSIZE);
    EXPECT_EQ(pdf.errorPrint, 2);
    ASSERT_EQ(pdf.signatureCount, 1);
    EXPECT_EQ(pdf.signatureLength[0], 4);
    EXPECT_EQ(pdf.signatures[0], (std::array<std::uint8_t, 4>{'%', 'P', 'D', 'F'}));

    const FileTypeEntry& tiff = zr520.fileTypes[2];
    ASSERT_EQ(tiff.signatureCount, 2);
    // The two byte orders of TIFF: II stores the number 42, an asterisk, low byte first and MM
    // high byte first.
    EXPECT_EQ(tiff.signatures[0], (std::array<std::uint8_t, 4>{'I', 'I', '*', 0}));
    EXPECT_EQ(tiff.signatures[1], (std::array<std::uint8_t, 4>{'M', 'M', 0, '*'}));
    const FileTypeEntry& jpeg = zr520.fileTypes[3];
    EXPECT_EQ(jpeg.signatureLength[0], 2);
    EXPECT_EQ(jpeg.signatures[0], (std::array<std::uint8_t, 4>{0xFF, 0xD8, 0, 0}));
    EXPECT_EQ(zr520.fileTypes[4].fileKind, FILE_KIND_TSW);

    EXPECT_EQ(Names(zr520.papers).front(), "A4=A4");
    EXPECT_EQ(Names(zr520.trays).front(), "Auto select=");
    EXPECT_EQ(Names(zr520.media).front(), "Printer default=");
    EXPECT_THAT(Names(zr520.bindings), ElementsAre("Long edge=LONGEDGE", "Short edge=SHORTEDGE"));
    ASSERT_EQ(zr520.ports.size(), 1u);
    EXPECT_EQ(zr520.ports[0].name, "usb://Corvane");

    // Every display name of every model resolves in the language file, and
    // every type of the model is covered by its first "all files" type.
    for (const ModelEntry& model : models) {
        SCOPED_TRACE(model.modelName.str());
        for (const auto* list : {&model.papers, &model.media, &model.trays, &model.bindings}) {
            for (const ChoiceEntry& choice : *list) {
                EXPECT_FALSE(choice.name.empty());
            }
        }
        ASSERT_GE(model.fileTypes.size(), 2u);
        const auto allExtensions = Extensions(model.fileTypes[0]);
        for (const FileTypeEntry& type : model.fileTypes) {
            EXPECT_FALSE(type.name.empty());
            for (const auto& ext : Extensions(type)) {
                EXPECT_NE(std::find(allExtensions.begin(), allExtensions.end(), ext),
                          allExtensions.end())
                    << ext;
            }
        }
    }
}

TEST(SetupTables, SignatureBytesTakeTheLowBytesMostSignificantFirst) {
    struct Case {
        std::uint32_t value;
        int length;
        std::array<std::uint8_t, 4> bytes;
    };
    // 73 * 256 + 77 is 0x494D: a length of 2 gives both bytes, a length of 1 just the low one, 77.
    // The bytes taken stand at the front and the rest of the array is zero.
    const Case cases[] = {
        {73 * 256 + 77, 2, {73, 77, 0, 0}},
        {73 * 256 + 77, 1, {77, 0, 0, 0}},
        {0x25504446, 4, {0x25, 0x50, 0x44, 0x46}},
        {0x00FFD8FF, 3, {0xFF, 0xD8, 0xFF, 0}},
        {0x12345678, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignatureBytes(c.value, c.length), c.bytes) << c.value << "/" << c.length;
    }
}

TEST(SetupTables, FileTypeKeysFollowTheirRules) {
    test::InstallFixture install;
    // Replaces the whole first model file. Type 1 goes past several limits, type 2 has no
    // extensions and type 3 carries words that are not known.
    install.write(kModel, R"([Main]
Machine=Corvane ZR520
Department Code=true
[Corvane ZR520]
Support file=3
1File Name=IDS_TYPE_PDF
1File ExtNum=20
1File Ext1=pdf
1File Ext16=last
1File Ext17=over
1Lang=PDFLANGUAGE
1FillterNum=6
1FillterLen1=2
1Fillter1=18765
1FillterLen2=1
1Fillter2=18765
1FillterLen3=9
1Fillter3=4292411360
1FillterLen4=0
1Fillter4=99
1OptionNum=3
1Option1=HDD
1Option2=hdd
1Option3=MEM256
1FileType=PDF
1ErrorPrint=on
2File Name=IDS_MISSING_KEY
2File ExtNum=0
2Lang=SKIPPED
2FileType=JPG
2ErrorPrint=Off
3File Name=IDS_TYPE_TIFF
3File ExtNum=1
3File Ext1=tif
3FileType=TIFF
3ErrorPrint=yes
)");
    const Loaded loaded = Load();
    ASSERT_TRUE(loaded.ok);
    // The file above says true in small letters, which does not count; one model with the exact
    // word is enough for the whole setup.
    EXPECT_EQ(loaded.settings.deptCodeEnabled, 1) << "ZR530 still enables it";
    const ModelEntry& model = loaded.settings.models[0];
    EXPECT_EQ(model.maxFileSizeMB, 1) << "missing File Size gives 1";
    ASSERT_EQ(model.fileTypes.size(), 3u);

    const FileTypeEntry& first = model.fileTypes[0];
    EXPECT_EQ(first.name, "PDF document");
    // 20 are announced but 16 fit, so Ext17 is ignored. The numbers without a key in between still
    // take up their slots, which keeps Ext16 at index 15.
    EXPECT_EQ(first.extCount, 16);
    EXPECT_EQ(first.extensions[15], "last");
    EXPECT_EQ(first.language, "PDFLANG") << "cut to 7 bytes";
    EXPECT_EQ(first.signatureCount, 4);
    // The length 9 is lowered to 4, the size of a signature, and 0 stays.
    EXPECT_THAT(first.signatureLength, ElementsAre(2, 1, 4, 0));
    EXPECT_EQ(first.signatures[0], (std::array<std::uint8_t, 4>{73, 77, 0, 0}));
    EXPECT_EQ(first.signatures[1], (std::array<std::uint8_t, 4>{77, 0, 0, 0}));
    // 4292411360 is 0xFFD8FFE0. It does not fit a signed 32-bit integer, so the value has to be
    // read as unsigned or wider.
    EXPECT_EQ(first.signatures[2], (std::array<std::uint8_t, 4>{0xFF, 0xD8, 0xFF, 0xE0}));
    EXPECT_EQ(first.signatures[3], (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(first.requiredOptions, OPTION_HDD | OPTION_MEM256) << "names compare exactly";
    EXPECT_EQ(first.fileKind, FILE_KIND_PDF);
    EXPECT_EQ(first.errorPrint, 1);

    const FileTypeEntry& noExtensions = model.fileTypes[1];
    EXPECT_EQ(noExtensions.name, "") << "a missing language key gives an empty name";
    // With no extensions the language and the kind are not read: neither SKIPPED nor JPG arrives.
    EXPECT_EQ(noExtensions.language, "");
    EXPECT_EQ(noExtensions.fileKind, FILE_KIND_NONE);
    EXPECT_EQ(noExtensions.errorPrint, 2) << "read for every type";

    EXPECT_EQ(model.fileTypes[2].fileKind, FILE_KIND_NONE) << "unknown kind name";
    EXPECT_EQ(model.fileTypes[2].errorPrint, 0);
}

TEST(SetupTables, EmptyListsAndSmallTypeCounts) {
    test::InstallFixture install;
    // A single type is treated like none, so a model has either two or more types or an empty
    // list.
    for (const char* count : {"0", "1"}) {
        install.set_value(kModel, kSection, "Support file", count);
        install.set_value(kModel, kSection, "PaperNum", "0");
        // A negative count works like 0. Papers and media then get one Printer default entry with
        // an empty value, while trays stay empty.
        install.set_value(kModel, kSection, "MediaNum", "-3");
        install.set_value(kModel, kSection, "TrayNum", "0");
        install.set_value(kModel, kSection, "File Size", "0");
        install.set_value(kModel, "Main", "Department Code", "true");
        // The second model has to be switched off too, because its TRUE alone would enable the
        // department code.
        install.set_value("models/ZR530.ini", "Main", "Department Code", "FALSE");
        const Loaded loaded = Load();
        ASSERT_TRUE(loaded.ok);
        const ModelEntry& model = loaded.settings.models[0];
        EXPECT_TRUE(model.fileTypes.empty()) << count;
        EXPECT_THAT(Names(model.papers), ElementsAre("Printer default="));
        EXPECT_THAT(Names(model.media), ElementsAre("Printer default="));
        EXPECT_TRUE(model.trays.empty());
        EXPECT_EQ(model.maxFileSizeMB, 1);
        EXPECT_EQ(loaded.settings.deptCodeEnabled, 0) << "only exactly TRUE enables it";
    }
}

TEST(SetupTables, SetupErrors) {
    struct Case {
        const char* what;
        // A plain function pointer: the lambdas below can capture nothing, and their auto& becomes
        // a const fixture.
        void (*breakIt)(const test::InstallFixture&);
    };
    // Loading fails as a whole when the language, a model or one of three message texts is
    // missing. Three models are shipped, so a Model Num of 4 asks for a key that does not exist.
    const Case cases[] = {
        {"no Language key", [](auto& i) { i.erase_value("TSR.ini", "Main", "Language"); }},
        {"language file absent", [](auto& i) { i.remove("English.ini"); }},
        {"language file empty", [](auto& i) { i.write("English.ini", ""); }},
        {"Model Num 0", [](auto& i) { i.set_value("TSR.ini", "SUPPORT MODEL", "Model Num", "0"); }},
        {"Model Num negative",
         [](auto& i) { i.set_value("TSR.ini", "SUPPORT MODEL", "Model Num", "-2"); }},
        {"a model key missing",
         [](auto& i) { i.set_value("TSR.ini", "SUPPORT MODEL", "Model Num", "4"); }},
        {"a model file absent", [](auto& i) { i.remove("models/ZR410.ini"); }},
        {"a model file empty", [](auto& i) { i.write("models/ZR530.ini", ""); }},
        {"IDS_NOT_SUPPORT missing",
         [](auto& i) { i.erase_value("English.ini", "Message", "IDS_NOT_SUPPORT"); }},
        {"IDS_FILE_NAME_LONG empty",
         [](auto& i) { i.set_value("English.ini", "Message", "IDS_FILE_NAME_LONG", ""); }},
        {"IDS_FILE_OVER missing",
         [](auto& i) { i.erase_value("English.ini", "Message", "IDS_FILE_OVER"); }},
    };
    for (const Case& c : cases) {
        test::InstallFixture install;
        c.breakIt(install);
        EXPECT_FALSE(Load().ok) << c.what;
    }
}

// Models built in code for the capability rules.
FileTypeEntry Type(std::string_view name, std::initializer_list<const char*> extensions,
                   std::string_view language = "L") {
    FileTypeEntry type;
    type.name = name;
    for (const char* ext : extensions) {
        type.extensions[type.extCount++] = ext;
    }
    type.language = language;
    return type;
}

ModelEntry Model(std::string_view name, std::vector<FileTypeEntry> types) {
    ModelEntry model;
    model.modelName = name;
    model.fileTypes = std::move(types);
    // One paper is put in so that the check for empty papers in the effective capabilities means
    // something.
    model.papers.push_back({});
    return model;
}

PrinterEntry Printer(std::string_view model, std::uint16_t hint = 0) {
    PrinterEntry printer;
    printer.modelName = model;
    printer.modelIndex = hint;
    return printer;
}

PrintSettings WithPrinters(std::vector<ModelEntry> models, std::vector<PrinterEntry> printers) {
    PrintSettings settings;
    settings.models = std::move(models);
    for (const auto& p : printers) {
        settings.printers[settings.printerCount++] = p;
    }
    return settings;
}

TEST(SetupTables, FindModelUsesTheHintOnlyWhenTheNameMatches) {
    const std::vector<ModelEntry> models = {Model("A", {}), Model("B", {}), Model("A", {})};
    // Both index 0 and index 2 are named A. A fitting hint picks the later one, while a hint at B
    // or beyond the end leads to a search from the front.
    EXPECT_EQ(FindModel(models, Printer("A", 2)), 2u);
    EXPECT_EQ(FindModel(models, Printer("A", 1)), 0u);
    EXPECT_EQ(FindModel(models, Printer("B", 99)), 1u);
    EXPECT_EQ(FindModel(models, Printer("C")), std::nullopt);
}

TEST(SetupTables, UnsupportedPrintersAreDroppedInOrder) {
    PrintSettings settings =
        WithPrinters({Model("A", {}), Model("B", {})}, {Printer("A"), Printer("X"), Printer("B")});
    settings.printers[2].location = "third";
    // The remaining printers move up with all their fields, and the freed slot is reset to a
    // default entry: B lands in slot 1 with its location.
    RemoveUnsupportedPrinters(settings);
    ASSERT_EQ(settings.printerCount, 2);
    EXPECT_EQ(settings.printers[0].modelName, "A");
    EXPECT_EQ(settings.printers[1].location, "third");
    EXPECT_EQ(settings.printers[2], PrinterEntry{});

    PrintSettings noModels = WithPrinters({}, {Printer("A")});
    RemoveUnsupportedPrinters(noModels);
    EXPECT_EQ(noModels.printerCount, 0);
}

TEST(SetupTables, EffectiveCapsFollowTheStoredPrinters) {
    // The named types of both models share the language L, so matching between them goes by name.
    // The all type has an empty language.
    const ModelEntry a =
        Model("A", {Type("all", {"pdf", "tif"}, ""), Type("PDF", {"pdf"}), Type("TIFF", {"tif"})});
    const ModelEntry b = Model("B", {Type("all", {"pdf", "jpg", "tif"}, ""), Type("JPEG", {"jpg"}),
                                     Type("PDF", {"pdf", "ai"}), Type("TIFF", {"tiff"})});
    struct Case {
        const char* what;
        std::vector<PrinterEntry> printers;
        std::vector<std::string> types;
    };
    // With one known printer, or none, a model's list is taken over in its own order. With
    // different models, types join in printer order and the all type goes to the end. Two printers
    // of one model keep its order, a single unknown printer gives nothing, and several unknown
    // ones fall back to the first model.
    const Case cases[] = {
        {"no printer: first model", {}, {"all", "PDF", "TIFF"}},
        {"one printer keeps its order", {Printer("B")}, {"all", "JPEG", "PDF", "TIFF"}},
        {"one printer of unknown model", {Printer("X")}, {}},
        {"same model twice", {Printer("A"), Printer("A")}, {"all", "PDF", "TIFF"}},
        {"B then A", {Printer("B"), Printer("A")}, {"JPEG", "PDF", "TIFF", "all"}},
        {"A then B", {Printer("X"), Printer("A"), Printer("B")}, {"PDF", "TIFF", "JPEG", "all"}},
        {"only unknown models", {Printer("X"), Printer("Y")}, {"all", "PDF", "TIFF"}},
    };
    for (const Case& c : cases) {
        PrintSettings settings = WithPrinters({a, b}, c.printers);
        BuildEffectiveCaps(settings);
        EXPECT_EQ(TypeNames(settings.effectiveCaps), c.types) << c.what;
        EXPECT_TRUE(settings.effectiveCaps.papers.empty()) << c.what;
    }

    // A then B: B's PDF has more extensions and replaces A's in place; equal
    // counts (TIFF) keep the first definition.
    PrintSettings settings = WithPrinters({a, b}, {Printer("A"), Printer("B")});
    BuildEffectiveCaps(settings);
    const auto& types = settings.effectiveCaps.fileTypes;
    EXPECT_THAT(Extensions(types[0]), ElementsAre("pdf", "ai"));
    EXPECT_THAT(Extensions(types[1]), ElementsAre("tif"));
    // The all type follows the same rule: B's three extensions beat A's two. It is taken as a
    // whole and not put together anew, so ai is missing from it.
    EXPECT_THAT(Extensions(types[3]), ElementsAre("pdf", "jpg", "tif"));
}

} // namespace
} // namespace tsr
