#pragma once

#include <firebird/Interface.h>

#include <string>

#include "platform/sql/ref.h"

namespace kel::sql {

// The Firebird client library, loaded by name at run time (the driver's VendorLib) so that a
// missing library is an ordinary error. Each library name is loaded once per process and stays
// loaded: the engine it may carry must outlive every attachment.
class ClientLibrary {
public:
    // "Unable to Load %s" when the library or its entry point is missing.
    static ClientLibrary& load(const std::string& name);

    Firebird::IMaster* master() const { return master_; }
    Firebird::IUtil* util() const { return util_; }
    Firebird::IProvider* dispatcher() const { return dispatcher_.get(); }

    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

private:
    explicit ClientLibrary(Firebird::IMaster* master);

    // The library's own singletons, which nobody releases.
    Firebird::IMaster* master_;
    Firebird::IUtil* util_;
    Ref<Firebird::IProvider> dispatcher_;
};

// An Error in the clerk's words, naming the folder, when this user cannot write the embedded
// engine's lock folder (FIREBIRD_LOCK, which loading the library points at the program folder's
// "firebird/lock" when there is one, or the engine's default): the engine would only say
// "Permission denied".
void requireWritableLockFolder();

}  // namespace kel::sql
