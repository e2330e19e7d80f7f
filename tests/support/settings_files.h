#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kel::test {

// Settings files of a program folder, written with the data-packet writer.

// One row of "Power.dat": the window name and the rights it carries; a right left out of
// `rights` is null, and a right missing from `columns` is not a column of the file at all.
struct PowerRow {
    std::string formName;
    std::vector<std::pair<std::string, std::optional<int>>> rights;
};
inline const std::vector<std::string> kAllRights{"S_INSERT", "S_DELETE", "S_EDIT", "S_POST",
                                                 "S_BROWSE", "S_PRINT",  "S_AGREE"};
// A row granting every right (value 1) but those given, which get the given values.
PowerRow powerRow(const std::string& formName,
                  std::vector<std::pair<std::string, std::optional<int>>> overrides = {});
void writePowerFile(const std::filesystem::path& file, const std::vector<PowerRow>& rows,
                    const std::vector<std::string>& columns = kAllRights);

// "Kelmora.dat": the user's department, accounting-link flag and default contra account, one
// row per entry of `rows` (DEP_NO, ACC_LINK, ACC_ID1).
using UserRow = std::vector<std::optional<std::string>>;
void writeUserFile(const std::filesystem::path& file, const std::vector<UserRow>& rows);

}  // namespace kel::test
