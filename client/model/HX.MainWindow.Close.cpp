/*
 * Decides how a request to close the window goes on, asking the user only when the facts and the
 * stored setting leave the matter open. The early returns are ordered: a close under way is
 * refused before anything else, and a missing engine allows closing before any meeting state is
 * considered. The function stops nothing itself; the caller gets a step to carry out.
 */
#include "client/model/HX.MainWindow.Close.h"

#include "common/Shared.HXSettings.h"
#include "common/vxLanguage.h"

TCloseQueryStep AskCloseQuery(const TCloseQueryFacts& lFacts, IViewDialog& lDialog, TXMLHXSettings* lSettings) {
    if (lFacts.Closing) return TCloseQueryStep::Refuse;
    if (!lFacts.HasEngine) return TCloseQueryStep::AllowNow;
    // A meeting that ended or dropped is left without a question: there is nothing to stay in.
    if (lFacts.ForceClose || (!lFacts.IsHost && !lFacts.InMeeting)) return TCloseQueryStep::StopThenClose;
    // A stored answer skips the question for hosts too, and then means leaving, not ending, the
    // meeting.
    if (lSettings && lSettings->GetEndMeetingVerification().GetValue()) return TCloseQueryStep::StopThenClose;

    TLanguage& language = UILanguage();
    bool checked = false;
    if (!lFacts.IsHost) {
        const int32_t answer = lDialog.TaskMessageDlgWithVerification(
            itConfirmation, language.Translate(u"Leave Meeting"),
            language.Translate(u"Are you sure you want to leave the meeting?"),
            language.Translate(u"Don't ask this again"), checked,
            {language.Translate(u"Leave Meeting"), language.Translate(u"Cancel")}, TvxTaskButtons(),
            cDialogScreenCenter, 0);
        // Cancel is the second button here and answers 101, the number that means End Meeting in
        // the host's dialog, so the two sets of answers must stay apart.
        if (answer != cCloseAnswerLeave && answer != cCloseAnswerClosed) return TCloseQueryStep::Refuse;
        if (lSettings) lSettings->GetEndMeetingVerification().SetValue(checked);
        return TCloseQueryStep::StopThenClose;
    }
    const int32_t answer = lDialog.TaskMessageDlgWithVerification(
        itConfirmation, language.Translate(u"Leave or End Meeting"),
        language.Translate(u"If you leave the meeting, it is left open so that other attendees can continue the "
                           u"meeting.\r\nIf you end the meeting, all attendees will be expelled from the meeting."),
        language.Translate(u"Don't ask this again"), checked,
        {language.Translate(u"Leave Meeting"), language.Translate(u"End Meeting"), language.Translate(u"Cancel")},
        TvxTaskButtons(), cDialogScreenCenter, 0);
    if (answer != cCloseAnswerLeave && answer != cCloseAnswerEnd && answer != cCloseAnswerClosed)
        return TCloseQueryStep::Refuse;
    // Ending the meeting goes on as leaving it, the answer stored too.
    if (lSettings) lSettings->GetEndMeetingVerification().SetValue(checked);
    return answer == cCloseAnswerEnd ? TCloseQueryStep::EndMeetingThenStop : TCloseQueryStep::StopThenClose;
}
