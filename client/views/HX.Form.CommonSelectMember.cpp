/*
 * Shows a dialog with a checkbox tree of the attendees, grouped as hosts, presenters, participants
 * and room systems, and hands back the DNs of the selected ones. The constructor only builds the
 * controls; AfterConstruction then registers the form for translation and fills the tree from the
 * attendee logic. After that a caller can set texts and an icon, preselect DNs, and hide a group
 * or the conference owner. A hidden group's item becomes null, so the steps that can follow test
 * for it, and changes to the selection end in refreshing the OK button. The derived form at the
 * end replaces the rule for who is listed.
 */
#include "client/views/HX.Form.CommonSelectMember.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Users.h"
#include "client/model/HX.SelectMember.h"
#include "client/views/shared/Shared.Frame.TwoButtonsFooter.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxResizeManager.h"

namespace {

const int cFormClientWidth = 328;
const int cFormClientHeight = 489;
const float cMemberIconSize = 32;
const float cMemberFooterHeight = 52;
const TAlphaColor cFormFill = 0xFFF8F8F8;
const TAlphaColor cTreeStroke = 0xFFB9B9B9;

// The header icons are drawn, a disc in the group's colour with its initial, at scales 1 and 2.
TBitmap DrawIcon(float lScale, TAlphaColor lColor, const String& lLetter) {
    // The pixel side follows the scale, 32 at scale 1 and 64 at scale 2, while the drawing below
    // keeps to logical units of 0 to 32 because the bitmap carries its scale.
    const int side = int(cMemberIconSize * lScale);
    TBitmap bitmap(side, side);
    bitmap.SetBitmapScale(lScale);
    // The corners outside the disc stay transparent. If BeginScene fails, this empty bitmap is
    // what the caller gets.
    bitmap.Clear(TAlphaColors::Null);
    TCanvas& canvas = bitmap.Canvas();
    if (canvas.BeginScene()) {
        const TRectF all{0, 0, cMemberIconSize, cMemberIconSize};
        canvas.Fill = TBrush(TBrushKind::Solid, lColor);
        canvas.FillEllipse(all, 1);
        canvas.Fill = TBrush(TBrushKind::Solid, TAlphaColors::White);
        canvas.Font.Size = 16;
        canvas.Font.Style = {TFontStyle::fsBold};
        canvas.FillText(all, lLetter, false, 1, {}, TTextAlign::Center, TTextAlign::Center);
        canvas.EndScene();
    }
    return bitmap;
}

// Builds an invisible image that serves only as a store: SetIconFrom assigns its bitmaps to the
// visible header icon. Both scales are added so that the icon stays sharp on a high-density
// screen.
TImage* MakeIconImage(TFmxObject* lParent, TComponent* lOwner, const String& lName, TAlphaColor lColor,
                      const String& lLetter) {
    auto* image = new TImage(lOwner);
    image->SetName(lName);
    image->SetSize(cMemberIconSize, cMemberIconSize);
    image->SetVisible(false);
    image->GetMultiResBitmap().Add(1, DrawIcon(1, lColor, lLetter));
    image->GetMultiResBitmap().Add(2, DrawIcon(2, lColor, lLetter));
    image->SetParent(lParent);
    return image;
}

// The group name is translated at each call, so building the caption again after a language change
// is enough to update it.
String GroupCaption(TSelectMemberGroup lGroup, int lCount) {
    return SelectMemberGroupCaption(DefaultGettextInstance().GetText(SelectMemberGroupName(lGroup)), lCount);
}

// Counts the direct children whose own visible flag is set. HideOwner needs this because hidden
// rows remain in the tree and GetCount still includes them.
int VisibleChildCount(TTreeViewItem* lGroup) {
    int count = 0;
    for (int i = 0; i < lGroup->GetCount(); ++i)
        if (lGroup->GetItem(i)->GetVisible()) ++count;
    return count;
}

} // namespace

// ---------------------------------------------------------------- construction

TFormCommonSelectMember* TFormCommonSelectMember::Create(TComponent* AOwner, bool lShowSelfUser) {
    return Construct<TFormCommonSelectMember>(AOwner, lShowSelfUser);
}

TFormCommonSelectMember::TFormCommonSelectMember(TComponent* AOwner, bool lShowSelfUser)
    : TForm(AOwner), FShowSelfUser(lShowSelfUser) {
    // The tree is not filled here: during this constructor a call to IsSelectableUser could not
    // reach a derived form's version. Filling waits for AfterConstruction.
    BuildControls();
}

TFormCommonSelectMember::~TFormCommonSelectMember() {
    // The rows go after the footer, and their selection changes must not reach it.
    FTreeViewMember->OnChange = nullptr;
    // Must come while the controls still exist, so that the language registry lets go of the form
    // before its parts are destroyed.
    BeforeDestruction();
    FormDestroy(this);
}

void TFormCommonSelectMember::BuildControls() {
    SetName(u"FormCommonSelectMember");
    TForm::SetCaption(u"Caption");
    SetBorderStyle(TFormBorderStyle::ToolWindow);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    SetClientWidth(cFormClientWidth);
    SetClientHeight(cFormClientHeight);

    FRectangleForm = new TvxRectangle(this);
    FRectangleForm->SetName(u"RectangleForm");
    FRectangleForm->SetAlign(TAlignLayout::Client);
    FRectangleForm->SetFillColor(cFormFill);
    FRectangleForm->SetStroke(TStrokeBrush(TBrushKind::None, TAlphaColors::Null));
    FRectangleForm->GetPadding().SetLeft(14);
    FRectangleForm->GetPadding().SetTop(11);
    FRectangleForm->GetPadding().SetRight(14);
    FRectangleForm->SetParent(this);

    FLayoutHead = new TvxLayout(this);
    FLayoutHead->SetName(u"LayoutHead");
    FLayoutHead->SetAlign(TAlignLayout::Top);
    FLayoutHead->SetHeight(49);
    FLayoutHead->GetMargins().SetBottom(9);
    FLayoutHead->SetParent(FRectangleForm);

    FImageIcon = new TImage(this);
    FImageIcon->SetName(u"ImageIcon");
    FImageIcon->SetAlign(TAlignLayout::Left);
    FImageIcon->SetSize(cMemberIconSize, cMemberIconSize);
    FImageIcon->SetParent(FLayoutHead);

    FLabelExplanation = new TvxLabel(this);
    FLabelExplanation->SetName(u"LabelExplanation");
    FLabelExplanation->SetAlign(TAlignLayout::Client);
    FLabelExplanation->GetMargins().SetLeft(14);
    // The font is changed in a local variable and takes effect only when it is handed back through
    // SetFont.
    TFont font = FLabelExplanation->GetFont();
    font.Size = 14;
    font.Style = {TFontStyle::fsBold};
    FLabelExplanation->SetFont(font);
    FLabelExplanation->SetWordWrap(true);
    // The label stays hidden until SetExplanation gets a text that is not empty.
    FLabelExplanation->SetVisible(false);
    FLabelExplanation->SetParent(FLayoutHead);

    // The footer docks first so that the tree takes what is left above it.
    FFrame2ButtonsFooter = new TFrame2ButtonsFooter(this);
    FFrame2ButtonsFooter->SetAlign(TAlignLayout::Bottom);
    FFrame2ButtonsFooter->SetHeight(cMemberFooterHeight);
    // The buttons have no click handler here; their modal results close the form when it is shown
    // modally and tell the caller which one was used.
    FFrame2ButtonsFooter->GetButtonOK().ModalResult = mrOk;
    FFrame2ButtonsFooter->GetButtonCancel().ModalResult = mrCancel;
    FFrame2ButtonsFooter->SetParent(FRectangleForm);

    // Takes what the padding, header and footer leave: 328 - 14 - 14 = 300 wide and 489 - 11 - 49
    // - 9 - 52 = 368 high at the initial client size.
    FRectangleTreeViewMember = new TvxRectangle(this);
    FRectangleTreeViewMember->SetName(u"RectangleTreeViewMember");
    FRectangleTreeViewMember->SetAlign(TAlignLayout::Client);
    FRectangleTreeViewMember->SetFill(TBrush(TBrushKind::None, TAlphaColors::Null));
    FRectangleTreeViewMember->SetStrokeColor(cTreeStroke);
    FRectangleTreeViewMember->SetParent(FRectangleForm);

    FTreeViewMember = new TvxColoredTreeView(this);
    FTreeViewMember->SetName(u"TreeViewMember");
    FTreeViewMember->SetAlign(TAlignLayout::Client);
    FTreeViewMember->MultiSelect = true;
    FTreeViewMember->SetShowCheckboxes(true);
    // Each selection change goes through this handler to the OK button, so the footer has to exist
    // before the tree can report one.
    FTreeViewMember->OnChange = MakeMethod(this, &TFormCommonSelectMember::TreeViewMemberChange);
    FTreeViewMember->SetParent(FRectangleTreeViewMember);

    FImageIconChat = MakeIconImage(FRectangleForm, this, u"ImageIconChat", 0xFF2F6FEB, u"C");
    FImageIconHost = MakeIconImage(FRectangleForm, this, u"ImageIconHost", 0xFFD1242F, u"H");
    FImageIconPresenter = MakeIconImage(FRectangleForm, this, u"ImageIconPresenter", 0xFFBF8700, u"P");
    FImageIconParticipant = MakeIconImage(FRectangleForm, this, u"ImageIconParticipant", 0xFF1A7F37, u"A");
    FImageIconRoomSystem = MakeIconImage(FRectangleForm, this, u"ImageIconRoomSystem", 0xFF656D76, u"R");

    OnPaint = MakeMethod(this, &TFormCommonSelectMember::FormPaint);
}

void TFormCommonSelectMember::AfterConstruction() {
    Guarded(this, u"AfterConstruction", [&] {
        FResizeManager = std::make_unique<TvxResizeManager>();
        FFirstResizeDone = false;
        UILanguage().RegisterComponent(this, false);
        // Set only once registration has returned, so BeforeDestruction does not unregister a form
        // that was never registered.
        FRegistered = true;
    });
    // Fills the tree after the registration above, when the object is fully constructed.
    FormCreate(this);
}

void TFormCommonSelectMember::BeforeDestruction() {
    Guarded(this, u"BeforeDestruction", [&] {
        if (FRegistered) UILanguage().UnregisterComponent(this);
        FRegistered = false;
    });
}

void TFormCommonSelectMember::FormCreate(TObject*) {
    Guarded(this, u"FormCreate", [&] { UpdateControls(); });
}

void TFormCommonSelectMember::FormDestroy(TObject*) {
    FResizeManager.reset();
}

// ---------------------------------------------------------------- filling

void TFormCommonSelectMember::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        // All groups are made first, empty ones too, because AddMemberItem needs a parent item for
        // whichever group it picks. The numeric order of the groups is therefore their order in
        // the tree.
        for (int g = 0; g < cSelectMemberGroupCount; ++g) {
            auto* group =
                static_cast<TvxColoredTreeViewItem*>(FTreeViewMember->AddNode(nullptr, nullptr, nullptr, tlamAdd));
            group->SetStyleLookup(u"vxcoloredtreeviewitemparentstyle");
            GroupItem(TSelectMemberGroup(g)) = group;
        }

        TAttendeeLogic* logic = AttendeeLogic();
        TUsers& users = logic->GetAttendees();
        const String myDN = logic->GetMyDN();
        // The presenter's lock is held only while one attendee's item is made.
        for (const String& dn : logic->GetDNs()) {
            TUser* user = nullptr;
            // The DNs are fetched before the locks are taken, one by one, so a DN whose attendee
            // cannot be locked is simply left out.
            if (!users.Lock(dn, user)) continue;
            AddMemberItem(*logic, *user, myDN);
            users.Unlock();
        }

        for (int g = 0; g < cSelectMemberGroupCount; ++g)
            GroupItem(TSelectMemberGroup(g))->SetVisible(GroupItem(TSelectMemberGroup(g))->GetCount() > 0);
        SetGroupCaptions();
        FTreeViewMember->ExpandAll();
        // Nothing has been chosen yet. TreeViewMemberChange enables the button with the first
        // selection.
        FFrame2ButtonsFooter->GetButtonOK().SetEnabled(false);
    });
}

// Runs under the presenter's lock, so nothing may leave it unlocked by an exception.
void TFormCommonSelectMember::AddMemberItem(TAttendeeLogic& lLogic, TUser& lUser, const String& lMyDN) {
    Guarded(this, u"UpdateControls", [&] {
        const String& dn = lUser.GetDN();
        TSelectMemberFacts facts;
        // SameText ignores case, so the user's own entry is recognised even if the two DNs are
        // spelled with different capitals.
        facts.IsSelf = SameText(dn, lMyDN);
        facts.IsSelectable = IsSelectableUser(&lUser);
        facts.IsRoomSystem = lLogic.IsRoomSystemUser(dn);
        facts.IsHost = lLogic.IsUserLevelHost(dn);
        facts.IsPresenter = lLogic.IsUserLevelPresenter(dn);
        facts.IsParticipant = lLogic.IsUserLevelParticipant(dn);
        // The facts are gathered first and the group is decided in one place. An attendee who
        // belongs in no group, shown as smgNone, gets no row.
        const TSelectMemberGroup group = SelectMemberGroupOf(facts, FShowSelfUser);
        if (group == smgNone) return;
        auto* item = FTreeViewMember->AddNode(nullptr, GroupItem(group), nullptr, tlamAddChild);
        item->SetText(lUser.GetCN());
        item->SetWordWrap(false);
        // The DN, not the presenter's object: an attendee may leave while the form is open.
        item->SetTagString(dn);
    });
}

// Returns a reference to the field itself, so UpdateControls can store a new item through it and
// HideGroup can clear it. smgNone would end up at the room systems' item, which is why
// AddMemberItem returns before asking for it.
TvxColoredTreeViewItem*& TFormCommonSelectMember::GroupItem(TSelectMemberGroup lGroup) {
    switch (lGroup) {
    case smgHost:
        return FTreeViewItemHost;
    case smgPresenter:
        return FTreeViewItemPresenter;
    case smgParticipant:
        return FTreeViewItemParticipant;
    case smgRoomSystem:
    case smgNone:
        break;
    }
    return FTreeViewItemRoomSystem;
}

// Every child counts, hidden ones too.
void TFormCommonSelectMember::SetGroupCaptions() {
    for (int g = 0; g < cSelectMemberGroupCount; ++g)
        if (TvxColoredTreeViewItem* group = GroupItem(TSelectMemberGroup(g)))
            group->SetText(GroupCaption(TSelectMemberGroup(g), group->GetCount()));
}

// The basic rule lists everyone except dial-in users. It is asked once per attendee while the tree
// is filled, under the lock held there, so an override should stay brief.
bool TFormCommonSelectMember::IsSelectableUser(TUser* user) {
    return !AttendeeLogic()->IsDialInUser(user->GetDN());
}

// ---------------------------------------------------------------- texts and icons

void TFormCommonSelectMember::SetCaption(const String& lText) {
    TForm::SetCaption(lText);
}

void TFormCommonSelectMember::SetExplanation(const String& lText) {
    // An empty text changes nothing: an explanation set earlier stays visible.
    if (lText.empty()) return;
    FLabelExplanation->SetText(lText);
    FLabelExplanation->SetVisible(true);
}

void TFormCommonSelectMember::SetIconFrom(TImage* lImage) {
    FImageIcon->GetMultiResBitmap() = lImage->GetMultiResBitmap();
    FImageIcon->Repaint();
}

void TFormCommonSelectMember::SetIconChat() {
    SetIconFrom(FImageIconChat);
}

void TFormCommonSelectMember::SetIconRoomSystem() {
    Guarded(this, u"SetIconRoomSystem", [&] { SetIconFrom(FImageIconRoomSystem); });
}

void TFormCommonSelectMember::SetIconHost() {
    SetIconFrom(FImageIconHost);
}

void TFormCommonSelectMember::SetIconPresenter() {
    SetIconFrom(FImageIconPresenter);
}

void TFormCommonSelectMember::SetIconParticipant() {
    SetIconFrom(FImageIconParticipant);
}

void TFormCommonSelectMember::SetIconMake(TUserLevel lLevel) {
    switch (lLevel) {
    case ulHost:
        SetIconHost();
        break;
    case ulPresenter:
        SetIconPresenter();
        break;
    case ulParticipant:
        SetIconParticipant();
        break;
    }
}

// ---------------------------------------------------------------- selection

std::vector<String> TFormCommonSelectMember::GetSelectedUsers() {
    std::vector<String> result;
    Guarded(this, u"SelectedUsers", [&] {
        const int count = FTreeViewMember->GetSelectionCount();
        for (int i = 0; i < count; ++i) {
            TTreeViewItem* item = FTreeViewMember->GetSelection(i);
            // Group items carry no tag string, so a selected group adds nothing by itself; only
            // its selected member rows contribute a DN.
            if (item && !item->GetTagString().empty()) result.push_back(item->GetTagString());
        }
    });
    return result;
}

// Makes the selection match the list: rows whose DN is in it are selected, all others are
// deselected. DNs without a row are ignored, and an empty list clears the selection.
void TFormCommonSelectMember::SetSelectedUsers(const std::vector<String>& lUserDNs) {
    Guarded(this, u"SetSelectedUsers", [&] {
        const auto wanted = [&lUserDNs](const String& lDN) {
            for (const String& dn : lUserDNs)
                if (SameText(dn, lDN)) return true;
            return false;
        };
        const bool fill = FTreeViewMember->GetSelectFill();
        // Group items are decided here from their children, not filled down to them.
        FTreeViewMember->SetSelectFill(false);
        // The destructor puts the fill setting back even if an exception leaves the block early.
        struct TRestore {
            TvxColoredTreeView& Tree;
            bool Fill;
            ~TRestore() { Tree.SetSelectFill(Fill); }
        } restore{*FTreeViewMember, fill};
        for (int g = 0; g < cSelectMemberGroupCount; ++g) {
            TvxColoredTreeViewItem* group = GroupItem(TSelectMemberGroup(g));
            if (!group) continue;
            bool all = group->GetCount() > 0;
            for (int i = 0; i < group->GetCount(); ++i) {
                TTreeViewItem* item = group->GetItem(i);
                const bool selected = wanted(item->GetTagString());
                FTreeViewMember->SetItemSelected(item, selected);
                // A hidden row does not keep its group from being selected. With three rows, one
                // of them hidden, the group is selected once both visible ones are wanted.
                if (item->GetVisible() && !selected) all = false;
            }
            FTreeViewMember->SetItemSelected(group, all);
        }
        // Sets the OK button from the final selection without relying on the tree to have reported
        // the changes above.
        TreeViewMemberChange(this);
    });
}

void TFormCommonSelectMember::TreeViewMemberChange(TObject*) {
    Guarded(this, u"TreeViewMemberChange",
            [&] { FFrame2ButtonsFooter->GetButtonOK().SetEnabled(FTreeViewMember->GetSelectionCount() > 0); });
}

// ---------------------------------------------------------------- hiding

void TFormCommonSelectMember::HideGroup(TUserLevel lLevel) {
    // Any level other than host or presenter means the participants; the room systems' group
    // cannot be removed this way. A second call for the same level finds null and returns.
    TvxColoredTreeViewItem*& group = GroupItem(lLevel == ulHost        ? smgHost
                                               : lLevel == ulPresenter ? smgPresenter
                                                                       : smgParticipant);
    if (!group) return;
    group->Delete();
    // Clears the field itself through the reference. SetGroupCaptions, SetSelectedUsers and
    // HideOwner skip a null group, whereas a stale pointer would have them use the deleted item.
    group = nullptr;
    TreeViewMemberChange(this);
}

void TFormCommonSelectMember::HideOwner() {
    TAttendeeLogic* logic = AttendeeLogic();
    for (int g = 0; g < cSelectMemberGroupCount; ++g) {
        TvxColoredTreeViewItem* group = GroupItem(TSelectMemberGroup(g));
        if (!group) continue;
        for (int i = 0; i < group->GetCount(); ++i) {
            TTreeViewItem* item = group->GetItem(i);
            if (!item->GetVisible() || !logic->IsConferenceOwner(item->GetTagString())) continue;
            // Deselected before it is hidden, because GetSelectedUsers does not look at visibility
            // and would still return the owner's DN.
            FTreeViewMember->SetItemSelected(item, false);
            item->SetVisible(false);
            // With three visible rows, hiding the owner leaves a caption for 2. If the owner was
            // the only visible row, the whole group disappears instead.
            const int visible = VisibleChildCount(group);
            if (visible == 0)
                group->SetVisible(false);
            else
                group->SetText(GroupCaption(TSelectMemberGroup(g), visible));
            TreeViewMemberChange(this);
            // One call hides at most one row and stops there, at the first visible owner in group
            // order.
            return;
        }
    }
}

// ---------------------------------------------------------------- language and layout

void TFormCommonSelectMember::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        SetGroupCaptions();
        // Before the first paint the resize manager has no initial sizes to work from, and
        // FormPaint will do the resize anyway.
        if (FFirstResizeDone) DoResize();
    });
}

void TFormCommonSelectMember::DoResize() {
    Guarded(this, u"DoResize", [&] {
        if (FResizeManager) FResizeManager->Execute(FLayoutHead);
    });
}

void TFormCommonSelectMember::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    if (Key == vkEscape && Shift.Empty()) {
        // Zeroing the key marks it as handled. Clicking Cancel gives Escape the same result as the
        // button, while Escape with a modifier goes on to the base class.
        Key = 0;
        FFrame2ButtonsFooter->GetButtonCancel().Click();
        return;
    }
    TForm::KeyDown(Key, KeyChar, Shift);
}

void TFormCommonSelectMember::FormPaint(TObject*, TCanvas*, const TRectF&) {
    Guarded(this, u"PaintRects", [&] {
        // The work below is done on the first paint only. Later paints return here, as does one
        // that comes after FormDestroy has released the manager.
        if (FFirstResizeDone || !FResizeManager) return;
        // The initial sizes have to be recorded before DoResize, which adjusts the header through
        // the same manager.
        FResizeManager->SetFMXObjInitialMemory(this);
        DoResize();
        FFirstResizeDone = true;
    });
}

// ---------------------------------------------------------------- the room systems' video choice

TFormRoomSystemSendVideoSelectMember* TFormRoomSystemSendVideoSelectMember::Create(TComponent* AOwner,
                                                                                   bool lShowSelfUser) {
    return Construct<TFormRoomSystemSendVideoSelectMember>(AOwner, lShowSelfUser);
}

// The engine knows a video state once the attendee's video was reported; until then the room systems
// could not be sent it.
bool TFormRoomSystemSendVideoSelectMember::IsSelectableUser(TUser* user) {
    // Replaces the base rule rather than adding to it: dial-in users are not excluded as such
    // here, only attendees whose video state is unknown.
    return AttendeeLogic()->GetUserVideoState(user->GetDN()) != vsUnknown;
}
