#include "vreader/MifarePlusCard.h"

#include <algorithm>
#include <cstring>

#include "card/Aes.h"
#include "vreader/SessionCrypto.h"

namespace tessel::vreader {

namespace {

constexpr uint8_t kWritePerso = 0xA8;
constexpr uint8_t kCommitPerso = 0xAA;
constexpr uint8_t kFirstAuthenticate = 0x70;
constexpr uint8_t kAuthenticatePart2 = 0x72;
constexpr uint8_t kRead = 0x33;
constexpr uint8_t kWrite = 0xA3;
constexpr uint8_t kWriteEncrypted = 0xA1;

constexpr size_t kMacLength = 8;
constexpr size_t kWriteLength = 27;
constexpr size_t kReadLength = 12;

uint16_t Little16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace

MifarePlusCard::MifarePlusCard(CardMemory memory)
    : memory_(std::move(memory)), random_(std::random_device{}()) {}

void MifarePlusCard::RandomBytes(uint8_t* out, size_t length) {
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(random_() & 0xFF);
}

void MifarePlusCard::EndSession() {
    session_ = Session{};
    pending_ = PendingAuthentication{};
}

std::vector<uint8_t> MifarePlusCard::Process(const uint8_t* command, size_t length) {
    if (length == 0) return {mfp::kLengthError};
    const uint8_t code = command[0];
    if (code != kAuthenticatePart2 && pending_.Active) pending_ = PendingAuthentication{};
    switch (code) {
        case kWritePerso:
            return WritePerso(command, length);
        case kCommitPerso:
            return CommitPerso(length);
        case kFirstAuthenticate:
            return AuthenticatePart1(command, length);
        case kAuthenticatePart2:
            return AuthenticatePart2(command, length);
        case kRead:
            return Read(command, length);
        case kWrite:
            return Write(command, length);
        case kWriteEncrypted:
            return WriteKey(command, length);
        default:
            return Refuse(mfp::kNotAllowed);
    }
}

std::vector<uint8_t> MifarePlusCard::Refuse(uint8_t status) {
    session_ = Session{};
    return {status};
}

std::vector<uint8_t> MifarePlusCard::WritePerso(const uint8_t* command, size_t length) {
    if (memory_.SecurityLevel != 0) return {mfp::kNotAllowed};
    if (length != 19) return {mfp::kLengthError};
    const uint16_t address = Little16(command + 1);
    const uint8_t* data = command + 3;
    if (address < 0x0100) {
        if (address == 0 || address >= BlockCount(memory_.Size)) return {mfp::kInvalidAddress};
        std::copy(data, data + 16, MutableMemory().Blocks[address].begin());
        return {mfp::kOk};
    }
    if (!HasKeyAddress(memory_.Size, address)) return {mfp::kInvalidAddress};
    AesKey key;
    std::copy(data, data + 16, key.begin());
    MutableMemory().Keys[address] = key;
    return {mfp::kOk};
}

std::vector<uint8_t> MifarePlusCard::CommitPerso(size_t length) {
    if (memory_.SecurityLevel != 0) return {mfp::kNotAllowed};
    if (length != 1) return {mfp::kLengthError};
    MutableMemory().SecurityLevel = 1;
    return {mfp::kOk};
}

std::vector<uint8_t> MifarePlusCard::AuthenticatePart1(const uint8_t* command, size_t length) {
    // A new authentication ends the session before anything else.
    session_ = Session{};
    if (memory_.SecurityLevel == 0) return {mfp::kNotAllowed};
    if (length < 4 || length != 4u + command[3] || command[3] > 6) return {mfp::kLengthError};
    const uint16_t address = Little16(command + 1);
    if (!HasKeyAddress(memory_.Size, address)) return {mfp::kInvalidAddress};
    if (memory_.SecurityLevel == 3 && address == kLevel3SwitchKey) return {mfp::kInvalidAddress};

    pending_ = PendingAuthentication{};
    pending_.Active = true;
    pending_.KeyAddress = address;
    std::copy(command + 4, command + 4 + command[3], pending_.ReaderCaps);
    auto key = memory_.Keys.find(address);
    if (key != memory_.Keys.end()) {
        pending_.KeyKnown = true;
        pending_.Key = key->second;
    } else {
        // An unwritten key opens nothing; the challenge still looks like any other.
        RandomBytes(pending_.Key.data(), 16);
    }
    RandomBytes(pending_.RndB, 16);

    uint8_t encrypted[16];
    std::memcpy(encrypted, pending_.RndB, 16);
    AesEncrypt(encrypted, pending_.Key.data());
    std::vector<uint8_t> answer{mfp::kOk};
    answer.insert(answer.end(), encrypted, encrypted + 16);
    return answer;
}

std::vector<uint8_t> MifarePlusCard::AuthenticatePart2(const uint8_t* command, size_t length) {
    if (!pending_.Active) return Refuse(mfp::kNotAllowed);
    const PendingAuthentication pending = pending_;
    pending_ = PendingAuthentication{};
    if (length != 33) return Refuse(mfp::kLengthError);

    uint8_t chain[16]{};
    uint8_t rndA[16];
    uint8_t rotatedB[16];
    std::memcpy(rndA, command + 1, 16);
    std::memcpy(rotatedB, command + 17, 16);
    CbcDecryptBlock(chain, rndA, pending.Key.data());
    CbcDecryptBlock(chain, rotatedB, pending.Key.data());
    for (int i = 0; i < 16; ++i) {
        if (rotatedB[i] != pending.RndB[(i + 1) % 16]) return Refuse(mfp::kAuthenticationError);
    }
    if (!pending.KeyKnown) return Refuse(mfp::kAuthenticationError);

    Session session;
    session.Open = true;
    session.KeyAddress = pending.KeyAddress;
    RandomBytes(session.Ti, 4);
    session.Kenc = EncryptionSessionKey(pending.Key, rndA, pending.RndB);
    session.Kmac = MacSessionKey(pending.Key, rndA, pending.RndB);

    // TI, RndA rotated left by one byte, the card's capabilities and the reader's echoed.
    uint8_t plain[32]{};
    std::memcpy(plain, session.Ti, 4);
    for (int i = 0; i < 16; ++i) plain[4 + i] = rndA[(i + 1) % 16];
    std::memcpy(plain + 26, pending.ReaderCaps, 6);
    uint8_t answerChain[16]{};
    CbcEncryptBlock(answerChain, plain, pending.Key.data());
    CbcEncryptBlock(answerChain, plain + 16, pending.Key.data());

    if (memory_.SecurityLevel == 1 && pending.KeyAddress == kLevel3SwitchKey) {
        // The switch takes effect at once; the card must be activated again to work in level 3.
        MutableMemory().SecurityLevel = 3;
        session_ = Session{};
    } else {
        session_ = session;
    }
    std::vector<uint8_t> answer{mfp::kOk};
    answer.insert(answer.end(), plain, plain + 32);
    return answer;
}

uint8_t MifarePlusCard::CheckSecureCommand(const uint8_t* command, size_t length, size_t expected,
                                           uint16_t counter) {
    if (memory_.SecurityLevel != 3 || !session_.Open) return mfp::kNotAllowed;
    if (length != expected) return mfp::kLengthError;
    const SessionMac mac =
        CommandMac(session_.Kmac, session_.Ti, counter, command, length - kMacLength);
    if (!std::equal(mac.begin(), mac.end(), command + length - kMacLength)) {
        return mfp::kInvalidMac;
    }
    return mfp::kOk;
}

std::vector<uint8_t> MifarePlusCard::AnswerWithMac(uint16_t counter, const uint8_t* header,
                                                   size_t headerLength, const uint8_t* payload,
                                                   size_t length) {
    const SessionMac mac =
        AnswerMac(session_.Kmac, session_.Ti, counter, header, headerLength, payload, length);
    std::vector<uint8_t> answer{mfp::kOk};
    answer.insert(answer.end(), payload, payload + length);
    answer.insert(answer.end(), mac.begin(), mac.end());
    return answer;
}

namespace {
int SessionSector(uint16_t keyAddress) {
    return keyAddress >= kFirstSectorKey && keyAddress < kCardMasterKey
               ? (keyAddress - kFirstSectorKey) / 2
               : -1;
}
bool SessionIsKeyB(uint16_t keyAddress) {
    return SessionSector(keyAddress) >= 0 && keyAddress & 1;
}
}  // namespace

std::vector<uint8_t> MifarePlusCard::Read(const uint8_t* command, size_t length) {
    const uint8_t check = CheckSecureCommand(command, length, kReadLength, session_.ReadCounter);
    if (check != mfp::kOk) return Refuse(check);
    const int first = Little16(command + 1);
    const int count = command[3];
    const int sector = SessionSector(session_.KeyAddress);
    if (count == 0 || first + count > BlockCount(memory_.Size)) {
        return Refuse(mfp::kInvalidAddress);
    }
    if (sector < 0 || SectorOfBlock(first) != sector ||
        SectorOfBlock(first + count - 1) != sector) {
        return Refuse(mfp::kNotAllowed);
    }
    std::vector<uint8_t> data;
    for (int block = first; block < first + count; ++block) {
        Block content = memory_.Blocks[block];
        if (IsTrailer(block)) {
            // Keys of a trailer never leave the card.
            std::fill(content.begin(), content.begin() + 6, 0);
            std::fill(content.begin() + 10, content.end(), 0);
        }
        data.insert(data.end(), content.begin(), content.end());
    }
    ++session_.ReadCounter;
    // The read's MAC also covers the block number (2 bytes) and the count it was asked for.
    return AnswerWithMac(session_.ReadCounter, command + 1, 3, data.data(), data.size());
}

std::vector<uint8_t> MifarePlusCard::Write(const uint8_t* command, size_t length) {
    const uint8_t check = CheckSecureCommand(command, length, kWriteLength, session_.WriteCounter);
    if (check != mfp::kOk) return Refuse(check);
    const int block = Little16(command + 1);
    if (block >= BlockCount(memory_.Size)) return Refuse(mfp::kInvalidAddress);
    const int sector = SessionSector(session_.KeyAddress);
    if (SectorOfBlock(block) != sector || !SessionIsKeyB(session_.KeyAddress) || block == 0 ||
        IsTrailer(block)) {
        return Refuse(mfp::kNotAllowed);
    }
    std::copy(command + 3, command + 19, MutableMemory().Blocks[block].begin());
    ++session_.WriteCounter;
    return AnswerWithMac(session_.WriteCounter, nullptr, 0, nullptr, 0);
}

std::vector<uint8_t> MifarePlusCard::WriteKey(const uint8_t* command, size_t length) {
    const uint8_t check = CheckSecureCommand(command, length, kWriteLength, session_.WriteCounter);
    if (check != mfp::kOk) return Refuse(check);
    const uint16_t target = Little16(command + 1);
    if (!HasKeyAddress(memory_.Size, target)) return Refuse(mfp::kInvalidAddress);
    const int sector = SessionSector(session_.KeyAddress);
    if (SessionSector(target) != sector || !SessionIsKeyB(session_.KeyAddress)) {
        return Refuse(mfp::kNotAllowed);
    }
    // The key travels encrypted under Kenc, chained from TI and the counters.
    Block vector = ReaderDataVector(session_.Ti, session_.ReadCounter, session_.WriteCounter);
    uint8_t key[16];
    std::memcpy(key, command + 3, 16);
    CbcDecryptBlock(vector.data(), key, session_.Kenc.data());
    std::copy(key, key + 16, MutableMemory().Keys[target].begin());
    ++session_.WriteCounter;
    return AnswerWithMac(session_.WriteCounter, nullptr, 0, nullptr, 0);
}

}  // namespace tessel::vreader
