// The journal of recording views and the text forms of their arguments.
#include "client/logic/testing/ViewJournal.h"

#include <cstdio>
#include <cstring>

#include "client/logic/HX.Logic.Clock.h"
#include "common/Shared.VCSConferenceTypes.h"

namespace {

// The kind must match exactly and nothing is converted: a value holding int64_t raises
// EConvertError when a String is asked for.
template <class T> const T& Holding(const auto& lVariant) {
    if (const T* lValue = std::get_if<T>(&lVariant)) return *lValue;
    throw EConvertError(u"A scripted view answer of another kind");
}

// The separator goes before every part but the first, so an empty list gives an empty text and a
// single part stands alone.
String Join(const std::vector<String>& lParts, const String& lSeparator) {
    String lText;
    for (size_t i = 0; i < lParts.size(); ++i)
        lText += (i ? lSeparator : String()) + lParts[i];
    return lText;
}

// The part of "View.Method" before the method, and the method.
void Split(const String& lViewMethod, String& lView, String& lMethod) {
    // The last dot is the one that splits, so a dot inside a view name stays with the view:
    // "Chat[a.b].IsChatVisible" gives "Chat[a.b]" and "IsChatVisible".
    const size_t lDot = lViewMethod.rfind(u'.');
    if (lDot == String::npos) throw EArgumentException(u"Expected View.Method: " + lViewMethod);
    lView = lViewMethod.substr(0, lDot);
    lMethod = lViewMethod.substr(lDot + 1);
}

} // namespace

// ---------------------------------------------------------------- TViewValue

void TViewValue::AssignTo(bool& lTarget) const {
    // An empty value leaves the caller's variable untouched. A number does not pass for a bool: an
    // answer scripted as 1 is held as int64_t and raises here, so script true or false.
    if (!IsEmpty()) lTarget = Holding<bool>(FValue);
}
void TViewValue::AssignTo(int64_t& lTarget) const {
    // The header's template for other integers and enumerations reads through this overload. For
    // an int64_t target the non-template is preferred, which keeps the template from calling
    // itself.
    if (!IsEmpty()) lTarget = Holding<int64_t>(FValue);
}
void TViewValue::AssignTo(double& lTarget) const {
    // The widening works in this direction only: a scripted 2 fills a double with 2.0, but a
    // scripted 2.0 raises for an integer target.
    if (IsEmpty()) return;
    // A whole number stands for a floating-point answer too.
    if (const int64_t* lOrdinal = std::get_if<int64_t>(&FValue))
        lTarget = double(*lOrdinal);
    else
        lTarget = Holding<double>(FValue);
}
void TViewValue::AssignTo(String& lTarget) const {
    if (!IsEmpty()) lTarget = Holding<String>(FValue);
}
void TViewValue::AssignTo(std::vector<String>& lTarget) const {
    if (!IsEmpty()) lTarget = Holding<std::vector<String>>(FValue);
}
void TViewValue::AssignTo(std::vector<int32_t>& lTarget) const {
    if (!IsEmpty()) lTarget = Holding<std::vector<int32_t>>(FValue);
}
void TViewValue::AssignTo(TRect& lTarget) const {
    if (!IsEmpty()) lTarget = Holding<TRect>(FValue);
}
void TViewValue::AssignTo(TSize& lTarget) const {
    if (!IsEmpty()) lTarget = Holding<TSize>(FValue);
}
void TViewValue::AssignTo(TPoint& lTarget) const {
    if (!IsEmpty()) lTarget = Holding<TPoint>(FValue);
}
void TViewValue::AssignTo(TShareScrollInfo& lTarget) const {
    if (!IsEmpty()) lTarget = Holding<TShareScrollInfo>(FValue);
}
void TViewValue::AssignTo(TBytes& lTarget) const {
    if (!IsEmpty()) lTarget = Holding<TBytes>(FValue);
}

// ---------------------------------------------------------------- TViewCall, TViewJournal

String TViewCall::ToString() const {
    // Arguments are joined without quoting, so one argument "a, b" reads the same as the two
    // arguments "a" and "b".
    return View + u"." + Method + u"(" + Join(Args, u", ") + u")";
}

void TViewJournal::Answer(const String& lViewMethod, TViewValue lResult, std::vector<TViewValue> lOuts) {
    String lView, lMethod;
    // Called for its check alone: a name without a dot raises before FScripts is touched. The
    // script is stored under the whole text, not under the two parts.
    Split(lViewMethod, lView, lMethod);
    FScripts[lViewMethod].Once.push_back(TViewAnswer{std::move(lResult), std::move(lOuts)});
}

void TViewJournal::AnswerAlways(const String& lViewMethod, TViewValue lResult, std::vector<TViewValue> lOuts) {
    String lView, lMethod;
    Split(lViewMethod, lView, lMethod);
    // One-time answers already queued under this key stay and are used first; an earlier standing
    // answer is replaced.
    TScript& lScript = FScripts[lViewMethod];
    lScript.HasAlways = true;
    lScript.Always = TViewAnswer{std::move(lResult), std::move(lOuts)};
}

bool TViewJournal::HasPendingAnswer(const String& lViewMethod) const {
    const auto lScript = FScripts.find(lViewMethod);
    // Only the exact key is looked at: an answer queued for "Chat.IsChatVisible" is not reported
    // for "Chat[c1].IsChatVisible". A used-up script keeps its entry in the map, hence the test of
    // the queue as well.
    return lScript != FScripts.end() && !lScript->second.Once.empty();
}

bool TViewJournal::TakeAnswer(const String& lKey, TViewAnswer& lAnswer) {
    const auto lFound = FScripts.find(lKey);
    if (lFound == FScripts.end()) return false;
    TScript& lScript = lFound->second;
    if (!lScript.Once.empty()) {
        // A one-time answer can be moved out because its slot is removed next; the standing answer
        // below is copied, since later calls need it again.
        lAnswer = std::move(lScript.Once.front());
        lScript.Once.pop_front();
        return true;
    }
    if (!lScript.HasAlways) return false;
    lAnswer = lScript.Always;
    return true;
}

TViewAnswer TViewJournal::Record(const String& lView, const String& lKind, const String& lMethod,
                                 std::vector<String> lArgs) {
    // The call is recorded before an answer is looked up, so it appears in the journal even when
    // nothing is scripted for it.
    FCalls.push_back(TViewCall{lView, lKind, lMethod, std::move(lArgs), LogicClock()->GetTickCount()});
    TViewAnswer lAnswer;
    // The kind's script is tried only when the view's own gives nothing. With a standing answer
    // for "Chat[c1].IsChatVisible", calls from that view never use up the queue of
    // "Chat.IsChatVisible". When view and kind have the same name, the second lookup would repeat
    // the first and is skipped.
    if (!TakeAnswer(lView + u"." + lMethod, lAnswer) && lKind != lView) TakeAnswer(lKind + u"." + lMethod, lAnswer);
    return lAnswer;
}

std::vector<String> TViewJournal::Lines() const {
    std::vector<String> lLines;
    for (const TViewCall& lCall : FCalls)
        lLines.push_back(lCall.ToString());
    return lLines;
}

std::vector<String> TViewJournal::LinesOf(const String& lViewPrefix) const {
    std::vector<String> lLines;
    // An empty prefix matches every view, and "Share" matches "Share#2" too. The position of
    // TakeLines does not move.
    for (const TViewCall& lCall : FCalls)
        if (lCall.View.starts_with(lViewPrefix)) lLines.push_back(lCall.ToString());
    return lLines;
}

std::vector<String> TViewJournal::TakeLines() {
    std::vector<String> lLines;
    // FTaken is the index of the first call not yet handed out, and the loop leaves it at the end
    // of FCalls. After 3 calls are taken and 2 more recorded, the next TakeLines returns those 2.
    // The calls themselves stay for Lines, Count and Has.
    for (; FTaken < FCalls.size(); ++FTaken)
        lLines.push_back(FCalls[FTaken].ToString());
    return lLines;
}

int TViewJournal::Count(const String& lViewMethod) const {
    int lCount = 0;
    // A call whose view and kind are both the wanted name still counts once.
    for (const TViewCall& lCall : FCalls)
        if (lViewMethod == lCall.View + u"." + lCall.Method || lViewMethod == lCall.Kind + u"." + lCall.Method)
            ++lCount;
    return lCount;
}

bool TViewJournal::Has(const String& lLine) const {
    for (const TViewCall& lCall : FCalls)
        if (lCall.ToString() == lLine) return true;
    return false;
}

void TViewJournal::Clear() {
    // FTaken must go back to 0 together with the calls; a leftover index would make TakeLines skip
    // new ones. Scripted answers are dropped too, so they have to be given again.
    FCalls.clear();
    FTaken = 0;
    FScripts.clear();
}

// ---------------------------------------------------------------- text forms

String JournalText(const String& v) {
    return v;
}
String JournalText(const char16_t* v) {
    // A null pointer gives the same text as an empty string.
    return v ? String(v) : String();
}
String JournalText(bool v) {
    return v ? u"true" : u"false";
}
String JournalText(double v) {
    char lText[32];
    // %g keeps six significant digits and drops trailing zeros: 0.5 gives "0.5", 1234567 gives
    // "1.23457e+06". Values that differ only beyond that look equal in the journal.
    std::snprintf(lText, sizeof lText, "%g", v);
    return String(lText, lText + std::strlen(lText));
}
String JournalText(const TRect& v) {
    return u"(" + IntToStr(v.Left) + u"," + IntToStr(v.Top) + u"," + IntToStr(v.Right) + u"," + IntToStr(v.Bottom) +
           u")";
}
String JournalText(const TSize& v) {
    return u"(" + IntToStr(v.cx) + u"," + IntToStr(v.cy) + u")";
}
String JournalText(const TPoint& v) {
    return u"(" + IntToStr(v.X) + u"," + IntToStr(v.Y) + u")";
}
String JournalText(const TBytes& v) {
    String lText;
    // Two digits per byte keep the borders readable: bytes 1 and 16 give "0110".
    for (const uint8_t lByte : v)
        lText += IntToHex(lByte, 2);
    return lText;
}
String JournalText(const TDateTime& v) {
    return JournalText(v.Value());
}
String JournalText(const std::vector<String>& v) {
    // An empty list and a list with one empty text both give "[]".
    return u"[" + Join(v, u"|") + u"]";
}
String JournalText(const std::vector<int32_t>& v) {
    std::vector<String> lParts;
    for (const int32_t lValue : v)
        lParts.push_back(IntToStr(lValue));
    return u"[" + Join(lParts, u",") + u"]";
}
String JournalText(const TShareScrollInfo& v) {
    return u"(" + JournalText(double(v.ContentSize)) + u"," + JournalText(double(v.ClientSize)) + u"," +
           JournalText(double(v.ViewportPosition)) + u")";
}
String JournalText(const TConferenceFeatures& v) {
    // Each switch is known only by its position: with FChat alone set, the text is "0001" followed
    // by 26 zeros. Reordering or inserting a switch changes the text that expected lines are
    // compared with.
    const bool lSwitches[] = {v.FAnnotate,
                              v.FAudio,
                              v.FAudioFullDuplex,
                              v.FChat,
                              v.FInvites,
                              v.FJoinLeaveSound,
                              v.FNetworkTools,
                              v.FOutlookIntegration,
                              v.FPrintShare,
                              v.FQA,
                              v.FRaiseHand,
                              v.FRecordMeeting,
                              v.FRemoteControl,
                              v.FRemoteFileAccess,
                              v.FSaveShare,
                              v.FServerSideRecording,
                              v.FShareApplication,
                              v.FShareDesktop,
                              v.FShareDocument,
                              v.FShareFiles,
                              v.FShareMedia,
                              v.FSharePowerPoint,
                              v.FShareRegion,
                              v.FShareWebBrowser,
                              v.FShareWhiteboard,
                              v.FSystemInfo,
                              v.FVideo,
                              v.FVideoXvf,
                              v.FVoiceActivation,
                              v.FRemoteGiveControl};
    String lText;
    for (const bool lOn : lSwitches)
        lText += lOn ? u'1' : u'0';
    return lText;
}
String JournalText(const TLayoutData&) {
    // The text is constant, so calls that differ only in their layout give equal lines.
    return u"(layout)";
}
String JournalText(const void* v) {
    // An address can differ from run to run, so build the expected line from the same pointer
    // instead of writing it out.
    return v ? u"@" + IntToHex(uint64_t(reinterpret_cast<uintptr_t>(v)), 1) : u"nil";
}
String JournalText(const std::shared_ptr<IvxDeviceMessage>& v) {
    // The text follows the held object: two shared pointers to one message read alike, and an
    // empty one gives "nil".
    return JournalText(static_cast<const void*>(v.get()));
}
