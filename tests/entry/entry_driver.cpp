// A host for the entry tests: loads the module beside itself like kelmora does, and answers
// the window the way a user would. A Qt start-up routine, run when the module makes its
// application object, starts a watcher that prints every message box it sees ("box: TEXT")
// and presses its button, and closes the window in the way asked for once it has been shown.
//
// entry_driver [--entry ShowForm|ShowForm2] [--calls N] [--close button|caption|none] [--c-locale]
#include <dlfcn.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string closeMode = "button";
int windowsSeen = 0;

int aliveWindows() {
    int alive = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "FormChkPayBk") ++alive;
    return alive;
}

void watch() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) continue;
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            std::printf("box: %s\n", box->text().toUtf8().constData());
            std::fflush(stdout);
            if (box->defaultButton() != nullptr)
                box->defaultButton()->click();
            else if (!box->buttons().isEmpty())
                box->buttons().first()->click();
            return;
        }
        if (widget->objectName() != "FormChkPayBk") continue;
        if (!widget->property("seen").isValid()) {
            widget->setProperty("seen", true);
            widget->setProperty("shownAt",
                                QVariant::fromValue(QDateTime::currentMSecsSinceEpoch()));
            ++windowsSeen;
        }
        const qint64 shownFor =
            QDateTime::currentMSecsSinceEpoch() - widget->property("shownAt").toLongLong();
        if (shownFor < 300 || closeMode == "none") continue;
        const char* buttonName = closeMode == "caption" ? "closeButton" : "SpeedButtonN";
        if (auto* button = widget->findChild<QAbstractButton*>(buttonName)) button->click();
    }
}

void startWatcher() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, watch);
    timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startWatcher)

int main(int argc, char** argv) {
    std::string entry = "ShowForm";
    int calls = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--entry" && i + 1 < argc)
            entry = argv[++i];
        else if (arg == "--calls" && i + 1 < argc)
            calls = std::stoi(argv[++i]);
        else if (arg == "--close" && i + 1 < argc)
            closeMode = argv[++i];
        else if (arg == "--c-locale")
            std::setlocale(LC_ALL, "C");
    }
    auto module = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libchkpaybk.so";
    void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto function = reinterpret_cast<int32_t (*)()>(dlsym(library, entry.c_str()));
    if (function == nullptr) return 1;
    for (int call = 0; call < calls; ++call) {
        const int32_t result = function();
        std::printf("result: %d\n", static_cast<int>(result));
        std::printf("alive after call: %d\n", QApplication::instance() ? aliveWindows() : 0);
    }
    std::printf("windows seen: %d\n", windowsSeen);
    std::printf("locale: %s\n", std::setlocale(LC_ALL, nullptr));
    return 0;
}
