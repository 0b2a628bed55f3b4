/*
 * Builds the controls of the own-account panel in code and moves values both ways between them and
 * the my-account logic. RefreshContent copies from the logic to the controls, while the handlers
 * compare a control with the logic first and store and send on a difference. The tagline handlers
 * share FIsMessageEmpty, which tells whether the memo stands for an empty tagline and so shows the
 * hint. It has to be right before RefreshContent runs, because that method reads it and doesn't
 * work it out again.
 */
#include "contacts/views/LQ.Frame.MyAccount.h"

#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/views/LQ.Form.Main.h"
#include "contacts/views/LQ.Settings.Layout.h"

using namespace lqsettingsui;

namespace {

constexpr TAlphaColor cHintColor = 0xFFA5A5A5, cTextColor = 0xFF000000;

// The status list's height in the strip.
constexpr float cStatusHeight = 24;

} // namespace

TFrameMyAccount::TFrameMyAccount(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameMyAccount");
    SetWidth(260);
    // Of these 170, the padding takes 16, the status row 24, the name 26 + 6, the department 22
    // and the button 26 + 6. That leaves 44 for the memo, less its top margin of 4.
    SetHeight(170);
    GetPadding().SetRect({8, 8, 8, 8});
    auto* top = Make<TvxLayout>(this, this, u"LayoutStatus", TAlignLayout::Top, cStatusHeight);
    FrameStatusComboBox = new TFrameStatusComboBox(this);
    FrameStatusComboBox->SetAlign(TAlignLayout::Client);
    FrameStatusComboBox->SetParent(top);
    EditName = Make<TvxEdit>(this, this, u"EditName", TAlignLayout::Top, 26);
    EditName->GetMargins().SetTop(6);
    EditName->OnExit = MakeMethod(this, &TFrameMyAccount::EditNameExit);
    LabelDepartment = Make<TvxLabel>(this, this, u"LabelDepartment", TAlignLayout::Top, 22);
    ButtonAccountSettings = Make<TvxButton>(this, this, u"ButtonAccountSettings", TAlignLayout::Bottom, 26);
    ButtonAccountSettings->GetMargins().SetTop(6);
    ButtonAccountSettings->SetText(Tr(u"Account Settings"));
    ButtonAccountSettings->OnClick = MakeMethod(this, &TFrameMyAccount::ButtonAccountSettingsClick);
    MemoMessage = Make<TvxMemo>(this, this, u"MemoMessage", TAlignLayout::Client);
    MemoMessage->GetMargins().SetTop(4);
    MemoMessage->SetMaxLength(cMessageLimit);
    MemoMessage->OnEnter = MakeMethod(this, &TFrameMyAccount::MemoMessageEnter);
    MemoMessage->OnExit = MakeMethod(this, &TFrameMyAccount::MemoMessageExit);
    Guarded(this, u"Create", [&] {
        // Set before the first RefreshContent below, which chooses between hint and tagline by
        // this flag.
        FIsMessageEmpty = MyAccountLogic().GetSelfMessage().empty();
        FrameStatusComboBox->FIsBeforeLogin = false;
        FrameStatusComboBox->FillItem();
        FrameStatusComboBox->ComboBoxStatus->SetOnItemClick([this](TCustomListBox*, TListBoxItem*) {
            // The list closes first; the chosen state counts from the main loop.
            auto alive = std::make_shared<TWeak<TFrameMyAccount>>(this);
            // The queued call holds a weak reference: if the frame is destroyed before the main
            // loop gets to it, Get returns null and the click is dropped.
            TThread::ForceQueue(nullptr, [alive] {
                if (TFrameMyAccount* frame = alive->Get()) frame->StatusItemClick();
            });
        });
        RefreshContent();
    });
    UILanguage().RegisterComponent(this, true);
}

TFrameMyAccount::~TFrameMyAccount() {
    UILanguage().UnregisterComponent(this);
}

void TFrameMyAccount::RefreshContent() {
    Guarded(this, u"RefreshContent", [&] {
        TMyAccountLogic& me = MyAccountLogic();
        FrameStatusComboBox->UpdateIndex(false);
        EditName->SetText(me.GetSelfCN());
        LabelDepartment->SetText(me.GetSelfDepartment());
        // The look comes first. With a hint, ShowMessageHint also writes the text, so the tagline
        // is set here just for the other case.
        ShowMessageHint(FIsMessageEmpty);
        if (!FIsMessageEmpty) MemoMessage->SetText(me.GetSelfMessage());
    });
}

// Switches the memo between hint and normal look. Turning the hint off leaves the text alone, so
// the caller has to replace it.
void TFrameMyAccount::ShowMessageHint(bool lHint) {
    TFont font = MemoMessage->GetFont();
    font.Style = lHint ? TFontStyles{fsItalic} : TFontStyles{};
    MemoMessage->SetFont(font);
    MemoMessage->SetStyleLookup(lHint ? u"editstyletexthint" : u"memostyle");
    MemoMessage->SetFontColor(lHint ? cHintColor : cTextColor);
    if (lHint) MemoMessage->SetText(Tr(u"Click here to add a personal tagline"));
}

void TFrameMyAccount::StatusItemClick() {
    Guarded(this, u"StatusItemClick", [&] {
        TMyAccountLogic& me = MyAccountLogic();
        const auto chosen = TPresenceState(FrameStatusComboBox->GetStatus());
        // Choosing the current state again sends nothing and leaves the tray icon alone.
        if (chosen == me.GetSelfState()) return;
        me.SetSelfState(chosen);
        me.DoUpdateStatus();
        if (FOnUpdateTaskTrayIcon) FOnUpdateTaskTrayIcon();
    });
}

void TFrameMyAccount::EditNameExit(TObject*) {
    Guarded(this, u"EditNameExit", [&] {
        TMyAccountLogic& me = MyAccountLogic();
        const String name = EditName->GetText();
        // An emptied name stays as it was until the next refresh.
        if (name.empty() || name == me.GetSelfCN()) return;
        me.SetSelfCN(name);
        me.DoUpdateCN();
        // Reads the name back from the logic, so that the edit shows what was stored.
        RefreshContent();
    });
}

void TFrameMyAccount::MemoMessageEnter(TObject*) {
    Guarded(this, u"MemoMessageEnter", [&] {
        if (!FIsMessageEmpty) return;
        // Takes the hint's text out before editing starts; otherwise MemoMessageExit would read it
        // as a tagline and send it.
        MemoMessage->SetText(u"");
        ShowMessageHint(false);
    });
}

void TFrameMyAccount::MemoMessageExit(TObject*) {
    Guarded(this, u"MemoMessageExit", [&] {
        TMyAccountLogic& me = MyAccountLogic();
        const String text = MemoMessage->GetText();
        // Worked out from the text before RefreshContent reads it. Entering and leaving an empty
        // tagline gives an empty text equal to the stored one, so nothing is sent and the hint
        // returns.
        FIsMessageEmpty = text.empty();
        if (text != me.GetSelfMessage()) {
            me.SetSelfMessage(text);
            me.DoUpdateMessages();
        }
        RefreshContent();
    });
}

void TFrameMyAccount::ButtonAccountSettingsClick(TObject*) {
    Guarded(this, u"ButtonAccountSettingsClick", [&] {
        TLQLogic* logic = LQLogic();
        // Without a logic, or with a main view of another class, the click does nothing.
        if (auto* main = logic ? dynamic_cast<TFormMain*>(logic->FViewMain) : nullptr)
            main->ShowSettingsDialog(stsAccount);
    });
}

void TFrameMyAccount::OnSuggestedSize(TObject*, TFmxObject* Ctrl, float&, float& Height) {
    Guarded(this, u"OnSuggestedSize", [&] {
        if (Ctrl == FrameStatusComboBox) Height = cStatusHeight;
    });
}
