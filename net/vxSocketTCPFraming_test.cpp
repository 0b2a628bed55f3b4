// Chunk framing: checksum vector, chunk layout and reassembly.
#include "net/vxSocketTCPFraming.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs the writer and the reader against in-memory byte vectors instead of a connection. TWire
// collects what a writer sends, and TReceived feeds bytes to a reader in steps of a chosen size
// and records the commands and corruption reports. The tests compare exact wire bytes, send data
// through both ends, or feed damaged and handmade chunks. Both helpers capture this in their
// callbacks, so they must stay where they were constructed.
struct TWire {
    TTCPChunkWriter Writer;
    TBytes Bytes;
    TWire() {
        Writer.OnWrite = [this](const uint8_t* d, int n) {
            Bytes.insert(Bytes.end(), d, d + n);
            return true;
        };
    }
    TBytes Send(uint16_t id, const TBytes& data) {
        Bytes.clear();
        Writer.SendCommand(id, data, false);
        Writer.Flush();
        return Bytes;
    }
};

struct TReceived {
    std::vector<std::pair<uint16_t, TBytes>> Commands;
    std::vector<uint16_t> Corrupt;
    TTCPChunkReader Reader;
    TReceived() {
        Reader.OnCommand = [this](uint16_t id, TBytes&& d) { Commands.emplace_back(id, std::move(d)); };
        Reader.OnCorrupt = [this](uint16_t id) { Corrupt.push_back(id); };
    }
    // A step of 0 hands over everything in one read. Room() is not consulted, so each piece must
    // fit in the reader's free buffer.
    void Feed(const TBytes& b, size_t step = 0) {
        for (size_t pos = 0; pos < b.size();) {
            const size_t n = std::min(step ? step : b.size(), b.size() - pos);
            std::memcpy(Reader.Tail(), b.data() + pos, n);
            Reader.Received(int(n));
            pos += n;
        }
    }
};

}  // namespace

TEST(Framing, ChecksumAndSmallCommands) {
    EXPECT_EQ(TCPHashBuffer64(reinterpret_cast<const uint8_t*>("abc"), 3), 0x94CE490Au);
    EXPECT_EQ(TCPHashBuffer64(nullptr, 0), 0u);
    TWire w;
    // 1503 is 0x05DF; with the last-chunk bit it becomes 0x85DF, low byte first. The checksum
    // bytes are the low half of 0x94CE490A.
    EXPECT_EQ(w.Send(1503, {'a', 'b', 'c'}), (TBytes{0xDF, 0x85, 0x0A, 0x49, 0x61, 0x62, 0x63, 0x45, 0x4F, 0x53}));
    EXPECT_EQ(w.Send(200, {}), (TBytes{0xC8, 0x80, 0x00, 0x00, 0x45, 0x4F, 0x53}));
}

TEST(Framing, ChunkSizesAndPrefix) {
    TWire w;
    EXPECT_EQ(w.Send(300, TBytes(4089, 'x')).size(), 4096u);  // one last chunk, no size prefix
    const TBytes two = w.Send(300, TBytes(4090, 'x'));
    // The first chunk holds 4082 data bytes besides the prefix; the other 8 need 7 bytes of
    // framing, giving 15.
    ASSERT_EQ(two.size(), 4096u + 15u);
    EXPECT_EQ(two[1] & 0x80, 0);  // first chunk not last
    EXPECT_EQ(TBytes(two.begin() + 4, two.begin() + 11), (TBytes{0x0A, 0x20, 0x04, 0xFA, 0x0F, 0, 0}));
}

TEST(Framing, RoundTripsAcrossReadsWithTerminatorsInside) {
    TBytes data(20000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    std::memcpy(data.data() + 5000, "EOSEOS", 6);
    // Two sequences back to back check that the writer searches again after cutting inside the
    // first.
    std::memcpy(data.data() + data.size() - 3, "EOS", 3);
    TWire w;
    TBytes wire = w.Send(1000, data);
    // Travels as two chunks, "E" and "OS", without a size prefix.
    const TBytes small = w.Send(150, {'E', 'O', 'S'});
    wire.insert(wire.end(), small.begin(), small.end());
    for (size_t step : {size_t(0), size_t(1), size_t(333)}) {
        TReceived r;
        r.Feed(wire, step);
        ASSERT_EQ(r.Commands.size(), 2u) << step;
        EXPECT_EQ(r.Commands[0].first, 1000);
        EXPECT_EQ(r.Commands[0].second, data);
        EXPECT_EQ(r.Commands[1].second, (TBytes{'E', 'O', 'S'}));
        EXPECT_TRUE(r.Corrupt.empty());
    }
}

TEST(Framing, CorruptChunksAndOversizedAnnouncements) {
    TWire w;
    TBytes wire = w.Send(1000, TBytes(10000, 'a'));
    // Index 10 is the last byte of the size prefix, which the checksum covers along with the data.
    wire[10] ^= 1;  // a payload byte of the first chunk
    TReceived r;
    r.Feed(wire);
    EXPECT_TRUE(r.Commands.empty());
    EXPECT_EQ(r.Corrupt, (std::vector<uint16_t>{1000}));
    // A first chunk announcing 1 MiB: corrupt, reported once at the last chunk.
    TBytes payload = {0x0A, 0x20, 0x04, 0x00, 0x00, 0x10, 0x00, 'z'};
    // Builds chunks by hand with a valid checksum, so that only the content can make the reader
    // reject them.
    auto chunk = [](uint16_t field, const TBytes& p) {
        const uint16_t sum = uint16_t(TCPHashBuffer64(p.data(), p.size()));
        TBytes c = {uint8_t(field), uint8_t(field >> 8), uint8_t(sum), uint8_t(sum >> 8)};
        c.insert(c.end(), p.begin(), p.end());
        c.insert(c.end(), {'E', 'O', 'S'});
        return c;
    };
    TReceived big;
    big.Feed(chunk(2000, payload));
    EXPECT_TRUE(big.Corrupt.empty());
    big.Feed(chunk(2000 | 0x8000, {'y'}));
    EXPECT_EQ(big.Corrupt, (std::vector<uint16_t>{2000}));
    // Without a size prefix a command may not grow past the same bound.
    TReceived endless;
    const TBytes piece(4000, 'q');
    // The 263rd piece crosses the bound: 262 pieces make 1,048,000 bytes, and 4000 more exceed
    // 1,048,576.
    for (int i = 0; i < 300; ++i) endless.Feed(chunk(3000, piece));
    endless.Feed(chunk(3000 | 0x8000, {}));
    EXPECT_EQ(endless.Corrupt, (std::vector<uint16_t>{3000}));
}
