// What the main window's close query decides before the engine is asked to stop: whether the window may
// close, and the host's leave-or-end question with its stored "don't ask again" answer.
#pragma once

#include <cstdint>

#include "client/logic/Shared.View.Dialog.h"

class TXMLHXSettings;

struct TCloseQueryFacts {
    bool Closing = false;    // the window is closing already
    bool HasEngine = false;  // the data module and its engine exist
    bool ForceClose = false; // close without the question and without waiting for the engine
    bool IsHost = false;     // the local user is a host of the meeting
    bool InMeeting = false;  // the meeting is open and connected: a participant's leave is asked about
};

enum class TCloseQueryStep : uint8_t {
    Refuse,             // keep the window open
    AllowNow,           // close at once, the engine is not asked
    StopThenClose,      // close once the engine stops dispatching (or when forced)
    EndMeetingThenStop, // end the meeting for everyone, then as StopThenClose
};

// The leave-or-end dialog's custom buttons answer 100, 101, 102; CloseAllTaskDlg ends it with 8. The
// participant's leave question answers 100 (leave) and 101 (cancel).
inline constexpr int32_t cCloseAnswerLeave = cCustomButtonResult;
inline constexpr int32_t cCloseAnswerEnd = cCustomButtonResult + 1;
inline constexpr int32_t cCloseAnswerCancel = cCustomButtonResult + 2;
inline constexpr int32_t cCloseAnswerClosed = 8;

// Asks a host, or a participant in an open meeting, through lDialog unless lSettings holds the stored answer; stores
// the check box's state on "Leave Meeting", "End Meeting" and on a dialog closed from outside. Without a settings
// record the user is asked and nothing is stored.
TCloseQueryStep AskCloseQuery(const TCloseQueryFacts& lFacts, IViewDialog& lDialog, TXMLHXSettings* lSettings);
