#include "platform/core/system_log.h"

#include <syslog.h>

namespace kel {

void Syslog::write(Kind kind, const std::string& line) {
    ::syslog(LOG_USER | (kind == Kind::Change ? LOG_NOTICE : LOG_ERR), "%s", line.c_str());
}

}  // namespace kel
