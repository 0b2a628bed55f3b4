// What the chat panel decides without a widget: whether typed text is worth sending, which chat stays
// selected when a tab closes, and the lines one message leaves in the chat's transcript.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

// False when nothing is left once blanks and control characters are trimmed from both ends.
bool IsChatTextToSend(const String& lText);

struct TChatTabClose {
    // The closing tab was the only one: the panel shows that no chat is open.
    bool LastChat = false;
    // The tab (and combo item) selected afterwards, counted after the removal; −1 for none.
    int32_t NewIndex = -1;
};

// lSelected: the selected tab before (−1: none); lClosing: the tab that goes; lCount: tabs before.
// The selected chat stays selected when another one closes; closing the selected chat selects its left
// neighbour, or the new first tab when it was the first.
TChatTabClose CloseChatTab(int32_t lSelected, int32_t lClosing, int32_t lCount);

// "name : time", a line break, the message, a line break: what the transcript gains per message.
String ChatTranscriptEntry(const String& lName, const String& lDateTime, const String& lMessage);
