/*
 * Lays out the about box from a constant template and the language file's texts, then puts the
 * program's and the language file's versions into the version line.
 */
#include "ui/AboutDlg.h"

#include "platform/SystemInfo.h"
#include "qt/BitmapPainter.h"
#include "qt/Images.h"

#include <QLabel>
#include <QPushButton>

namespace tsr::ui {
namespace {

using qt::ControlKind;
using A = CAboutDlg;

constexpr qt::ControlTemplate kControls[] = {
    {A::kIcon, ControlKind::Custom, "", {11, 17, 20, 20}},
    {A::kAppName, ControlKind::Label, "Tessera Tool", {41, 16, 62, 8}},
    {A::kVersion, ControlKind::Label, "Version 1.00", {41, 33, 100, 8}},
    {A::kCompany, ControlKind::Label, "Corvane", {41, 50, 146, 8}},
    {A::kOk, ControlKind::DefaultButton, "OK", {152, 67, 50, 14}},
};

constexpr qt::DialogTemplate kTemplate{
    keys::IDD_ABOUTBOX, "Version information on Tessera", {0, 0, 209, 88}, "Arial", 9, kControls};

} // namespace

std::string AboutVersionText(const std::string& fileVersion, const std::string& languageVersion) {
    // File version 1.2 and language version 7 give "1.2 (1.2.7)".
    return fileVersion + " (" + fileVersion + "." + languageVersion + ")";
}

CAboutDlg::CAboutDlg(const std::string& languageFile, QWidget* parent)
    : CDialogFrame(kTemplate, parent, DeferredBuild{}) {
    DialogTexts texts(languageFile, keys::IDD_ABOUTBOX.section);
    // Runs here and not in the frame's constructor, because a virtual call made there would not
    // reach this class's MakeCustomControl.
    Build(texts);
    setFixedSize(size());
    std::string fileVersion;
    // Without a readable file version the line keeps the text it had after Build.
    if (GetFileVersionText(fileVersion)) {
        TextCatalogue catalogue(languageFile);
        const QString version =
            QString::fromStdString(AboutVersionText(fileVersion, catalogue.Version()));
        SetControlText(
            kVersion,
            qt::FormatWithText(qt::WidgetText(catalogue.Message(keys::IDS_VERSION)), version));
    }
    connect(controlAs<QPushButton>(kOk), &QPushButton::clicked, this, &CAboutDlg::accept);
}

QWidget* CAboutDlg::MakeCustomControl(const qt::ControlTemplate& control) {
    if (control.id == kIcon) {
        return new CBitmapPicture(qt::image::AppIcon, BitmapFit::Stretch, this);
    }
    // kIcon is the sole Custom entry in kControls, so no other control needs a widget from here.
    return nullptr;
}

} // namespace tsr::ui
