#include "platform/sql/connection_params.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/core/error.h"
#include "platform/files/ini_file.h"
#include "platform/sql/named_parameters.h"

namespace kel::sql {
namespace {

// A setting of the connection that the administrator must correct, in the words of one.
[[noreturn]] void refuse(const files::IniFile& ini, const std::string& section,
                         const std::string& what) {
    throw Error("連線 '" + section + "' 的" + what + "；請系統管理員更正 " + ini.path().string());
}

bool readBoolean(const files::IniFile& ini, const std::string& section, const std::string& key,
                 bool defaultValue) {
    auto text = upperAscii(ini.readString(section, key));
    if (text.empty()) return defaultValue;
    if (text == "TRUE") return true;
    if (text == "FALSE") return false;
    refuse(ini, section,
           " " + key + " 值 \"" + ini.readString(section, key) + "\" 無效，只能是 True 或 False");
}

// A password in the connections file is only as secret as the file: anyone who can read the
// file could read the password.
// A number of seconds above 0, or the default when the key is absent.
int readSeconds(const files::IniFile& ini, const std::string& section, const std::string& key,
                int defaultValue) {
    if (!ini.valueExists(section, key)) return defaultValue;
    const int seconds = ini.readInteger(section, key, 0);
    if (seconds <= 0)
        refuse(
            ini, section,
            " " + key + " 值 \"" + ini.readString(section, key) + "\" 無效，須為大於 0 的整數秒數");
    return seconds;
}

bool readableByOwnerAlone(const std::filesystem::path& file) {
    struct stat info;
    if (stat(file.c_str(), &info) != 0) return false;
    return (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::filesystem::path connectionsFile(const std::filesystem::path& programFolder) {
    const char* named = std::getenv("DBXCONNECTIONS");
    if (named && *named) return named;
    return programFolder / "dbxconnections.ini";
}

ConnectionParams loadNamedConnection(const std::string& name,
                                     const std::filesystem::path& programFolder) {
    auto file = connectionsFile(programFolder);
    // Whatever else stands at that name is left to the reader, whose error says what it is.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        throw Error(format("Driver/Connection Registry File '%s' not found", file.string()));
    files::IniFile ini(file);
    if (ini.readString(name, "DriverName").empty()) throw Error("Missing DriverName property");

    ConnectionParams params;
    params.database = ini.readString(name, "Database");
    if (auto user = ini.readString(name, "User_Name"); !user.empty()) params.user = user;
    params.role = ini.readString(name, "RoleName");
    params.dialect = ini.readInteger(name, "SQLDialect", 3);
    params.waitOnLocks = readBoolean(ini, name, "WaitOnLocks", true);
    params.connectTimeoutSeconds =
        readSeconds(ini, name, "ConnectTimeout", params.connectTimeoutSeconds);
    params.lockTimeoutSeconds = readSeconds(ini, name, "LockTimeout", params.lockTimeoutSeconds);
    if (auto library = ini.readString(name, "VendorLib"); !library.empty()) {
        // Only a name, which the system's loader finds among the installed libraries: whoever
        // can write the connections file must not be able to run a library of theirs in the
        // clerk's program.
        if (library.find('/') != std::string::npos)
            refuse(
                ini, name,
                " VendorLib \"" + library + "\" 是路徑，只能填程式庫名稱（例如 libfbclient.so.2）");
        params.clientLibrary = library;
    }

    // BlobSize, LocaleCode and ErrorResourceFile need nothing here: blobs are read whole, the
    // server's default collation applies and errors carry the server's own text. Settings this
    // layer does not offer are refused rather than silently ignored.
    auto isolation = upperAscii(ini.readString(name, "Interbase TransIsolation"));
    if (!isolation.empty() && isolation != "READCOMMITED" && isolation != "READCOMMITTED")
        refuse(ini, name, " Interbase TransIsolation 只能是 ReadCommited");
    if (readBoolean(ini, name, "CommitRetain", false))
        refuse(ini, name, " CommitRetain=True 不受支援，只能是 False");
    if (readBoolean(ini, name, "Trim Char", false))
        refuse(ini, name, " Trim Char=True 不受支援，只能是 False");
    auto charSet = upperAscii(ini.readString(name, "ServerCharSet"));
    if (!charSet.empty() && charSet != "NONE")
        refuse(ini, name, " ServerCharSet 只能是空的或 NONE：文字以 CP950 原樣傳送");

    if (const char* password = std::getenv("ISC_PASSWORD"); password && *password) {
        params.password = password;
    } else if (auto stored = ini.readString(name, "Password"); !stored.empty()) {
        if (!readableByOwnerAlone(file))
            throw Error("連線設定檔 " + file.string() +
                        " 含有密碼，但其他使用者也能讀取；請系統管理員將檔案設為僅擁有者可讀"
                        "（chmod 600），或改由環境變數 ISC_PASSWORD 提供密碼");
        params.password = stored;
    }
    return params;
}

}  // namespace kel::sql
