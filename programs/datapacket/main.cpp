// datapacket: inspects and makes client-dataset files ("Power.dat", "Kelmora.dat").
//   datapacket dump FILE          prints the packet as JSON
//   datapacket write [--xml] OUT  writes the JSON packet read from standard input

#include <QCommandLineParser>
#include <iostream>
#include <iterator>
#include <string>

#include "packet_json.h"
#include "platform/core/error.h"
#include "platform/files/data_packet.h"
#include "programs/common/command_line.h"

namespace {

// Prints to standard error, so that the standard output of a dump holds nothing but JSON, and
// returns the status so that main can end with `return usage(...)`.
int usage(const std::string& mistake) {
    std::cerr << "datapacket: " << mistake
              << "\nusage: datapacket dump FILE\n"
                 "       datapacket write [--xml] OUT   (JSON packet on standard input)\n";
    return kel::programs::kUsageErrorStatus;
}

}  // namespace

// Arguments are checked in full before a file is touched: a mistake there ends with status 2, a
// failure while reading, converting or writing with 1.
int main(int argc, char** argv) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Prints a client-dataset file as JSON (dump), or writes one from the JSON packet on "
        "standard input (write).");
    const QCommandLineOption xml("xml", "write: writes the XML form, not the binary one.");
    parser.addOption(xml);
    parser.addPositionalArgument("COMMAND", "dump or write.");
    parser.addPositionalArgument("FILE", "The file to read (dump) or write (write).");
    using kel::programs::ArgumentsRead;
    switch (kel::programs::readArguments(parser, kel::programs::commandLineArguments(argc, argv))) {
        case ArgumentsRead::Answered:
            return 0;
        case ArgumentsRead::Invalid:
            return usage(kel::programs::bytesOf(parser.errorText()));
        case ArgumentsRead::Run:
            break;
    }
    const QStringList positional = parser.positionalArguments();
    // Checked before positional[0] and positional[1] are read, which need both entries.
    if (positional.size() < 2) return usage("a command and a file are needed");
    if (positional.size() > 2)
        return usage("extra argument '" + kel::programs::bytesOf(positional[2]) + "'");
    const std::string command = kel::programs::bytesOf(positional[0]);
    const std::string file = kel::programs::bytesOf(positional[1]);
    if (command != "dump" && command != "write")
        return usage("unknown command '" + command + "' (dump or write)");
    // The parser accepts --xml beside either command, so the pairing with dump has to be refused
    // here.
    if (command == "dump" && parser.isSet(xml)) return usage("--xml goes with write only");
    try {
        if (command == "dump") {
            std::cout << kel::datapacket::packetToJson(kel::files::readDataPacket(file));
            std::cout.flush();
            // A full disk or a closed pipe may show only when the buffer is flushed, so the stream
            // is tested after the flush.
            return std::cout ? 0 : 1;
        }
        // Stream-buffer iterators keep blanks and line breaks, which `>>` would skip, and read up
        // to the end of input.
        const std::string input{std::istreambuf_iterator<char>(std::cin),
                                std::istreambuf_iterator<char>()};
        // The arguments are evaluated before the call, so malformed JSON throws while the file is
        // still as it was.
        kel::files::writeDataPacket(
            file, kel::datapacket::packetFromJson(input),
            parser.isSet(xml) ? kel::files::PacketFormat::Xml : kel::files::PacketFormat::Binary);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "datapacket: " << e.what() << '\n';
        return 1;
    }
}
