// Checked decoding of pictures from outside.
#include "platform/fmx/FMX.Pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>

#include "platform/fmx/FMX.QtInterop.h"

bool LoadPictureFromBytes(TBitmap& ABitmap, const TBytes& AData, int64_t lMaxPixels) {
    QByteArray data(reinterpret_cast<const char*>(AData.data()), qsizetype(AData.size()));
    QBuffer buf(&data);
    if (!buf.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buf);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg") return false;
    const QSize size = reader.size();
    if (!size.isValid() || int64_t(size.width()) * size.height() > lMaxPixels) return false;
    // Qt's own cap on what one decode may allocate, in MiB: four bytes a pixel and a little room.
    reader.setAllocationLimit(int(std::min<int64_t>(lMaxPixels * 4 / (1024 * 1024) + 1, 1024)));
    QImage image;
    if (!reader.read(&image)) return false;
    ABitmap.SetSize(image.width(), image.height());
    BitmapImage(ABitmap) = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}
