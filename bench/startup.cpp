// bench-startup [--runs N]: a program's start, from its exec to the returned-cheque window's
// first record painted, and the memory the process holds once the window is idle, against a bare
// Qt window of the same widgets: the window's widget tree rebuilt from plain Qt classes (the Qt
// class each widget is made of, its place and its text), with no database, no skin and no fonts
// of its own. The window is started as a clerk starts it, through the host kelmora and its entry
// ShowForm (a preloaded library of the bench's reports the first paint), and built in this
// program as well, which also times it from main. Each start is a process of its own, on a demo
// folder with the embedded engine; the kinds alternate, N of each (5 unless told), and the
// medians are compared. The bare window with the database attached meanwhile on a thread of its
// own gives the floor that the embedded engine in the process sets. Last line, of the host's
// starts: "startup window/bare time R memory M".
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTextStream>
#include <QToolButton>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/core/error.h"
#include "platform/core/program_folder.h"
#include "platform/sql/connection.h"
#include "platform/sql/lookup.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/module_context.h"
#include "programs/kelmora-demo/demo_builder.h"
#include "resident_memory.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Preloaded into the host: reports its window's first paint (first_paint_hook.cpp).
constexpr const char* kFirstPaintHook = "libbench-first-paint.so";

// Set first thing in main: every start is timed from there.
Clock::time_point programStart;

void say(const char* format, auto... values) {
    std::printf(format, values...);
    std::fflush(stdout);
}

// Watches a window for its first paint.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget& window) { window.installEventFilter(this); }
    bool painted() const { return painted_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    bool painted_ = false;
};

// Shows the window and reports the time from main to its first paint, then the memory once idle.
void showAndReport(QWidget& window) {
    FirstPaint paint(window);
    window.show();
    while (!paint.painted()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto paintedAt = Clock::now();
    const double seconds = std::chrono::duration<double>(paintedAt - programStart).count();
    const auto idleUntil = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < idleUntil) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The steady clock is the system's monotonic one, the same in every process.
    say("start %.6f painted-at %.6f rss-kb %ld\n", seconds,
        std::chrono::duration<double>(paintedAt.time_since_epoch()).count(), residentKilobytes());
}

// The Qt class a widget is made of: the first of its classes that Qt itself declares.
QString qtClassOf(const QWidget& widget) {
    for (const QMetaObject* meta = widget.metaObject(); meta; meta = meta->superClass()) {
        const QString name = meta->className();
        if (name.startsWith('Q') && !name.contains("::")) return name;
    }
    return "QWidget";
}

QString textOf(const QWidget& widget) {
    if (auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(&widget)) return edit->text();
    if (auto* box = qobject_cast<const QGroupBox*>(&widget)) return box->title();
    return {};
}

// One line per widget, parents before children: depth, Qt class, place, size, text.
void describe(const QWidget& widget, int depth, QTextStream& out) {
    const QRect place = widget.geometry();
    out << depth << '\t' << qtClassOf(widget) << '\t' << place.x() << '\t' << place.y() << '\t'
        << place.width() << '\t' << place.height() << '\t'
        << textOf(widget).replace('\t', ' ').replace('\n', ' ') << '\n';
    for (QObject* child : widget.children())
        if (auto* childWidget = qobject_cast<QWidget*>(child);
            childWidget && !childWidget->isWindow())
            describe(*childWidget, depth + 1, out);
}

QWidget* plainWidget(const QString& qtClass, const QString& text, QWidget* parent) {
    if (qtClass == "QLabel") return new QLabel(text, parent);
    if (qtClass == "QLineEdit") return new QLineEdit(text, parent);
    if (qtClass == "QCheckBox") return new QCheckBox(text, parent);
    if (qtClass == "QRadioButton") return new QRadioButton(text, parent);
    if (qtClass == "QPushButton") return new QPushButton(text, parent);
    if (qtClass == "QToolButton") {
        auto* button = new QToolButton(parent);
        button->setText(text);
        return button;
    }
    if (qtClass == "QComboBox") return new QComboBox(parent);
    if (qtClass == "QGroupBox") return new QGroupBox(text, parent);
    if (qtClass == "QPlainTextEdit") return new QPlainTextEdit(parent);
    if (qtClass == "QFrame") return new QFrame(parent);
    return new QWidget(parent);
}

// The returned-cheque window on the folder's demo database, as the entry builds it.
int startWindow(const fs::path& folder, const fs::path& description) {
    kel::ui::ensureApplication(folder);
    kel::ui::SystemServices services;
    auto window = kel::ui::createForm<kel::forms::TFormChkPayBk>(services.contextFor(folder));
    showAndReport(*window);
    if (!description.empty()) {
        QFile file(QString::fromStdString(description.string()));
        if (!file.open(QIODevice::WriteOnly))
            throw kel::Error("Cannot write " + description.string());
        QTextStream out(&file);
        describe(*window, 0, out);
    }
    return 0;
}

// The bare window: the described tree of plain Qt widgets. `attached`: with the folder's
// database attached meanwhile by the embedded engine on a thread of its own, and one statement
// run on it before the window shows, the least a window of that database can cost.
int startBare(const fs::path& folder, const fs::path& description, bool attached) {
    kel::ui::ensureApplication(folder);
    kel::sql::Connection connection("Tavrel", folder);
    if (attached) connection.connectInBackground();
    QFile file(QString::fromStdString(description.string()));
    if (!file.open(QIODevice::ReadOnly)) throw kel::Error("Cannot read " + description.string());
    QTextStream in(&file);
    std::vector<QWidget*> parents;
    std::unique_ptr<QWidget> window;
    while (!in.atEnd()) {
        const QStringList item = in.readLine().split('\t');
        if (item.size() < 7) continue;
        const int depth = item[0].toInt();
        QWidget* parent = depth == 0 ? nullptr : parents.at(depth - 1);
        QWidget* widget = depth == 0 ? new QWidget : plainWidget(item[1], item[6], parent);
        widget->setGeometry(item[2].toInt(), item[3].toInt(), item[4].toInt(), item[5].toInt());
        if (depth == 0) window.reset(widget);
        parents.resize(depth);
        parents.push_back(widget);
    }
    if (!window) throw kel::Error("No window in " + description.string());
    if (attached) kel::sql::lookupFirst(connection.readTransaction(), "select 1 from RDB$DATABASE");
    showAndReport(*window);
    return 0;
}

struct Start {
    double fromExec = 0;  // from the parent's start of the process
    double fromMain = 0;
    long residentKb = 0;
};

// One start of `program` (this one unless told), reading the line it prints at its first paint.
Start runChild(const QStringList& arguments, const QString& program = {},
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setProcessEnvironment(environment);
    const auto started = Clock::now();
    child.start(
        program.isEmpty() ? QString::fromStdString(fs::read_symlink("/proc/self/exe")) : program,
        arguments);
    if (!child.waitForFinished(120'000) || child.exitCode() != 0)
        throw kel::Error("A start did not end well: " + program.toStdString() + " " +
                         arguments.join(' ').toStdString());
    Start start;
    double paintedAt = 0;
    const std::string line = child.readAllStandardOutput().toStdString();
    if (std::sscanf(line.c_str(), "start %lf painted-at %lf rss-kb %ld", &start.fromMain,
                    &paintedAt, &start.residentKb) != 3)
        throw kel::Error("Unexpected output of a start: " + line);
    start.fromExec = paintedAt - std::chrono::duration<double>(started.time_since_epoch()).count();
    return start;
}

// The host as a clerk starts it from the program folder, with the module and the engine's
// configuration beside it, and the library that reports its window's first paint preloaded.
Start runHost(const fs::path& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        "LD_PRELOAD", QString::fromStdString((kel::executableFolder() / kFirstPaintHook).string()));
    return runChild({}, QString::fromStdString((folder / "kelmora").string()), environment);
}

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int run(int runs) {
    char pattern[] = "/tmp/bench-startup-XXXXXX";
    if (!mkdtemp(pattern)) throw kel::Error("Cannot make a temporary folder");
    const fs::path folder = pattern;
    say("Making a demo folder in %s ...\n", folder.c_str());
    kel::demo::buildDemoFolder({folder, 200});
    // The fonts file, the host and the module, as in an installed program folder.
    const fs::path programs = kel::executableFolder();
    for (const char* file : {kel::ui::kFontsFileName, "kelmora", "libchkpaybk.so"})
        fs::copy_file(programs / file, folder / file);
    fs::copy(programs / "firebird", folder / "firebird",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const QString folderArgument = QString::fromStdString(folder.string());
    const QString description = QString::fromStdString((folder / "widgets.tsv").string());
    // The first start warms the file cache and writes the window's widgets down.
    runChild({"--window", folderArgument, description});
    runHost(folder);
    std::vector<Start> hosts, windows, bares, attachedBares;
    for (int i = 0; i < runs; ++i) {
        hosts.push_back(runHost(folder));
        windows.push_back(runChild({"--window", folderArgument, ""}));
        bares.push_back(runChild({"--bare", folderArgument, description}));
        attachedBares.push_back(runChild({"--bare-attached", folderArgument, description}));
    }
    auto medianOf = [](const std::vector<Start>& starts, auto member) {
        std::vector<double> values;
        for (const Start& start : starts) values.push_back(static_cast<double>(start.*member));
        return median(values);
    };
    const double hostExec = medianOf(hosts, &Start::fromExec);
    const double bareExec = medianOf(bares, &Start::fromExec);
    const double hostMemory = medianOf(hosts, &Start::residentKb);
    const double bareMemory = medianOf(bares, &Start::residentKb);
    say("%-12s %16s %16s %12s\n", "start", "exec to paint", "main to paint", "idle memory");
    say("%-12s %14.1fms %16s %10.1fMB\n", "kelmora", hostExec * 1e3, "-", hostMemory / 1024);
    say("%-12s %14.1fms %14.1fms %10.1fMB\n", "window", medianOf(windows, &Start::fromExec) * 1e3,
        medianOf(windows, &Start::fromMain) * 1e3, medianOf(windows, &Start::residentKb) / 1024);
    say("%-12s %14.1fms %14.1fms %10.1fMB\n", "bare", bareExec * 1e3,
        medianOf(bares, &Start::fromMain) * 1e3, bareMemory / 1024);
    say("%-12s %14.1fms %14.1fms %10.1fMB\n", "bare+attach",
        medianOf(attachedBares, &Start::fromExec) * 1e3,
        medianOf(attachedBares, &Start::fromMain) * 1e3,
        medianOf(attachedBares, &Start::residentKb) / 1024);
    say("floor bare+attach/bare time %.2f memory %.2f\n",
        medianOf(attachedBares, &Start::fromExec) / bareExec,
        medianOf(attachedBares, &Start::residentKb) / bareMemory);
    // The clerk's program against the bare window.
    say("startup window/bare time %.2f memory %.2f\n", hostExec / bareExec,
        hostMemory / bareMemory);
    fs::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    programStart = Clock::now();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    try {
        const std::string_view mode = argc > 1 ? argv[1] : "";
        if (mode == "--window" && argc == 4) return startWindow(argv[2], argv[3]);
        if ((mode == "--bare" || mode == "--bare-attached") && argc == 4)
            return startBare(argv[2], argv[3], mode == "--bare-attached");
        int runs = 5;
        if (mode == "--runs" && argc == 3) {
            const std::string_view number = argv[2];
            auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), runs);
            if (error != std::errc() || end != number.data() + number.size() || runs < 1) runs = 0;
        } else if (argc != 1) {
            runs = 0;
        }
        if (runs == 0) {
            std::fprintf(stderr, "usage: bench-startup [--runs N]\n");
            return 2;
        }
        return run(runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-startup: %s\n", e.what());
        return 1;
    }
}
