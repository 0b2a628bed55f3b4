// The toolkit's encoder picks the image format by the extension of the name it writes, so a file whose
// name has another extension is written under a temporary name first and then copied.
#include "common/desktop/vxFileCreator.h"

#include "common/desktop/vxBitmap.Desktop.h"
#include "common/vxCommonSystem.h"

namespace {
const char16_t* const cExtensions[] = {u".bmp", u".png", u".jpg"};
}

bool TvxFMXFileCreator::CreateFromBitmap(const TBitmap* lBitmap, const String& lOutFileName,
                                         TImageFileType lOutFileType) {
    if (!lBitmap || lOutFileType > Jpg) return false;
    try {
        const String ext = cExtensions[lOutFileType];
        if (LowerCase(ExtractFileExt(lOutFileName)) == ext) {
            lBitmap->SaveToFile(lOutFileName);
            return FileExists(lOutFileName);
        }
        const String temp = GetTempFileNameFor(ExtractFileName(lOutFileName) + ext);
        lBitmap->SaveToFile(temp);
        bool result = FileExists(temp);
        if (result) {
            try {
                WriteFileBytes(lOutFileName, ReadFileBytes(temp));
            } catch (const std::exception&) {
                result = false;
            }
        }
        DeleteFile(temp);
        return result;
    } catch (const std::exception&) {
        return false;
    }
}

bool TvxFileCreator::CreateFromBitmap(const TvxBitmap* lBitmap, const String& lOutFileName,
                                      TImageFileType lOutFileType) {
    if (!lBitmap) return false;
    TBitmap picture;
    if (!CopyToToolkitBitmap(*lBitmap, picture)) return false;
    return TvxFMXFileCreator::CreateFromBitmap(&picture, lOutFileName, TvxFMXFileCreator::TImageFileType(lOutFileType));
}
