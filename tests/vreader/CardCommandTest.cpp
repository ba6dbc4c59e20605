// The reader's card commands and the virtual Mifare Plus card, driven by raw reader commands;
// the host side of every cryptographic exchange is computed here from the AES primitives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "card/Aes.h"
#include "link/FrameCodec.h"
#include "tests/support/CardBuilders.h"
#include "vreader/VirtualReader.h"

namespace tessel::vreader {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kOk = 0x90;
const AesKey kKey = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                     0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01};
const AesKey kOtherKey = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,
                          0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
const Bytes kUid7 = {0x04, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

Bytes Mac(const AesKey& key, Bytes message) {
    const size_t length = message.size();
    message.resize(std::max<size_t>(16, (length + 15) / 16 * 16));
    uint8_t reg[16];
    ComputeMac(reg, message.data(), static_cast<uint32_t>(length), key.data());
    return Bytes(reg, reg + 8);
}

void Append16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The host's end: reader commands in frames, and Mifare Plus commands in I-blocks.
class Host {
  public:
    VirtualReader Reader;

    struct Reply {
        std::optional<uint8_t> Status;  // a status frame
        Bytes Data;
    };

    Reply Command(uint8_t command, const Bytes& data) {
        uint8_t frame[kFrameBufferSize];
        const size_t length = BuildFrame(++sequence_, command, data.data(),
                                         static_cast<uint32_t>(data.size()), frame);
        Reader.HostWrote(frame, length);
        tessel::FrameReceiver receiver;
        uint8_t byte;
        uint32_t waited;
        while (Reader.HostRead(byte, 100, waited)) {
            if (!receiver.Push(byte)) continue;
            const uint8_t* bytes = receiver.Bytes();
            EXPECT_EQ(bytes[0], sequence_);
            if (bytes[1] == 0x2A) return Reply{bytes[2], {}};
            EXPECT_EQ(bytes[1], command);
            return Reply{std::nullopt, Bytes(bytes + 2, bytes + receiver.Count() - 2)};
        }
        ADD_FAILURE() << "no reply";
        return Reply{0xFF, {}};
    }

    Reply Activate() {
        const Reply detect = Command(0x45, {0x00});
        if (detect.Status) return detect;
        pcb_ = 0x02;
        return Command(0x4A, {0x01, 0xE0, 0x70});
    }

    // The card's answer to one Mifare Plus command; status byte first. Empty when the reader
    // answered with a status frame.
    Bytes Card(const Bytes& command) {
        Bytes data{0x01, pcb_};
        data.insert(data.end(), command.begin(), command.end());
        const Reply reply = Command(0x4A, data);
        const uint8_t sent = pcb_;
        pcb_ ^= 0x01;
        if (reply.Status || reply.Data.empty()) return {};
        EXPECT_EQ(reply.Data[0], sent);
        return Bytes(reply.Data.begin() + 1, reply.Data.end());
    }

    uint8_t WritePerso(uint16_t address, const AesKey& data) {
        Bytes command{0xA8};
        Append16(command, address);
        command.insert(command.end(), data.begin(), data.end());
        const Bytes answer = Card(command);
        return answer.empty() ? 0 : answer[0];
    }

    // First Authenticate, both parts, checked from the host's side.
    struct Session {
        AesKey Kenc, Kmac;
        uint8_t Ti[4];
        uint16_t ReadCounter = 0, WriteCounter = 0;
    };
    // The session MAC over a code, a counter, TI and the bytes that follow them.
    static Bytes SessionMac(const Session& s, uint8_t code, uint16_t counter,
                            Bytes::const_iterator first, Bytes::const_iterator last) {
        Bytes input{code};
        Append16(input, counter);
        input.insert(input.end(), s.Ti, s.Ti + 4);
        input.insert(input.end(), first, last);
        return Mac(s.Kmac, input);
    }

    // The failing status, or 0x90 with the session.
    uint8_t Authenticate(uint16_t address, const AesKey& key, Session* session = nullptr) {
        Bytes part1{0x70};
        Append16(part1, address);
        part1.insert(part1.end(), {0x06, 0x29, 0x06, 0x34, 0x10, 0x01, 0x04});
        Bytes answer = Card(part1);
        if (answer.size() != 17 || answer[0] != kOk) return answer.empty() ? 0 : answer[0];
        uint8_t chain[16]{};
        uint8_t rndB[16];
        std::memcpy(rndB, answer.data() + 1, 16);
        CbcDecryptBlock(chain, rndB, key.data());

        uint8_t rndA[16];
        for (int i = 0; i < 16; ++i) rndA[i] = static_cast<uint8_t>(0x30 + 7 * i);
        uint8_t part2[33] = {0x72};
        std::memcpy(part2 + 1, rndA, 16);
        for (int i = 0; i < 16; ++i) part2[17 + i] = rndB[(i + 1) % 16];
        uint8_t sendChain[16]{};
        CbcEncryptBlock(sendChain, part2 + 1, key.data());
        CbcEncryptBlock(sendChain, part2 + 17, key.data());
        answer = Card(Bytes(part2, part2 + 33));
        if (answer.size() != 33 || answer[0] != kOk) return answer.empty() ? 0 : answer[0];
        uint8_t receiveChain[16]{};
        CbcDecryptBlock(receiveChain, answer.data() + 1, key.data());
        CbcDecryptBlock(receiveChain, answer.data() + 17, key.data());
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(answer[5 + i], rndA[(i + 1) % 16]) << "rotated RndA byte " << i;
        }
        if (session) {
            std::memcpy(session->Ti, answer.data() + 1, 4);
            session->Kenc = SessionKey(key, rndA, rndB, 11, 4, 0x11);
            session->Kmac = SessionKey(key, rndA, rndB, 7, 0, 0x22);
        }
        return kOk;
    }

    Bytes Read(Session& s, uint8_t block, bool spoilMac = false) {
        Bytes command{0x33, block, 0x00, 0x01};
        Bytes mac = SessionMac(s, 0x33, s.ReadCounter, command.begin() + 1, command.end());
        if (spoilMac) mac[0] ^= 0x01;
        command.insert(command.end(), mac.begin(), mac.end());
        ++s.ReadCounter;
        const Bytes answer = Card(command);
        if (answer.size() == 25) {
            // The card's MAC: status, the advanced read counter, TI, block number and count,
            // the data.
            Bytes covered(command.begin() + 1, command.begin() + 4);
            covered.insert(covered.end(), answer.begin() + 1, answer.begin() + 17);
            EXPECT_EQ(Bytes(answer.begin() + 17, answer.end()),
                      SessionMac(s, kOk, s.ReadCounter, covered.begin(), covered.end()));
        }
        return answer;
    }

    // Write (0xA3) of a block, or the encrypted key write (0xA1) when key is given.
    uint8_t Write(Session& s, uint16_t target, const Block& data, bool encrypt = false,
                  bool spoilMac = false) {
        Bytes command{static_cast<uint8_t>(encrypt ? 0xA1 : 0xA3)};
        Append16(command, target);
        Block payload = data;
        if (encrypt) {
            uint8_t iv[16];
            std::memcpy(iv, s.Ti, 4);
            for (int i = 0; i < 3; ++i) {
                iv[4 + 4 * i] = static_cast<uint8_t>(s.ReadCounter);
                iv[5 + 4 * i] = static_cast<uint8_t>(s.ReadCounter >> 8);
                iv[6 + 4 * i] = static_cast<uint8_t>(s.WriteCounter);
                iv[7 + 4 * i] = static_cast<uint8_t>(s.WriteCounter >> 8);
            }
            CbcEncryptBlock(iv, payload.data(), s.Kenc.data());
        }
        command.insert(command.end(), payload.begin(), payload.end());
        Bytes mac = SessionMac(s, command[0], s.WriteCounter, command.begin() + 1, command.end());
        if (spoilMac) mac[7] ^= 0x80;
        command.insert(command.end(), mac.begin(), mac.end());
        ++s.WriteCounter;
        const Bytes answer = Card(command);
        if (answer.size() == 9) {
            EXPECT_EQ(Bytes(answer.begin() + 1, answer.end()),
                      SessionMac(s, kOk, s.WriteCounter, answer.end(), answer.end()));
        }
        return answer.empty() ? 0 : answer[0];
    }

  private:
    static AesKey SessionKey(const AesKey& key, const uint8_t* a, const uint8_t* b, int first,
                             int mixed, uint8_t constant) {
        uint8_t input[16];
        for (int i = 0; i < 5; ++i) {
            input[i] = a[first + i];
            input[5 + i] = b[first + i];
            input[10 + i] = a[mixed + i] ^ b[mixed + i];
        }
        input[15] = constant;
        uint8_t chain[16]{};
        CbcEncryptBlock(chain, input, key.data());
        AesKey out;
        std::copy(input, input + 16, out.begin());
        return out;
    }

    uint8_t sequence_ = 0;
    uint8_t pcb_ = 0x02;
};

CardMemory Level3Card(CardSize size = CardSize::FourK) {
    CardMemory memory = test::Level3Card(kKey, kUid7, size);
    test::SetCardLevelKeys(memory, kKey);
    return memory;
}

Block Pattern(uint8_t seed) {
    Block block;
    for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(seed + i);
    return block;
}

TEST(CardPresence, DetectReportsAtqaSakAndUidAndWakesAHaltedCard) {
    struct Case {
        CardSize Size;
        Bytes Uid;
        Bytes Expected;
    };
    const Case cases[] = {
        {CardSize::FourK, kUid7, {0x42, 0x00, 0x20, 0x04, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}},
        {CardSize::TwoK, {0xA1, 0xB2, 0xC3, 0xD4}, {0x04, 0x00, 0x20, 0xA1, 0xB2, 0xC3, 0xD4}},
        {CardSize::FourK,
         Bytes(10, 0x5C),
         {0x82, 0x00, 0x20, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C}},
    };
    for (const Case& c : cases) {
        Host host;
        EXPECT_EQ(host.Command(0x45, {0x00}).Status, 0x06);
        host.Reader.PutCard(FactoryFreshCard(c.Size, c.Uid));
        EXPECT_EQ(host.Command(0x45, {0x00}).Data, c.Expected);
        EXPECT_FALSE(host.Command(0x22, {}).Status);
        EXPECT_EQ(host.Command(0x45, {0x00}).Data, c.Expected);
    }
}

TEST(CardPresence, IBlocksNeedRatsAndEchoTheBlockNumber) {
    Host host;
    host.Reader.PutCard(FactoryFreshCard(CardSize::FourK, kUid7));
    EXPECT_EQ(host.Command(0x4A, {0x01, 0x02, 0xAA}).Status, 0x06);
    ASSERT_FALSE(host.Command(0x45, {0x00}).Status);
    EXPECT_EQ(host.Command(0x4A, {0x01, 0x02, 0xAA}).Status, 0x06);
    const Host::Reply ats = host.Command(0x4A, {0x01, 0xE0, 0x70});
    ASSERT_FALSE(ats.Status);
    EXPECT_EQ(ats.Data.size(), ats.Data.at(0));  // TL counts the whole ATS
    EXPECT_EQ(host.Command(0x4A, {0x01, 0x02, 0x00}).Data, (Bytes{0x02, 0x0B}));
    EXPECT_EQ(host.Command(0x4A, {0x01, 0x03, 0x00}).Data, (Bytes{0x03, 0x0B}));
    host.Command(0x22, {});
    EXPECT_EQ(host.Command(0x4A, {0x01, 0x02, 0x00}).Status, 0x06);
}

TEST(Personalisation, LevelZeroTakesWritePersoThenCommitsToLevelOne) {
    Host host;
    auto card = std::make_shared<MifarePlusCard>(FactoryFreshCard(CardSize::FourK, kUid7));
    host.Reader.PutCard(card);
    ASSERT_FALSE(host.Activate().Status);
    EXPECT_EQ(host.Authenticate(0x4000, kKey), 0x0B);
    EXPECT_EQ(host.WritePerso(0x4000, kKey), kOk);
    EXPECT_EQ(host.WritePerso(0x404F, kOtherKey), kOk);
    EXPECT_EQ(host.WritePerso(0x9003, kKey), kOk);
    EXPECT_EQ(host.WritePerso(0x00FF, Pattern(1)), kOk);
    EXPECT_EQ(host.WritePerso(0x0000, Pattern(1)), 0x09);
    EXPECT_EQ(host.WritePerso(0x4050, kKey), 0x09);
    EXPECT_EQ(host.WritePerso(0x9005, kKey), 0x09);
    EXPECT_EQ(host.Card({0xA8, 0x00, 0x40}), (Bytes{0x0C}));
    EXPECT_EQ(card->Memory().Keys.at(0x4000), kKey);
    EXPECT_EQ(card->Memory().Keys.at(0x404F), kOtherKey);
    EXPECT_EQ(card->Memory().Blocks[255], Pattern(1));
    EXPECT_EQ(card->Memory().Keys.count(0x4001), 0u);

    EXPECT_EQ(host.Card({0xAA}), (Bytes{kOk}));
    EXPECT_EQ(card->Memory().SecurityLevel, 1);
    EXPECT_EQ(host.WritePerso(0x4000, kOtherKey), 0x0B);
    EXPECT_EQ(host.Card({0xAA}), (Bytes{0x0B}));
    EXPECT_EQ(card->Memory().Keys.at(0x4000), kKey);
    EXPECT_EQ(host.Command(0x45, {0x00}).Data.at(2), 0x18);  // level 1 SAK of a 4K card
}

TEST(Personalisation, TwoKCardLacksTheUpperSectors) {
    Host host;
    host.Reader.PutCard(FactoryFreshCard(CardSize::TwoK, kUid7));
    ASSERT_FALSE(host.Activate().Status);
    EXPECT_EQ(host.WritePerso(0x403F, kKey), kOk);
    EXPECT_EQ(host.WritePerso(0x4040, kKey), 0x09);
    EXPECT_EQ(host.WritePerso(127, Pattern(2)), kOk);
    EXPECT_EQ(host.WritePerso(143, Pattern(2)), 0x09);
    host.Reader.PutCard(Level3Card(CardSize::TwoK));
    ASSERT_FALSE(host.Activate().Status);
    EXPECT_EQ(host.Authenticate(0x403F, kKey), kOk);
    EXPECT_EQ(host.Authenticate(0x4041, kKey), 0x09);
}

TEST(Personalisation, LevelSwitchNeedsTheSwitchKey) {
    Host host;
    CardMemory memory = FactoryFreshCard(CardSize::FourK, kUid7);
    memory.SecurityLevel = 1;
    memory.Keys[0x9003] = kKey;
    memory.Keys[0x4000] = kKey;
    auto card = std::make_shared<MifarePlusCard>(memory);
    host.Reader.PutCard(card);
    ASSERT_FALSE(host.Activate().Status);
    EXPECT_EQ(host.Authenticate(0x9003, kOtherKey), 0x06);
    EXPECT_EQ(card->Memory().SecurityLevel, 1);
    EXPECT_EQ(host.Authenticate(0x9001, kKey), 0x06);  // never written
    EXPECT_EQ(host.Authenticate(0x5000, kKey), 0x09);
    EXPECT_EQ(host.Authenticate(0x9003, kKey), kOk);
    EXPECT_EQ(card->Memory().SecurityLevel, 3);
    ASSERT_FALSE(host.Activate().Status);
    EXPECT_EQ(host.Authenticate(0x9003, kKey), 0x09);
    EXPECT_EQ(host.Authenticate(0x4000, kKey), kOk);
}

TEST(SecureMessaging, WriteThenReadBackWithCountersAndMacs) {
    Host host;
    auto card = std::make_shared<MifarePlusCard>(Level3Card());
    host.Reader.PutCard(card);
    ASSERT_FALSE(host.Activate().Status);
    Host::Session s;
    ASSERT_EQ(host.Authenticate(0x4005, kKey, &s), kOk);
    EXPECT_EQ(host.Read(s, 8).at(0), kOk);
    EXPECT_EQ(host.Read(s, 9).at(0), kOk);
    EXPECT_EQ(host.Write(s, 9, Pattern(0x40)), kOk);
    EXPECT_EQ(host.Write(s, 10, Pattern(0x50)), kOk);
    const Bytes answer = host.Read(s, 9);
    ASSERT_EQ(answer.size(), 25u);
    const Block written = Pattern(0x40);
    EXPECT_EQ(Bytes(answer.begin() + 1, answer.begin() + 17),
              Bytes(written.begin(), written.end()));
    EXPECT_EQ(card->Memory().Blocks[10], Pattern(0x50));
}

TEST(SecureMessaging, WrongMacIsRefusedAndEndsTheSession) {
    for (bool write : {false, true}) {
        Host host;
        auto card = std::make_shared<MifarePlusCard>(Level3Card());
        host.Reader.PutCard(card);
        ASSERT_FALSE(host.Activate().Status);
        Host::Session s;
        ASSERT_EQ(host.Authenticate(0x4003, kKey, &s), kOk);
        if (write) {
            EXPECT_EQ(host.Write(s, 5, Pattern(7), false, true), 0x08);
            EXPECT_EQ(card->Memory().Blocks[5], Block{});
        } else {
            EXPECT_EQ(host.Read(s, 5, true), (Bytes{0x08}));
        }
        EXPECT_EQ(host.Read(s, 5), (Bytes{0x0B}));
    }
}

TEST(SecureMessaging, AccessFollowsTheAuthenticatedSectorAndKey) {
    struct Case {
        const char* Name;
        uint16_t KeyAddress;
        bool IsRead;
        uint8_t Block;
        uint8_t Expected;
    };
    const Case cases[] = {
        {"read with key A", 0x4002, true, 4, kOk},
        {"write with key A", 0x4002, false, 4, 0x0B},
        {"write with key B", 0x4003, false, 4, kOk},
        {"write outside the sector", 0x4003, false, 8, 0x0B},
        {"read outside the sector", 0x4003, true, 8, 0x0B},
        {"write a trailer", 0x4003, false, 7, 0x0B},
        {"write block 0", 0x4001, false, 0, 0x0B},
        {"write in a big sector", 0x4041, false, 128 + 14, kOk},
        {"write the big sector's trailer", 0x4041, false, 128 + 15, 0x0B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Host host;
        auto card = std::make_shared<MifarePlusCard>(Level3Card());
        host.Reader.PutCard(card);
        ASSERT_FALSE(host.Activate().Status);
        Host::Session s;
        ASSERT_EQ(host.Authenticate(c.KeyAddress, kKey, &s), kOk);
        const Block before = card->Memory().Blocks[c.Block];
        const uint8_t result =
            c.IsRead ? host.Read(s, c.Block).at(0) : host.Write(s, c.Block, Pattern(0x77));
        EXPECT_EQ(result, c.Expected);
        if (!c.IsRead && c.Expected != kOk) {
            EXPECT_EQ(card->Memory().Blocks[c.Block], before);
        }
    }
}

TEST(SecureMessaging, TrailerReadsWithoutItsKeys) {
    Host host;
    host.Reader.PutCard(Level3Card());
    ASSERT_FALSE(host.Activate().Status);
    Host::Session s;
    ASSERT_EQ(host.Authenticate(0x4000, kKey, &s), kOk);
    const Bytes answer = host.Read(s, 3);
    ASSERT_EQ(answer.size(), 25u);
    EXPECT_EQ(Bytes(answer.begin() + 1, answer.begin() + 17),
              (Bytes{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69, 0, 0, 0, 0, 0, 0}));
}

TEST(SecureMessaging, KeyWriteTakesEffectAtTheNextAuthentication) {
    Host host;
    auto card = std::make_shared<MifarePlusCard>(Level3Card());
    host.Reader.PutCard(card);
    ASSERT_FALSE(host.Activate().Status);
    Host::Session s;
    ASSERT_EQ(host.Authenticate(0x4003, kKey, &s), kOk);
    EXPECT_EQ(host.Read(s, 4).at(0), kOk);
    EXPECT_EQ(host.Write(s, 0x4003, kOtherKey, true), kOk);
    EXPECT_EQ(card->Memory().Keys.at(0x4003), kOtherKey);
    EXPECT_EQ(host.Write(s, 5, Pattern(3)), kOk);  // the running session stays
    EXPECT_EQ(host.Write(s, 0x4005, kOtherKey, true), 0x0B);
    EXPECT_EQ(host.Authenticate(0x4003, kKey), 0x06);
    EXPECT_EQ(host.Authenticate(0x4003, kOtherKey, &s), kOk);
    s.ReadCounter = s.WriteCounter = 0;
    EXPECT_EQ(host.Write(s, 0x4002, kOtherKey, true), kOk);
    EXPECT_EQ(card->Memory().Keys.at(0x4002), kOtherKey);
}

TEST(CardFaults, CardLeavesBeforeOrAfterACommand) {
    for (bool executed : {false, true}) {
        Host host;
        auto card = std::make_shared<MifarePlusCard>(FactoryFreshCard(CardSize::FourK, kUid7));
        host.Reader.PutCard(card);
        ASSERT_FALSE(host.Activate().Status);
        const uint32_t next = host.Reader.CardCommands() + 1;
        if (executed) {
            host.Reader.CardLeavesAfterCardCommand(next);
        } else {
            host.Reader.CardLeavesBeforeCardCommand(next);
        }
        EXPECT_EQ(host.WritePerso(0x4000, kKey), 0);  // status frame 06, no card answer
        EXPECT_EQ(card->Memory().Keys.count(0x4000), executed ? 1u : 0u);
        EXPECT_EQ(host.Command(0x45, {0x00}).Status, 0x06);
        host.Reader.PutCard(card);
        EXPECT_FALSE(host.Activate().Status);
    }
}

TEST(CardFaults, TearingAndForcedAnswers) {
    Host host;
    auto card = std::make_shared<MifarePlusCard>(FactoryFreshCard(CardSize::FourK, kUid7));
    host.Reader.PutCard(card);
    ASSERT_FALSE(host.Activate().Status);
    host.Reader.AnswerWritePersoNumber(2, 0x0B);
    host.Reader.AnswerWritePersoAt(0x9002, 0x6A);
    host.Reader.AnswerCommitPerso(0x09);
    EXPECT_EQ(host.WritePerso(0x4000, kKey), kOk);
    EXPECT_EQ(host.WritePerso(0x4001, kKey), 0x0B);
    EXPECT_EQ(host.WritePerso(0x9002, kKey), 0x6A);
    EXPECT_EQ(host.Card({0xAA}), (Bytes{0x09}));
    EXPECT_EQ(card->Memory().Keys.count(0x4001) + card->Memory().Keys.count(0x9002), 0u);
    EXPECT_EQ(card->Memory().SecurityLevel, 0);
    host.Reader.ClearFaults();
    host.Reader.RemoveCardAfterCardCommands(2);
    EXPECT_EQ(host.WritePerso(0x4002, kKey), kOk);
    EXPECT_EQ(host.WritePerso(0x4003, kKey), kOk);
    EXPECT_EQ(host.WritePerso(0x4004, kKey), 0);
    EXPECT_EQ(host.Reader.CardInField(), nullptr);
}

// A forged answer comes in the card's own I-block, so the host cannot tell it by its form; the
// card never sees the command, and its session goes on from where it was.
TEST(CardFaults, ForgedAnswerLooksLikeTheCardsButNeverReachesIt) {
    using Forgery = VirtualReader::Forgery;
    for (Forgery forgery : {Forgery::WrongMac, Forgery::StatusOnly}) {
        for (bool write : {true, false}) {
            SCOPED_TRACE((forgery == Forgery::WrongMac ? "wrong MAC, " : "status only, ") +
                         std::string(write ? "write" : "read"));
            Host host;
            auto card = std::make_shared<MifarePlusCard>(Level3Card());
            host.Reader.PutCard(card);
            ASSERT_FALSE(host.Activate().Status);
            Host::Session s;
            ASSERT_EQ(host.Authenticate(0x4005, kKey, &s), kOk);
            host.Reader.ForgeAnswerInFrame(host.Reader.FramesReceived() + 1, forgery);
            Bytes command = write ? Bytes{0xA3, 9, 0} : Bytes{0x33, 9, 0, 1};
            if (write) command.insert(command.end(), 16, 0x5A);
            const uint16_t counter = write ? s.WriteCounter : s.ReadCounter;
            const Bytes mac =
                Host::SessionMac(s, command[0], counter, command.begin() + 1, command.end());
            command.insert(command.end(), mac.begin(), mac.end());
            const Bytes answer = host.Card(command);  // checks the card's block number
            const size_t length = forgery == Forgery::StatusOnly ? 1 : write ? 9 : 25;
            ASSERT_EQ(answer.size(), length);
            EXPECT_EQ(answer[0], kOk);
            if (length > 1) {
                Bytes covered = write ? Bytes{} : Bytes{9, 0, 1};
                covered.insert(covered.end(), answer.begin() + 1, answer.end() - 8);
                EXPECT_NE(Bytes(answer.end() - 8, answer.end()),
                          Host::SessionMac(s, kOk, counter + 1, covered.begin(), covered.end()));
            }
            EXPECT_EQ(card->Memory().Blocks[9], Block{});
            // The card's counters did not move: the same command, sent for real, is taken.
            EXPECT_EQ(host.Write(s, 9, Pattern(0x40)), kOk);
            EXPECT_EQ(card->Memory().Blocks[9], Pattern(0x40));
        }
    }
}

TEST(CardFaults, LevelSwitchWithAChosenStatusIsNotCarriedOut) {
    Host host;
    CardMemory memory = FactoryFreshCard(CardSize::FourK, kUid7);
    memory.SecurityLevel = 1;
    memory.Keys[0x9003] = kKey;
    auto card = std::make_shared<MifarePlusCard>(memory);
    host.Reader.PutCard(card);
    ASSERT_FALSE(host.Activate().Status);
    host.Reader.AnswerLevelSwitch(0x09);
    EXPECT_EQ(host.Authenticate(0x9003, kKey), 0x09);
    EXPECT_EQ(card->Memory().SecurityLevel, 1);
}

}  // namespace
}  // namespace tessel::vreader
