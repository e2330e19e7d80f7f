#include "platform/ui/application.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "platform/core/error.h"
#include "platform/core/program_folder.h"
#include "platform/ui/skin.h"

namespace kel::ui {
namespace {

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt keeps references to argc and argv for the application's whole life.
int applicationArgc = 1;
char applicationName[] = "kelmora";
char* applicationArgv[] = {applicationName, nullptr};

void useFontsFile(const std::filesystem::path& programFolder) {
    if (environmentSet("FONTCONFIG_FILE")) return;
    auto file = programFolder / kFontsFileName;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) setenv("FONTCONFIG_FILE", file.c_str(), 1);
}

// Qt's own dialogs (print, file chooser) speak the suite's language. Installed once for the
// application, whoever made it.
void installQtTranslations() {
    QCoreApplication* application = QCoreApplication::instance();
    const QString name = QStringLiteral("qtTraditionalChinese");
    if (application->findChild<QTranslator*>(name)) return;
    auto* translator = new QTranslator(application);
    translator->setObjectName(name);
    if (translator->load(QStringLiteral("qtbase_zh_TW"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

}  // namespace

std::optional<std::string> missingDisplay() {
    if (environmentSet("QT_QPA_PLATFORM") || environmentSet("DISPLAY") ||
        environmentSet("WAYLAND_DISPLAY"))
        return std::nullopt;
    return "No display available (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are not set): "
           "the window cannot be shown";
}

void ensureApplication(const std::filesystem::path& programFolder) {
    if (QApplication::instance() != nullptr) {
        if (qobject_cast<QApplication*>(QApplication::instance()) == nullptr)
            throw Error(
                "The host runs a Qt application without widgets: the window cannot be shown");
        installSkinFonts();
        installQtTranslations();
        return;
    }
    if (auto reason = missingDisplay()) throw Error(*reason);
    useFontsFile(programFolder);

    std::string hostLocale = std::setlocale(LC_ALL, nullptr);
    // Lives until the process ends: Qt cannot safely make a second application after a first
    // one was destroyed, and the host may call the module again.
    new QApplication(applicationArgc, applicationArgv);
    std::setlocale(LC_ALL, hostLocale.c_str());
    QApplication::setQuitOnLastWindowClosed(false);
    installSkinFonts();
    installQtTranslations();
}

}  // namespace kel::ui
