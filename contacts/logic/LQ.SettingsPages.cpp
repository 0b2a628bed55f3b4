/*
 * Translates between the stored settings and what the settings pages show: list items, their texts
 * and typed minutes. The history, display and away-time functions keep no state and mostly come in
 * pairs, one for each direction, with a fallback for values that fit no item. TSoundList does keep
 * state: Choose may add a file to FOwnFiles, and Items and FileOfItem rely on the same numbering,
 * built-in sounds first, then own files, then the "other" item.
 */
#include "contacts/logic/LQ.SettingsPages.h"

#include <algorithm>

namespace lqsettings {

namespace {

// Parallel to the texts in HistoryLimitItems, so both must change together; 0 stands for no limit.
constexpr int32_t cHistoryLimits[] = {0, 100, 250, 500, 1000};
constexpr int32_t cBalloonMs = 10000;

} // namespace

const std::vector<String>& HistoryLimitItems() {
    static const std::vector<String> items = {u"No limit (not recommended)", u"100 messages", u"250 messages",
                                              u"500 messages", u"1000 messages"};
    return items;
}

int32_t HistoryLimitItemOf(int32_t lStored) {
    for (int32_t i = 0; i < int32_t(std::size(cHistoryLimits)); ++i)
        if (cHistoryLimits[i] == lStored) return i;
    // A stored limit outside the table, such as 300, shows as item 1, the 100 messages that
    // HistoryLimitOfItem also falls back to.
    return 1;
}

int32_t HistoryLimitOfItem(int32_t lItem) {
    if (lItem < 0 || lItem >= int32_t(std::size(cHistoryLimits))) return 100;
    return cHistoryLimits[lItem];
}

const std::vector<String>& DisplayItems(TNotificationType lKind) {
    static const std::vector<String> chat = {u"Do not show balloon or dialog box",
                                             u"Show confirmation dialog box (first time only)", u"Show balloon"};
    static const std::vector<String> message = {u"Do not show balloon or message", u"Show the message",
                                                u"Show balloon"};
    // Items 0 and 1 are the other way round from the lists above: here 0 shows the dialog and 1
    // shows nothing.
    static const std::vector<String> invite = {u"Show notification dialog box", u"Do not show balloon or dialog box",
                                               u"Show balloon"};
    static const std::vector<String> none;
    switch (lKind) {
    case ntChat:
        return chat;
    case ntPopup:
        return message;
    case ntInvite:
        return invite;
    default:
        return none;
    }
}

int32_t InitialDisplayItem(TNotificationType lKind) {
    return lKind == ntInvite ? 0 : 1;
}

// The codes depend on the kind: -1 selects the window for chats and messages but "do not show" for
// invites. Whatever is no code counts as milliseconds: 5000 gives item 2, while 15000 leaves
// lCurrent.
int32_t DisplayItemOf(TNotificationType lKind, int32_t lStoredMs, int32_t lCurrent) {
    switch (lKind) {
    case ntChat:
        if (lStoredMs == 0 || lStoredMs == -1) return 1;
        if (lStoredMs == -2) return 0;
        break;
    case ntPopup:
        if (lStoredMs == -1) return 1;
        if (lStoredMs == -2) return 0;
        break;
    case ntInvite:
        if (lStoredMs == 0) return 0;
        if (lStoredMs == -1) return 1;
        break;
    default:
        return lCurrent;
    }
    // The balloon items from item 2 on, by their seconds; one today.
    return lStoredMs <= cBalloonMs ? 2 : lCurrent;
}

// Not an exact inverse: a chat's stored 0 shows as item 1 and comes back as -1, and 5000 comes
// back as 10000.
int32_t DisplayDurationOfItem(TNotificationType lKind, int32_t lItem) {
    switch (lItem) {
    case 0:
        return lKind == ntInvite ? 0 : -2;
    case 1:
        return -1;
    case 2:
        return cBalloonMs;
    default:
        return 0;
    }
}

const String& TSoundList::BuiltIn(int32_t lIndex) {
    static const String names[cBuiltInCount] = {u"nudge.wav", u"message.wav", u"invite.wav", u"presence.wav"};
    return names[std::clamp(lIndex, 0, cBuiltInCount - 1)];
}

int32_t TSoundList::Choose(const String& lFileName, int32_t lRemembered) {
    if (lFileName.empty()) return 0;
    const String name = ExtractFileName(lFileName);
    // Built-in sounds match by name alone, whatever the folder; own files need the full path.
    for (int32_t i = 0; i < cBuiltInCount; ++i)
        if (name == BuiltIn(i)) return i;
    if (auto it = std::find(FOwnFiles.begin(), FOwnFiles.end(), lFileName); it != FOwnFiles.end())
        return cBuiltInCount + int32_t(it - FOwnFiles.begin());
    // Checked after the known files, so one already listed keeps its item even when it has since
    // disappeared.
    if (!FileExists(lFileName)) return lRemembered;
    FOwnFiles.push_back(lFileName);
    return cBuiltInCount + int32_t(FOwnFiles.size()) - 1;
}

std::vector<String> TSoundList::Items(const String& lOther) const {
    std::vector<String> items;
    for (int32_t i = 0; i < cBuiltInCount; ++i)
        items.push_back(BuiltIn(i));
    items.insert(items.end(), FOwnFiles.begin(), FOwnFiles.end());
    items.push_back(lOther);
    return items;
}

String TSoundList::FileOfItem(int32_t lItem) const {
    // The "other" item has no file behind it and gives an empty name, as does an index out of
    // range.
    if (lItem < 0 || lItem >= OtherIndex()) return u"";
    return lItem < cBuiltInCount ? BuiltIn(lItem) : FOwnFiles[size_t(lItem - cBuiltInCount)];
}

String AwayTimeTextOf(int32_t lAwaySeconds) {
    // Whole minutes only: 119 seconds show as 1.
    return IntToStr(lAwaySeconds / 60);
}

// Keeps the first two digits, so "1a234" becomes "12".
String FilterAwayTimeText(const String& lTyped) {
    String kept;
    for (Char c : lTyped)
        if (c >= u'0' && c <= u'9' && kept.size() < 2) kept += c;
    return kept;
}

int32_t AwaySecondsOf(const String& lText) {
    int32_t minutes = 0;
    // Text that is no number, including an empty field, counts as 10 minutes, or 600 seconds.
    if (!TryStrToInt(lText, minutes)) minutes = 10;
    return minutes * 60;
}

} // namespace lqsettings
