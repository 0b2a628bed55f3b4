// The byte format of annotations: documents, shapes and commands are written with variable-length
// little-endian integers and coordinates in the virtual space of 4096 x 4096 units at 1/8 unit.
#pragma once

#include <cstdint>

#include "share/annotation/vxAnnotationTypes.h"

class TStream;
class TvxAnnotationDocument;
class TvxAnnotationResource;
class TvxAnnotationShape;

VX_DECLARE_EXCEPTION(EAnnotationError, Exception);

inline constexpr int32_t cAnnotationStreamVersion = 1;

class TvxAnnotationWriter {
  public:
    // Scale: client to virtual units. A clipboard stream carries the resources of its images.
    TvxAnnotationWriter(bool lUseClipboard, float lScaleX, float lScaleY);
    // Starts again with only the version written.
    void Reset();
    void SetScale(float lScaleX, float lScaleY);
    int32_t Position() const { return FBufIndex; }
    bool UseClipboard() const { return FUseClipboard; }

    // Raises EWriteError for a value outside -2^28..2^28-1, which the format cannot hold.
    void WriteInt(int32_t lValue);
    void WriteBool(bool lValue) { WriteInt(lValue ? 1 : 0); }
    void WriteFixedInt(int32_t lValue);
    void WriteColor(TAlphaColor lValue) { WriteFixedInt(int32_t(lValue)); }
    void WriteLowPrecisionFloat(float lValue);
    void WriteHighPrecisionFloat(float lValue);
    void WriteX(float lX) { WriteLowPrecisionFloat(lX * FScaleX); }
    void WriteY(float lY) { WriteLowPrecisionFloat(lY * FScaleY); }
    void WritePoint(const TPointF& lPoint);
    void WritePointDistance(const TPointF& lPoint, const TPointF& lPrevious);
    void WriteRect(const TRectF& lRect);
    void WritePen(const IvxAnnotationPen& lPen);
    void WriteBrush(const IvxAnnotationBrush& lBrush);
    void WriteFont(const IvxAnnotationTextFont& lFont);
    void WriteUnicodeString(const String& lValue);
    void WriteBytes(const TBytes& lValue);
    void WriteBytes(const uint8_t* lData, size_t lCount);
    // A reference: user id and resource id, 0 and 0 for none.
    void WriteResource(const TvxAnnotationResource* lResource);

    TBytes ToByteArray() const;
    void CopyTo(TStream& lStream) const;

  private:
    void Reserve(size_t lCount);
    void Put(const uint8_t* lData, size_t lCount);

    TBytes FBuffer;
    int32_t FBufIndex = 0;
    float FScaleX, FScaleY, FScale;
    bool FUseClipboard;
};

class TvxAnnotationReader {
  public:
    // Reads the version first: EInvalidOperation for a version this client does not know. Scale: virtual to
    // client units. The document receives the shapes' resources.
    TvxAnnotationReader(const TBytes& lBuffer, TvxAnnotationDocument* lDocument, float lScaleX, float lScaleY,
                        bool lUseClipboard = false);
    TvxAnnotationReader(TStream& lStream, TvxAnnotationDocument* lDocument, float lScaleX, float lScaleY);

    int32_t Version() const { return FVersion; }
    int32_t Position() const { return FBufIndex; }
    bool Eof() const { return size_t(FBufIndex) >= FBuffer.size(); }
    TvxAnnotationDocument* Document() const { return FDocument; }
    bool UseClipboard() const { return FUseClipboard; }

    // Every read raises EReadError "Cannot read beyond end of stream" rather than read past the buffer.
    int32_t ReadInt();
    bool ReadBool() { return ReadInt() != 0; }
    int32_t ReadFixedInt();
    TAlphaColor ReadColor() { return TAlphaColor(ReadFixedInt()); }
    // EReadError for a value beyond what a writer of the same scale can write again, before or after the
    // shape's sums (a freehand's steps, a rectangle's far corner).
    float ReadLowPrecisionFloat();
    float ReadHighPrecisionFloat();
    float ReadX() { return ReadLowPrecisionFloat() * FScaleX; }
    float ReadY() { return ReadLowPrecisionFloat() * FScaleY; }
    TPointF ReadPoint();
    TPointF ReadPointDistance(const TPointF& lPrevious);
    TRectF ReadRect();
    PvxAnnotationPen ReadPen();
    PvxAnnotationBrush ReadBrush();
    PvxAnnotationTextFont ReadFont();
    String ReadUnicodeString();
    TBytes ReadByteArray();
    // The document's resource that the reference names, or none.
    TvxAnnotationResource* ReadResource();
    // A new shape the caller owns; none for an unknown type.
    TvxAnnotationShape* ReadShape();

  private:
    const uint8_t* Take(size_t lCount);
    void CheckCoordinate(float lValue, float lScale) const;

    TvxAnnotationDocument* FDocument;
    int32_t FVersion = 0;
    TBytes FBuffer;
    int32_t FBufIndex = 0;
    float FScaleX, FScaleY, FScale;
    bool FUseClipboard;
};
