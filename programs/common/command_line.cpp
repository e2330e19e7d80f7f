/*
 * Turns raw arguments into Qt strings and back, and settles the help and version requests before a
 * program starts its own work. A caller's own options must already be in the parser when
 * readArguments is called, because the parsing happens there.
 */
#include "programs/common/command_line.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <string>

namespace kel::programs {

QStringList commandLineArguments(int argc, char** argv) {
    QStringList arguments;
    // Latin-1 maps byte 0xA4 to U+00A4 and back again, whereas decoding as UTF-8 would replace
    // invalid bytes.
    for (int i = 0; i < argc; ++i) arguments << QString::fromLatin1(argv[i]);
    return arguments;
}

std::string bytesOf(const QString& argument) {
    return argument.toLatin1().toStdString();
}

ArgumentsRead readArguments(QCommandLineParser& parser, const QStringList& arguments,
                            const QString& moreHelp) {
    const QCommandLineOption help({"h", "help"}, "Shows this help.");
    const QCommandLineOption version({"v", "version"}, "Shows the version.");
    parser.addOption(help);
    parser.addOption(version);
    // parse() reports failure to the caller, where process() would end the program itself.
    if (!parser.parse(arguments)) return ArgumentsRead::Invalid;

    const QString program = QFileInfo(arguments.value(0)).fileName();
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(program), KEL_VERSION);
    } else if (parser.isSet(help)) {
        // The parser names the program in its usage line only through an application object;
        // the windowed programs make theirs later, and only with a display.
        std::string name = bytesOf(program);
        // QCoreApplication keeps references to these, so they are declared before it and outlive
        // it.
        int argc = 1;
        char* argv[] = {name.data(), nullptr};
        std::unique_ptr<QCoreApplication> naming;
        if (!QCoreApplication::instance()) naming = std::make_unique<QCoreApplication>(argc, argv);
        std::printf("%s%s", qPrintable(parser.helpText()), qPrintable(moreHelp));
    } else {
        return ArgumentsRead::Run;
    }
    std::fflush(stdout);
    return ArgumentsRead::Answered;
}

}  // namespace kel::programs
