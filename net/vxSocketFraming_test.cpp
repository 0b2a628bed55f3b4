#include "net/vxSocketFraming.h"
#include "testing/ExpectLoggedExceptions.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <thread>

#include "net/vxSocketCommon.h"

namespace {

TBytes Text(const char* s) {
    return TBytes(s, s + std::strlen(s));
}

TBytes Pattern(size_t n, uint32_t seed) {
    TBytes b(n);
    for (auto& c : b) {
        seed = seed * 1664525 + 1013904223;
        c = uint8_t(seed >> 24);
    }
    return b;
}

// A raw chunk as a peer might send it, checksum computed or given.
TBytes Chunk(uint16_t field, const TBytes& payload, int checksum = -1) {
    const uint16_t sum = checksum >= 0 ? uint16_t(checksum) : uint16_t(HashBuffer64(payload.data(), payload.size()));
    TBytes c = {uint8_t(field), uint8_t(field >> 8), uint8_t(sum), uint8_t(sum >> 8)};
    c.insert(c.end(), payload.begin(), payload.end());
    c.insert(c.end(), {'E', 'O', 'S'});
    return c;
}

TBytes Prefix(uint32_t total) {
    return {0x0A, 0x20, 0x04, uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16), uint8_t(total >> 24)};
}

TBytes Cat(std::initializer_list<TBytes> parts) {
    TBytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Wire {
    TSendRate Rate;
    TTCPFrameWriter Writer{&Rate};
    TBytes Bytes;
    int Writes = 0;
    Wire() {
        Writer.OnWrite = [this](const uint8_t* p, size_t n) {
            ++Writes;
            Bytes.insert(Bytes.end(), p, p + n);
            return int64_t(n);
        };
    }
    TBytes Send(uint16_t id, const TBytes& data) {
        Writer.SendCommand(id, data, false);
        Writer.Flush();
        return Bytes;
    }
};

struct Sink {
    TTCPFrameReader Reader;
    std::vector<std::pair<uint16_t, TBytes>> Commands;
    std::vector<uint16_t> Corrupt;
    std::vector<bool> Tests;
    Sink() {
        Reader.OnCommand = [this](uint16_t id, TBytes&& b) { Commands.emplace_back(id, std::move(b)); };
        Reader.OnDataCorrupt = [this](uint16_t id) { Corrupt.push_back(id); };
        Reader.OnTest = [this](bool start) { Tests.push_back(start); };
    }
    // Feeds the bytes in reads of at most `step` bytes.
    void Feed(const TBytes& b, size_t step = SIZE_MAX) {
        for (size_t pos = 0; pos < b.size();) {
            const size_t n = std::min({step, b.size() - pos, Reader.ReceiveRoom()});
            ASSERT_GT(n, 0u) << "receive buffer full";
            std::memcpy(Reader.ReceiveBuffer(), b.data() + pos, n);
            Reader.Received(n);
            pos += n;
        }
    }
};

struct SplitChunk {
    uint16_t Field;
    TBytes Payload;
};

std::vector<SplitChunk> Chunks(const TBytes& wire) {
    std::vector<SplitChunk> out;
    size_t start = 0;
    while (start + 7 <= wire.size()) {
        size_t e = start + 4;
        while (e + 3 <= wire.size() && std::memcmp(wire.data() + e, "EOS", 3) != 0)
            ++e;
        out.push_back({uint16_t(wire[start] | wire[start + 1] << 8),
                       TBytes(wire.begin() + ptrdiff_t(start + 4), wire.begin() + ptrdiff_t(e))});
        start = e + 3;
    }
    return out;
}

} // namespace

TEST(Framing, ChecksumVectors) {
    EXPECT_EQ(HashBuffer64("abc", 3), 0x94CE490Au);
    EXPECT_EQ(HashBuffer64("", 0), 0u);
    // the zero padding of the tail block: trailing zero bytes within one block do not change the hash
    const uint8_t padded[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    EXPECT_EQ(HashBuffer64(padded, 8), 0x94CE490Au);
    EXPECT_NE(HashBuffer64(padded, 8), HashBuffer64("abcdefgh", 8));
}

// Every vector form against the plain one: every tail length, unaligned starts, and batches whose buffers
// end at different times so that lanes are refilled and run out unevenly.
TEST(Framing, ChecksumFormsAgree) {
    std::mt19937 rng(20240501);
    TBytes data(70000);
    for (auto& b : data)
        b = uint8_t(rng());
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 130; ++n)
        lengths.push_back(n);
    for (size_t n : {1023, 1024, 1031, 4082, 4088, 4089, 4090, 4095, 4096, 65535, 65536, 69631})
        lengths.push_back(n);
    for (THashForm form : {hfScalar, hfSSE2, hfAVX2}) {
        if (!HashFormAvailable(form)) continue;
        SCOPED_TRACE(int(form));
        EXPECT_EQ(HashBuffer64(form, "abc", 3), 0x94CE490Au);
        for (size_t n : lengths)
            for (size_t offset = 0; offset < 8; ++offset)
                ASSERT_EQ(HashBuffer64(form, data.data() + offset, n), HashBuffer64(hfScalar, data.data() + offset, n))
                    << "length " << n << " offset " << offset;
        for (size_t count = 0; count <= 40; ++count) {
            std::vector<const uint8_t*> buffers;
            std::vector<size_t> sizes;
            for (size_t i = 0; i < count; ++i) {
                // mostly chunk-sized buffers, some tiny ones, at any alignment
                const size_t n = rng() % 4 == 0 ? rng() % 40 : rng() % 4097;
                buffers.push_back(data.data() + rng() % (data.size() - n));
                sizes.push_back(n);
            }
            std::vector<uint32_t> hashes(count + 1, 0xDEADBEEF);
            HashBuffers64(form, count, buffers.data(), sizes.data(), hashes.data());
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(hashes[i], HashBuffer64(hfScalar, buffers[i], sizes[i]))
                    << "batch " << count << " item " << i;
            EXPECT_EQ(hashes[count], 0xDEADBEEF); // nothing written past the last
        }
    }
    EXPECT_EQ(HashBuffer64(data.data(), 4089), HashBuffer64(hfScalar, data.data(), 4089));
}

TEST(Framing, SmallCommandsOnTheWire) {
    Wire w;
    EXPECT_EQ(w.Send(1503, Text("abc")), TBytes({0xDF, 0x85, 0x0A, 0x49, 0x61, 0x62, 0x63, 0x45, 0x4F, 0x53}));
    EXPECT_EQ(w.Rate.GetBps(1, 1503), 80); // every chunk is counted with its length

    Wire empty;
    EXPECT_EQ(empty.Send(1234, {}), TBytes({0xD2, 0x84, 0x00, 0x00, 'E', 'O', 'S'}));
    Sink s;
    s.Feed(Cat({w.Bytes, empty.Bytes}));
    ASSERT_EQ(s.Commands.size(), 2u);
    EXPECT_EQ(s.Commands[0], std::make_pair(uint16_t(1503), Text("abc")));
    EXPECT_EQ(s.Commands[1], std::make_pair(uint16_t(1234), TBytes{}));
    EXPECT_EQ(s.Reader.GetFill(), 0u);
}

TEST(Framing, SmallCommandsWaitForTheFlush) {
    Wire w;
    for (int i = 0; i < 50; ++i)
        w.Writer.SendCommand(uint16_t(200 + i), Text("payload"), false);
    EXPECT_EQ(w.Writes, 0);
    EXPECT_EQ(w.Writer.GetBufferedBytes(), 50u * 14);
    w.Writer.Flush();
    EXPECT_LE(w.Writes, 2);
    Sink s;
    s.Feed(w.Bytes);
    ASSERT_EQ(s.Commands.size(), 50u);
    EXPECT_EQ(s.Commands[49].first, 249);
}

TEST(Framing, SplitAt4089And4090Bytes) {
    const TBytes fits(4089, 'x'), over(4090, 'y');
    Wire a;
    const auto one = Chunks(a.Send(300, fits));
    ASSERT_EQ(a.Bytes.size(), 4096u);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Field, 300 | cLastChunk);
    EXPECT_EQ(one[0].Payload, fits); // no size prefix

    Wire b;
    const auto two = Chunks(b.Send(300, over));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(b.Bytes.size(), 4096u + 15);
    EXPECT_EQ(two[0].Field, 300);
    EXPECT_EQ(TBytes(two[0].Payload.begin(), two[0].Payload.begin() + 7), Prefix(4090));
    EXPECT_EQ(two[0].Payload.size(), 7u + 4082);
    EXPECT_EQ(two[1].Field, 300 | cLastChunk);
    EXPECT_EQ(two[1].Payload.size(), 8u);

    Sink s;
    s.Feed(Cat({a.Bytes, b.Bytes}));
    ASSERT_EQ(s.Commands.size(), 2u);
    EXPECT_EQ(s.Commands[0].second, fits);
    EXPECT_EQ(s.Commands[1].second, over);
}

TEST(Framing, TerminatorInsideACommand) {
    const TBytes small = Text("abcEOSdef");
    TBytes large = Pattern(20000, 1);
    for (size_t at : {size_t(0), size_t(5000), size_t(5002), size_t(12000), size_t(19997)})
        std::memcpy(&large[at], "EOS", 3);
    Wire w;
    const auto chunks = Chunks(w.Send(400, small));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].Payload, Text("abcE")); // cut right after the "E"
    EXPECT_EQ(chunks[1].Payload, Text("OSdef"));
    w.Writer.SendCommand(401, large, false);
    w.Writer.Flush();
    Sink s;
    s.Feed(w.Bytes);
    ASSERT_EQ(s.Commands.size(), 2u);
    EXPECT_EQ(s.Commands[0].second, small);
    EXPECT_EQ(s.Commands[1].second, large);
    EXPECT_TRUE(s.Corrupt.empty());
    EXPECT_EQ(s.Reader.GetPendingBytes(), 0u);
}

// The terminator search runs in blocks of 16 and 32 positions: a terminator at any offset, near the end of
// a command, and among near misses ("EO", "ES", "OS", "EOE") must be found exactly.
TEST(Framing, TerminatorFoundAtEveryOffset) {
    std::mt19937 rng(7);
    const char* decoys[] = {"EO", "ES", "OS", "EOE", "EEO", "OSE"};
    for (size_t len : {3, 4, 17, 18, 19, 33, 34, 35, 66, 100, 1000, 4089}) {
        std::vector<size_t> positions;
        for (size_t p = 0; p + 3 <= len; p += (len < 120 ? 1 : 13))
            positions.push_back(p);
        positions.push_back(len - 3);
        for (size_t p : positions) {
            TBytes cmd(len);
            for (auto& b : cmd)
                b = uint8_t("EOS*"[rng() % 4]);
            for (size_t i = 0; i + 3 <= len; ++i) // no terminator but the one placed
                if (std::memcmp(&cmd[i], "EOS", 3) == 0) cmd[i + 2] = '*';
            for (size_t k = 0; k < 3 && len > 8; ++k) {
                const char* d = decoys[rng() % 6];
                const size_t at = rng() % (len - std::strlen(d));
                if (at + std::strlen(d) + 2 < p || at > p + 5) std::memcpy(&cmd[at], d, std::strlen(d));
            }
            for (size_t i = 0; i + 3 <= len; ++i)
                if (i != p && std::memcmp(&cmd[i], "EOS", 3) == 0) cmd[i + 2] = '*';
            if (p >= 2 && cmd[p - 2] == 'E' && cmd[p - 1] == 'O') cmd[p - 1] = '*';
            std::memcpy(&cmd[p], "EOS", 3);
            Wire w;
            const auto chunks = Chunks(w.Send(900, cmd));
            ASSERT_GE(chunks.size(), 2u) << len << " " << p;
            TBytes first = chunks[0].Payload;
            size_t want = p + 1; // cut right after the "E"
            if (first.size() >= 7 && TBytes(first.begin(), first.begin() + 7) == Prefix(uint32_t(len))) {
                first.erase(first.begin(), first.begin() + 7);
                if (want + 14 > cMaxChunk) want -= 7; // the prefix takes room from a full first chunk
            }
            ASSERT_EQ(first, TBytes(cmd.begin(), cmd.begin() + ptrdiff_t(want))) << len << " " << p;
            Sink s;
            s.Feed(w.Bytes, 1 + rng() % 64);
            ASSERT_EQ(s.Commands.size(), 1u) << len << " " << p;
            ASSERT_EQ(s.Commands[0].second, cmd) << len << " " << p;
            ASSERT_TRUE(s.Corrupt.empty());
        }
    }
}

TEST(Framing, TotalThatWouldSpellEOSGetsNoPrefix) {
    const TBytes big = Pattern(cNoPrefixLength, 7);
    Wire w;
    const auto chunks = Chunks(w.Send(500, big));
    ASSERT_GT(chunks.size(), 1u);
    EXPECT_EQ(TBytes(chunks[0].Payload.begin(), chunks[0].Payload.begin() + 16), TBytes(big.begin(), big.begin() + 16));
    Sink s;
    s.Feed(w.Bytes);
    ASSERT_EQ(s.Commands.size(), 1u);
    EXPECT_EQ(s.Commands[0].second, big);
}

TEST(Framing, PriorityCommandsGoBetweenChunks) {
    const TBytes longCmd = Pattern(20000, 3), prio = Pattern(5000, 4);
    Wire w;
    int offered = 0;
    w.Writer.OnTakePriority = [&](uint16_t& id, TBytes& data) {
        if (offered++ != 0) return false; // one priority command waits after the first chunk
        id = 150;
        data = prio;
        return true;
    };
    w.Send(600, longCmd);
    const auto chunks = Chunks(w.Bytes);
    ASSERT_GE(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].Field, 600);
    EXPECT_EQ(chunks[1].Field & 0x7FFF, 150); // the whole priority command before the second chunk
    Sink s;
    s.Feed(w.Bytes, 1000);
    ASSERT_EQ(s.Commands.size(), 2u);
    EXPECT_EQ(s.Commands[0], std::make_pair(uint16_t(150), prio));
    EXPECT_EQ(s.Commands[1], std::make_pair(uint16_t(600), longCmd));
    EXPECT_EQ(s.Reader.GetPendingBytes(), 0u);
}

TEST(Framing, ChunksAcrossReads) {
    Wire w;
    const TBytes wire = w.Send(1503, Text("abc"));
    Sink s;
    s.Feed(TBytes(wire.begin(), wire.end() - 2)); // cut after the "E" of "EOS"
    EXPECT_TRUE(s.Commands.empty());
    EXPECT_EQ(s.Reader.GetFill(), 8u);
    s.Feed(Cat({TBytes{'O', 'S'}, TBytes(wire.begin(), wire.begin() + 3)}));
    ASSERT_EQ(s.Commands.size(), 1u);
    EXPECT_EQ(s.Reader.GetFill(), 3u); // bytes after the last terminator stay for the next read
    s.Feed(TBytes(wire.begin() + 3, wire.end()), 1);
    EXPECT_EQ(s.Commands.size(), 2u);
}

// A handler that fails on one command of a read must not cost the commands after it in the same read.
TEST(Framing, HandlerFailureKeepsTheRestOfTheRead) {
    vxtest::ExpectLoggedExceptions logged(u"DoDispatching", 1);
    Sink s;
    s.Reader.OnCommand = [&](uint16_t id, TBytes&& b) {
        if (id == 200) throw EInvalidOperation(u"handler failed");
        s.Commands.emplace_back(id, std::move(b));
    };
    s.Feed(Cat(
        {Chunk(200 | cLastChunk, Text("a")), Chunk(201 | cLastChunk, Text("b")), Chunk(202 | cLastChunk, Text("c"))}));
    s.Feed(Chunk(203 | cLastChunk, Text("d")));
    std::vector<uint16_t> ids;
    for (const auto& c : s.Commands)
        ids.push_back(c.first);
    EXPECT_EQ(ids, (std::vector<uint16_t>{201, 202, 203}));
    EXPECT_TRUE(s.Corrupt.empty());
    EXPECT_EQ(s.Reader.GetFill(), 0u);
}

TEST(Framing, TerminatorInTheHeaderIsSkipped) {
    // command field "EO" (a first chunk of id 0x4F45) and a checksum whose low byte is "S"
    TBytes payload;
    for (uint32_t i = 0;; ++i) {
        payload = Cat({Text("data"), TBytes{uint8_t(i), uint8_t(i >> 8)}});
        if ((HashBuffer64(payload.data(), payload.size()) & 0xFF) == 'S') break;
    }
    const uint16_t id = 0x4F45;
    const TBytes first = Chunk(id, payload);
    ASSERT_EQ(std::memcmp(first.data(), "EOS", 3), 0);
    Sink s;
    s.Feed(Cat({first, Chunk(id | cLastChunk, Text("tail"))}));
    ASSERT_EQ(s.Commands.size(), 1u);
    EXPECT_EQ(s.Commands[0].second, Cat({payload, Text("tail")}));
}

TEST(Framing, CorruptCommandsAreReportedOnceAtTheirLastChunk) {
    const TBytes good = Chunk(700 | cLastChunk, Text("fine"));
    const struct {
        const char* Name;
        std::vector<TBytes> Chunks;
    } cases[] = {
        {"announced total of 1 MB",
         {Chunk(701, Cat({Prefix(1048576), Pattern(100, 1)})), Chunk(701, Pattern(50, 2)),
          Chunk(701 | cLastChunk, Pattern(50, 3))}},
        {"bad checksum in the middle",
         {Chunk(701, Cat({Prefix(30), Pattern(10, 1)})), Chunk(701, Pattern(10, 2), 0x1234),
          Chunk(701 | cLastChunk, Pattern(10, 3))}},
        {"bad checksum in the last chunk", {Chunk(701, Text("a")), Chunk(701 | cLastChunk, Text("b"), 0x4242)}},
        {"more bytes than announced",
         {Chunk(701, Cat({Prefix(15), Pattern(10, 1)})), Chunk(701 | cLastChunk, Pattern(10, 3))}},
        {"fewer bytes than announced",
         {Chunk(701, Cat({Prefix(25), Pattern(10, 1)})), Chunk(701 | cLastChunk, Pattern(10, 3))}},
        {"total below the first chunk",
         {Chunk(701, Cat({Prefix(5), Pattern(10, 1)})), Chunk(701 | cLastChunk, Pattern(10, 3))}},
        {"single chunk with a lying prefix", {Chunk(701 | cLastChunk, Cat({Prefix(1000), Pattern(10, 1)}))}},
    };
    for (const auto& c : cases) {
        Sink s;
        for (size_t i = 0; i + 1 < c.Chunks.size(); ++i)
            s.Feed(c.Chunks[i]);
        EXPECT_TRUE(s.Corrupt.empty()) << c.Name;
        s.Feed(Cat({c.Chunks.back(), good}));
        EXPECT_EQ(s.Corrupt, std::vector<uint16_t>{701}) << c.Name;
        ASSERT_EQ(s.Commands.size(), 1u) << c.Name; // the stream stays usable
        EXPECT_EQ(s.Commands[0].first, 700) << c.Name;
        EXPECT_EQ(s.Reader.GetPendingCount(), 0u) << c.Name;
    }
}

TEST(Framing, SessionLayerCommands) {
    Wire w;
    TvxExtensibleStringSetter report;
    report.SetInteger(100, 123456);
    w.Writer.SendCommand(2, {}, false);
    w.Writer.SendCommand(4, report.ToByteArray(), false);
    w.Writer.SendCommand(50, Text("dropped"), false);
    w.Writer.SendCommand(3, {}, false);
    w.Writer.SendCommand(109, {}, false);
    w.Writer.Flush();
    Sink s;
    s.Feed(w.Bytes);
    EXPECT_EQ(s.Tests, (std::vector<bool>{true, false}));
    EXPECT_EQ(s.Reader.GetRemoteTestBitsPerSecond(), 123456);
    ASSERT_EQ(s.Commands.size(), 1u);
    EXPECT_EQ(s.Commands[0].first, 109);
}

TEST(Framing, PendingBytesAreBounded) {
    Sink s;
    // first chunks announcing almost 1 MB each, for many commands that never end
    const int ids = int(cMaxPendingBytes / 1048575) + 8;
    for (int i = 0; i < ids; ++i)
        s.Feed(Chunk(uint16_t(1000 + i), Cat({Prefix(1048575), Pattern(100, i)})));
    EXPECT_LE(s.Reader.GetPendingBytes(), cMaxPendingBytes);
    // and one command without a prefix that goes on and on
    const TBytes filler = Chunk(999, Pattern(4089, 9));
    for (size_t sent = 0; sent < 2 * cMaxPendingBytes; sent += 4089)
        s.Feed(filler);
    EXPECT_LE(s.Reader.GetPendingBytes(), cMaxPendingBytes);
    s.Feed(Chunk(999 | cLastChunk, Text("end")));
    EXPECT_EQ(s.Corrupt, std::vector<uint16_t>{999});
    for (int i = 0; i < ids; ++i)
        s.Feed(Chunk(uint16_t((1000 + i) | cLastChunk), {}));
    EXPECT_EQ(s.Corrupt.size(), size_t(ids) + 1); // every one reported once, none delivered
    EXPECT_TRUE(s.Commands.empty());
    EXPECT_EQ(s.Reader.GetPendingBytes(), 0u);
}

TEST(Framing, NoTerminatorFillsTheBuffer) {
    Sink s;
    s.Feed(TBytes(cReceiveBufferSize - 1, 'x'));
    EXPECT_GT(s.Reader.ReceiveRoom(), 0u);
    s.Feed(Text("x"));
    EXPECT_EQ(s.Reader.ReceiveRoom(), 0u); // the session disconnects on the next read
}

// The middle chunks of a long command go out from the command's bytes: the wire is the same byte for byte
// whether the bytes are written at once or held back to the stage limit, one piece at a time or gathered
// with short writes, and whatever the caller does with its bytes once SendCommand has returned.
TEST(Framing, MiddleChunksWrittenFromTheCommand) {
    const TBytes body = Pattern(10000, 9);
    Wire w;
    w.Send(700, body);
    const TBytes first(body.begin(), body.begin() + 4082), middle(body.begin() + 4082, body.begin() + 8171),
        last(body.begin() + 8171, body.end());
    EXPECT_EQ(w.Bytes,
              Cat({Chunk(700, Cat({Prefix(10000), first})), Chunk(700, middle), Chunk(700 | cLastChunk, last)}));

    std::mt19937 rng(11);
    std::vector<std::pair<uint16_t, TBytes>> commands;
    for (int i = 0; i < 120; ++i) {
        TBytes b = Pattern(std::uniform_int_distribution<size_t>(0, i % 4 == 0 ? 90000 : 5000)(rng), uint32_t(i));
        if (b.size() > 9000 && i % 3 == 0) std::memcpy(&b[b.size() / 3], "EOS", 3);
        commands.emplace_back(uint16_t(100 + i), std::move(b));
    }
    Wire plain;
    for (const auto& [id, data] : commands)
        plain.Writer.SendCommand(id, data, false);
    plain.Writer.Flush();

    TTCPFrameWriter staged(nullptr, 64 * 1024);
    TBytes wire;
    std::mt19937 wrng(5);
    staged.OnWritePieces = [&](const TWritePiece* p, size_t n) {
        size_t part = std::uniform_int_distribution<size_t>(1, 70000)(wrng), done = 0;
        for (size_t i = 0; i < n && part > 0; ++i) {
            const size_t k = std::min(part, p[i].Size);
            wire.insert(wire.end(), p[i].Data, p[i].Data + k);
            done += k;
            part -= k;
        }
        return int64_t(done);
    };
    size_t offered = 0;
    staged.OnTakePriority = [&](uint16_t& id, TBytes& data) {
        if (++offered % 7 != 0) return false;
        id = 99;
        data = Pattern(3000, uint32_t(offered));
        return true;
    };
    Wire expected; // the same commands with the priority ones where the staged writer takes them
    size_t expectedOffered = 0;
    expected.Writer.OnTakePriority = [&](uint16_t& id, TBytes& data) {
        if (++expectedOffered % 7 != 0) return false;
        id = 99;
        data = Pattern(3000, uint32_t(expectedOffered));
        return true;
    };
    for (const auto& [id, data] : commands) {
        TBytes copy = data;
        staged.SendCommand(id, copy, false);
        std::fill(copy.begin(), copy.end(), 'E'); // the caller reuses its buffer
        expected.Writer.SendCommand(id, data, false);
    }
    staged.Flush();
    expected.Writer.Flush();
    EXPECT_EQ(wire, expected.Bytes);

    Sink s;
    s.Feed(plain.Bytes, 5000);
    EXPECT_TRUE(s.Corrupt.empty());
    EXPECT_EQ(s.Commands, commands);
}

// A writer thread and a reader over a socketpair, both cutting the stream at random points.
TEST(Framing, ReassemblyOverASocketPair) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::mt19937 rng(20240611);
    std::vector<std::pair<uint16_t, TBytes>> sent;
    for (int i = 0; i < 300; ++i) {
        const size_t size = std::uniform_int_distribution<size_t>(0, i % 10 == 0 ? 70000 : 3000)(rng);
        TBytes b = Pattern(size, uint32_t(i));
        if (size > 10 && i % 3 == 0) std::memcpy(&b[size / 2], "EOS", 3);
        sent.emplace_back(uint16_t(100 + i % 900), std::move(b));
    }
    std::thread writer([&] {
        std::mt19937 wrng(7);
        TTCPFrameWriter w;
        w.OnWrite = [&](const uint8_t* p, size_t n) {
            const size_t part = std::uniform_int_distribution<size_t>(1, n)(wrng);
            return int64_t(::send(fds[0], p, part, MSG_NOSIGNAL));
        };
        for (const auto& [id, data] : sent) {
            w.SendCommand(id, data, false);
            if (wrng() % 4 == 0) w.Flush();
        }
        w.Flush();
        ::shutdown(fds[0], SHUT_WR);
    });
    Sink s;
    for (;;) {
        const size_t room = s.Reader.ReceiveRoom();
        ASSERT_GT(room, 0u);
        const size_t ask = std::uniform_int_distribution<size_t>(1, room)(rng);
        const ssize_t n = ::recv(fds[1], s.Reader.ReceiveBuffer(), ask, 0);
        if (n <= 0) break;
        s.Reader.Received(size_t(n));
    }
    writer.join();
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_TRUE(s.Corrupt.empty());
    ASSERT_EQ(s.Commands.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(s.Commands[i], sent[i]) << i;
}

// A send that may not wait: the socket takes what it takes at once, the bytes built but not taken wait in the
// backlog, and the rest of the command follows later as its continuation, after the backlog. Whatever the
// socket takes and wherever a priority command comes, the reader gets every command whole and in order, and
// the caller's buffer is free once the try returns.
TEST(Framing, ATryKeepsWhatTheSocketDidNotTakeAndTheRestFollows) {
    struct TCase {
        const char* Name;
        std::vector<int64_t> Takes; // what the socket takes at each try, then none
        size_t Size;
        bool Stalls; // the socket stops taking bytes before the command's end
    };
    const TCase cases[] = {
        {"everything", {1 << 30, 1 << 30, 1 << 30}, 65536, false},
        {"nothing", {}, 65536, true},
        {"a few bytes", {3}, 65536, true},
        {"inside the first stage", {5000, 20000}, 200000, true},
        {"the first stage whole", {65536 + 16 * 7}, 140000, true},
        {"a short command", {100}, 20000, true},
        {"with a terminator in it", {9000}, 70000, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBytes command = Pattern(c.Size, uint32_t(c.Size));
        if (c.Size == 70000) std::memcpy(&command[8180], "EOS", 3);
        const TBytes small = Pattern(3000, 7), priority = Pattern(2500, 8);

        TTCPFrameWriter writer(nullptr, 64 * 1024);
        TBytes wire;
        size_t tries = 0;
        writer.OnTryWritePieces = [&](const TWritePiece* p, size_t n) -> int64_t {
            int64_t allowed = tries < c.Takes.size() ? c.Takes[tries] : 0;
            ++tries;
            int64_t done = 0;
            for (size_t i = 0; i < n && done < allowed; ++i) {
                const size_t k = size_t(std::min<int64_t>(allowed - done, int64_t(p[i].Size)));
                wire.insert(wire.end(), p[i].Data, p[i].Data + k);
                done += int64_t(k);
            }
            return done;
        };
        writer.OnWritePieces = [&](const TWritePiece* p, size_t n) {
            int64_t all = 0;
            for (size_t i = 0; i < n; ++i) {
                wire.insert(wire.end(), p[i].Data, p[i].Data + p[i].Size);
                all += int64_t(p[i].Size);
            }
            return all;
        };
        int offered = 0;
        writer.OnTakePriority = [&](uint16_t& id, TBytes& data) {
            if (++offered != 2) return false; // one waits after the first chunk of the try
            id = 150;
            data = priority;
            return true;
        };

        TBytes callers = command;
        const size_t done = writer.TrySendCommand(700, callers.data(), callers.size());
        ASSERT_LE(done, callers.size());
        const TBytes rest(callers.begin() + ptrdiff_t(done), callers.end());
        std::fill(callers.begin(), callers.end(), 'E'); // the caller reuses its buffer
        EXPECT_EQ(writer.HasBacklog(), c.Stalls);
        if (!c.Stalls) EXPECT_EQ(done, command.size());
        EXPECT_EQ(writer.GetBufferedBytes(), 0u);
        if (done < command.size()) writer.SendCommand(700, rest.data(), rest.size(), false, true);
        writer.SendCommand(701, small, false);
        writer.Flush();
        EXPECT_FALSE(writer.HasBacklog());

        Sink s;
        s.Feed(wire, 7000);
        EXPECT_TRUE(s.Corrupt.empty());
        const std::vector<std::pair<uint16_t, TBytes>> expected = {{150, priority}, {700, command}, {701, small}};
        EXPECT_EQ(s.Commands, expected);
        EXPECT_EQ(s.Reader.GetPendingBytes(), 0u);
    }

    // A write that fails drops the command, as one that waits does: nothing is kept, nothing is left to send.
    TTCPFrameWriter writer(nullptr, 64 * 1024);
    writer.OnTryWritePieces = [](const TWritePiece*, size_t) { return int64_t(-1); };
    const TBytes command = Pattern(100000, 1);
    EXPECT_EQ(writer.TrySendCommand(700, command.data(), command.size()), command.size());
    EXPECT_FALSE(writer.HasBacklog());
    EXPECT_EQ(writer.GetBufferedBytes(), 0u);
}

// A send that flushes (a try, or the writer's last command) gathers a command up to its limit into one write,
// the last chunk with the others: a second, small write would cost the peer a second read. A longer one goes
// in writes of about the limit.
TEST(Framing, ASendThatFlushesWritesACommandWholeUpToItsLimit) {
    constexpr size_t cLimit = 256 * 1024;
    for (const bool tried : {true, false})
        for (const size_t size : {size_t(16384), size_t(65536), size_t(200000), size_t(600000)}) {
            SCOPED_TRACE(testing::Message() << size << (tried ? " tried" : " flushed"));
            TTCPFrameWriter writer(nullptr, 64 * 1024, cLimit);
            TBytes wire;
            std::vector<size_t> writes;
            const auto write = [&](const TWritePiece* p, size_t n) -> int64_t {
                size_t all = 0;
                for (size_t i = 0; i < n; ++i) {
                    wire.insert(wire.end(), p[i].Data, p[i].Data + p[i].Size);
                    all += p[i].Size;
                }
                writes.push_back(all);
                return int64_t(all);
            };
            writer.OnTryWritePieces = write;
            writer.OnWritePieces = write;
            const TBytes command = Pattern(size, uint32_t(size));
            if (tried)
                EXPECT_EQ(writer.TrySendCommand(700, command.data(), command.size()), size);
            else
                writer.SendCommandAndFlush(700, command.data(), command.size(), false);
            EXPECT_EQ(writer.GetBufferedBytes(), 0u);
            EXPECT_FALSE(writer.HasBacklog());
            EXPECT_EQ(writes.size(), (wire.size() + cLimit - 1) / cLimit);
            for (const size_t w : writes)
                EXPECT_LE(w, cLimit + cMaxChunk);

            Sink s;
            s.Feed(wire);
            const std::vector<std::pair<uint16_t, TBytes>> expected = {{700, command}};
            EXPECT_EQ(s.Commands, expected);
        }
}
