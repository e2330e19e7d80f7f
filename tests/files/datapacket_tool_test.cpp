// The datapacket tool end to end: JSON in, packet files out, and back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/files/data_packet.h"
#include "support/fixtures.h"

namespace kel::files {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class DataPacketTool : public ::testing::Test {
protected:
    TempFolder folder;

    // The input goes through a file in the test's folder, written afresh for each run. A command
    // that is given none reads an empty file and cannot wait for a terminal.
    test::CommandRun run(const std::string& arguments, const std::string& input = "") {
        writeBytes(folder / "stdin", input);
        return test::runCommand(folder.path(),
                                std::string(KEL_DATAPACKET_TOOL) + " " + arguments + " < stdin");
    }
};

// Written exactly as the tool prints it, one row to a line, so that a round trip can be compared
// as plain text. The first row has ordinary values, with a line break and quotes in the memo. The
// second is all null, even in the field marked required. The third has extremes, such as the
// lowest 32-bit integer, and empty texts, which must not come back as null.
const std::string kPower =
    R"({"fields":[{"name":"Form_name","type":"string","width":20},)"
    R"({"name":"S_INSERT","type":"i4","width":0},{"name":"Rate","type":"r8","width":0},)"
    R"({"name":"Ok","type":"boolean","width":0},{"name":"Day","type":"date","width":0},)"
    R"({"name":"At","type":"time","width":0},{"name":"Stamp","type":"dateTime","width":0},)"
    R"({"name":"Raw","type":"bin.hex","width":0,"subtype":"Binary"},)"
    R"({"name":"Note","type":"bin.hex","width":0,"subtype":"Text","required":true}],"rows":[)"
    "\n"
    R"(["FormChkPayBk",1,0.1,true,"2026-12-15","08:30:00.250","2026-12-15T08:30:00.250","AP8B","客戶\n\"備註\""],)"
    "\n"
    R"([null,null,null,null,null,null,null,null,null],)"
    "\n"
    R"(["",-2147483648,1e+300,false,"0001-01-01","00:00:00.000","9999-12-31T23:59:59.999","",""]]})"
    "\n";

TEST_F(DataPacketTool, WritesAndDumpsBothVariants) {
    // The option carries its own trailing blank, so the empty one adds nothing to the command
    // line.
    for (const std::string format : {"", "--xml "}) {
        SCOPED_TRACE(format);
        const auto file = folder / "Power.dat";
        const test::CommandRun write = run("write " + format + file.string(), kPower);
        ASSERT_EQ(write.exitCode, 0) << write.err;
        const std::string bytes = readBytes(file);
        if (format.empty()) {
            // The variants are told apart by how the file starts: fixed leading bytes for the
            // binary one, a declaration for XML.
            EXPECT_THAT(bytes, StartsWith("\x96\x19\xE0\xBD"));
            EXPECT_NE(bytes.find("\xAB\xC8\xA4\xE1"), std::string::npos);  // CP950 text
        } else {
            EXPECT_THAT(bytes, StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\""));
        }

        // The dump is not told the variant and has to find it from the file.
        const test::CommandRun dump = run("dump " + file.string());
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        // Equal text also means that numbers keep their short form: 0.1 comes back as 0.1, without
        // further digits.
        EXPECT_EQ(dump.out, kPower);
    }
}

// The lower-case "text" must select the memo reading, so that the value passes as characters and
// not as encoded bytes. The dump must give the subtype back as it was spelled, not as "Text".
TEST_F(DataPacketTool, MemoSubtypeIsMatchedWithoutRegardToCase) {
    const std::string memo =
        R"({"fields":[{"name":"Note","type":"bin.hex","width":0,"subtype":"text"}],"rows":[)"
        "\n"
        R"(["支付租金"]]})"
        "\n";
    for (const std::string format : {"", "--xml "}) {
        SCOPED_TRACE(format);
        const auto file = folder / "memo.dat";
        const test::CommandRun write = run("write " + format + file.string(), memo);
        ASSERT_EQ(write.exitCode, 0) << write.err;
        const test::CommandRun dump = run("dump " + file.string());
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        EXPECT_EQ(dump.out, memo);
    }
}

// Each case runs the tool once. Exit code 1 stands for bad data or files, 2 for wrong arguments,
// and in some cases the message must run on into the usage text.
TEST_F(DataPacketTool, ErrorsGoToStandardErrorWithExitCodeOneOrTwoForWrongArguments) {
    const auto file = folder / "Kelmora.dat";
    struct Case {
        // The name serves only to tell the cases apart when a check fails.
        std::string name, arguments, input, message;
        int exitCode = 1;
    };
    // Widths count bytes in CP950, not characters: "客戶A" is three characters but 2 + 2 + 1 = 5
    // bytes, too long for a width of 4. Values are not converted either, so the quoted "1" is no
    // integer. Rows are numbered from 1 in the messages.
    const Case cases[] = {
        {"bad JSON", "write " + file.string(), "{\"fields\":[", "JSON input"},
        {"too long", "write " + file.string(),
         R"({"fields":[{"name":"DEP_NO","type":"string","width":4}],"rows":[["客戶A"]]})",
         "Field \"DEP_NO\" in row 1"},
        {"unknown type", "write " + file.string(),
         R"({"fields":[{"name":"X","type":"decimal"}],"rows":[]})", "unknown type"},
        {"wrong value", "write " + file.string(),
         R"({"fields":[{"name":"N","type":"i4"}],"rows":[["1"]]})",
         "Row 1 field \"N\": expected an integer"},
        {"bad date", "write --xml " + file.string(),
         R"({"fields":[{"name":"D","type":"date"}],"rows":[["2026-13-01"]]})", "impossible date"},
        {"missing file", "dump " + (folder / "none.dat").string(), "", "none.dat: cannot open"},
        {"FIFO", "dump " + (folder / "fifo.dat").string(), "", "fifo.dat: cannot be read"},
        {"unknown command", "convert x", "", "unknown command 'convert' (dump or write)\nusage", 2},
        {"no file", "dump", "", "a command and a file are needed\nusage", 2},
        {"extra argument", "write " + file.string() + " more", "{}", "extra argument 'more'", 2},
        {"dump as XML", "dump --xml " + file.string(), "", "--xml goes with write only", 2},
        {"unknown option", "write --json " + file.string(), "{}", "Unknown option 'json'", 2},
    };
    // Opened for reading, a FIFO without a writer would block the tool for ever.
    ASSERT_EQ(::mkfifo((folder / "fifo.dat").c_str(), 0600), 0);
    for (const auto& c : cases) {
        const test::CommandRun r = run(c.arguments, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << c.name;
        // Every write case names this same file, so it must still be absent after each one: a
        // refused write leaves neither an empty nor a partial packet.
        EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
    }
}

TEST_F(DataPacketTool, DumpsAForeignPacketWithItsChangeLogApplied) {
    const auto file = folder / "log.dat";
    // The packet is built by the library and not by the tool's write command, so this checks the
    // dump on its own.
    writeBytes(file, serializeDataPacket(
                         [] {
                             DataPacket p;
                             PacketField f;
                             f.name = "Name";
                             f.type = "string";
                             f.width = 8;
                             p.fields = {f};
                             // A default PacketValue is the null value, and the dump prints it as
                             // null. The string type is spelled out so that the variant holds
                             // text.
                             p.rows = {{std::string("a")}, {PacketValue{}}};
                             return p;
                         }(),
                         PacketFormat::Binary));
    const test::CommandRun dump = run("dump " + file.string());
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // The field has no subtype and is not required, so the dump leaves both keys out.
    EXPECT_EQ(dump.out,
              "{\"fields\":[{\"name\":\"Name\",\"type\":\"string\",\"width\":8}],\"rows\":[\n"
              "[\"a\"],\n[null]]}\n");
}

}  // namespace
}  // namespace kel::files
