/*
 * Keeps at most one Qt translator installed, owned between calls by a function-local static.
 */
#include "qt/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace tsr::qt {

bool InstallQtTranslation(std::string_view languageCode) {
    static std::unique_ptr<QTranslator> installed;
    // This comes before the new one is tried, so an empty code or a failed load leaves no
    // translation, not the previous one.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (languageCode.empty()) {
        return false;
    }
    auto translator = std::make_unique<QTranslator>();
    const QString name =
        QStringLiteral("qtbase_") +
        QString::fromUtf8(languageCode.data(), static_cast<qsizetype>(languageCode.size()));
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    installed = std::move(translator);
    return true;
}

} // namespace tsr::qt
