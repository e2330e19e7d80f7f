/*
 * Turns the status a Firebird call leaves behind into a DatabaseError. A Status is handed to a
 * call and then asked through check(), which throws, or through error(), which only builds the
 * exception. The error keeps the message in UTF-8 and the list of engine codes, and the questions
 * about its kind search that list.
 */
#include "platform/sql/status.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/core/codepage.h"
#include "platform/sql/client_library.h"

namespace kel::sql {
namespace {

// Server texts quote the offending values in the database's bytes (CP950); anything that is
// not valid CP950 is shown as escapes rather than lost.
std::string serverTextToUtf8(const std::string& bytes) {
    if (isAscii(bytes)) return bytes;
    try {
        return toUtf8(bytes);
    } catch (const Error&) {
        std::string shown;
        for (unsigned char c : bytes) {
            if (c < 0x80) {
                // Once the conversion has failed, every byte above ASCII is escaped, even those of
                // valid characters: 0xFF shows as "\xFF".
                shown += static_cast<char>(c);
            } else {
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02X", c);
                shown += escape;
            }
        }
        return shown;
    }
}

}  // namespace

bool DatabaseError::hasCode(intptr_t code) const {
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

bool DatabaseError::isUpdateConflict() const {
    // A row deleted meanwhile comes as the engine's general error with a text of its own.
    const bool erased =
        hasCode(isc_random) &&
        std::string_view(what()).find("cannot update erased record") != std::string_view::npos;
    // A lock timeout is ruled out even when the conflict code is present, so an error made by
    // asLockTimeout() no longer counts as a conflict.
    return (hasCode(isc_update_conflict) || erased) && !isLockTimeout();
}

bool DatabaseError::isLockTimeout() const {
    return hasCode(isc_lock_timeout);
}

DatabaseError DatabaseError::asLockTimeout() const {
    auto codes = codes_;
    // The original codes stay behind the new one, so hasCode() still finds the first cause.
    codes.insert(codes.begin(), isc_lock_timeout);
    return DatabaseError(std::string("lock time-out on wait transaction\n") + what(),
                         std::move(codes));
}

bool DatabaseError::isDuplicateKey() const {
    return hasCode(isc_unique_key_violation) || hasCode(isc_no_dup);
}

bool DatabaseError::isConnectionLost() const {
    return std::any_of(codes_.begin(), codes_.end(), [](intptr_t code) {
        return code == isc_network_error || code == isc_net_read_err || code == isc_net_write_err ||
               code == isc_lost_db_connection || code == isc_att_shutdown || code == isc_shutdown ||
               code == isc_conn_lost;
    });
}

std::string DatabaseError::clerkMessage() const {
    return isConnectionLost() ? "與資料庫伺服器的連線中斷，請稍後再試" : Error::clerkMessage();
}

Status::Status(ClientLibrary& library)
    : library_(library), status_(library.master()->getStatus()), wrapper_(status_.get()) {}

// Leaves the status as it is; whoever reuses it must clear it. A message longer than the buffer is
// cut.
DatabaseError Status::error() {
    std::vector<char> text(4096);
    unsigned length = library_.util()->formatStatus(text.data(), text.size() - 1, status_.get());
    length = std::min<unsigned>(length, text.size() - 1);
    std::string message(text.data(), length);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();

    // Codes are the values following isc_arg_gds; other clusters carry strings and numbers.
    std::vector<intptr_t> codes;
    for (const intptr_t* v = status_->getErrors(); v && *v != isc_arg_end;) {
        intptr_t kind = v[0];
        if (kind == isc_arg_gds) codes.push_back(v[1]);
        // A cluster is a kind and one value, except a counted string, which has a length and a
        // pointer. A wrong step would read values as kinds.
        v += (kind == isc_arg_cstring) ? 3 : 2;
    }
    return DatabaseError(serverTextToUtf8(message), std::move(codes));
}

void Status::check() {
    if (!failed()) return;
    // The error must be built before the clear, which wipes what it is built from.
    DatabaseError failure = error();
    clear();
    throw failure;
}

}  // namespace kel::sql
