// Chunk framing of the session's byte stream: commands cut into checksummed chunks ended by "EOS", packed
// into 4,096-byte send buffers, and found again, checked and reassembled on the receiving side.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "net/vxSocketTCPQueues.h"

class TTCPChunkWriter {
public:
    static constexpr int cBufferSize = 4096;
    // Writes all bytes to the connection; false when it failed (the rest is dropped).
    std::function<bool(const uint8_t* lData, int lSize)> OnWrite;
    // The next waiting priority command, or none.
    std::function<TTCPCommandPtr()> OnNextPriority;
    std::function<bool()> OnTerminated;
    // Every built chunk: its command field and total length.
    std::function<void(uint16_t lField, int lLength)> OnChunk;

    void SendCommand(uint16_t lCommand, const TBytes& lData, bool lPriority);
    void Flush();

private:
    int BuildChunk(uint16_t lField, const TBytes& lData, int lPos, int lCount, bool lFirst);
    bool Terminated() const { return OnTerminated && OnTerminated(); }
    uint8_t FSend[cBufferSize];
    int FSendLength = 0;
    uint8_t FChunk[cBufferSize];
    int FChunkLength = 0;
};

class TTCPChunkReader {
public:
    static constexpr int cBufferSize = 69631;
    static constexpr int cMaxRead = 65535;
    // Commands announced or gathered at this size or beyond are corrupt.
    static constexpr int cMaxCommand = 1048576;

    std::function<void(uint16_t lCommand, TBytes&& lData)> OnCommand;
    std::function<void(uint16_t lCommand)> OnCorrupt;

    uint8_t* Tail() { return FBuffer.data() + FFill; }
    int Room() const { return std::min(cBufferSize - FFill, cMaxRead); }
    // lCount new bytes were read into Tail().
    void Received(int lCount);

private:
    struct TChunkData {
        uint16_t Command = 0;
        TBytes Data;
        bool Corrupted = false;
        int32_t Index = -1;
        void Append(const uint8_t* lPByte, int lSize, bool lCorrupted);
    };
    static TBytes CreateBytes(const uint8_t* lPByte, int lSize, bool& lCorrupted, int32_t& lIndex);
    void Parse();
    void Complete(uint16_t lCommand, TBytes&& lData, bool lCorrupt);
    std::vector<uint8_t> FBuffer = std::vector<uint8_t>(cBufferSize);
    int FFill = 0;
    std::vector<TChunkData> FPending;
};

// The 32-bit checksum of the chunk payloads; chunks carry its low 16 bits.
uint32_t TCPHashBuffer64(const uint8_t* lData, size_t lSize);
