// libFuzzer target for the data-packet reader. Any input must either parse or give a
// kel::Error; a packet that parses and that the writer accepts must read back unchanged in
// both variants.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/core/error.h"
#include "platform/files/data_packet.h"

namespace {

using kel::files::DataPacket;
using kel::files::PacketValue;

bool sameValue(const PacketValue& a, const PacketValue& b) {
    const auto* x = std::get_if<double>(&a);
    const auto* y = std::get_if<double>(&b);
    if (x && y) return (std::isnan(*x) && std::isnan(*y)) || *x == *y;
    return a == b;
}

bool sameRows(const DataPacket& a, const DataPacket& b) {
    if (a.rows.size() != b.rows.size()) return false;
    for (size_t r = 0; r < a.rows.size(); ++r) {
        if (a.rows[r].size() != b.rows[r].size()) return false;
        for (size_t c = 0; c < a.rows[r].size(); ++c)
            if (!sameValue(a.rows[r][c], b.rows[r][c])) return false;
    }
    return true;
}

void checkRoundTrip(const DataPacket& packet, kel::files::PacketFormat format) {
    std::string written;
    try {
        written = kel::files::serializeDataPacket(packet, format);
    } catch (const kel::Error&) {
        return;  // the writer may refuse what a foreign packet holds
    }
    const DataPacket again = kel::files::parseDataPacket(written, "round trip");
    if (!sameRows(packet, again)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DataPacket packet;
    try {
        packet = kel::files::parseDataPacket(
            std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.dat");
    } catch (const kel::Error&) {
        return 0;
    }
    checkRoundTrip(packet, kel::files::PacketFormat::Binary);
    checkRoundTrip(packet, kel::files::PacketFormat::Xml);
    return 0;
}
