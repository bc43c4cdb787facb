#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "store/sql_shot_store.h"

namespace kyvern::store {

// Whether the text is a PostgreSQL URL (postgresql:// or postgres://).
bool IsPostgresUrl(std::string_view url);
// The URL with its password replaced by "***", for messages and the status file.
std::string RedactedUrl(std::string_view url);

// The shot history on a PostgreSQL server, shared by every bay of a range: each shot one
// transaction, a shot id already stored left alone, the schema migrated under an advisory
// lock so that bays starting together do not race.
class PostgresStore final : public SqlShotStore {
public:
    // url: postgresql://user:password@host:port/database?options, as libpq reads it (a Unix
    // socket folder as host=/path). A URL that does not parse, or a server that refuses the
    // login, fails with the reason.
    [[nodiscard]] static base::Status Open(const std::string& url,
                                           std::unique_ptr<PostgresStore>& store);

private:
    PostgresStore(std::unique_ptr<SqlLink> link, std::string where);
};

}  // namespace kyvern::store
