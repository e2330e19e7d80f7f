#pragma once

#include <string>
#include <string_view>

#include "platform/files/data_packet.h"

namespace kel::datapacket {

// The tool's JSON form of a packet: {"fields":[{"name","type","width",...}],"rows":[[...]]}.
// Dates "YYYY-MM-DD", times "HH:MM:SS.mmm", date-times "YYYY-MM-DDTHH:MM:SS.mmm", binary as
// base64, null for nulls.
std::string packetToJson(const files::DataPacket& packet);
files::DataPacket packetFromJson(std::string_view json);

}  // namespace kel::datapacket
