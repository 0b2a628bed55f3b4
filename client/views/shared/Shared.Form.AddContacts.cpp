/*
 * Lets the user choose contacts from the shared contact list and passes the choice to a callback.
 * The constructor builds the window, gives the list frame its data and settings, and takes over
 * the search and selection events. The frame's two trees hold the state that the rest reads: a
 * selection change updates the OK button, while a search or a paint also renews the hint for an
 * empty list. OK runs the callback before it sets the modal result; Cancel and Escape just set
 * theirs.
 */
#include "client/views/shared/Shared.Form.AddContacts.h"

#include <algorithm>

#include "client/views/shared/Shared.Frame.ImageList.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxResizeManager.h"

TFormAddContacts::TFormAddContacts(TComponent* lOwner, TvxLockableObjectList<TSharedContact>* lFavoriteList,
                                   std::vector<TSharedContactGroup*>* lContactLists, TOnSendOkClick lOnSendOkClick,
                                   bool lHideOfflineContactAvailable, bool lHideOfflineStartValue, bool)
    : TForm(lOwner), FOnSendOkClick(std::move(lOnSendOkClick)) {
    SetName(u"FormAddContacts");
    SetCaption(TLanguage::TranslateText(u"Select Contacts"));
    SetClientWidth(414);
    SetClientHeight(559);
    // A low screen gets a shorter list rather than buttons below its edge.
    if (Screen) {
        const TRect work = Screen->GetWorkAreaRect();
        const int frame = GetHeight() - GetClientHeight();
        // With borders of 30 in total the window is 589 high. On a work area of 560 the client
        // height becomes 530, which makes the window fit exactly. The minimum of 300 comes before
        // fitting, and a work area without height is ignored.
        if (work.Height() > 0 && GetHeight() > work.Height()) SetClientHeight(std::max(300, work.Height() - frame));
    }
    SetBorderStyle(TFormBorderStyle::Single);
    SetPosition(TFormPosition::OwnerFormCenter);
    GetFill() = TBrush(TBrushKind::Solid, 0xFFF8F8F8);

    // The controls are created with this form as their owner and are freed with it, so the class
    // keeps plain pointers and must not delete them.
    Frame2ButtonsFooter = new TFrame2ButtonsFooter(this);
    Frame2ButtonsFooter->SetAlign(TAlignLayout::Bottom);
    Frame2ButtonsFooter->SetParent(this);
    Frame2ButtonsFooter->GetButtonOK().OnClick = MakeMethod(this, &TFormAddContacts::Frame2ButtonsFooterButtonOKClick);
    Frame2ButtonsFooter->GetButtonCancel().OnClick =
        MakeMethod(this, &TFormAddContacts::Frame2ButtonsFooterButtonCancelClick);
    LayoutClient = new TvxLayout(this);
    LayoutClient->SetName(u"LayoutClient");
    LayoutClient->SetAlign(TAlignLayout::Client);
    LayoutClient->GetPadding().SetRect({14, 11, 14, 0});
    LayoutClient->SetParent(this);
    auto* title = new TvxLayout(this);
    title->SetName(u"LayoutTitle");
    title->SetAlign(TAlignLayout::Top);
    title->SetHeight(37);
    title->SetParent(LayoutClient);
    ImageTitle = new TImage(this);
    ImageTitle->SetName(u"ImageTitle");
    ImageTitle->SetAlign(TAlignLayout::Left);
    ImageTitle->SetWidth(32);
    ImageTitle->GetMargins().SetRect({0, 2, 8, 3});
    ImageTitle->SetParent(title);
    GetFrameSharedImageList()->AssignTo(u"ImageOnline", *ImageTitle);
    LabelTitle = new TvxLabel(this);
    LabelTitle->SetName(u"LabelTitle");
    LabelTitle->SetAlign(TAlignLayout::Client);
    TFont bold = LabelTitle->GetFont();
    bold.Style = TFontStyles{TFontStyle::fsBold};
    LabelTitle->SetFont(bold);
    LabelTitle->SetText(TLanguage::TranslateText(u"Select contacts from the list and click OK."));
    LabelTitle->SetParent(title);
    RectangleList = new TRectangle(this);
    RectangleList->SetName(u"RectangleList");
    RectangleList->SetAlign(TAlignLayout::Client);
    RectangleList->SetFill(TBrush(TBrushKind::Solid, TAlphaColors::White));
    RectangleList->SetStroke(TStrokeBrush(TBrushKind::Solid, 0xFFB9B9B9));
    RectangleList->GetPadding().SetRect({1, 1, 1, 1});
    RectangleList->SetParent(LayoutClient);
    FrameSharedContactList = new TFrameSharedContactList(this);
    FrameSharedContactList->SetAlign(TAlignLayout::Client);
    FrameSharedContactList->SetParent(RectangleList);
    LabelNoContacts = new TvxLabel(this);
    LabelNoContacts->SetName(u"LabelNoContacts");
    LabelNoContacts->SetAlign(TAlignLayout::Center);
    LabelNoContacts->SetSize(320, 60);
    LabelNoContacts->SetWordWrap(true);
    LabelNoContacts->SetTextAlign(TTextAlign::Center);
    LabelNoContacts->SetFontColor(0xFF707070);
    // The hint lies over the list, so clicks must pass through it to what is beneath.
    LabelNoContacts->SetHitTest(false);
    LabelNoContacts->SetVisible(false);
    LabelNoContacts->SetParent(RectangleList);

    Guarded(this, u"FormCreate", [&] {
        // Created before the paint handler is attached, because FormPaint does its one-time
        // resizing with it.
        FResizeManager = std::make_unique<TvxResizeManager>();
        FFirstResizeDone = false;
        OnPaint = MakeMethod(this, &TFormAddContacts::FormPaint);
        TFrameSharedContactList& list = *FrameSharedContactList;
        // The lists and the offline settings go in before FillPresenceTree at the end of this
        // block, so that the first fill already has them.
        list.SetFavoriteList(lFavoriteList);
        list.SetContactLists(lContactLists);
        list.SetHideOfflineContactAvailable(lHideOfflineContactAvailable);
        list.SetHideOfflineContacts(lHideOfflineStartValue);
        list.DoSearchContacts = [this](TObject*, const String& lText) {
            Guarded(this, u"DoSearchContacts", [&] { FrameSharedContactList->FilterContacts(lText); });
        };
        list.OnShowFavorite = [](TObject*) {};
        list.SetHideEmptyGroups(true);
        // The event holds a single handler, so this one takes the place of any that the frame had
        // set and has to call the frame's EditSearchListChange itself.
        list.EditSearchList->OnChangeTracking =
            MakeMethod(this, &TFormAddContacts::FrameSharedContactListEditSearchListChange);
        list.TreeViewContact->OnChange = MakeMethod(this, &TFormAddContacts::FrameSharedContactListTreeViewChange);
        list.TreeViewFavorite->OnChange = MakeMethod(this, &TFormAddContacts::FrameSharedContactListTreeViewChange);
        // With no groups, or no list at all, the tree stays unfilled and the hint below tells the
        // user so.
        if (lContactLists && !lContactLists->empty()) list.FillPresenceTree();
    });
    // Just a bare Escape cancels; with Shift, Ctrl or Alt held the key is left alone.
    OnKeyDown = [this](TObject*, Word& Key, Char&, TShiftState Shift) {
        if (Key == vkEscape && Shift.Empty()) SetModalResult(mrCancel);
    };
    // No selection or search event need have come yet, so the button and the hint get their first
    // state by hand.
    SetButtonEnabled();
    UpdateEmptyHint();
    UILanguage().RegisterComponent(this, false);
}

TFormAddContacts::~TFormAddContacts() {
    UILanguage().UnregisterComponent(this);
    FResizeManager.reset();
}

// Examines the tree that is visible now, its top items and their direct children. Somebody is
// there when a visible item carries a TSharedContact; a group heading doesn't count. A group whose
// three contacts are all hidden as offline therefore still brings up the hint.
void TFormAddContacts::UpdateEmptyHint() {
    Guarded(this, u"UpdateEmptyHint", [&] {
        const TFrameSharedContactList& list = *FrameSharedContactList;
        const TvxColoredTreeView& tree =
            list.TreeViewFavorite->GetVisible() ? *list.TreeViewFavorite : *list.TreeViewContact;
        bool anyone = false;
        for (int i = 0; i < tree.GetCount() && !anyone; ++i) {
            const TTreeViewItem* top = tree.GetItem(i);
            anyone = top->GetVisible() && dynamic_cast<TSharedContact*>(top->GetTagObject());
            // Overwriting the result is harmless, since both loops end as soon as it turns true.
            for (int k = 0; k < top->GetCount() && !anyone; ++k)
                anyone =
                    top->GetItem(k)->GetVisible() && dynamic_cast<TSharedContact*>(top->GetItem(k)->GetTagObject());
        }
        if (!anyone)
            LabelNoContacts->SetText(TLanguage::TranslateText(u"There is no contact to choose.") +
                                     (list.GetHideOfflineContacts()
                                          ? u" " + TLanguage::TranslateText(u"Contacts who are offline are not listed.")
                                          : String()));
        // FormPaint calls this, so visibility is touched only when it is wrong. Equal values mean
        // just that: the hint shows although somebody is listed, or is hidden although nobody is.
        if (LabelNoContacts->GetVisible() == anyone) LabelNoContacts->SetVisible(!anyone);
        if (!anyone) LabelNoContacts->BringToFront();
    });
}

void TFormAddContacts::FormPaint(TObject*, TCanvas*, const TRectF&) {
    UpdateEmptyHint();
    Guarded(this, u"PaintRects", [&] {
        // The resizing is done once. Its flag is set last, so an exception in the steps before
        // leaves it false and the next paint tries again.
        if (FFirstResizeDone || !FResizeManager) return;
        // The offline switch grows to its translated text; the designed bounds are those of the first paint.
        FResizeManager->SetFMXObjInitialMemory(this);
        FResizeManager->Execute(FrameSharedContactList->CheckBoxHideOfflineContacts);
        FFirstResizeDone = true;
    });
}

// A selection in either tree is enough, even in the one that is hidden at the moment.
void TFormAddContacts::SetButtonEnabled() {
    Guarded(this, u"SetButtonEnabled", [&] {
        const bool any = FrameSharedContactList->TreeViewContact->GetSelectionCount() > 0 ||
                         FrameSharedContactList->TreeViewFavorite->GetSelectionCount() > 0;
        Frame2ButtonsFooter->GetButtonOK().SetEnabled(any);
    });
}

// Filters through the frame with the tree's select-fill switched off, then puts back the value it
// had rather than simply turning it on. The filter can change both what is selected and what is
// visible, so the button and the hint are renewed afterwards.
void TFormAddContacts::FrameSharedContactListEditSearchListChange(TObject* Sender) {
    Guarded(this, u"FrameSharedContactListEditSearchListChange", [&] {
        TvxColoredTreeView& tree = *FrameSharedContactList->TreeViewContact;
        const bool fill = tree.GetSelectFill();
        tree.SetSelectFill(false);
        FrameSharedContactList->EditSearchListChange(Sender);
        tree.SetSelectFill(fill);
        SetButtonEnabled();
        UpdateEmptyHint();
    });
}

// The hint needs no update here, because selecting changes nothing about which items are visible.
void TFormAddContacts::FrameSharedContactListTreeViewChange(TObject*) {
    Guarded(this, u"FrameSharedContactListTreeViewChange", [&] { SetButtonEnabled(); });
}

// The callback runs while the dialog is still open and receives a reference to the frame's vector,
// not a copy of its own. It is skipped for an empty selection, but the dialog still ends with
// mrOk.
void TFormAddContacts::Frame2ButtonsFooterButtonOKClick(TObject*) {
    Guarded(this, u"Frame2ButtonsFooterButtonOKClick", [&] {
        std::vector<TSharedBaseContact*>& selected = FrameSharedContactList->GetSelectedContacts(false, false, false);
        if (!selected.empty() && FOnSendOkClick) FOnSendOkClick(selected);
    });
    SetModalResult(mrOk);
}

void TFormAddContacts::Frame2ButtonsFooterButtonCancelClick(TObject*) {
    SetModalResult(mrCancel);
}
