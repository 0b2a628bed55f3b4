// Frame writer and reader over 1 MB of mixed commands, beside the checksum alone and plain memcpy
// (the ceiling for any reader that copies the payload once).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "common/vxExtensibleStrings.h"
#include "net/vxSocketFraming.h"

namespace {

struct TCommand {
    uint16_t Id;
    TBytes Data;
};

// About 1 MB: many small extensible-string payloads, some chunk-sized ones and a few long ones.
const std::vector<TCommand>& MixedCommands() {
    static const std::vector<TCommand> commands = [] {
        std::vector<TCommand> out;
        std::mt19937 rng(42);
        size_t total = 0;
        for (int i = 0; total < (1u << 20); ++i) {
            TvxExtensibleStringSetter w;
            const int kind = i % 20;
            if (kind < 16) { // chat lines, states, small records
                w.SetInteger(1, int32_t(rng()));
                w.SetUnicodeString(2, u"participant DN " + IntToStr(i));
                w.SetBoolean(3, i % 2 == 0);
                TBytes blob(rng() % 200);
                for (auto& b : blob)
                    b = uint8_t(rng());
                w.SetByteArray(4, blob);
            } else {
                TBytes blob(kind < 19 ? 3000 + rng() % 6000 : 60000 + rng() % 100000);
                for (auto& b : blob)
                    b = uint8_t(rng());
                w.SetByteArray(5, blob);
            }
            out.push_back({uint16_t(1000 + kind), w.ToByteArray()});
            total += out.back().Data.size();
        }
        return out;
    }();
    return commands;
}

size_t PayloadBytes() {
    size_t n = 0;
    for (const auto& c : MixedCommands())
        n += c.Data.size();
    return n;
}

TBytes Encode(const std::vector<TCommand>& commands) {
    TBytes wire;
    wire.reserve(PayloadBytes() * 11 / 10);
    TTCPFrameWriter w;
    w.OnWrite = [&](const uint8_t* p, size_t n) {
        wire.insert(wire.end(), p, p + n);
        return int64_t(n);
    };
    for (const auto& c : commands) {
        w.SendCommand(c.Id, c.Data, false);
        w.Flush(); // as the writer thread does when its queue runs empty
    }
    return wire;
}

void BM_Memcpy(benchmark::State& state) {
    TBytes src(size_t(state.range(0)), 1), dst(size_t(state.range(0)));
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}

// One chunk-sized payload, in the given form.
void BM_HashBuffer64(benchmark::State& state) {
    const THashForm form = THashForm(state.range(0));
    if (!HashFormAvailable(form)) return state.SkipWithError("not available here");
    TBytes chunk(4089, 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(HashBuffer64(form, chunk.data(), chunk.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk.size()));
}

// The sixteen chunk payloads of one 64 KiB read at once.
void BM_HashBuffers64(benchmark::State& state) {
    const THashForm form = THashForm(state.range(0));
    if (!HashFormAvailable(form)) return state.SkipWithError("not available here");
    TBytes read(16 * 4096, 7);
    std::vector<const uint8_t*> buffers;
    std::vector<size_t> sizes;
    for (size_t i = 0; i < 16; ++i) {
        buffers.push_back(read.data() + i * 4096 + 4);
        sizes.push_back(4089);
    }
    uint32_t hashes[16];
    for (auto _ : state) {
        HashBuffers64(form, buffers.size(), buffers.data(), sizes.data(), hashes);
        benchmark::DoNotOptimize(hashes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 16 * 4089);
}

// Argument: the stage limit. Without a stage every command is flushed, as when the writer's queue runs empty
// after each; with one, commands follow back to back, as from a full queue.
void BM_FrameEncode(benchmark::State& state) {
    const auto& commands = MixedCommands();
    const size_t stage = size_t(state.range(0));
    TBytes sink(1 << 17);
    TTCPFrameWriter w(nullptr, stage);
    w.OnWrite = [&](const uint8_t* p, size_t n) {
        std::memcpy(sink.data(), p, std::min(n, sink.size()));
        return int64_t(n);
    };
    for (auto _ : state) {
        for (const auto& c : commands) {
            w.SendCommand(c.Id, c.Data, false);
            if (!stage) w.Flush();
        }
        w.Flush();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PayloadBytes()));
}

// Reads of up to 65,535 bytes copied into the reader's buffer, as the socket would deliver them.
void BM_FrameDecode(benchmark::State& state) {
    const TBytes wire = Encode(MixedCommands());
    size_t delivered = 0;
    for (auto _ : state) {
        TTCPFrameReader r;
        r.OnCommand = [&](uint16_t, TBytes&& b) { delivered += b.size(); };
        for (size_t pos = 0; pos < wire.size();) {
            const size_t n = std::min(r.ReceiveRoom(), wire.size() - pos);
            std::memcpy(r.ReceiveBuffer(), wire.data() + pos, n);
            r.Received(n);
            pos += n;
        }
    }
    if (delivered != size_t(state.iterations()) * PayloadBytes()) state.SkipWithError("lost commands");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PayloadBytes()));
    state.counters["wire_overhead_%"] = 100.0 * double(wire.size() - PayloadBytes()) / double(PayloadBytes());
}

void BM_PayloadIndex(benchmark::State& state) {
    const auto& commands = MixedCommands();
    TvxExtensibleStringGetter r;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& c : commands) {
            r.Initialize(c.Data);
            sum += r.GetInteger(1) + int64_t(r.GetByteArray(4).size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PayloadBytes()));
}

} // namespace

BENCHMARK(BM_Memcpy)->Arg(1 << 20)->Arg(64 << 20); // in cache, and from memory
BENCHMARK(BM_HashBuffer64)->Arg(hfScalar)->Arg(hfSSE2)->Arg(hfAVX2);
BENCHMARK(BM_HashBuffers64)->Arg(hfScalar)->Arg(hfSSE2)->Arg(hfAVX2);
BENCHMARK(BM_FrameEncode)->Arg(0)->Arg(64 << 10);
BENCHMARK(BM_FrameDecode);
BENCHMARK(BM_PayloadIndex);
BENCHMARK_MAIN();
