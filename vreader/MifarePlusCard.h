#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "vreader/CardMemory.h"

namespace tessel::vreader {

// Mifare Plus status bytes the card answers with.
namespace mfp {
constexpr uint8_t kOk = 0x90;
constexpr uint8_t kAuthenticationError = 0x06;
constexpr uint8_t kInvalidMac = 0x08;
constexpr uint8_t kInvalidAddress = 0x09;
constexpr uint8_t kNotAllowed = 0x0B;
constexpr uint8_t kLengthError = 0x0C;
}  // namespace mfp

// A Mifare Plus card seen from inside: takes the information field of one I-block and gives the
// card's answer (status byte first). Level 0 takes Write Perso and Commit Perso; level 1 takes
// First Authenticate, the level 3 switch key moving it to level 3; level 3 takes First
// Authenticate and the MAC-protected Read, Write and encrypted key Write.
class MifarePlusCard {
  public:
    explicit MifarePlusCard(CardMemory memory);

    std::vector<uint8_t> Process(const uint8_t* command, size_t length);

    // The card lost power or was halted: any authentication is gone.
    void EndSession();

    const CardMemory& Memory() const { return memory_; }
    CardMemory& MutableMemory() {
        ++revision_;
        return memory_;
    }
    // Grows with every change of the memory, so a holder can tell when to save.
    uint64_t Revision() const { return revision_; }

  private:
    struct Session {
        bool Open = false;
        uint16_t KeyAddress = 0;
        AesKey Kenc{};
        AesKey Kmac{};
        uint8_t Ti[4]{};
        uint16_t ReadCounter = 0;
        uint16_t WriteCounter = 0;
    };
    struct PendingAuthentication {
        bool Active = false;
        bool KeyKnown = false;
        uint16_t KeyAddress = 0;
        AesKey Key{};
        uint8_t RndB[16]{};
        uint8_t ReaderCaps[6]{};
    };

    std::vector<uint8_t> WritePerso(const uint8_t* command, size_t length);
    std::vector<uint8_t> CommitPerso(size_t length);
    std::vector<uint8_t> AuthenticatePart1(const uint8_t* command, size_t length);
    std::vector<uint8_t> AuthenticatePart2(const uint8_t* command, size_t length);
    std::vector<uint8_t> Read(const uint8_t* command, size_t length);
    std::vector<uint8_t> Write(const uint8_t* command, size_t length);
    std::vector<uint8_t> WriteKey(const uint8_t* command, size_t length);

    // Checks what every secure command shares: level 3, an open session, the length and the
    // command MAC. Returns 0x90 or the status to answer.
    uint8_t CheckSecureCommand(const uint8_t* command, size_t length, size_t expected,
                               uint16_t counter);
    // The status alone; an error also ends the session.
    std::vector<uint8_t> Refuse(uint8_t status);
    // Status 0x90, payload and the response MAC over status, counter, TI, the command's header
    // (a read's block number and count; empty for writes) and payload.
    std::vector<uint8_t> AnswerWithMac(uint16_t counter, const uint8_t* header, size_t headerLength,
                                       const uint8_t* payload, size_t length);
    void RandomBytes(uint8_t* out, size_t length);

    CardMemory memory_;
    uint64_t revision_ = 0;
    Session session_;
    PendingAuthentication pending_;
    std::mt19937 random_;
};

}  // namespace tessel::vreader
