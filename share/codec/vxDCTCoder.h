// DCT block coding of the bitmap codec: a 16 x 16 macroblock as four luminance and two 4:2:0 chrominance 8 x 8
// blocks, quantised, DC-predicted and Huffman coded as run/level symbols.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "share/codec/vxBitStream.h"

using TDCTQuality = int8_t;
using TDCTQuantTable = int16_t[64];

// The code tables shared by the writer and the reader; also exposed so the tests can check them.
enum TvxDCTBand : uint8_t { dbLow, dbMiddle, dbHigh };
TvxDCTBand vxDCTBandOfQuality(int lDctQuality);
// The encoder uses AVX2 where the CPU has it and the decoder SSE2; false forces the scalar path everywhere (tests
// compare the two).
void vxSetVectorCodePaths(bool lEnabled);
bool vxVectorCodePaths();
// Whether the AVX2 paths run: the CPU has AVX2 and they are not switched off.
bool vxAVX2CodePaths();
const TvxCodeTable& vxACCodeTable(TvxDCTBand lBand, bool lChrominance);
extern const uint8_t cZigZagToNatural[64];

class TvxDCTBase {
  public:
    TvxDCTBase(int lWidth, int lHeight);
    virtual ~TvxDCTBase() = default;

    void Initialize(int lDctQuality);
    // Palette-coded macroblocks set the predictors from their mean colour so that following DCT blocks predict
    // from something close to the picture.
    void UpdateDC(int lX, int lY, uint32_t lMeanColor);
    int Quality() const { return FQuality; }
    int LuminanceDCQuant() const { return FLuminanceDCQuant; }
    int ChrominanceDCQuant() const { return FChrominanceDCQuant; }
    int16_t LastDC(int lPlane, int lCol, int lRow) const; // plane 0 Y, 1 Cb, 2 Cr; for tests

  protected:
    struct TLastDC {
        int Cols = 0, Rows = 0;
        std::vector<int16_t> Values;
        int16_t& At(int lCol, int lRow) { return Values[static_cast<size_t>(lRow) * Cols + lCol]; }
        int16_t Get(int lCol, int lRow) const { return Values[static_cast<size_t>(lRow) * Cols + lCol]; }
        void Init(int lCols, int lRows) {
            Cols = lCols;
            Rows = lRows;
            Values.assign(static_cast<size_t>(lCols) * lRows, 0);
        }
        bool Inside(int lCol, int lRow) const { return lCol >= 0 && lRow >= 0 && lCol < Cols && lRow < Rows; }
    };

    virtual void PrepareQuantTable(const int (&lZigZag)[64], int16_t* lTable) = 0;
    virtual void SelectHuffmanTables() = 0;
    int PredictDC(const TLastDC& lGrid, int lCol, int lRow) const;
    void BuildQuantTables();

    TDCTQuality FQuality = -1;
    TDCTQuantTable FLuminanceQuantTable = {};
    TDCTQuantTable FChrominanceQuantTable = {};
    int FLuminanceDCQuant = 1;
    int FChrominanceDCQuant = 1;
    TLastDC FLastDCY, FLastDCCb, FLastDCCr;
    alignas(16) int16_t FCoeffs[6][64] = {};
};

class TvxDCTWriter : public TvxDCTBase {
  public:
    TvxDCTWriter(TvxBitWriter* lBitWriter, int lWidth, int lHeight);
    // lSrc: 256 pixels 0x00RRGGBB, 16 per row; (lX, lY) the macroblock's top-left pixel in the picture.
    void WriteBlock(const uint32_t* lSrc, int lX, int lY);
    int BytesWritten() const { return FBitWriter->BytesWritten(); }

  protected:
    void PrepareQuantTable(const int (&lZigZag)[64], int16_t* lTable) override;
    void SelectHuffmanTables() override;

  private:
    // lNonZero: bit i set where lBlock[i] (natural order) is not zero.
    void WriteCoefficients(const int16_t* lBlock, int lPrediction, bool lChrominance, uint64_t lNonZero);

    TvxBitWriter* FBitWriter;
    // 2^32 / divisor rounded up, so that quantising multiplies instead of dividing (exact for the DCT's range).
    uint32_t FLuminanceReciprocals[64] = {};
    uint32_t FChrominanceReciprocals[64] = {};
    std::unique_ptr<TvxHuffmanEncoder> FACLuminanceEncoder, FACChrominanceEncoder;
    uint8_t FACLuminanceSymbols[63 * 64]; // run * 64 + level -> symbol index, 255 when the pair has no code
    uint8_t FACChrominanceSymbols[63 * 64];
    int FEscapeLuminance = 0, FEscapeChrominance = 0, FEOBLuminance = 0, FEOBChrominance = 0;
};

class TvxDCTReader : public TvxDCTBase {
  public:
    TvxDCTReader(TvxBitBuffer* lBitBuffer, int lWidth, int lHeight);
    void SetBitstreamVersion(int lVersion) { FBitstreamVersion = lVersion; }
    // Writes 256 pixels 0xFFRRGGBB at lDst, lPitch pixels per row. Returns false on a damaged block.
    bool ReadBlock(uint32_t* lDst, int lX, int lPitch, int lY);

  protected:
    void PrepareQuantTable(const int (&lZigZag)[64], int16_t* lTable) override;
    void SelectHuffmanTables() override;

  private:
    // lHasAC: some AC coefficient was read, so the block is not flat.
    bool ReadCoefficients(int16_t* lBlock, int lPrediction, bool lChrominance, int& lDC, bool& lHasAC);

    TvxBitBuffer* FBitBuffer;
    int FBitstreamVersion = 3;
    std::unique_ptr<TvxHuffmanDecoder> FACLuminanceDecoder, FACChrominanceDecoder;
};
