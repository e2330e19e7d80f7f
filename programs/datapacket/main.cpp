// datapacket: inspects and makes client-dataset files ("Power.dat", "Kelmora.dat").
//   datapacket dump FILE          prints the packet as JSON
//   datapacket write [--xml] OUT  writes the JSON packet read from standard input

#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "packet_json.h"
#include "platform/core/error.h"
#include "platform/files/data_packet.h"

namespace {

int usage() {
    std::cerr << "usage: datapacket dump FILE\n"
                 "       datapacket write [--xml] OUT   (JSON packet on standard input)\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::strcmp(argv[1], "dump") == 0) {
            std::cout << kel::datapacket::packetToJson(kel::files::readDataPacket(argv[2]));
            std::cout.flush();
            return std::cout ? 0 : 1;
        }
        if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "write") == 0) {
            const bool xml = argc == 4;
            if (xml && std::strcmp(argv[2], "--xml") != 0) return usage();
            const std::string input{std::istreambuf_iterator<char>(std::cin),
                                    std::istreambuf_iterator<char>()};
            kel::files::writeDataPacket(
                argv[argc - 1], kel::datapacket::packetFromJson(input),
                xml ? kel::files::PacketFormat::Xml : kel::files::PacketFormat::Binary);
            return 0;
        }
        return usage();
    } catch (const std::exception& e) {
        std::cerr << "datapacket: " << e.what() << '\n';
        return 1;
    }
}
