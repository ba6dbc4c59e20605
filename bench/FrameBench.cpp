/*
 * Times the framing work alone: building a request, taking a built frame in byte by byte, and
 * computing the check value. Each benchmark gets its input from SampleData before the timed loop
 * starts and no port is opened, so neither set-up nor line time enters the figures.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "link/Crc16.h"
#include "link/FrameCodec.h"

namespace tessel {
namespace {

// Data with every fourth byte needing an escape, as card replies often do.
std::vector<uint8_t> SampleData(size_t length) {
    std::vector<uint8_t> data(length);
    // The first eight bytes come out as FF 01 02 03 FF 05 06 07.
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i % 4 == 0 ? 0xFF : i);
    return data;
}

void BuildRequest(benchmark::State& state) {
    const auto data = SampleData(static_cast<size_t>(state.range(0)));
    uint8_t frame[kFrameBufferSize];
    uint8_t sequence = 0;
    for (auto _ : state) {
        // The sequence number moves on with each frame and wraps after 255, so successive frames
        // differ.
        benchmark::DoNotOptimize(
            BuildFrame(++sequence, 0x4A, data.data(), static_cast<uint32_t>(data.size()), frame));
        benchmark::ClobberMemory();
    }
    // Throughput here is in data bytes before framing; ReceiveReply counts the whole built frame.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BuildRequest)->Arg(0)->Arg(16)->Arg(kMaxRequestData);

void ReceiveReply(benchmark::State& state) {
    const auto data = SampleData(static_cast<size_t>(state.range(0)));
    uint8_t frame[kFrameBufferSize];
    const size_t length =
        BuildFrame(0x11, 0x4A, data.data(), static_cast<uint32_t>(data.size()), frame);
    // One receiver serves all passes, which keeps its construction out of the timing.
    FrameReceiver receiver;
    for (auto _ : state) {
        bool ended = false;
        for (size_t i = 0; i < length; ++i) ended = receiver.Push(frame[i]);
        benchmark::DoNotOptimize(ended);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}
BENCHMARK(ReceiveReply)->Arg(0)->Arg(16)->Arg(kMaxRequestData);

void Crc(benchmark::State& state) {
    const auto data = SampleData(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(FrameCheck(data.data(), data.size()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Crc)->Arg(16)->Arg(512);

}  // namespace
}  // namespace tessel
