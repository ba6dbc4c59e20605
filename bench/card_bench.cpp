#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "card/Aes.h"
#include "card/CardChannel.h"
#include "card/CardPresence.h"
#include "card/SecureSession.h"
#include "link/ReaderLink.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MemoryPort.h"
#include "vreader/CardMemory.h"
#include "vreader/VirtualReader.h"

namespace tessel {
namespace {

void AesBlock(benchmark::State& state) {
    uint8_t block[16] = {0x00, 0x11, 0x22, 0x33};
    const uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16};
    for (auto _ : state) {
        uint8_t working[16];
        std::memcpy(working, key, 16);
        AesEncrypt(block, working);
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(AesBlock);

void AesBlockDecrypt(benchmark::State& state) {
    uint8_t block[16] = {0x00, 0x11, 0x22, 0x33};
    const uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16};
    for (auto _ : state) {
        AesDecrypt(block, key);
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(AesBlockDecrypt);

// The length of every write's MAC input.
void Cmac25Bytes(benchmark::State& state) {
    const uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16};
    uint8_t reg[16];
    for (auto _ : state) {
        uint8_t message[32] = {0xA3, 0x01, 0x00};
        ComputeMac(reg, message, 25, key);
        benchmark::DoNotOptimize(reg);
    }
}
BENCHMARK(Cmac25Bytes);

// One First Authenticate against the in-process virtual card: host time only, as the manual
// clock stands in for the 20 ms pauses of the four frames.
void FullAuthentication(benchmark::State& state) {
    test::ManualClock clock;
    test::MemoryPortProvider ports(clock);
    vreader::VirtualReader reader;
    ports.Attach(1, reader);
    vreader::CardMemory memory =
        vreader::FactoryFreshCard(vreader::CardSize::FourK, {0x04, 0x11, 0x22, 0x33});
    memory.SecurityLevel = 3;
    memory.Keys[0x4003].fill(0x66);
    reader.PutCard(memory);
    ReaderLink link(&ports, &clock);
    CardChannel channel(link);
    uint8_t key[16];
    std::memset(key, 0x66, sizeof key);
    SetKeySlot(channel, 6, key);
    ActivateCard(channel);
    for (auto _ : state) {
        if (!AuthenticateWithKey(channel, KeySlot(channel, 6).data(), 0x4003).Ok()) {
            state.SkipWithError("authentication failed");
            break;
        }
    }
}
BENCHMARK(FullAuthentication);

}  // namespace
}  // namespace tessel
