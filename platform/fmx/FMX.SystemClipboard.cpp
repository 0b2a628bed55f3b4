// Qt serves the selection to other programs from its event loop, which the main-loop bridge drives.
#include "platform/fmx/FMX.SystemClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/fmx/FMX.QtInterop.h"

namespace {

// The cast gives null both when no application object exists and when it is a plain
// QCoreApplication, which has no clipboard. The clipboard functions below go through here and
// treat null as an empty clipboard that takes nothing.
QClipboard* Board() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

QByteArray ToQBytes(const TBytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

TBytes FromQBytes(const QByteArray& b) {
    return TBytes(reinterpret_cast<const uint8_t*>(b.constData()),
                  reinterpret_cast<const uint8_t*>(b.constData()) + b.size());
}

// Qt's own markers, which it makes again from the data they stand for.
bool IsInternalFormat(const QString& f) {
    return f.startsWith(QLatin1String("application/x-qt-")) || f == QLatin1String("TARGETS") ||
           f == QLatin1String("MULTIPLE") || f == QLatin1String("TIMESTAMP") || f == QLatin1String("SAVE_TARGETS");
}

} // namespace

bool SysClipboardAvailable() {
    return Board() != nullptr;
}

void SysClipboardClear() {
    if (QClipboard* b = Board()) b->clear();
}

String SysClipboardGetText() {
    QClipboard* b = Board();
    return b ? FromQString(b->text()) : String();
}

void SysClipboardSetText(const String& lText) {
    if (QClipboard* b = Board()) b->setText(ToQString(lText));
}

bool SysClipboardHasFormat(const String& lMime) {
    QClipboard* b = Board();
    const QMimeData* md = b ? b->mimeData() : nullptr;
    return md && md->hasFormat(ToQString(lMime));
}

TBytes SysClipboardGetData(const String& lMime) {
    QClipboard* b = Board();
    // The mime data still belongs to the clipboard, so it is read at once and not kept. A missing
    // application and a missing format both end in an empty array.
    const QMimeData* md = b ? b->mimeData() : nullptr;
    return md ? FromQBytes(md->data(ToQString(lMime))) : TBytes();
}

void SysClipboardAddData(const String& lMime, const TBytes& lData) {
    QClipboard* b = Board();
    if (!b) return;
    // setMimeData replaces the whole content, and the object the clipboard hands out is const, so
    // adding one format means copying the others into a fresh object first.
    auto* merged = new QMimeData;
    if (const QMimeData* md = b->mimeData()) {
        // Picture and text are carried over through their typed setters, from which Qt offers the
        // matching encodings itself. The loop therefore skips image/ and text/plain names as well
        // as Qt's markers, or the same content would also be stored as raw bytes.
        if (md->hasImage()) merged->setImageData(md->imageData());
        if (md->hasText()) merged->setText(md->text());
        for (const QString& f : md->formats())
            if (!IsInternalFormat(f) && !f.startsWith(QLatin1String("image/")) &&
                !f.startsWith(QLatin1String("text/plain")))
                merged->setData(f, md->data(f));
    }
    // Set last, so that it wins over a copy of the same format carried over above.
    merged->setData(ToQString(lMime), ToQBytes(lData));
    // The clipboard takes ownership of the new object and drops its former content, so nothing
    // read from the old mime data may be used after this.
    b->setMimeData(merged);
}

void SysClipboardSetDataAndImage(const String& lMime, const TBytes& lData, const TBitmap& lImage) {
    QClipboard* b = Board();
    if (!b) return;
    auto* md = new QMimeData;
    md->setImageData(BitmapImage(lImage));
    md->setData(ToQString(lMime), ToQBytes(lData));
    b->setMimeData(md);
}

bool SysClipboardHasImage() {
    QClipboard* b = Board();
    const QMimeData* md = b ? b->mimeData() : nullptr;
    return md && md->hasImage();
}

void SysClipboardSetImage(const TBitmap& lImage) {
    if (QClipboard* b = Board()) b->setImage(BitmapImage(lImage));
}

std::unique_ptr<TBitmap> SysClipboardGetImage() {
    QClipboard* b = Board();
    if (!b || !SysClipboardHasImage()) return nullptr;
    const QImage image = b->image();
    if (image.isNull()) return nullptr;
    auto out = std::make_unique<TBitmap>();
    // Another program's picture can arrive in various pixel formats; the bitmap gets premultiplied
    // ARGB32, the same format SetBitmapPixelsBGRA stores.
    BitmapImage(*out) = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return out;
}

TBytes SysClipboardGetImageAsBmp() {
    QClipboard* b = Board();
    if (!b) return {};
    const QImage image = b->image();
    if (image.isNull()) return {};
    QByteArray bytes;
    // The buffer writes straight into bytes, which is declared first so that it outlives the
    // buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "BMP");
    return FromQBytes(bytes);
}

// On false, for an empty bitmap, lPixels and lPitch are left as they were.
bool BitmapPixelsBGRA(const TBitmap& lBitmap, std::vector<uint8_t>& lPixels, int& lPitch) {
    const QImage& image = BitmapImage(lBitmap);
    if (image.isNull() || image.width() == 0 || image.height() == 0) return false;
    // ARGB32 in memory on a little-endian machine is B, G, R, A per pixel, as a 32-bit DIB.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    // With four bytes per pixel, a bitmap 3 wide and 2 high gives a pitch of 12 and 24 bytes in
    // lPixels.
    lPitch = int(straight.bytesPerLine());
    lPixels.assign(straight.constBits(), straight.constBits() + straight.sizeInBytes());
    return true;
}

void SetBitmapPixelsBGRA(TBitmap& lBitmap, const uint8_t* lPixels, int lWidth, int lHeight, int lPitch) {
    QImage& image = BitmapImage(lBitmap);
    // Null rows or a size of zero or less empty the bitmap instead of leaving the old picture in
    // it.
    if (!lPixels || lWidth <= 0 || lHeight <= 0) {
        image = QImage();
        return;
    }
    // The wrapping image only borrows the rows; the conversion makes the bitmap's own copy.
    const QImage rows(lPixels, lWidth, lHeight, lPitch, QImage::Format_ARGB32);
    // The copy depends on the two formats being different: converting to the format an image
    // already has would share the caller's memory.
    image = rows.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
