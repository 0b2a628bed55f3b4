/*
 * Picks the tab that follows a deleted one, joins the open dialog's file patterns and recognises
 * files without a folder.
 */
#include "client/model/HX.ShareCommands.h"

namespace {

const String cDocumentPatterns = u"*.doc;*.docx;*.txt;*.rtf;*.xls;*.xlsx;*.pdf;*.vsd;";
const String cPowerPointPatterns = u"*.ppt;*.pptx;*.pptm;*.potx;*.pps;*.ppsx;*.pot;";
const String cMediaPatterns =
    u"*.wav;*.mp3;*.mp4;*.wma;*.ac3;*.ogg;*.m4a;*.avi;*.mpg;*.mpeg;*.mov;*.flv;*.wmv;*.m2v;*.m4v;";

} // namespace

int NextShareTabAfterDelete(int lIndex, int lCount, const std::function<bool(int)>& lIsShareTab) {
    // Indices count the deleted tab as still present: deleting 1 of three tabs can give 2. The
    // bounds are tested first, so lIsShareTab isn't asked about a neighbour beyond either end.
    if (lIndex > 0 && lIsShareTab(lIndex - 1)) return lIndex - 1;
    if (lIndex + 1 < lCount && lIsShareTab(lIndex + 1)) return lIndex + 1;
    return 0;
}

String ShareFilesFilter(bool lDocuments, bool lPowerPoint, bool lMedia) {
    String filter = u"Common files|";
    if (lDocuments) filter += cDocumentPatterns;
    if (lPowerPoint) filter += cPowerPointPatterns;
    if (lMedia) filter += cMediaPatterns;
    return filter;
}

bool IsPortableDeviceFile(const String& lFileName) {
    return ExtractFilePath(lFileName).empty();
}
