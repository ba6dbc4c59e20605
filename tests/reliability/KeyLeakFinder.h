#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace tessel::test {

// Looks for keys written as hex in any text the program shows or logs: either case, any
// separators (everything but letters and digits is dropped before comparing).
//
// A key whose 16 bytes are all the same (the all-FF transport key, the all-zero test key) is also
// ordinary data: erased blocks, trailers, padding. Such a key is searched for only in texts that
// never carry card data (messages, status texts, the report) and in log lines of commands that
// carry keys (Write Perso, encrypted key write); every other key is searched for everywhere.
class KeyLeakFinder {
  public:
    void AddKey(const std::string& name, const uint8_t key[16]) {
        const std::string hex = Hex(key);
        if (hex == std::string(32, '0') && name.rfind("session", 0) == 0) return;  // no session yet
        for (const Entry& entry : keys_) {
            if (entry.Hex == hex) return;
        }
        keys_.push_back(
            {name, hex, std::all_of(key, key + 16, [&](uint8_t b) { return b == key[0]; })});
    }

    // Names of the keys found in text, with where.
    void Check(const std::string& where, const std::string& text, bool carriesCardData,
               std::vector<std::string>& leaks) const {
        const std::string joined = Joined(text);
        const bool keyCommand = IsKeyCommandLine(text);
        for (const Entry& entry : keys_) {
            if (entry.Trivial && carriesCardData && !keyCommand) continue;
            if (joined.find(entry.Hex) != std::string::npos) {
                leaks.push_back(entry.Name + " in " + where + ": " + text);
            }
        }
    }

    size_t KeyCount() const { return keys_.size(); }

  private:
    struct Entry {
        std::string Name;
        std::string Hex;
        bool Trivial;
    };

    static std::string Hex(const uint8_t key[16]) {
        static const char digits[] = "0123456789ABCDEF";
        std::string hex;
        for (int i = 0; i < 16; ++i) {
            hex += digits[key[i] >> 4];
            hex += digits[key[i] & 15];
        }
        return hex;
    }

    static std::string Joined(const std::string& text) {
        std::string joined;
        for (unsigned char c : text) {
            if (std::isalnum(c)) joined += static_cast<char>(std::toupper(c));
        }
        return joined;
    }

    // "TX 4A: 01 <pcb> A8 .." (Write Perso) or ".. A1 .." (encrypted key write).
    static bool IsKeyCommandLine(const std::string& line) {
        const std::string prefix = "TX 4A: ";
        if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 8) return false;
        const std::string code = line.substr(prefix.size() + 6, 2);
        return code == "A8" || code == "a8" || code == "A1" || code == "a1";
    }

    std::vector<Entry> keys_;
};

}  // namespace tessel::test
