#include "platform/sql/client_library.h"

#include <dlfcn.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/core/error.h"
#include "platform/core/program_folder.h"

namespace kel::sql {
namespace {

// The embedded engine must find our configuration (SuperClassic) before the library starts: the
// "firebird" folder beside the program. Without one the engine keeps the system's own settings;
// a folder remembered from the build could be anyone's by now, and the engine loads plugins
// from it. Its "lock" folder, when there is one, is where every user of the machine who opens a
// database shares the engine's lock table: the engine's own default, /tmp/firebird, belongs to
// whoever used it first. FIREBIRD and FIREBIRD_LOCK set by the environment win.
void pointEngineAtConfiguration() {
    std::error_code ec;
    const auto besideProgram = executableFolder() / "firebird";
    if (!std::getenv("FIREBIRD") &&
        std::filesystem::is_regular_file(besideProgram / "firebird.conf", ec))
        setenv("FIREBIRD", besideProgram.c_str(), 1);
    if (!std::getenv("FIREBIRD_LOCK") && std::filesystem::is_directory(besideProgram / "lock", ec))
        setenv("FIREBIRD_LOCK", (besideProgram / "lock").c_str(), 1);
}

using GetMaster = Firebird::IMaster* (*)();

std::filesystem::path engineLockFolder() {
    const char* folder = std::getenv("FIREBIRD_LOCK");
    return folder && *folder ? folder : "/tmp/firebird";
}

}  // namespace

void requireWritableLockFolder() {
    const std::filesystem::path folder = engineLockFolder();
    std::error_code ec;
    // A missing folder is made by the engine, where its parent allows it.
    const bool made = std::filesystem::exists(folder, ec);
    if (::access((made ? folder : folder.parent_path()).c_str(), W_OK | X_OK) != 0)
        throw Error("無法使用資料庫引擎的鎖定資料夾 " + folder.string() + "（" +
                    std::strerror(errno) +
                    "）；請系統管理員將此使用者加入群組 kelmora，並確認該資料夾屬於群組 "
                    "kelmora、可由群組寫入");
    if (!made) return;
    // The engine hands the files it makes there to its own group when it can (always when run
    // as root): a clerk outside that group cannot open them.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || ::access(entry.path().c_str(), R_OK | W_OK) == 0)
            continue;
        // Another process of the engine may remove its file meanwhile.
        const int why = errno;
        if (why != EACCES && why != EPERM) continue;
        struct stat info;
        std::string owner = "?";
        if (::stat(entry.path().c_str(), &info) == 0) {
            const group* named = ::getgrgid(info.st_gid);
            owner = named ? named->gr_name : std::to_string(info.st_gid);
        }
        throw Error("無法開啟資料庫引擎的鎖定檔 " + entry.path().string() + "（" +
                    std::strerror(why) + "）；請系統管理員將此使用者加入群組 " + owner +
                    "（資料庫引擎的群組）");
    }
}

ClientLibrary::ClientLibrary(Firebird::IMaster* master)
    : master_(master), util_(master->getUtilInterface()), dispatcher_(master->getDispatcher()) {}

ClientLibrary& ClientLibrary::load(const std::string& name) {
    static std::mutex mutex;
    // Never destroyed: at exit the libraries' own globals go first, and releasing a dispatcher
    // after them would crash.
    static auto& loaded = *new std::map<std::string, std::unique_ptr<ClientLibrary>>;
    std::lock_guard lock(mutex);
    if (auto it = loaded.find(name); it != loaded.end()) return *it->second;

    pointEngineAtConfiguration();
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw Error(format("Unable to Load %s", name));
    auto getMaster = reinterpret_cast<GetMaster>(dlsym(handle, "fb_get_master_interface"));
    if (!getMaster) {
        dlclose(handle);
        throw Error(format("Unable to Load %s", name));
    }
    auto library = std::unique_ptr<ClientLibrary>(new ClientLibrary(getMaster()));
    return *loaded.emplace(name, std::move(library)).first->second;
}

}  // namespace kel::sql
