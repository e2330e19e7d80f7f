// Second process of the two-processes test: opens the database file given as its argument
// through the embedded engine while the test process holds it open, and adds one row.
// With "--engine-folder" alone it loads the client library and prints the engine's
// configuration folder ("none" when the system's settings apply).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/error.h"
#include "platform/sql/client_library.h"
#include "platform/sql/connection.h"
#include "platform/sql/query.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--engine-folder") == 0) {
        kel::sql::ClientLibrary::load(kel::sql::ConnectionParams().clientLibrary);
        const char* folder = std::getenv("FIREBIRD");
        std::printf("%s\n", folder ? folder : "none");
        return 0;
    }
    if (argc != 3) return 2;
    try {
        kel::sql::ConnectionParams params;
        params.database = argv[1];
        kel::sql::Connection connection;
        connection.connect(params);
        kel::sql::Query query(connection);
        query.setSql("insert into T (NAME) values (:NAME)");
        query.bind("NAME", std::string(argv[2]));
        query.execute(connection.autocommit());
        return 0;
    } catch (const kel::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
