#include "vreader/SessionCrypto.h"

#include <vector>

#include "card/Aes.h"

namespace tessel::vreader {

namespace {

constexpr uint8_t kOk = 0x90;

// The derivation input: five bytes of each challenge from the same offset, five bytes of their
// XOR from another, and the key's label.
AesKey SessionKey(const AesKey& key, const uint8_t* rndA, const uint8_t* rndB, int own, int mixed,
                  uint8_t label) {
    AesKey input;
    for (int i = 0; i < 5; ++i) {
        input[i] = rndA[own + i];
        input[5 + i] = rndB[own + i];
        input[10 + i] = rndA[mixed + i] ^ rndB[mixed + i];
    }
    input[15] = label;
    AesEncrypt(input.data(), key.data());
    return input;
}

void Append(std::vector<uint8_t>& message, uint16_t counter, const uint8_t ti[4]) {
    message.push_back(static_cast<uint8_t>(counter & 0xFF));
    message.push_back(static_cast<uint8_t>(counter >> 8));
    message.insert(message.end(), ti, ti + 4);
}

// The card keeps the odd bytes of the full CMAC.
SessionMac Truncated(const std::vector<uint8_t>& message, const AesKey& kmac) {
    uint8_t full[16];
    Cmac(full, message.data(), static_cast<uint32_t>(message.size()), kmac.data());
    SessionMac mac;
    for (size_t i = 0; i < mac.size(); ++i) mac[i] = full[2 * i + 1];
    return mac;
}

}  // namespace

AesKey EncryptionSessionKey(const AesKey& key, const uint8_t rndA[16], const uint8_t rndB[16]) {
    return SessionKey(key, rndA, rndB, 11, 4, 0x11);
}

AesKey MacSessionKey(const AesKey& key, const uint8_t rndA[16], const uint8_t rndB[16]) {
    return SessionKey(key, rndA, rndB, 7, 0, 0x22);
}

Block ReaderDataVector(const uint8_t ti[4], uint16_t readCounter, uint16_t writeCounter) {
    Block vector;
    for (int i = 0; i < 4; ++i) vector[i] = ti[i];
    for (int i = 0; i < 3; ++i) {
        vector[4 + 4 * i] = static_cast<uint8_t>(readCounter & 0xFF);
        vector[5 + 4 * i] = static_cast<uint8_t>(readCounter >> 8);
        vector[6 + 4 * i] = static_cast<uint8_t>(writeCounter & 0xFF);
        vector[7 + 4 * i] = static_cast<uint8_t>(writeCounter >> 8);
    }
    return vector;
}

SessionMac CommandMac(const AesKey& kmac, const uint8_t ti[4], uint16_t counter,
                      const uint8_t* command, size_t macOffset) {
    std::vector<uint8_t> message{command[0]};
    Append(message, counter, ti);
    message.insert(message.end(), command + 1, command + macOffset);
    return Truncated(message, kmac);
}

SessionMac AnswerMac(const AesKey& kmac, const uint8_t ti[4], uint16_t counter,
                     const uint8_t* header, size_t headerLength, const uint8_t* payload,
                     size_t payloadLength) {
    std::vector<uint8_t> message{kOk};
    Append(message, counter, ti);
    if (headerLength > 0) message.insert(message.end(), header, header + headerLength);
    if (payloadLength > 0) message.insert(message.end(), payload, payload + payloadLength);
    return Truncated(message, kmac);
}

}  // namespace tessel::vreader
