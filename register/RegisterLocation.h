#pragma once

#include <optional>
#include <string>

namespace tessel {

// Where the register lives.
struct RegisterLocation {
    enum class Engine { Sqlite, Postgresql, Odbc };
    Engine Kind = Engine::Sqlite;
    std::string SqliteFile;

    std::string Host;  // a name, an address, or a socket folder starting with "/"
    int Port = 5432;
    std::string User;
    std::string Database;
    std::string PasswordFile;  // empty: PostgreSQL's own password file (~/.pgpass, PGPASSFILE)

    std::string OdbcConnectionString;  // as the ODBC driver manager takes it

    // For messages: never a password.
    std::string Describe() const;
};

// The "database" entry of the settings file:
//   postgresql://user@host:port/database   (also postgres://; the host may be a socket folder
//                                           written percent-encoded, or given as ?host=/dir)
//   sqlite:/path/register.sqlite, or a plain absolute path
//   odbc:<ODBC connection string>          (a PWD in it is kept, and never shown)
// A password inside the entry is refused: it belongs in passwordFile or the password file.
std::optional<RegisterLocation> ParseRegisterDatabase(const std::string& value,
                                                      const std::string& passwordFile,
                                                      std::string& problem);

// The password from the first line of a password file; nullopt with a problem when the file
// cannot be read.
// The ODBC connection string with the value of every PWD or PASSWORD replaced by ***.
std::string MaskOdbcPassword(const std::string& connectionString);

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& problem);

}  // namespace tessel
