#include "client/model/HX.Chat.Rules.h"

#include "platform/rtl/Types.h"

bool IsChatTextToSend(const String& lText) {
    // Everything up to the blank counts as blank or control, as the class library's Trim sees it.
    for (const Char c : lText)
        if (c > u' ') return true;
    return false;
}

TChatTabClose CloseChatTab(int32_t lSelected, int32_t lClosing, int32_t lCount) {
    TChatTabClose r;
    if (lCount < 2) {
        r.LastChat = true;
        return r;
    }
    if (lSelected == lClosing)
        r.NewIndex = lSelected > 0 ? lSelected - 1 : 0;
    else
        r.NewIndex = lClosing < lSelected ? lSelected - 1 : lSelected;
    return r;
}

String ChatTranscriptEntry(const String& lName, const String& lDateTime, const String& lMessage) {
    return lName + u" : " + lDateTime + sLineBreak + lMessage + sLineBreak;
}
