#include "register/RegisterLocation.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace tessel {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding; a % that starts no escape stays as it is.
std::string Decode(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool ParsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

std::optional<RegisterLocation> ParsePostgresql(std::string rest, const std::string& passwordFile,
                                                std::string& problem) {
    RegisterLocation location;
    location.Kind = RegisterLocation::Engine::Postgresql;
    location.PasswordFile = passwordFile;

    std::string query;
    if (const size_t mark = rest.find('?'); mark != std::string::npos) {
        query = rest.substr(mark + 1);
        rest.resize(mark);
    }
    const size_t slash = rest.find('/');
    if (slash == std::string::npos || slash + 1 == rest.size()) {
        problem = "names no database (postgresql://user@host:port/database)";
        return std::nullopt;
    }
    location.Database = Decode(rest.substr(slash + 1));
    std::string authority = rest.substr(0, slash);

    if (const size_t at = authority.rfind('@'); at != std::string::npos) {
        const std::string user = authority.substr(0, at);
        if (user.find(':') != std::string::npos) {
            problem = "holds a password; give it in password_file or the PostgreSQL password file";
            return std::nullopt;
        }
        location.User = Decode(user);
        authority = authority.substr(at + 1);
    }
    // host:port, where the host may be [v6 address]
    const size_t close = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        if (!ParsePort(authority.substr(colon + 1), location.Port)) {
            problem = "has a port that is not a number from 1 to 65535";
            return std::nullopt;
        }
        authority.resize(colon);
    }
    location.Host = Decode(authority);

    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        start = end + 1;
        const size_t equals = pair.find('=');
        const std::string name = pair.substr(0, equals);
        const std::string value =
            equals == std::string::npos ? "" : Decode(pair.substr(equals + 1));
        if (name == "host") {
            location.Host = value;
        } else if (name == "port") {
            if (!ParsePort(value, location.Port)) {
                problem = "has a port that is not a number from 1 to 65535";
                return std::nullopt;
            }
        } else if (name == "password") {
            problem = "holds a password; give it in password_file or the PostgreSQL password file";
            return std::nullopt;
        } else {
            problem = "has the unknown parameter \"" + name + "\"";
            return std::nullopt;
        }
    }
    if (location.Host.empty()) location.Host = "localhost";
    return location;
}

}  // namespace

std::string RegisterLocation::Describe() const {
    if (Kind == Engine::Sqlite) return SqliteFile;
    std::string text = "postgresql://";
    if (!User.empty()) text += User + "@";
    text += Host + ":" + std::to_string(Port) + "/" + Database;
    return text;
}

std::optional<RegisterLocation> ParseRegisterDatabase(const std::string& value,
                                                      const std::string& passwordFile,
                                                      std::string& problem) {
    if (StartsWith(value, "postgresql://"))
        return ParsePostgresql(value.substr(13), passwordFile, problem);
    if (StartsWith(value, "postgres://"))
        return ParsePostgresql(value.substr(11), passwordFile, problem);

    std::string path = value;
    if (StartsWith(path, "sqlite:")) path = path.substr(7);
    if (path.empty() || path.front() != '/') {
        problem = "is neither postgresql://user@host:port/database nor an absolute SQLite file";
        return std::nullopt;
    }
    RegisterLocation location;
    location.SqliteFile = path;
    return location;
}

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& problem) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        problem = "cannot read the password file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string line;
    std::getline(file, line);
    if (line.size() > 4096) line.resize(4096);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

}  // namespace tessel
