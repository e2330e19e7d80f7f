#pragma once

#include <QCommandLineParser>
#include <QStringList>

namespace kel::programs {

// The arguments of a program as Qt strings, decoded as the locale encodes them.
QStringList commandLineArguments(int argc, char** argv);

enum class ArgumentsRead {
    Run,       // the program goes on with what the parser holds
    Answered,  // --help or --version was answered on standard output: the program ends with 0
    Invalid,   // an unknown option or a missing value: parser.errorText() says which
};

// Every program of the suite answers --help and --version alike: adds both options to `parser`
// and parses `arguments`. The help ends with `moreHelp`.
ArgumentsRead readArguments(QCommandLineParser& parser, const QStringList& arguments,
                            const QString& moreHelp = {});

}  // namespace kel::programs
