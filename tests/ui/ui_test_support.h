#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QRect>
#include <QSize>
#include <QWidget>
#include <ostream>

namespace kel::test {

// Makes the application object for window tests: offscreen unless a platform is chosen.
void ensureTestApplication();

// Shows a window and makes it the active one, so that its shortcuts work.
void showActive(QWidget* window);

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

}  // namespace kel::test

// Readable failure messages for geometry.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << "QSize(" << s.width() << " x " << s.height() << ")";
}
