#include "common/vxHotKey.h"

#include <algorithm>

#include "platform/rtl/Threads.h"
#include "platform/screen/Input.h"

namespace {

struct TNamedKey {
    uint8_t Key;
    const char16_t* Name;
};

const TNamedKey cNamedKeys[] = {
    {8, u"⌫"},   {9, u"⇥"},    {13, u"↵"},  {27, u"⎋"},  {33, u"⇞"},  {34, u"⇟"},  {35, u"↘"},
    {36, u"↖"},  {37, u"←"},   {38, u"↑"},  {39, u"→"},  {40, u"↓"},  {46, u"⌦"},  {144, u"⌧"},
    {186, u";"}, {187, u"="},  {188, u","}, {189, u"-"}, {190, u"."}, {191, u"/"}, {192, u"~"},
    {219, u"["}, {220, u"\\"}, {221, u"]"}, {222, u"'"},
};

const char16_t cNumPadOperators[] = u"*+,-./"; // 106 .. 111

struct TModifierWord {
    THotKeyShortCut Bit;
    const char16_t* Word;
};
const TModifierWord cModifierWords[] = {{0x4000, u"Ctrl+"}, {0x8000, u"Alt+"}, {0x2000, u"Shift+"}, {0x1000, u"Cmd+"}};

// Main thread only: the identifiers handed out so far, the receiver of the presses and the receivers made.
uint32_t GHotKeyIDs = 0;
uint32_t GNotifyWindowSerials = 0;
// A plain pointer, never destroyed by the process's end: process-wide hot keys may go after this file's statics.
TvxSystemWideHotKeyNotifyWindow* GNotifyWindow = nullptr;

} // namespace

String HotKeyName(uint8_t lKey) {
    if (lKey == 0) return {};
    for (const auto& k : cNamedKeys)
        if (k.Key == lKey) return k.Name;
    if (lKey >= 96 && lKey <= 105) return u"Num" + String(1, char16_t(u'0' + lKey - 96));
    if (lKey >= 106 && lKey <= 111) return u"Num" + String(1, cNumPadOperators[lKey - 106]);
    if (lKey >= 112 && lKey <= 135) return u"F" + IntToStr(lKey - 111);
    // The rest by its character; the codes below the space by Unicode's pictures of the control characters.
    if (lKey > 32) return String(1, char16_t(lKey));
    return String(1, char16_t(0x2400 + lKey));
}

String ShortCutToHotKeyTextWin(THotKeyShortCut lShortCut) {
    const String name = HotKeyName(uint8_t(lShortCut & 0xFF));
    if (name.empty()) return {};
    String text;
    for (const auto& m : cModifierWords)
        if (lShortCut & m.Bit) text += m.Word;
    return text + name;
}

void TvxSystemWideHotKeyNotifyWindow::HotKeyMessage(uint32_t lID) {
    const std::vector<TvxSystemWideHotKey*> hotKeys = FHotKeys; // a handler may free hot keys
    for (TvxSystemWideHotKey* h : hotKeys)
        if (h->GetID() == lID && h->OnHotKeyPressed && std::find(FHotKeys.begin(), FHotKeys.end(), h) != FHotKeys.end())
            h->OnHotKeyPressed(h);
}

TvxSystemWideHotKeyNotifyWindow* TvxSystemWideHotKey::GetNotifyWindow() {
    return GNotifyWindow;
}

TvxSystemWideHotKey::TvxSystemWideHotKey() : FID(GHotKeyIDs++) {
    if (!GNotifyWindow) GNotifyWindow = new TvxSystemWideHotKeyNotifyWindow(++GNotifyWindowSerials);
    GNotifyWindow->FHotKeys.push_back(this);
}

TvxSystemWideHotKey::~TvxSystemWideHotKey() {
    Unregister();
    if (!GNotifyWindow) return;
    std::vector<TvxSystemWideHotKey*>& list = GNotifyWindow->FHotKeys;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The last hot key takes the receiver with it; presses still queued for it find none.
    if (list.empty()) {
        delete GNotifyWindow;
        GNotifyWindow = nullptr;
    }
}

void TvxSystemWideHotKey::SetHotKey(THotKeyShortCut Value) {
    if (Value == FHotKey) return;
    FHotKey = Value;
    Unregister();
    if (FEnabled) Register();
}

void TvxSystemWideHotKey::SetEnabled(bool Value) {
    FEnabled = Value;
    if (Value)
        Register();
    else
        Unregister();
}

void TvxSystemWideHotKey::Register() {
    if (FRegistration || FHotKey == 0) return;
    // The display knows Shift, Ctrl and Alt; Cmd has no counterpart there and is dropped. A press reaches the
    // receiver with the identifier, on the main thread; a hot key freed meanwhile is no longer listed there.
    const uint32_t id = FID;
    FRegistration = GrabXHotKey(FHotKey & 0xFF, FHotKey & 0x2000, FHotKey & 0x4000, FHotKey & 0x8000, [id] {
        TThread::ForceQueue(nullptr, [id] {
            if (GNotifyWindow) GNotifyWindow->HotKeyMessage(id);
        });
    });
}

void TvxSystemWideHotKey::Unregister() {
    if (!FRegistration) return;
    UngrabXHotKey(FRegistration);
    FRegistration = 0;
}
