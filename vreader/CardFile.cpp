#include "vreader/CardFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace tessel::vreader {

namespace {

using nlohmann::json;

std::string ToHex(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

bool FromHex(const std::string& text, std::vector<uint8_t>& bytes) {
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        for (size_t j = i; j < i + 2; ++j) {
            const char c = text[j];
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

bool SixteenBytes(const json& value, std::array<uint8_t, 16>& out) {
    std::vector<uint8_t> bytes;
    if (!value.is_string() || !FromHex(value.get<std::string>(), bytes) || bytes.size() != 16) {
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
}

// A name from the file as JSON writes it, so that no control character reaches a message.
std::string Quoted(const std::string& name) {
    return json(name).dump(-1, ' ', false, json::error_handler_t::replace);
}

bool ParseNumber(const std::string& text, int base, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, base);
    return *end == '\0';
}

}  // namespace

std::string CardToJson(const CardMemory& card) {
    json keys = json::object();
    for (const auto& [address, key] : card.Keys) {
        char name[8];
        std::snprintf(name, sizeof(name), "%04X", address);
        keys[name] = ToHex(key.data(), key.size());
    }
    json blocks = json::object();
    for (int block = 0; block < BlockCount(card.Size); ++block) {
        char name[16];
        std::snprintf(name, sizeof(name), "%03d", block);
        blocks[name] = ToHex(card.Blocks[block].data(), 16);
    }
    // Identity first, then keys and blocks, each in address order.
    nlohmann::ordered_json document;
    document["uid"] = ToHex(card.Uid.data(), card.Uid.size());
    document["size"] = card.Size == CardSize::TwoK ? "2k" : "4k";
    document["securityLevel"] = card.SecurityLevel;
    document["keys"] = keys;
    document["blocks"] = blocks;
    return document.dump(2) + "\n";
}

bool CardFromJson(const std::string& text, CardMemory& card, std::string& error) {
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        error = "not a JSON object";
        return false;
    }
    CardMemory parsed;
    const auto uid = document.find("uid");
    if (uid == document.end() || !uid->is_string() ||
        !FromHex(uid->get<std::string>(), parsed.Uid) ||
        (parsed.Uid.size() != 4 && parsed.Uid.size() != 7 && parsed.Uid.size() != 10)) {
        error = "\"uid\" must be 4, 7 or 10 bytes in hex";
        return false;
    }
    // A missing size is a 4K card.
    const auto size = document.find("size");
    if (size != document.end() && (!size->is_string() || (*size != "2k" && *size != "4k"))) {
        error = "\"size\" must be \"2k\" or \"4k\"";
        return false;
    }
    parsed.Size = size != document.end() && *size == "2k" ? CardSize::TwoK : CardSize::FourK;
    const auto level = document.find("securityLevel");
    if (level == document.end() || !level->is_number_integer() ||
        (*level != 0 && *level != 1 && *level != 3)) {
        error = "\"securityLevel\" must be 0, 1 or 3";
        return false;
    }
    parsed.SecurityLevel = level->get<int>();
    if (auto keys = document.find("keys"); keys != document.end()) {
        if (!keys->is_object()) {
            error = "\"keys\" must be an object";
            return false;
        }
        for (const auto& [name, value] : keys->items()) {
            long address = 0;
            if (!ParseNumber(name, 16, address) || address < 0 || address > 0xFFFF ||
                !HasKeyAddress(parsed.Size, static_cast<uint16_t>(address))) {
                error = "\"keys\": no such key address: " + Quoted(name);
                return false;
            }
            if (!SixteenBytes(value, parsed.Keys[static_cast<uint16_t>(address)])) {
                error = "\"keys\": key " + Quoted(name) + " must be 16 bytes in hex";
                return false;
            }
        }
    }
    if (auto blocks = document.find("blocks"); blocks != document.end()) {
        if (!blocks->is_object()) {
            error = "\"blocks\" must be an object";
            return false;
        }
        for (const auto& [name, value] : blocks->items()) {
            long block = 0;
            if (!ParseNumber(name, 10, block) || block < 0 || block >= BlockCount(parsed.Size)) {
                error = "\"blocks\": no such block: " + Quoted(name);
                return false;
            }
            if (!SixteenBytes(value, parsed.Blocks[block])) {
                error = "\"blocks\": block " + Quoted(name) + " must be 16 bytes in hex";
                return false;
            }
        }
    }
    card = std::move(parsed);
    return true;
}

bool LoadCardFile(const std::string& path, CardMemory& card, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!CardFromJson(text.str(), card, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool SaveCardFile(const std::string& path, const CardMemory& card, std::string& error) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << CardToJson(card);
        if (!out.flush()) {
            error = "cannot write " + temporary;
            return false;
        }
    }
    // std::filesystem::rename replaces an existing file on Windows too.
    std::error_code failure;
    std::filesystem::rename(temporary, path, failure);
    if (failure) {
        error = "cannot replace " + path + ": " + failure.message();
        std::filesystem::remove(temporary, failure);
        return false;
    }
    return true;
}

}  // namespace tessel::vreader
