/*
 * Works out names, folder, time text and output sizes for recordings. RecordingFolder ends its
 * result with a separator because GenerateRecordingFilename joins folder, base and number without
 * adding one. NextRecordingBaseName takes the number off a finished file's name, so that counting
 * can start again from the bare base.
 */
#include "client/model/HX.RecordingFiles.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/win/KnownFolders.h"

namespace {

// The position here is the row number handed out by RecordingSizes, so reordering entries changes
// what a row means.
const TVideoResolution cFixed[cMonitorResolutionRow] = {
    {u"VGA", 640, 480},  {u"4CIF", 704, 576},  {u"SDTV", 768, 576},    {u"SVGA", 800, 600},
    {u"XGA", 1024, 768}, {u"720P", 1280, 720}, {u"1080P", 1920, 1080},
};

String TwoDigits(int64_t lValue) {
    return lValue < 10 ? u"0" + IntToStr(lValue) : IntToStr(lValue);
}

} // namespace

const TVideoResolution& FixedRecordingResolution(int lRow) {
    // A row outside the table, the monitor row 7 included, gives row 0.
    return cFixed[lRow >= 0 && lRow < cMonitorResolutionRow ? lRow : 0];
}

String ConvertRecordedTimeToString(int64_t lSeconds) {
    lSeconds = std::max<int64_t>(lSeconds, 0);
    // The operators work from left to right: 3723 % 3600 is 123, and 123 / 60 gives 2 minutes.
    return TwoDigits(lSeconds / 3600) + u":" + TwoDigits(lSeconds % 3600 / 60) + u":" + TwoDigits(lSeconds % 60);
}

String GenerateRecordingFilename(const String& lFolder, const String& lBase, const String& lCurrent) {
    const String base = lFolder + lBase;
    for (int n = 1; n <= 999; ++n) {
        const String name = base + IntToStr(n) + u".mp4";
        if (!FileExists(name)) return name;
    }
    return lCurrent;
}

String RecordingFolder(const String& lFolder) {
    if (DirectoryIsWritable(lFolder)) return IncludeTrailingPathDelimiter(lFolder);
    const String videos = GetUserDirectory(u"VIDEOS", u"Videos");
    // With no videos folder known, the empty result goes back before a folder is made or a
    // separator added.
    if (videos.empty()) return {};
    ForceDirectories(videos);
    return IncludeTrailingPathDelimiter(videos);
}

String TrimTrailingDigits(const String& lName) {
    size_t end = lName.size();
    while (end > 0 && lName[end - 1] >= u'0' && lName[end - 1] <= u'9')
        --end;
    if (end > 0) return lName.substr(0, end);
    // Only an empty or all-digit name gets here: "2024" becomes "202" and "7" becomes empty.
    return lName.empty() ? lName : lName.substr(0, lName.size() - 1);
}

String NextRecordingBaseName(const String& lFile) {
    return TrimTrailingDigits(ChangeFileExt(ExtractFileName(lFile), u""));
}

String CloudRecordingFileName(const String& lName) {
    return ChangeFileExt(lName, u".mp4");
}

std::vector<TRecordingSizeItem> RecordingSizes(bool lCloud, int32_t lMonitorWidth, int32_t lMonitorHeight,
                                               bool lChoicesMissing,
                                               const std::function<bool(int32_t, int32_t)>& lCanRecord) {
    // Row 0 fits under either limit, so the list is never empty.
    const int32_t limitW = lCloud ? 1920 : std::max(lMonitorWidth, 640);
    const int32_t limitH = lCloud ? 1080 : std::max(lMonitorHeight, 480);
    std::vector<TRecordingSizeItem> sizes;
    for (int row = 0; row < cMonitorResolutionRow; ++row)
        if (cFixed[row].Width <= limitW && cFixed[row].Height <= limitH)
            sizes.push_back({row, cFixed[row].Width, cFixed[row].Height});
    // lCanRecord may be empty and is tested before the call; it is not asked when lChoicesMissing
    // already decides or the monitor is too large.
    if (!lCloud && (lChoicesMissing || (lMonitorWidth <= 1920 && lMonitorHeight <= 1080 && lCanRecord &&
                                        lCanRecord(lMonitorWidth, lMonitorHeight))))
        sizes.push_back({cMonitorResolutionRow, lMonitorWidth, lMonitorHeight});
    return sizes;
}
