// Text that is not CP950 shows as the replacement character U+FFFD: every font name of the
// designs falls back, by the fonts file alone, to an installed face that has it, whatever else
// the machine happens to have.

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kel::ui {
namespace {

// Each alias of the fonts file with its preferred families, in order.
std::map<std::string, std::vector<std::string>> aliases(const char* fontsFile) {
    QFile file(fontsFile);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fontsFile;
    QXmlStreamReader xml(&file);
    std::map<std::string, std::vector<std::string>> found;
    std::string alias;
    bool inPrefer = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView name = xml.name();
        if (xml.isStartElement() && name == u"alias") alias.clear();
        if (xml.isStartElement() && name == u"prefer") inPrefer = true;
        if (xml.isEndElement() && name == u"prefer") inPrefer = false;
        if (xml.isStartElement() && name == u"family") {
            const std::string family = xml.readElementText().toStdString();
            if (!inPrefer)
                alias = family;
            else
                found[alias].push_back(family);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return found;
}

TEST(FontsFile, EveryDesignFontFallsBackToAFaceWithTheReplacementCharacter) {
    const auto all = aliases(KEL_FONTS_FILE);
    ASSERT_EQ(all.size(), 4u);
    test::TempFolder folder;
    for (const auto& [alias, families] : all) {
        SCOPED_TRACE(alias);
        bool covered = false;
        for (const auto& family : families)
            covered = covered || !test::runCommand(folder.path(),
                                                   "fc-list '" + family + ":charset=fffd' family")
                                      .out.empty();
        EXPECT_TRUE(covered);
    }
}

}  // namespace
}  // namespace kel::ui
