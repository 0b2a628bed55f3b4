// Wire framing of the conference sessions: commands cut into checksummed chunks ended by "EOS",
// packed into 4,096-byte send buffers, and found, checked and reassembled again from the byte stream.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/vxExtensibleStrings.h"
#include "platform/rtl/SysUtils.h"

class TSendRate;

// 32-bit hash over the bytes; a chunk carries its low 16 bits as its checksum.
uint32_t HashBuffer64(const void* lBuffer, size_t lSize);
// The hashes of lCount buffers at once. One hash is a single serial chain, so this is where vector units
// pay: several buffers' chains run side by side.
void HashBuffers64(size_t lCount, const uint8_t* const* lBuffers, const size_t* lSizes, uint32_t* lHashes);

// The ways of computing it, all giving the same results; the best one the processor has is taken at run time.
enum THashForm : uint8_t { hfScalar, hfSSE2, hfAVX2 };
bool HashFormAvailable(THashForm lForm);
THashForm BestHashForm();
uint32_t HashBuffer64(THashForm lForm, const void* lBuffer, size_t lSize);
void HashBuffers64(THashForm lForm, size_t lCount, const uint8_t* const* lBuffers, const size_t* lSizes,
                   uint32_t* lHashes);

inline constexpr size_t cMaxChunk = 4096;               // whole chunk, header and terminator included
inline constexpr size_t cChunkOverhead = 7;             // command field, checksum, "EOS"
inline constexpr size_t cSizePrefixLength = 7;          // 0x0A 0x20 0x04 and 32-bit total length
inline constexpr uint16_t cLastChunk = 0x8000;          // command-field bit of a command's last chunk
inline constexpr int32_t cMaxPrefixedCommand = 1048576; // announced totals from here on are corrupt
inline constexpr uint32_t cNoPrefixLength = 0x534F45;   // its prefix would spell "EOS"
inline constexpr size_t cReceiveBufferSize = 69631;     // bytes that may wait without a chunk's end among them
// Bytes asked for in one read: more than one long command, so that a busy stream takes few reads and wakes
// the session thread once for several commands.
inline constexpr size_t cMaxReceive = 262144;
// Bytes that half-received commands may hold in all: a peer that never sends last chunks cannot grow memory.
inline constexpr size_t cMaxPendingBytes = size_t(16) << 20;

// A run of bytes of a gathering write.
struct TWritePiece {
    const uint8_t* Data;
    size_t Size;
};

// The writer's side (one per session writer thread; not thread-safe).
//
// The send buffer and the waiting chunk are windows at the end of one stage: a chunk is built where it will
// be sent from, and a flush only moves the boundary of what is due. Due bytes are written once they reach
// the stage limit (at once with the default of 0) or on Flush; their checksums are filled in just before,
// all together. The payload of a chunk in the middle of a long command is not copied: its room in the stage
// stays empty and the bytes go out from the command itself, between the stage's bytes around them. Before
// SendCommand returns, such chunks are written if due, else copied into their room.
//
// TrySendCommand writes without waiting (OnTryWritePieces): once the socket takes no more, the bytes built
// are kept in a backlog and no further chunk of the command is built; the owner sends its rest later
// (SendCommand with lContinued), after the backlog, which any write that may wait sends first.
class TTCPFrameWriter : public TObject {
  public:
    // lWholeLimit: the due bytes a send that flushes (TrySendCommand, SendCommandAndFlush) gathers before it
    // writes, at least lStageLimit.
    explicit TTCPFrameWriter(TSendRate* lSendRate = nullptr, size_t lStageLimit = 0, size_t lWholeLimit = 0);

    // Writes to the socket; answers the bytes written, 0 or less on failure (the rest is then dropped).
    std::function<int64_t(const uint8_t* lData, size_t lSize)> OnWrite;
    // Writes the pieces in order in one call, when set; else OnWrite takes them one at a time. Answers as
    // OnWrite does.
    std::function<int64_t(const TWritePiece* lPieces, size_t lCount)> OnWritePieces;
    // Writes what the socket takes at once, without waiting: answers the bytes written, 0 when it takes none
    // now, less than 0 on failure (the rest is then dropped). TrySendCommand needs it.
    std::function<int64_t(const TWritePiece* lPieces, size_t lCount)> OnTryWritePieces;
    // Hands out the oldest waiting priority command; false when none waits.
    std::function<bool(uint16_t& lCommand, TBytes& lData)> OnTakePriority;
    std::function<void()> OnChunkBuilt;          // the session's last-send time
    std::function<void(int64_t lBps)> OnPeakBps; // a write took longer than 5 ms
    std::function<bool()> OnTerminated;

    // Cuts the command into chunks; a non-priority command lets waiting priority commands go between its chunks.
    void SendCommand(uint16_t lCommand, const TBytes& lData, bool lPriority);
    // lContinued: the command's first chunks went out before and lData is its rest (no size prefix again).
    void SendCommand(uint16_t lCommand, const uint8_t* lData, size_t lSize, bool lPriority, bool lContinued = false);
    // SendCommand, then Flush: a command up to the whole limit goes out in one write, its last chunk included.
    void SendCommandAndFlush(uint16_t lCommand, const uint8_t* lData, size_t lSize, bool lPriority,
                             bool lContinued = false);
    // Sends a non-priority command as far as the socket takes it at once and flushes; answers how many of its
    // bytes went into chunks (sent or in the backlog), lSize also when a write failed (the rest is dropped, as
    // with SendCommand). Nothing refers to lData afterwards. Only with nothing buffered and no backlog. A
    // command up to the whole limit goes out in one write, its last chunk included.
    size_t TrySendCommand(uint16_t lCommand, const uint8_t* lData, size_t lSize);
    // Flushes the buffers and writes everything due, the backlog first.
    void Flush();
    size_t GetBufferedBytes() const { return FSendCount + FChunkLength; }
    bool HasBacklog() const { return !FBacklog.empty(); }

  private:
    // lFirst: the first chunk of a longer command (it carries the size prefix); lFromCommand: one in its middle.
    // Answers the bytes of the command chunked.
    size_t SendFrom(uint16_t lCommand, const uint8_t* lData, size_t lSize, bool lPriority, bool lContinued);
    size_t BuildChunk(uint16_t lField, const uint8_t* lData, size_t lSize, size_t lPos, size_t lCount, bool lFirst,
                      bool lFromCommand);
    // Adds the chunks built since the last count to the send rate: once for a run of one id, before its bytes
    // are written.
    void CountSent();
    // The send buffer, then the waiting chunk, become due.
    void FlushBuffers();
    void WriteDue();
    // No chunk points into the command once SendCommand returns.
    void ReleaseCommand();
    void WritePieces(TWritePiece* lPieces, size_t lCount);
    // Answers false when a write failed.
    bool WriteAll(TWritePiece* lPieces, size_t lCount);
    // TrySendCommand's writes: what the socket does not take goes into the backlog.
    void TryWritePieces(TWritePiece* lPieces, size_t lCount);
    bool Terminated() const { return OnTerminated && OnTerminated(); }

    struct TPendingSum {
        uint32_t Offset; // of the payload in the stage
        uint32_t Length;
        const uint8_t* Source; // the payload in the command while its room in the stage is empty, else null
    };
    TSendRate* FSendRate;
    const size_t FStageLimit;
    const size_t FWholeLimit;
    size_t Limit() const { return FWhole ? FWholeLimit : FStageLimit; }
    std::unique_ptr<uint8_t[]> FStage; // [due bytes][send buffer][waiting chunk][chunk being built]
    size_t FDue = 0;
    size_t FSendCount = 0;
    size_t FChunkLength = 0; // a chunk waiting behind the send buffer, 0 when none
    std::vector<TPendingSum> FPendingSums;
    size_t FFromCommand = 0; // pending chunks with a Source
    std::vector<TWritePiece> FPieces;
    std::vector<uint8_t> FBacklog; // built bytes the socket did not take at once, sent before any others
    bool FTrying = false;          // inside TrySendCommand
    bool FStalled = false;         // ... and the socket took no more, or a write failed
    bool FFailed = false;
    bool FWhole = false;   // inside a send that flushes: its last chunk goes in the write of the others
    size_t FUncounted = 0; // bytes of chunks built and not yet counted, all of FUncountedId
    uint16_t FUncountedId = 0;
    int FDepth = 0; // SendFrom calls running: a priority command taken inside one is the second
};

// The reader's side (one per session reader thread; not thread-safe).
class TTCPFrameReader : public TObject {
  public:
    // One command being reassembled.
    class TChunkData : public TObject {
      public:
        // lSpare: an empty buffer whose room the data may use.
        TChunkData(uint16_t lCommand, bool lCorrupted, int32_t lSize, const uint8_t* lPByte, TBytes lSpare = {});
        void Append(const uint8_t* lPByte, int32_t lSize, bool lCorrupted);
        // The bytes of a first chunk: with a size prefix a zero-filled array of the announced total
        // holding the chunk's data at its start (lIndex = its length), else a copy (lIndex = -1).
        static void CreateBytes(const uint8_t* lPByte, int32_t lSize, TBytes& lBytes, bool& lCorrupted,
                                int32_t& lIndex);

        // Bytes counted against the bound of pending bytes: the announced length, reserved up front.
        size_t Held() const { return Total >= 0 ? std::max(size_t(Total), Data.size()) : Data.size(); }

        uint16_t Command; // command field of the first chunk
        TBytes Data;      // the bytes gathered so far
        bool Corrupted;
        int32_t Index;      // -1 without a size prefix, else the number of bytes gathered
        int32_t Total = -1; // the announced length, for which Data has reserved room; -1 without a size prefix
    };

    TTCPFrameReader();

    // Ids from 100 up, in stream order; on 109 (start of TLS) the owner switches to polling reads first.
    std::function<void(uint16_t lCommand, TBytes&& lData)> OnCommand;
    std::function<void(uint16_t lCommand)> OnDataCorrupt; // once per corrupt command
    std::function<void(bool lStart)> OnTest;              // ids 2 and 3
    // An empty buffer with room for the announced length of a command about to be reassembled.
    std::function<TBytes(size_t lSize)> OnSpare;

    // Where the next read goes and how much it may take; no room left means 69,631 bytes or more came
    // without a chunk's end among them, and the session must disconnect.
    uint8_t* ReceiveBuffer() { return FBuffer.get() + FFill; }
    size_t ReceiveRoom() const;
    // Takes lCount bytes read into ReceiveBuffer() and handles every complete chunk; the owner stamps
    // the session's last-receive time.
    void Received(size_t lCount);

    int32_t GetRemoteTestBitsPerSecond() const { return FRemoteTestBitsPerSecond; }
    size_t GetFill() const { return FFill; }
    size_t GetPendingCount() const { return FPending.size(); }
    size_t GetPendingBytes() const { return FPendingBytes; }

  private:
    void DoDispatching();
    void HandleChunk(uint16_t lField, const uint8_t* lPayload, int32_t lSize, bool lCorrupt);
    void AddChunk(uint16_t lField, const uint8_t* lPayload, int32_t lSize, bool lCorrupt);
    void Complete(uint16_t lCommand, TBytes&& lBytes, bool lCorrupt);
    size_t FindPending(uint16_t lCommand) const;
    void Account(TChunkData& lData, size_t lOldHeld);
    void RemovePending(size_t lIndex);

    std::unique_ptr<uint8_t[]> FBuffer;
    size_t FFill = 0;
    size_t FSearchFrom = 0; // no terminator starts before this offset of the unparsed bytes
    std::vector<std::unique_ptr<TChunkData>> FPending;
    size_t FPendingBytes = 0;
    TvxExtensibleStringGetter FTestReport;
    std::atomic<int32_t> FRemoteTestBitsPerSecond{0};
};
