#pragma once

#include <string>
#include <string_view>

#include "platform/sql/connection.h"
#include "platform/sql/query.h"
#include "platform/ui/message_boxes.h"

namespace kel::forms {

// The first column of the first row as text, or "" when there is no row.
inline std::string firstText(sql::Query& query, std::string_view column) {
    return query.eof() ? std::string() : query.text(column);
}

inline void warn(const ui::SkinMessage& box, const char* text) {
    box.messageDlg(text, ui::DialogType::Warning, {ui::DialogButton::Ok}, 0);
}

inline bool confirmed(const ui::SkinMessage& box, const char* question) {
    return box.messageDlg(question, ui::DialogType::Confirmation,
                          {ui::DialogButton::Yes, ui::DialogButton::No},
                          0) == ui::DialogButton::Yes;
}

// Runs the work in one transaction of the connection: all of it is committed or none.
template <typename Work>
void inOneTransaction(sql::Connection& connection, Work work) {
    connection.startTransaction();
    try {
        work();
        connection.commit();
    } catch (...) {
        if (connection.inTransaction()) connection.rollback();
        throw;
    }
}

}  // namespace kel::forms
