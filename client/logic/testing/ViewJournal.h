// The journal of recording views: every call a fake view receives, in order, with the text form of its
// arguments, and the answers a test scripts for the calls that ask something (modal results, questions,
// out parameters).
//   views.Journal.Answer(u"Dialog.TaskMessageDlg", 101);
//   EXPECT_EQ(views.Journal.TakeLines(), (std::vector<String>{u"Notification.HideMessage()", ...}));
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

#include "client/logic/HX.View.Share.h"
#include "platform/rtl/Rect.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TSet.h"

struct TConferenceFeatures;
struct TLayoutData;
class IvxDeviceMessage;

// One value of a scripted answer: a result or an out parameter. Integers and enumerations are kept as
// ordinals; lists of texts and of numbers, rectangles, sizes and points as themselves.
class TViewValue {
  public:
    TViewValue() = default;
    TViewValue(bool v) : FValue(v) {}
    template <class T, class = std::enable_if_t<(std::is_integral_v<T> || std::is_enum_v<T>)&&!std::is_same_v<T, bool>>>
    TViewValue(T v) : FValue(int64_t(v)) {}
    TViewValue(double v) : FValue(v) {}
    TViewValue(const String& v) : FValue(v) {}
    TViewValue(const char16_t* v) : FValue(String(v)) {}
    TViewValue(std::vector<String> v) : FValue(std::move(v)) {}
    TViewValue(std::vector<int32_t> v) : FValue(std::move(v)) {}
    TViewValue(const TRect& v) : FValue(v) {}
    TViewValue(const TSize& v) : FValue(v) {}
    TViewValue(const TPoint& v) : FValue(v) {}
    TViewValue(const TShareScrollInfo& v) : FValue(v) {}
    TViewValue(const TBytes& v) : FValue(v) {}

    bool IsEmpty() const { return FValue.index() == 0; }
    // Writes the value into lTarget when it holds one of that kind; raises EConvertError for another kind.
    void AssignTo(bool& lTarget) const;
    void AssignTo(int64_t& lTarget) const;
    void AssignTo(double& lTarget) const;
    void AssignTo(String& lTarget) const;
    void AssignTo(std::vector<String>& lTarget) const;
    void AssignTo(std::vector<int32_t>& lTarget) const;
    void AssignTo(TRect& lTarget) const;
    void AssignTo(TSize& lTarget) const;
    void AssignTo(TPoint& lTarget) const;
    void AssignTo(TShareScrollInfo& lTarget) const;
    void AssignTo(TBytes& lTarget) const;
    template <class T, class = std::enable_if_t<(std::is_integral_v<T> || std::is_enum_v<T>)&&!std::is_same_v<T, bool>>>
    void AssignTo(T& lTarget) const {
        if (IsEmpty()) return;
        int64_t lOrdinal = 0;
        AssignTo(lOrdinal);
        lTarget = T(lOrdinal);
    }
    void AssignTo(float& lTarget) const {
        if (IsEmpty()) return;
        double lValue = 0;
        AssignTo(lValue);
        lTarget = float(lValue);
    }

  private:
    std::variant<std::monostate, bool, int64_t, double, String, std::vector<String>, std::vector<int32_t>, TRect, TSize,
                 TPoint, TShareScrollInfo, TBytes>
        FValue;
};

// What a call answers: its result and its out parameters in the order of the method's parameters.
// Values left empty leave the result neutral and the out parameter as the caller set it.
struct TViewAnswer {
    TViewValue Result;
    std::vector<TViewValue> Outs;

    template <class T> T ResultAs() const {
        T lValue{};
        Result.AssignTo(lValue);
        return lValue;
    }
    template <class T> void Out(size_t lIndex, T& lTarget) const {
        if (lIndex < Outs.size()) Outs[lIndex].AssignTo(lTarget);
    }
};

struct TViewCall {
    String View;   // "Main", "Notification", "Chat[chat DN]", "Share#2"
    String Kind;   // the kind of view: "Chat" for every "Chat[...]"
    String Method; // "UpdateCaption"
    std::vector<String> Args;
    int64_t Tick = 0; // the logic clock's milliseconds when the call came (virtual time in tests that set one)
    // "View.Method(arg, arg)"
    String ToString() const;
};

class TViewJournal {
  public:
    // Scripts the answers of View.Method, used one per call in the order given; then the method answers
    // neutral values again. lViewMethod may name a view ("Chat[c1].IsChatVisible") or, for every view of
    // one kind, the kind ("Chat.IsChatVisible"); the view's own answers come first.
    void Answer(const String& lViewMethod, TViewValue lResult, std::vector<TViewValue> lOuts = {});
    // An answer for every call of View.Method from now on, after the one-time answers are used up.
    void AnswerAlways(const String& lViewMethod, TViewValue lResult, std::vector<TViewValue> lOuts = {});
    // Whether a one-time answer of lViewMethod is still unused.
    bool HasPendingAnswer(const String& lViewMethod) const;

    // Records a call and answers it (an empty answer when none is scripted).
    TViewAnswer Record(const String& lView, const String& lKind, const String& lMethod, std::vector<String> lArgs);

    const std::vector<TViewCall>& GetCalls() const { return FCalls; }
    // Every call as "View.Method(args)", in order.
    std::vector<String> Lines() const;
    // The calls of the views whose name starts with lViewPrefix ("Main", "Chat[").
    std::vector<String> LinesOf(const String& lViewPrefix) const;
    // The lines recorded since the last TakeLines (or the start).
    std::vector<String> TakeLines();
    // How many calls of "View.Method" (or "Kind.Method") were recorded.
    int Count(const String& lViewMethod) const;
    bool Has(const String& lLine) const;
    void Clear();

  private:
    struct TScript {
        std::deque<TViewAnswer> Once;
        bool HasAlways = false;
        TViewAnswer Always;
    };
    bool TakeAnswer(const String& lKey, TViewAnswer& lAnswer);

    std::vector<TViewCall> FCalls;
    size_t FTaken = 0;
    std::map<String, TScript> FScripts;
};

// The text forms of arguments in journal lines.
String JournalText(const String& v);
String JournalText(const char16_t* v);
String JournalText(bool v);
String JournalText(double v);
String JournalText(const TRect& v);  // (left,top,right,bottom)
String JournalText(const TSize& v);  // (cx,cy)
String JournalText(const TPoint& v); // (x,y)
String JournalText(const TBytes& v); // hexadecimal
String JournalText(const TDateTime& v);
String JournalText(const std::vector<String>& v); // [a|b]
String JournalText(const std::vector<int32_t>& v);
String JournalText(const TShareScrollInfo& v);
String JournalText(const TConferenceFeatures& v); // the switches as 0 and 1 in their order
String JournalText(const TLayoutData& v);         // "(layout)": the record is not known here
String JournalText(const void* v);                // "nil" or "@" and the address
String JournalText(const std::shared_ptr<IvxDeviceMessage>& v);
template <class T, class = std::enable_if_t<(std::is_integral_v<T> || std::is_enum_v<T>)&&!std::is_same_v<T, bool>>>
String JournalText(T v) {
    return IntToStr(int64_t(v));
}
// A set as the ordinals of its members: [0,3].
template <class E> String JournalText(const TSet<E>& v) {
    String lText = u"[";
    for (unsigned lBit = 0; lBit < 64; ++lBit)
        if (v.Mask() & (uint64_t(1) << lBit)) lText += (lText.size() > 1 ? u"," : u"") + IntToStr(lBit);
    return lText + u"]";
}
