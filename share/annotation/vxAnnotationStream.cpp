/*
 * Turns annotation data into a compact byte stream and back. The writer appends to a growing
 * buffer that starts with the format version, and the reader takes that version first because it
 * decides how large integers are decoded. Fields carry no tags, so reading has to follow exactly
 * the order of writing, and a number that does not fit throws instead of being skipped. Counts,
 * ids and lengths in eighths of a unit all pass through WriteInt and ReadInt.
 */
#include "share/annotation/vxAnnotationStream.h"

#include <cmath>
#include <cstring>

#include "platform/rtl/Classes.h"
#include "share/annotation/vxAnnotationDocument.h"

namespace {

// The four-byte integer form spends 3 bits on its marker and has 29 left, which covers -2^28 to
// 2^28 - 1.
constexpr int32_t cIntLimit = 1 << 28;
// The largest value in eighths that the reader takes: a float holds it exactly, and the sum or difference of
// two such values at up to four times the scale still has a form in the format, so whatever the reader
// accepts can be written again (a document is handed on by writing it).
constexpr int32_t cValueLimit = 1 << 24;
const uint8_t cUtf8Bom[3] = {0xEF, 0xBB, 0xBF};

// round(v * 8) with halves to the even neighbour, as the format wants it.
int32_t EighthsOf(float lValue) {
    const double v = std::nearbyint(double(lValue) * 8);
    // The test is negated so that NaN, which fails both comparisons, is refused too; converting it
    // to an integer would be undefined.
    if (!(v >= -double(cIntLimit) && v < double(cIntLimit))) throw EWriteError(u"Annotation value out of range");
    return int32_t(v);
}

} // namespace

// ---------------------------------------------------------------- writer

TvxAnnotationWriter::TvxAnnotationWriter(bool lUseClipboard, float lScaleX, float lScaleY)
    : FBuffer(1024), FScaleX(lScaleX), FScaleY(lScaleY), FScale((lScaleX + lScaleY) / 2), FUseClipboard(lUseClipboard) {
    Reset();
}

// The version goes in again at once, so that a reused writer also starts with it. The buffer keeps
// its size; only the index goes back.
void TvxAnnotationWriter::Reset() {
    FBufIndex = 0;
    WriteInt(cAnnotationStreamVersion);
}

// Only what is written afterwards uses the new factors. The mean, which scales pen widths, has to
// change along with them.
void TvxAnnotationWriter::SetScale(float lScaleX, float lScaleY) {
    FScaleX = lScaleX;
    FScaleY = lScaleY;
    FScale = (lScaleX + lScaleY) / 2;
}

// The size of FBuffer is only capacity; FBufIndex marks where the data ends. The extra 1024 bytes
// keep a run of small writes from resizing each time.
void TvxAnnotationWriter::Reserve(size_t lCount) {
    if (size_t(FBufIndex) + lCount > FBuffer.size()) FBuffer.resize(size_t(FBufIndex) + lCount + 1024);
}

void TvxAnnotationWriter::Put(const uint8_t* lData, size_t lCount) {
    Reserve(lCount);
    // An empty array may have a null data pointer, which memcpy must not get even for zero bytes.
    if (lCount) std::memcpy(FBuffer.data() + FBufIndex, lData, lCount);
    FBufIndex += int32_t(lCount);
}

// The low bits of the first byte tell the reader the length: 0 for one byte, 01 for two, 011 for
// three, 111 for four. The value is shifted to be non-negative and placed above them: 5 becomes (5
// + 64) * 2 = 138, and 100 becomes (100 + 8192) * 4 + 1 = 0x8191, stored as 91 81.
void TvxAnnotationWriter::WriteInt(int32_t v) {
    uint8_t b[4];
    if (v >= -64 && v <= 63) {
        b[0] = uint8_t((v + 64) * 2);
        Put(b, 1);
    } else if (v >= -8192 && v <= 8191) {
        const uint32_t u = uint32_t(v + 8192) * 4 + 1;
        b[0] = uint8_t(u);
        b[1] = uint8_t(u >> 8);
        Put(b, 2);
    } else if (v >= -(1 << 20) && v < (1 << 20)) {
        const uint32_t u = uint32_t(v + (1 << 20)) * 8 + 3;
        b[0] = uint8_t(u);
        b[1] = uint8_t(u >> 8);
        b[2] = uint8_t(u >> 16);
        Put(b, 3);
    } else if (v >= -cIntLimit && v < cIntLimit) {
        const uint32_t u = uint32_t(v + cIntLimit) * 8 + 7;
        for (int i = 0; i < 4; ++i)
            b[i] = uint8_t(u >> (8 * i));
        Put(b, 4);
    } else {
        // The format has no form for it; writing nothing would put every later field out of step.
        throw EWriteError(Format(u"Annotation integer %d out of range", {v}));
    }
}

void TvxAnnotationWriter::WriteFixedInt(int32_t lValue) {
    const uint32_t u = uint32_t(lValue);
    // Shifting fixes the byte order, lowest first, whatever order the machine uses.
    const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    Put(b, 4);
}

// Precision is 1/8: 1.3 is 10.4 eighths, goes out as 10 and comes back as 1.25. Values from -8 to
// 7.875 take a single byte.
void TvxAnnotationWriter::WriteLowPrecisionFloat(float lValue) {
    WriteInt(EighthsOf(lValue));
}

void TvxAnnotationWriter::WriteHighPrecisionFloat(float lValue) {
    uint32_t u;
    std::memcpy(&u, &lValue, 4);
    WriteFixedInt(int32_t(u));
}

void TvxAnnotationWriter::WritePoint(const TPointF& lPoint) {
    WriteX(lPoint.X);
    WriteY(lPoint.Y);
}

// The step between two near points is a small number, which WriteInt can hold in fewer bytes than
// a full coordinate.
void TvxAnnotationWriter::WritePointDistance(const TPointF& lPoint, const TPointF& lPrevious) {
    WriteX(lPoint.X - lPrevious.X);
    WriteY(lPoint.Y - lPrevious.Y);
}

void TvxAnnotationWriter::WriteRect(const TRectF& lRect) {
    WriteX(lRect.Left);
    WriteY(lRect.Top);
    WriteX(lRect.Width());
    WriteY(lRect.Height());
}

void TvxAnnotationWriter::WritePen(const IvxAnnotationPen& lPen) {
    // The colour follows only when the width as written is above 0: that is what the reader tests, so a
    // pen thinner than half a unit must not leave a colour behind it.
    const int32_t width = EighthsOf(lPen.GetWidth() * FScale);
    WriteInt(width);
    if (width > 0) WriteColor(lPen.GetColor());
}

void TvxAnnotationWriter::WriteBrush(const IvxAnnotationBrush& lBrush) {
    WriteInt(lBrush.GetStyle());
    if (lBrush.GetStyle() != bsClear) WriteColor(lBrush.GetColor());
}

// The size is written without the scale, unlike a pen's width.
void TvxAnnotationWriter::WriteFont(const IvxAnnotationTextFont& lFont) {
    WriteLowPrecisionFloat(lFont.GetSize());
    const TFontStyles s = lFont.GetStyles();
    const uint8_t bits = uint8_t((s.Contains(fsBold) ? 1 : 0) | (s.Contains(fsItalic) ? 2 : 0) |
                                 (s.Contains(fsUnderline) ? 4 : 0) | (s.Contains(fsStrikeOut) ? 8 : 0));
    Put(&bits, 1);
    WriteUnicodeString(lFont.GetName());
    WriteColor(lFont.GetColor());
}

void TvxAnnotationWriter::WriteUnicodeString(const String& lValue) {
    if (lValue.empty()) {
        WriteInt(0);
        return;
    }
    const std::string utf8 = UTF8Encode(lValue);
    // The length counts bytes, not characters, and includes the three of the mark: a text of two
    // ASCII letters gives 5.
    WriteInt(int32_t(utf8.size() + 3));
    Put(cUtf8Bom, 3);
    Put(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
}

void TvxAnnotationWriter::WriteBytes(const uint8_t* lData, size_t lCount) {
    // A count that WriteInt refuses throws here, before any of the data is in the buffer.
    WriteInt(int32_t(lCount));
    Put(lData, lCount);
}

void TvxAnnotationWriter::WriteBytes(const TBytes& lValue) {
    WriteBytes(lValue.data(), lValue.size());
}

// Only the two ids are stored, with 0 and 0 for no resource. The receiving document must already
// hold the resource for ReadResource to find it.
void TvxAnnotationWriter::WriteResource(const TvxAnnotationResource* lResource) {
    WriteInt(lResource ? lResource->UserID() : 0);
    WriteInt(lResource ? lResource->ResourceID() : 0);
}

TBytes TvxAnnotationWriter::ToByteArray() const {
    return TBytes(FBuffer.begin(), FBuffer.begin() + FBufIndex);
}

void TvxAnnotationWriter::CopyTo(TStream& lStream) const {
    if (FBufIndex > 0) lStream.WriteBuffer(FBuffer.data(), FBufIndex);
}

// ---------------------------------------------------------------- reader

TvxAnnotationReader::TvxAnnotationReader(const TBytes& lBuffer, TvxAnnotationDocument* lDocument, float lScaleX,
                                         float lScaleY, bool lUseClipboard)
    : FDocument(lDocument), FBuffer(lBuffer), FScaleX(lScaleX), FScaleY(lScaleY),
      // The inverse of the writer's mean scale, so a pen read back is the pen written; the mean of these
      // factors would widen pens a little on every key frame of a document that is not square.
      FScale(lScaleX + lScaleY > 0 ? 2 * lScaleX * lScaleY / (lScaleX + lScaleY) : 0), FUseClipboard(lUseClipboard) {
    // This has to be the first read. ReadInt itself looks at FVersion, but only in its longest
    // form, which a small version number does not reach.
    FVersion = ReadInt();
    if (FVersion > cAnnotationStreamVersion)
        throw EInvalidOperation(
            Format(u"Unsupported annotation stream version %d (supported: %d)", {FVersion, cAnnotationStreamVersion}));
}

namespace {
TBytes RestOf(TStream& lStream) {
    // Takes everything from the current position on, so nothing else may follow the annotations in
    // the stream. If nothing is left the array is empty, and the reader's first ReadInt throws.
    const int64_t n = lStream.GetSize() - lStream.GetPosition();
    TBytes bytes(size_t(n > 0 ? n : 0));
    if (!bytes.empty()) lStream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    return bytes;
}
} // namespace

TvxAnnotationReader::TvxAnnotationReader(TStream& lStream, TvxAnnotationDocument* lDocument, float lScaleX,
                                         float lScaleY)
    : TvxAnnotationReader(RestOf(lStream), lDocument, lScaleX, lScaleY) {}

const uint8_t* TvxAnnotationReader::Take(size_t lCount) {
    // Compares with what is left instead of adding to the index, as a huge count could wrap the
    // sum round. The index moves only once the test has passed.
    if (lCount > FBuffer.size() - size_t(FBufIndex)) throw EReadError(u"Cannot read beyond end of stream");
    const uint8_t* p = FBuffer.data() + FBufIndex;
    FBufIndex += int32_t(lCount);
    return p;
}

// Tests the marker bits from the lowest up. For 91 81 the first bit is set and the second clear,
// so two bytes belong together: 0x8191 >> 2 = 8292, less 8192 gives 100.
int32_t TvxAnnotationReader::ReadInt() {
    const uint8_t first = *Take(1);
    if (!(first & 1)) return int32_t(first / 2) - 64;
    if (!(first & 2)) {
        const uint32_t u = first | uint32_t(*Take(1)) << 8;
        return int32_t(u >> 2) - 8192;
    }
    if (!(first & 4)) {
        const uint8_t* p = Take(2);
        const uint32_t u = first | uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16;
        return int32_t(u >> 3) - (1 << 20);
    }
    if (FVersion < 1 && (first & 8)) {
        // Streams before version 1 held large values raw after the marker byte. A document is handed on by
        // writing it in today's form, which has no room for the outer part of that range: refused here, a
        // resource, shape or pointer holding such a value could never be written again.
        const uint8_t* p = Take(4);
        const int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        if (v < -cIntLimit || v >= cIntLimit) throw EReadError(u"Annotation integer out of range");
        return v;
    }
    const uint8_t* p = Take(3);
    const uint32_t u = first | uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24;
    // Before version 1 the marker took four bits, the fourth setting raw values apart, so 28 bits
    // remain and the offset is 2^27.
    if (FVersion < 1) return int32_t(u >> 4) - (1 << 27);
    return int32_t(u >> 3) - cIntLimit;
}

int32_t TvxAnnotationReader::ReadFixedInt() {
    const uint8_t* p = Take(4);
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

float TvxAnnotationReader::ReadLowPrecisionFloat() {
    const int32_t v = ReadInt();
    if (v < -cValueLimit || v > cValueLimit) throw EReadError(u"Annotation value out of range");
    return float(v) / 8;
}

void TvxAnnotationReader::CheckCoordinate(float lValue, float lScale) const {
    // Dividing by the scale goes back to the stream's units, where the limit of 2^24 eighths is
    // 2097152. A scale of 0 cannot be divided by and is passed over; NaN fails the comparison and
    // throws.
    if (lScale != 0 && !(std::fabs(double(lValue) / lScale) * 8 <= cValueLimit))
        throw EReadError(u"Annotation value out of range");
}

float TvxAnnotationReader::ReadHighPrecisionFloat() {
    const uint32_t u = uint32_t(ReadFixedInt());
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

TPointF TvxAnnotationReader::ReadPoint() {
    // X is read into a local first because C++ leaves the order of evaluating arguments open, and
    // two reads in one call could swap the coordinates.
    const float x = ReadX();
    return TPointF(x, ReadY());
}

TPointF TvxAnnotationReader::ReadPointDistance(const TPointF& lPrevious) {
    const float dx = ReadX();
    const float dy = ReadY();
    const TPointF p(lPrevious.X + dx, lPrevious.Y + dy);
    // Both parts may be in range while their sum is not, so the sum is tested as well.
    CheckCoordinate(p.X, FScaleX);
    CheckCoordinate(p.Y, FScaleY);
    return p;
}

TRectF TvxAnnotationReader::ReadRect() {
    const float left = ReadX();
    const float top = ReadY();
    const float width = ReadX();
    const float height = ReadY();
    // At scale 1 a left of 2000000 and a width of 200000 each pass, but the right edge of 2200000
    // is past 2097152 and throws.
    CheckCoordinate(left + width, FScaleX);
    CheckCoordinate(top + height, FScaleY);
    return TRectF(left, top, left + width, top + height);
}

PvxAnnotationPen TvxAnnotationReader::ReadPen() {
    PvxAnnotationPen pen = NewAnnotationPen(0, 0);
    // With writer scales 4 and 5.3333 a width of 2 becomes 9.333, stored as 75 eighths; 9.375
    // times this side's 0.2143 gives about 2.009, so only the rounding remains.
    pen->SetWidth(ReadLowPrecisionFloat() * FScale);
    if (pen->GetWidth() > 0) pen->SetColor(ReadColor());
    return pen;
}

PvxAnnotationBrush TvxAnnotationReader::ReadBrush() {
    PvxAnnotationBrush brush = NewAnnotationBrush(0);
    const int32_t style = ReadInt();
    // The range is tested on the plain integer, before the cast to the enumeration.
    if (style < bsNone || style > bsSolid) throw EReadError(u"Invalid annotation brush style");
    brush->SetStyle(TvxAnnotationBrushStyle(style));
    if (style != bsClear) brush->SetColor(ReadColor());
    return brush;
}

PvxAnnotationTextFont TvxAnnotationReader::ReadFont() {
    TvxAnnotationTextFont font;
    font.Size = ReadLowPrecisionFloat();
    const uint8_t bits = *Take(1);
    if (bits & 1) font.Styles.Include(fsBold);
    if (bits & 2) font.Styles.Include(fsItalic);
    if (bits & 4) font.Styles.Include(fsUnderline);
    if (bits & 8) font.Styles.Include(fsStrikeOut);
    font.Name = ReadUnicodeString();
    font.Color = ReadColor();
    return NewAnnotationTextFont(font);
}

TBytes TvxAnnotationReader::ReadByteArray() {
    const int32_t n = ReadInt();
    // A negative count would turn into an enormous size_t. One that is merely too large is stopped
    // by Take before the array is allocated.
    if (n < 0) throw EReadError(u"Cannot read beyond end of stream");
    const uint8_t* p = Take(size_t(n));
    return TBytes(p, p + n);
}

String TvxAnnotationReader::ReadUnicodeString() {
    const TBytes bytes = ReadByteArray();
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), cUtf8Bom, 3) == 0)
        return UTF8BytesToString(bytes.data() + 3, bytes.size() - 3);
    // Text without the mark is in the sender's ANSI code page; Latin-1 is the nearest this side knows.
    String s;
    s.reserve(bytes.size());
    for (uint8_t b : bytes)
        s.push_back(char16_t(b));
    return s;
}

TvxAnnotationResource* TvxAnnotationReader::ReadResource() {
    // Both ids are read even without a document, since the next field starts after them.
    const int32_t user = ReadInt();
    const int32_t id = ReadInt();
    return FDocument ? FDocument->FindResource(user, id) : nullptr;
}

TvxAnnotationShape* TvxAnnotationReader::ReadShape() {
    // Only the low byte selects the type; higher bits are ignored.
    const int32_t type = ReadInt() & 0xFF;
    // The unique_ptr frees a half-read shape if one of the reads below throws.
    std::unique_ptr<TvxAnnotationShape> shape;
    switch (type) {
    case stFreehand:
        shape.reset(new TvxAnnotationFreehand());
        break;
    case stBox:
        shape.reset(new TvxAnnotationBox());
        break;
    case stEllipse:
        shape.reset(new TvxAnnotationEllipse());
        break;
    case stLine:
        shape.reset(new TvxAnnotationLine());
        break;
    case stText:
        shape.reset(new TvxAnnotationText());
        break;
    case stImage:
        shape.reset(new TvxAnnotationImage());
        break;
    default:
        // Nothing after the type has been read at this point, so the rest of the unknown shape is
        // still ahead in the stream.
        return nullptr;
    }
    shape->FUserID = ReadInt();
    shape->FShapeID = ReadInt();
    // The type's capabilities decide which styles are present in the stream; a line without a fill
    // has no brush field to read.
    const TvxAnnotationCaps caps = shape->Caps();
    if (caps.Contains(acSupportsOutline)) shape->FLineStyle = ReadPen();
    if (caps.Contains(acSupportsFill)) shape->FFillStyle = ReadBrush();
    shape->LoadBody(*this);
    // The fields were set directly, so bounds worked out earlier must not be kept.
    shape->InvalidateBounds();
    // The caller owns the shape from here.
    return shape.release();
}
