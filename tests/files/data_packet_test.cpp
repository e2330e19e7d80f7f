/*
 * Tests the reading and writing of data packets in their binary and XML variants. Binary inputs
 * are put together byte by byte with PacketBytes, le and str1, XML ones as text, and the parsed
 * fields and rows are compared with values written out by hand. Change logs, code pages and
 * damaged input are covered for reading; for writing, exact bytes, a round trip of many field
 * types and the refusal of values that do not fit. The tests on shared sample packets skip
 * themselves when the samples are not there.
 */
#include "platform/files/data_packet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "packet_bytes.h"
#include "platform/core/error.h"
#include "support/fixtures.h"

namespace kel::files {
namespace {

using kel::test::readBytes;
using kel::test::TempFolder;
using kel::test::writeBytes;
using test::PacketBytes;
using ::testing::HasSubstr;

using Row = std::vector<PacketValue>;
// A default PacketValue is the null of a field. It is not the same as empty text, and the tests
// keep the two apart.
const PacketValue kNull{};

// The error text of parsing `bytes`, or "" when it parses.
std::string parseError(const std::string& bytes, const std::string& source = "Power.dat") {
    // Only kel::Error is turned into text; another kind of exception escapes and fails the test,
    // so callers also check that faults are reported in the proper type.
    try {
        parseDataPacket(bytes, source);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// The low half is a byte count: the size of the value for integers, and of the length prefix for
// text and blobs. So kString1 text can hold 255 bytes, kString2 text 65535, and a kBlob value
// starts with 4 length bytes.
constexpr uint32_t kString1 = 0x00490001, kString2 = 0x00490002, kInt32 = 0x00010004,
                   kInt16 = 0x00010002, kBlob = 0x004B0004, kUnicode1 = 0x004A0001;

PacketField field(std::string name, std::string type, int width = 0, std::string subtype = {}) {
    PacketField f;
    f.name = std::move(name);
    f.type = std::move(type);
    f.width = width;
    f.subtype = std::move(subtype);
    return f;
}

// Lowest byte first: le(0xBDE01996, 4) gives 96 19 E0 BD.
std::string le(uint64_t v, size_t n) {
    return PacketBytes::le(v, n);
}
// The prefix is one byte and counts bytes, not characters: two Chinese characters in CP950 get a
// prefix of 4. The text must stay below 256 bytes.
std::string str1(const std::string& s) {
    return le(s.size(), 1) + s;
}

// ---- the shared sample packets, written by other software

#ifdef KEL_SAMPLE_PACKETS
const std::filesystem::path kSamples = KEL_SAMPLE_PACKETS;
#endif

// Returns an empty path both when the build names no sample folder and when the named folder does
// not exist; callers then skip.
std::filesystem::path samples() {
#ifdef KEL_SAMPLE_PACKETS
    if (std::filesystem::is_directory(kSamples)) return kSamples;
#endif
    return {};
}

bool sameValue(const PacketValue& a, const PacketValue& b) {
    // The allowance is relative to the larger number: about 5e-10 for 51673.15. Two zeros give 0
    // <= 0 and match, and values that are not both doubles must be exactly equal.
    const auto* x = std::get_if<double>(&a);
    const auto* y = std::get_if<double>(&b);
    // The XML writer keeps 16 significant digits, the binary form all 17.
    if (x && y) return std::fabs(*x - *y) <= 1e-14 * std::max(std::fabs(*x), std::fabs(*y));
    return a == b;
}

TEST(SamplePackets, EveryFileReadsAndTwinsHoldTheSameRows) {
    const auto folder = samples();
    if (folder.empty()) GTEST_SKIP() << "shared sample packets not found";
    int twins = 0, files = 0;
    // Each entry of the folder is read, so a file that is not a packet fails the test. Twins are
    // looked up from the .xml side only, which counts a pair once.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        const DataPacket packet = readDataPacket(entry.path());
        ++files;
        EXPECT_FALSE(packet.fields.empty());
        if (entry.path().extension() != ".xml") continue;
        auto binaryTwin = entry.path();
        binaryTwin.replace_extension(".cds");
        if (!std::filesystem::exists(binaryTwin)) continue;
        ++twins;
        const DataPacket binary = readDataPacket(binaryTwin);
        ASSERT_EQ(binary.fields, packet.fields);
        EXPECT_EQ(binary.lcid, packet.lcid);
        ASSERT_EQ(binary.rows.size(), packet.rows.size());
        for (size_t r = 0; r < packet.rows.size(); ++r)
            for (size_t c = 0; c < packet.fields.size(); ++c)
                EXPECT_TRUE(sameValue(binary.rows[r][c], packet.rows[r][c]))
                    << "row " << r << " field " << packet.fields[c].name;
    }
    // The lower bounds keep a nearly empty folder from passing without having compared much.
    EXPECT_GE(files, 25);
    EXPECT_GE(twins, 10);
}

TEST(SamplePackets, ChangeLogEmptyStringsAndUnassignedInsertsRead) {
    const auto folder = samples();
    if (folder.empty()) GTEST_SKIP() << "shared sample packets not found";

    // 18 inserted rows; the 19th image is a modified version of the first.
    const DataPacket country = readDataPacket(folder / "country-changelog.cds");
    ASSERT_EQ(country.rows.size(), 18u);
    EXPECT_EQ(country.rows[0][0], PacketValue("Argentina"));
    EXPECT_EQ(country.rows[0][5], PacketValue("This is memo line 1\r\nThis is memo line 2\r\n"
                                              "This is memo line 3\r\nThis is memo line 4\r\n"));
    EXPECT_EQ(country.rows[1][5], PacketValue("This is memo 2"));
    EXPECT_EQ(country.fields[5].subtype, "Text");

    // This packet and the next have one row each without visible content, yet the first must give
    // empty text in each field and the second null.
    const DataPacket premios = readDataPacket(folder / "premios.cds");
    ASSERT_EQ(premios.rows.size(), 1u);
    for (const auto& value : premios.rows[0]) EXPECT_EQ(value, PacketValue(""));

    const DataPacket dados = readDataPacket(folder / "dados.cds");
    ASSERT_EQ(dados.rows.size(), 1u);
    for (const auto& value : dados.rows[0]) EXPECT_EQ(value, kNull);

    const DataPacket japanese = readDataPacket(folder / "japanese-utf8.xml");
    EXPECT_EQ(japanese.fields[0].name, "Ｎｏ");
    ASSERT_EQ(japanese.rows.size(), 3u);
    EXPECT_EQ(japanese.rows[0][1], PacketValue("テスト１"));

    const DataPacket holdings = readDataPacket(folder / "holdings.cds");
    EXPECT_EQ(holdings.rows[0][4], PacketValue(Date{1987, 9, 13}));
}

// ---- the binary variant

// The two-field example table: "Power"/1 and "客戶"/null.
const std::string kExampleFields = str1("Form_name") + le(kString1, 4) + le(0, 2) + le(1, 2) +
                                   PacketBytes::width(20) + str1("S_INSERT") + le(kInt32, 4) +
                                   le(0, 2) + le(0, 2);
// A row is a status byte, then the null states, two bits per field from the low end, then the
// values. In the second row 04 puts 1 into the second field's bits, which means null, and no value
// follows for it. The explicit length 2 keeps the zero bytes, which would otherwise end the
// string.
const std::string kExampleRows = std::string("\x00\x00", 2) + str1("Power") + le(1, 4) +
                                 std::string("\x00\x04", 2) + str1("\xAB\xC8\xA4\xE1");

// The two counts of 2 are the fields and the rows. dataOffset is the byte where the first row
// starts, right after the parameters: without any, 0x49 is 73, and the two rows of 12 and 7 bytes
// bring the packet to 92. The LCID parameter takes 13 bytes and moves the start to 0x56, or 86.
std::string exampleHeader(uint16_t dataOffset) {
    return le(0xBDE01996, 4) + le(1, 2) + le(0, 2) + le(24, 4) + le(2, 2) + le(2, 4) + le(3, 4) +
           le(dataOffset, 2);
}

// The decoded form of the example bytes, used by reader and writer tests alike, so it must change
// together with kExampleFields and kExampleRows.
DataPacket examplePacket() {
    DataPacket p;
    p.fields = {field("Form_name", "string", 20), field("S_INSERT", "i4")};
    p.rows = {{std::string("Power"), int64_t(1)}, {std::string("客戶"), kNull}};
    return p;
}

TEST(BinaryPacket, ReadsTheWorkedExampleWithAndWithoutParameters) {
    const std::string bare = exampleHeader(0x49) + kExampleFields + le(0, 2) + kExampleRows;
    ASSERT_EQ(bare.size(), 92u);
    const std::string withLcid =
        exampleHeader(0x56) + kExampleFields + le(1, 2) + PacketBytes::lcid(1028) + kExampleRows;
    // Both must give the same text, so a packet without an LCID is read as if it had 1028.
    for (const auto& bytes : {bare, withLcid}) {
        const DataPacket p = parseDataPacket(bytes, "Power.dat");
        ASSERT_EQ(p.fields.size(), 2u);
        EXPECT_EQ(p.fields[0].name, "Form_name");
        EXPECT_EQ(p.fields[0].type, "string");
        EXPECT_EQ(p.fields[0].width, 20);
        EXPECT_EQ(p.fields[1].type, "i4");
        EXPECT_EQ(p.rows, examplePacket().rows);
    }
}

TEST(BinaryPacket, WriterProducesTheExampleByteForByte) {
    const std::string expected =
        exampleHeader(0x56) + kExampleFields + le(1, 2) + PacketBytes::lcid(1028) + kExampleRows;
    EXPECT_EQ(serializeDataPacket(examplePacket(), PacketFormat::Binary), expected);
}

TEST(BinaryPacket, ChangeLogKeepsVisibleRowsAndResolvesUnchangedFields) {
    // Images: 1 original of 5 (invisible), 2 unmodified, 3 deleted, 4 inserted never assigned,
    // 5 modification of 1 changing only "b", 6 second modification of 5 changing only "c".
    // Chain 1 <- 5 <- 6: image 5 is the original of 6 and so invisible too.
    const std::string a1 = str1("a1"), b1 = str1("b1");
    // The change log holds triples of image number, original image or 0, and kind: 4 inserted, 8
    // modified, 2 deleted. In the field states 0 means a value follows, 1 null, and 2 nothing
    // stored; for a modification 2 takes the value of its original. Image 5 has status 0x09
    // because it is a modification and is itself replaced by image 6.
    const std::string bytes =
        PacketBytes()
            .field("a", kString1, {PacketBytes::width(10)})
            .field("b", kString1, {PacketBytes::width(10)})
            .field("c", kInt32)
            .param(PacketBytes::changeLog({4, 0, 4, 5, 1, 8, 6, 5, 8, 3, 0, 2}))
            .row(0x01, {0, 0, 0}, a1 + b1 + le(7, 4))
            .row(0x00, {0, 1, 0}, str1("row2") + le(2, 4))
            .row(0x02, {0, 0, 0}, str1("gone") + str1("x") + le(3, 4))
            .row(0x04, {2, 2, 2}, "")
            .row(0x09, {2, 0, 2}, str1("b5"))
            .row(0x08, {2, 2, 3}, "")
            .bytes();
    const DataPacket p = parseDataPacket(bytes, "log.cds");
    ASSERT_EQ(p.rows.size(), 3u);
    // The modified record stays where its first image was.
    EXPECT_EQ(p.rows[0], (Row{std::string("a1"), std::string("b5"), kNull}));
    EXPECT_EQ(p.rows[1], (Row{std::string("row2"), kNull, int64_t(2)}));
    // An inserted image has no original to fall back on, so its states of 2 read as null.
    EXPECT_EQ(p.rows[2], (Row{kNull, kNull, kNull}));
}

TEST(BinaryPacket, ValueEncodings) {
    // Dates count days with 1 January of year 1 as day 1, so 719163 is 1 January 1970. Times are
    // milliseconds: 45296789 is 12:34:56.789. The UTF-16 prefix counts bytes, so 4 stands for two
    // characters.
    const std::string bytes =
        PacketBytes()
            .field("long", kString2, {PacketBytes::width(300)})
            .field("memo", kBlob, {PacketBytes::subtype("Text")})
            .field("blob", kBlob, {PacketBytes::subtype("Binary")})
            .field("uni", kUnicode1, {PacketBytes::width(20)})
            .field("d", 0x00060004)
            .field("t", 0x00070004)
            .field("ts", 0x00080008)
            .field("flag", 0x00030002)
            .field("small", kInt16)
            .field("word", 0x00020002,
                   {PacketBytes::prop("FIELDNAME", 0x00490002,
                                      le(36, 2) + "a name longer than thirty-one bytes" + '\0')})
            .param(PacketBytes::lcid(1028))
            .row(
                0, {},
                le(3, 2) + "abc" + le(4, 4) + "\xAB\xC8\xA4\xE1" + le(3, 4) +
                    std::string("\x00\xFF\x01", 3) + le(4, 1) + std::string("A\0\xA2\x5B", 4) +
                    le(719163, 4) + le(45296789, 4) +
                    [] {
                        // A timestamp is a double of milliseconds on the same day count. The sum
                        // is well below 2^53 and so exact, and memcpy takes over its bits for le
                        // to write.
                        double ms = 719163.0 * 86400000 + 45296789;
                        uint64_t bits;
                        std::memcpy(&bits, &ms, 8);
                        return le(bits, 8);
                    }() +
                    le(1, 2) + le(0xFFFE, 2) + le(0xFFFE, 2))
            .row(0, {0, 0, 0, 0, 0, 1, 1, 0, 1, 1},
                 le(0, 2) + le(0x80000000u, 4) + le(0, 4) + le(0, 1) + le(0, 4) + le(0, 2))
            .bytes();
    const DataPacket p = parseDataPacket(bytes, "types.cds");
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.fields[3].type, "string.uni");
    // The FIELDNAME property replaces the short name word. Its length 36 is the 35 characters and
    // the closing NUL.
    EXPECT_EQ(p.fields[9].name, "a name longer than thirty-one bytes");
    EXPECT_EQ(p.rows[0],
              (Row{std::string("abc"), std::string("客戶"), Bytes{{"\x00\xFF\x01", 3}},
                   std::string("A客"), Date{1970, 1, 1}, Time{12, 34, 56, 789},
                   DateTime{{1970, 1, 1}, {12, 34, 56, 789}}, true, int64_t(-2), int64_t(0xFFFE)}));
    // Length 0, a blob marked as not fetched, an empty blob, date 0 and false.
    EXPECT_EQ(p.rows[1], (Row{std::string(""), kNull, Bytes{}, std::string(""), kNull, kNull, kNull,
                              false, kNull, kNull}));
}

TEST(BinaryPacket, TextFollowsTheLocaleOfThePacket) {
    auto packet = [](std::vector<std::string> params, const std::string& text) {
        PacketBytes b;
        b.field("s", kString1, {PacketBytes::width(10)});
        for (auto& p : params) b.param(p);
        return b.row(0, {0}, str1(text)).bytes();
    };
    auto text = [](const std::string& bytes) {
        return std::get<std::string>(parseDataPacket(bytes, "x").rows[0][0]);
    };
    // The same sign comes from different bytes: the euro is 80 under 2057 and A3 E1 under 1028.
    // Without an LCID the text is read like that of 1028, and bytes with no character there are an
    // error that names row and field.
    EXPECT_EQ(text(packet({PacketBytes::lcid(1033)}, "caf\xE9")), "café");
    EXPECT_EQ(text(packet({PacketBytes::lcid(2057)}, "\x80")), "€");
    EXPECT_EQ(text(packet({PacketBytes::lcid(1028)}, "\xA3\xE1")), "€");
    EXPECT_EQ(text(packet({PacketBytes::lcid(3076)}, "\xAB\xC8")), "客");
    EXPECT_EQ(text(packet({}, "\xAB\xC8")), "客");
    EXPECT_THAT(parseError(packet({PacketBytes::lcid(1028)}, "\xFF\xFF")),
                HasSubstr("row 1 field \"s\""));
}

TEST(BinaryPacket, CorruptAndHostilePacketsGiveErrorsNamingFileAndFault) {
    const std::string good = PacketBytes()
                                 .field("s", kString1, {PacketBytes::width(10)})
                                 .field("n", kInt32)
                                 .row(0, {}, str1("abc") + le(5, 4))
                                 .row(0, {}, str1("defg") + le(6, 4))
                                 .bytes();
    ASSERT_EQ(parseError(good), "");
    // Every truncation fails cleanly.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_THAT(parseError(good.substr(0, n)), HasSubstr("Power.dat: ")) << n;
    EXPECT_THAT(parseError(good.substr(0, good.size() - 2)), HasSubstr("truncated row 2 at byte"));

    struct Case {
        std::string name, bytes, message;
    };
    // The hostile counts are far beyond the bytes present and must be refused by comparing the
    // two. 0x40000000 elements of 4 bytes come to 2^32, which becomes 0 in 32 bits, so the size
    // needs wider arithmetic or a division. 86400000 is one millisecond past the last time of day,
    // 23:59:59.999, and the lone unit D800 is half of a UTF-16 pair.
    const Case cases[] = {
        {"unknown type", PacketBytes().field("x", 0x000C0004).bytes(), "unsupported type"},
        {"nested table", PacketBytes().field("x", 0x040E0004).bytes(), "unsupported type"},
        {"varying int", PacketBytes().field("x", 0x00410004).bytes(), "unsupported type"},
        {"hostile field count", PacketBytes().field("s", kInt32).columnCount(65535).bytes(),
         "65535 fields cannot fit"},
        {"hostile row count", PacketBytes().field("s", kInt32).rowCount(0xFFFFFFFF).bytes(),
         "row count 4294967295 cannot fit"},
        {"hostile array count",
         PacketBytes()
             .field("s", kInt32)
             .param(PacketBytes::prop("X", 0x00820004, le(0x40000000, 4)))
             .bytes(),
         "truncated parameters"},
        {"string past the end",
         PacketBytes().field("s", kString1).row(0, {}, le(200, 1) + "abc").bytes(),
         "truncated row 1"},
        {"change log beyond rows",
         PacketBytes()
             .field("s", kInt32)
             .param(PacketBytes::changeLog({2, 0, 4}))
             .row(0, {}, le(1, 4))
             .bytes(),
         "CHANGE_LOG entry 1"},
        {"change log not triples",
         PacketBytes()
             .field("s", kInt32)
             .param(PacketBytes::changeLog({1, 0}))
             .row(0, {}, le(1, 4))
             .bytes(),
         "triples"},
        {"bad date", PacketBytes().field("d", 0x00060004).row(0, {}, le(0xFFFFFFFF, 4)).bytes(),
         "is not a date"},
        {"bad time", PacketBytes().field("t", 0x00070004).row(0, {}, le(86400000, 4)).bytes(),
         "not a time of day"},
        {"bad utf-16",
         PacketBytes()
             .field("u", kUnicode1)
             .row(0, {}, le(2, 1) + std::string("\x00\xD8", 2))
             .bytes(),
         "broken UTF-16"},
        {"wrong magic", "\x96\x19\xE0\xBC" + std::string(30, '\0'), "not a data packet"},
        {"empty", "", "empty"},
    };
    for (const auto& c : cases) EXPECT_THAT(parseError(c.bytes), HasSubstr(c.message)) << c.name;

    std::string wrongOffset = good;
    // Bytes 22 and 23 hold the offset of the first row; raising the low byte by one makes it
    // disagree with where the parameters end.
    wrongOffset[22] = char(wrongOffset[22] + 1);
    EXPECT_THAT(parseError(wrongOffset), HasSubstr("puts the first row at"));
}

// ---- the XML variant

TEST(XmlPacket, ReadsEncodingsEntitiesAndRowStates) {
    // Species_No shows that a field has two names: fieldname is the one the reader reports, while
    // the rows use attrname for their attributes.
    const std::string fields =
        "<METADATA><FIELDS><FIELD attrname=\"Form_name\" fieldtype=\"string\" WIDTH=\"20\"/>"
        "<FIELD attrname=\"Species_No\" fieldname=\"Species No\" fieldtype=\"i4\"/>"
        "<FIELD attrname=\"memo\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
        "<FIELD attrname=\"bin\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
        "<FIELD attrname=\"when\" fieldtype=\"dateTime\"/><FIELD attrname=\"ok\" "
        "fieldtype=\"boolean\"/><FIELD attrname=\"t\" fieldtype=\"time\"/></FIELDS>";
    // dfXML: no encoding, text in CP950 bytes.
    const std::string ansi =
        "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">" + fields +
        "<PARAMS CHANGE_LOG=\"2 0 4 3 1 8\"/></METADATA><ROWDATA>"
        "<ROW RowState=\"1\" Form_name=\"old\" Species_No=\"1\" ok=\"TRUE\"/>"
        "<ROW RowState=\"4\" Form_name=\"\xAB\xC8&lt;&#x41;&#065;&#013;&#010;\" Species_No=\"-5\" "
        "memo=\"a&amp;b&quot;&apos;&gt;\" bin=\"AP8B\" when=\"19950202T01:05:03004\" ok=\"False\" "
        "t=\"10:00:00000\"/>"
        "<ROW RowState=\"8\" Form_name=\"new\" when=\"19930101\"/>"
        "</ROWDATA></DATAPACKET>";
    const DataPacket p = parseDataPacket(ansi, "x.xml");
    ASSERT_EQ(p.fields.size(), 7u);
    EXPECT_EQ(p.fields[1].name, "Species No");
    ASSERT_EQ(p.rows.size(), 2u);
    // The third row modifies the first and gives two attributes; the number and the flag come from
    // the first. A date without a time means midnight.
    EXPECT_EQ(p.rows[0], (Row{std::string("new"), int64_t(1), kNull, kNull,
                              DateTime{{1993, 1, 1}, {}}, true, kNull}));
    // AP8B is base64 for 00 FF 01, and 01:05:03004 is 1:05:03 with 4 milliseconds, written without
    // a separator.
    EXPECT_EQ(p.rows[1], (Row{std::string("客<AA\r\n"), int64_t(-5), std::string("a&b\"'>"),
                              Bytes{{"\x00\xFF\x01", 3}}, DateTime{{1995, 2, 2}, {1, 5, 3, 4}},
                              false, Time{10, 0, 0, 0}}));

    // dfXMLUTF8, with and without a byte-order mark.
    const std::string utf8Body = "<DATAPACKET Version=\"2.0\">" + fields +
                                 "<PARAMS/></METADATA><ROWDATA><ROW Form_name=\"客戶\"/>"
                                 "</ROWDATA></DATAPACKET>";
    // The first text declares its encoding; the second does not and has white space before the
    // declaration, so only the byte-order mark tells that it is UTF-8 and not CP950.
    for (const std::string& doc :
         {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" + utf8Body,
          "\xEF\xBB\xBF\n <?xml version=\"1.0\"?>" + utf8Body})
        EXPECT_EQ(parseDataPacket(doc, "u.xml").rows[0][0], PacketValue("客戶"));
}

TEST(XmlPacket, AnsiFieldNamesMatchTheirRowAttributes) {
    // "客戶" in CP950 as the attribute name, with a subtype in the same code page.
    const std::string doc =
        "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"\xAB\xC8\xA4\xE1\" fieldtype=\"i4\" SUBTYPE=\"\xAB\xC8\"/></FIELDS>"
        "<PARAMS LCID=\"1028\"/></METADATA><ROWDATA><ROW \xAB\xC8\xA4\xE1=\"5\"/></ROWDATA>"
        "</DATAPACKET>";
    // Row attributes find their field by name, so the raw bytes must be decoded alike in both
    // places. The LCID stands in PARAMS, after the FIELD tags it applies to.
    const DataPacket p = parseDataPacket(doc, "ansi.xml");
    EXPECT_EQ(p.fields[0].name, "客戶");
    EXPECT_EQ(p.fields[0].subtype, "客");
    EXPECT_EQ(p.rows, std::vector<Row>{Row{int64_t(5)}});
}

TEST(XmlPacket, MalformedDocumentsGiveErrors) {
    const std::string head =
        "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"n\" fieldtype=\"i4\"/></FIELDS><PARAMS/>"
        "</METADATA><ROWDATA>";
    const std::string tail = "</ROWDATA></DATAPACKET>";
    struct Case {
        std::string name, doc, message;
    };
    // Several texts stop right after the faulty tag. The fault must therefore be reported when
    // that tag is read, or the message would be about the missing end instead.
    const Case cases[] = {
        {"not a number", head + "<ROW n=\"abc\"/>" + tail, "row 1 field \"n\": not a valid i4"},
        {"unknown entity", head + "<ROW n=\"&foo;\"/>" + tail, "unknown entity"},
        {"truncated", head + "<ROW n=\"1", "unterminated attribute value"},
        {"unclosed", head + "<ROW n=\"1\"/>", "ends inside <ROWDATA>"},
        {"mismatched", head + "<ROW n=\"1\"></ROWDATA>" + tail, "does not match"},
        {"unknown type",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"n\" fieldtype=\"nested\"/>",
         "not supported"},
        {"nested fields",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"n\" fieldtype=\"i4\"><FIELDS>",
         "nested fields"},
        {"entity declarations", "<!DOCTYPE x [<!ENTITY a \"b\">]><DATAPACKET/>", "not accepted"},
        {"no packet", "<other/>", "expected one <DATAPACKET>"},
        {"bad change log", "<DATAPACKET><METADATA><PARAMS CHANGE_LOG=\"1 x\"/>", "CHANGE_LOG"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(parseError(c.doc, "x.xml"), HasSubstr(c.message)) << c.name;
    // None of the tags is closed, so this message proves that the depth is checked while going
    // down and not after the whole text is read.
    std::string deep = "<DATAPACKET>";
    for (int i = 0; i < 100; ++i) deep += "<a>";
    EXPECT_THAT(parseError(deep, "x.xml"), HasSubstr("nested too deeply"));
}

// ---- the writer

DataPacket everyType() {
    DataPacket p;
    p.fields = {field("text", "string", 10),
                field("wide", "string.uni", 8),
                field("long", "string", 300),
                field("i1", "i1"),
                field("i8", "i8"),
                field("ui4", "ui4"),
                field("flag", "boolean"),
                field("r4", "r4"),
                field("r8", "r8"),
                field("r10", "r10"),
                field("day", "date"),
                field("time", "time"),
                field("stamp", "dateTime"),
                field("sql", "SQLdateTime"),
                field("memo", "bin.hex", 0, "Text"),
                field("blob", "bin.hex", 0, "Binary")};
    p.fields[0].required = true;
    p.fields[1].readonly = true;
    p.fields[2].hidden = true;
    // The first row holds limits such as -128, the smallest i1, and 4294967295, the largest ui4;
    // 0.5 survives the narrower r4 without rounding. The second holds empty and zero values, which
    // must stay apart from the nulls of the third. The 16 there is the number of fields and must
    // grow with the list.
    p.rows = {
        {std::string("客戶<&>\"'"), std::string("é客"), std::string(300, 'x'), int64_t(-128),
         int64_t(INT64_MIN), int64_t(4294967295), true, 0.5, 51673.14999999999, -1.0 / 3,
         Date{2026, 2, 28}, Time{23, 59, 59, 999}, DateTime{{1899, 12, 30}, {0, 0, 0, 1}},
         DateTime{{9999, 12, 31}, {1, 2, 3, 4}}, std::string("line\r\n\ttab\\"),
         Bytes{{"\x00\x01\xFF", 3}}},
        {std::string(""), std::string(""), std::string(""), kNull, int64_t(0), kNull, false, kNull,
         1e300, kNull, kNull, kNull, DateTime{{2000, 1, 1}, {}}, kNull, std::string(""), Bytes{}},
        Row(16, kNull),
    };
    return p;
}

TEST(PacketWriter, EveryTypeRoundTripsInBothVariants) {
    const DataPacket p = everyType();
    for (auto format : {PacketFormat::Binary, PacketFormat::Xml}) {
        SCOPED_TRACE(format == PacketFormat::Xml ? "xml" : "binary");
        const std::string bytes = serializeDataPacket(p, format);
        const DataPacket back = parseDataPacket(bytes, "w");
        EXPECT_EQ(back.lcid, 1028);
        EXPECT_EQ(back.fields, p.fields);
        EXPECT_EQ(back.rows, p.rows);
    }
    // Widths of 255 bytes and more take a 2-byte length prefix; empty text is one NUL.
    const std::string binary = serializeDataPacket(p, PacketFormat::Binary);
    EXPECT_NE(binary.find(str1("long") + le(kString2, 4)), std::string::npos);
    EXPECT_NE(binary.find(std::string("\x01\x00", 2) + le(0, 4)), std::string::npos);
    const std::string xml = serializeDataPacket(p, PacketFormat::Xml);
    EXPECT_THAT(xml, HasSubstr("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  "
                               "<DATAPACKET Version=\"2.0\">"));
    // Characters outside ASCII go out as decimal references: é is 233 and 客 is 23458.
    EXPECT_THAT(xml, HasSubstr("wide=\"&#233;&#23458;\""));
    EXPECT_THAT(xml, HasSubstr("memo=\"line&#013;&#010;&#009;tab&#092;\""));
    EXPECT_THAT(xml, HasSubstr("r8=\"51673.14999999999\""));
    // A time of midnight is left out, and the reader takes a bare date back as midnight.
    EXPECT_THAT(xml, HasSubstr("stamp=\"20000101\""));
}

TEST(PacketWriter, RefusesWhatItCannotStoreAndWritesNothing) {
    TempFolder folder;
    const auto file = folder / "Power.dat";
    // A good file is put in place first, so that each refused write can be checked for leaving it
    // as it was.
    writeDataPacket(file, examplePacket());
    const std::string before = readBytes(file);

    struct Case {
        std::string name;
        DataPacket packet;
        std::string message;
    };
    auto with = [](auto change) {
        DataPacket p = examplePacket();
        change(p);
        return p;
    };
    // Each case runs in both formats, so the CP950 limits on width and characters hold for XML
    // too, although its file is in UTF-8. 40000 is beyond 32767, the largest i2, and 2025 is no
    // leap year.
    const Case cases[] = {
        // 11 characters, or 6 Chinese characters (12 CP950 bytes), in a 10-byte field.
        {"too long", with([](DataPacket& p) {
             p.fields[0].width = 10;
             p.rows[1][0] = std::string("客戶客戶客戶");
         }),
         "Field \"Form_name\" in row 2: the text \"客戶客戶客戶\" takes 12 bytes, more than the "
         "field's width of 10"},
        {"not CP950", with([](DataPacket& p) { p.rows[0][0] = std::string("テ"); }),
         "Field \"Form_name\" in row 1"},
        {"wrong value type", with([](DataPacket& p) { p.rows[0][1] = std::string("1"); }),
         "Field \"S_INSERT\" (i4) in row 1 holds a value of another type"},
        {"out of range", with([](DataPacket& p) {
             p.fields[1].type = "i2";
             p.rows[0][1] = int64_t(40000);
         }),
         "does not fit a i2"},
        {"unknown type", with([](DataPacket& p) { p.fields[1].type = "money"; }), "unknown type"},
        {"short row", with([](DataPacket& p) { p.rows[0].pop_back(); }), "Row 1 has 1 values"},
        {"bad date", with([](DataPacket& p) {
             p.fields[1].type = "date";
             p.rows[0][1] = Date{2025, 2, 29};
         }),
         "impossible date"},
    };
    for (const auto& c : cases) {
        for (auto format : {PacketFormat::Binary, PacketFormat::Xml}) {
            try {
                writeDataPacket(file, c.packet, format);
                ADD_FAILURE() << c.name << ": no error";
            } catch (const Error& e) {
                EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.name;
            }
            EXPECT_EQ(readBytes(file), before) << c.name;
        }
    }
    // One entry in the folder means that no partial or temporary file was left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(PacketWriter, FailedWriteNamesTheFile) {
    TempFolder folder;
    try {
        // The parent folder does not exist, and the writer must report that under the name of the
        // file asked for instead of creating the folder.
        writeDataPacket(folder / "missing" / "Kelmora.dat", examplePacket());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Kelmora.dat"));
    }
    EXPECT_THAT(parseError(""), HasSubstr("empty"));
    try {
        readDataPacket(folder / "absent.dat");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("absent.dat: cannot open"));
    }
}

}  // namespace
}  // namespace kel::files
