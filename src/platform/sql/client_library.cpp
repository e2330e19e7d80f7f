#include "platform/sql/client_library.h"

#include <dlfcn.h>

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
// from it. A FIREBIRD set by the environment wins.
void pointEngineAtConfiguration() {
    if (std::getenv("FIREBIRD")) return;
    std::error_code ec;
    auto besideProgram = executableFolder() / "firebird";
    if (std::filesystem::is_regular_file(besideProgram / "firebird.conf", ec))
        setenv("FIREBIRD", besideProgram.c_str(), 1);
}

using GetMaster = Firebird::IMaster* (*)();

}  // namespace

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
