#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <string>

namespace kel::programs {

// The arguments of a program as Qt strings, one character per byte, so that every argument
// (a cheque number in code page 950, a file name in any encoding) comes back from `bytesOf`
// exactly as it was given.
QStringList commandLineArguments(int argc, char** argv);
std::string bytesOf(const QString& argument);

// The exit status of a program given arguments it cannot use: its message names the argument.
inline constexpr int kUsageErrorStatus = 2;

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
