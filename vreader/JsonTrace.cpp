#include "vreader/JsonTrace.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace tessel::vreader {

namespace {

using nlohmann::json;

std::string Hex(const uint8_t* bytes, size_t length) {
    std::string text;
    char digits[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof(digits), "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

std::string Hex16(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04X", value);
    return text;
}

const char* CardCommandName(uint8_t code) {
    switch (code) {
        case 0xA8:
            return "WritePerso";
        case 0xAA:
            return "CommitPerso";
        case 0x70:
            return "FirstAuthenticate";
        case 0x72:
            return "FirstAuthenticatePart2";
        case 0x33:
            return "Read";
        case 0xA3:
            return "Write";
        case 0xA1:
            return "WriteKey";
        default:
            return "Unknown";
    }
}

// The Mifare Plus command inside an I-block, without anything secret.
json DescribeCardCommand(const uint8_t* command, size_t length) {
    json card = {
        {"code", Hex(command, 1)}, {"name", CardCommandName(command[0])}, {"length", length}};
    const uint16_t number = length >= 3 ? static_cast<uint16_t>(command[1] | command[2] << 8) : 0;
    switch (command[0]) {
        case 0xA8:
        case 0xA1:
        case 0x70:
            if (length >= 3) card["address"] = Hex16(number);
            break;
        case 0x33:
            if (length >= 4) {
                card["block"] = number;
                card["blocks"] = command[3];
            }
            break;
        case 0xA3:
            if (length >= 3) card["block"] = number;
            break;
        default:
            break;
    }
    return card;
}

}  // namespace

void JsonTrace::HostFrame(uint32_t frameNumber, const vreader::HostFrame& frame) {
    json line = {{"frame", frameNumber},
                 {"dir", "host"},
                 {"seq", frame.Sequence},
                 {"cmd", Hex(&frame.Command, 1)},
                 {"length", frame.Data.size()}};
    lastCardCommand_ = 0;
    if (frame.Command == 0x4A && frame.Data.size() >= 2) {
        if (frame.Data[1] == 0xE0) {
            line["card"] = {{"name", "RATS"}};
        } else if (frame.Data.size() >= 3) {
            line["pcb"] = Hex(&frame.Data[1], 1);
            line["card"] = DescribeCardCommand(frame.Data.data() + 2, frame.Data.size() - 2);
            lastCardCommand_ = frame.Data[2];
        } else {
            line["pcb"] = Hex(&frame.Data[1], 1);  // an R-block or S-block
        }
    } else {
        line["data"] = Hex(frame.Data.data(), frame.Data.size());
    }
    out_ << line.dump() << '\n';
    out_.flush();
}

void JsonTrace::Reply(uint32_t frameNumber, uint8_t sequence, uint8_t command,
                      const std::vector<uint8_t>& data, std::optional<uint8_t> status) {
    json line = {{"frame", frameNumber}, {"dir", "reader"}, {"seq", sequence}};
    if (status) {
        line["cmd"] = "2A";
        line["status"] = Hex(&*status, 1);
    } else {
        line["cmd"] = Hex(&command, 1);
        line["length"] = data.size();
        if (command == 0x4A && lastCardCommand_ != 0) {
            // The card's status; what follows it is data or cryptograms.
            if (data.size() >= 2) line["card"] = {{"status", Hex(&data[1], 1)}};
        } else {
            line["data"] = Hex(data.data(), data.size());
        }
    }
    out_ << line.dump() << '\n';
    out_.flush();
}

void JsonTrace::Event(uint32_t frameNumber, const char* what) {
    out_ << json{{"frame", frameNumber}, {"event", what}}.dump() << '\n';
    out_.flush();
}

}  // namespace tessel::vreader
