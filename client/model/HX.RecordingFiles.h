// The recording dialog's rules that need no widget: the proposed local file names, the next base name
// after a recording, the recorded-time text, the output sizes offered and the cloud file name.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/SysUtils.h"

struct TVideoResolution {
    String Name;
    int32_t Width = 0;
    int32_t Height = 0;
};

// Rows 0 to 6 of the output sizes; row 7 is the chosen monitor's own size.
constexpr int cRecordingResolutionCount = 8;
constexpr int cMonitorResolutionRow = 7;
const TVideoResolution& FixedRecordingResolution(int lRow);

// hh:mm:ss, hours with more digits past 99; negative seconds count as 0.
String ConvertRecordedTimeToString(int64_t lSeconds);

// lFolder + lBase + n + ".mp4" for the first n of 1 to 999 whose file does not exist; lCurrent when all do.
String GenerateRecordingFilename(const String& lFolder, const String& lBase, const String& lCurrent);
// The folder a new recording is proposed in, with a trailing separator: lFolder when the user may write there,
// else the user's videos folder, made when it is missing.
String RecordingFolder(const String& lFolder);

// The trailing decimal digits removed ("Recording12" -> "Recording"); all digits: the last one dropped.
String TrimTrailingDigits(const String& lName);
// The base name of the file proposed after a recording to lFile (folder and extension dropped).
String NextRecordingBaseName(const String& lFile);

// The cloud file name with its extension made ".mp4"; too long past 128 characters.
constexpr int cMaxCloudFileNameLength = 128;
String CloudRecordingFileName(const String& lName);

struct TRecordingSizeItem {
    int Row = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};
// The output sizes offered: the fixed rows that fit the limit (1920 x 1080 for the cloud, else the monitor
// but at least 640 x 480), then for a local target the monitor's own size when lChoicesMissing (no quality
// or rate chosen yet) or when it is at most 1920 x 1080 and lCanRecord accepts it.
std::vector<TRecordingSizeItem> RecordingSizes(bool lCloud, int32_t lMonitorWidth, int32_t lMonitorHeight,
                                               bool lChoicesMissing,
                                               const std::function<bool(int32_t, int32_t)>& lCanRecord);
