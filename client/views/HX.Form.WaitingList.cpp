/*
 * Extends the waiting room window with a queue line and a screen name that can be edited in place.
 * The constructor lays the new controls out among the inherited ones. After that the name row
 * switches between two layouts, one showing the name and one editing it. A name typed by the user
 * is trimmed and checked by the conference logic before SetScreenName stores it in HXLogic and
 * returns the row to showing; Enter and the OK button take the same path.
 */
#include "client/views/HX.Form.WaitingList.h"

#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "common/vxLog.h"
#include "controls/vxCommonDPI.h"
#include "platform/fmx/FMX.Build.h"

namespace {} // namespace

TFormWaitingList::TFormWaitingList(TComponent* AOwner, IViewFactory* lFactory) : TFormWaitingRoom(AOwner, lFactory) {
    // The base constructor has already built the shared controls, so the name, caption, height and
    // texts set here replace what it left.
    SetName(u"FormWaitingList");
    SetCaption(u"Waiting Room");
    SetClientHeight(517);
    LabelHeader->SetText(u"You are in the Waiting Room.");
    LabelInstruction->SetText(u"We've let the host know you are waiting.");
    ButtonCancel->SetText(u"Leave");

    // Below the header: the queue line, then the instruction, the screen name and the deny message.
    LayoutWaitingList = Make<TvxLayout>(this, PanelClient, u"LayoutWaitingList", TAlignLayout::Top);
    LayoutWaitingList->SetHeight(24);
    LabelWaitingList = Make<TvxLabel>(this, LayoutWaitingList, u"LabelWaitingList", TAlignLayout::Left);
    LabelWaitingList->SetWidth(230);
    LabelWaitingList->SetStyleLookup(u"LargeLabelStyle");
    LabelWaitingList->SetText(u"People waiting ahead of you: ");
    LabelWaitingListAhead = Make<TvxLabel>(this, LayoutWaitingList, u"LabelWaitingListAhead", TAlignLayout::Client);
    LabelWaitingListAhead->GetMargins().SetLeft(6);
    LabelWaitingListAhead->SetStyleLookup(u"LargeLabelStyle");
    LabelWaitingListAhead->SetText(u"0");

    RectangleScreenName = Make<TvxRectangle>(this, PanelClient, u"RectangleScreenName", TAlignLayout::Top);
    RectangleScreenName->SetHeight(40);
    RectangleScreenName->GetMargins().SetTop(8);
    RectangleScreenName->SetPosition({0, 200});
    RectangleScreenName->SetFillColor(0xFFF0F0F0);
    // Of the row's height of 40, the padding of 6 above and below leaves 28 for the name or its
    // editor.
    RectangleScreenName->GetPadding().SetRect({8, 6, 8, 6});
    LabelScreenNameTitle = Make<TvxLabel>(this, RectangleScreenName, u"LabelScreenNameTitle", TAlignLayout::Left);
    LabelScreenNameTitle->SetWidth(100);
    LabelScreenNameTitle->SetText(u"Screen Name : ");
    LayoutScreenNameShow = Make<TvxLayout>(this, RectangleScreenName, u"LayoutScreenNameShow", TAlignLayout::Client);
    ButtonScreenNameEdit = Make<TvxButton>(this, LayoutScreenNameShow, u"ButtonScreenNameEdit", TAlignLayout::Right);
    ButtonScreenNameEdit->SetWidth(80);
    ButtonScreenNameEdit->SetText(u"Change");
    ButtonScreenNameEdit->SetStyleLookup(u"ButtonWithFrameStyle");
    ButtonScreenNameEdit->OnClick = MakeMethod(this, &TFormWaitingList::ButtonScreenNameEditClick);
    LabelScreenName = Make<TvxLabel>(this, LayoutScreenNameShow, u"LabelScreenName", TAlignLayout::Client);
    LayoutScreenNameEdit = Make<TvxLayout>(this, RectangleScreenName, u"LayoutScreenNameEdit", TAlignLayout::Client);
    // Both layouts fill the same space beside the title, so just one may be visible at a time; the
    // window starts by showing the name.
    LayoutScreenNameEdit->SetVisible(false);
    ButtonScreenNameShow = Make<TvxButton>(this, LayoutScreenNameEdit, u"ButtonScreenNameShow", TAlignLayout::Right);
    ButtonScreenNameShow->SetWidth(80);
    ButtonScreenNameShow->GetMargins().SetLeft(8);
    ButtonScreenNameShow->SetText(u"OK");
    ButtonScreenNameShow->SetStyleLookup(u"ButtonWithFrameStyle");
    ButtonScreenNameShow->OnClick = MakeMethod(this, &TFormWaitingList::ButtonScreenNameShowClick);
    EditScreenName = Make<TvxEdit>(this, LayoutScreenNameEdit, u"EditScreenName", TAlignLayout::Client);
    EditScreenName->SetStyleLookup(u"editstyle");
    EditScreenName->OnChangeTracking = MakeMethod(this, &TFormWaitingList::EditScreenNameChangeTracking);
    EditScreenName->OnKeyDown = MakeMethod(this, &TFormWaitingList::EditScreenNameKeyDown);
    // Top-aligned controls stack in child order: the queue line goes above the instruction.
    LayoutWaitingList->SetIndex(LabelInstruction->GetIndex());
    // The deny message stays last, filling what is left.
    TaskPanel_Container->SetAlign(TAlignLayout::None);
    TaskPanel_Container->SetAlign(TAlignLayout::Client);

    // Done last, when the edit box exists. It has to be in this constructor, because a virtual
    // call made while the base constructor runs would not reach the override below.
    std::vector<TFmxObject*> controls;
    GetEditTextControls(controls);
    RegisterGdiPlusEditTextControls(controls);
}

// Adds the name box to the base list. The null test covers a call made before the constructor has
// created the box.
void TFormWaitingList::GetEditTextControls(std::vector<TFmxObject*>& lControls) {
    TFormWaitingRoom::GetEditTextControls(lControls);
    if (EditScreenName) AddControl(lControls, EditScreenName);
}

// Starts from the name HXLogic holds at this moment. Going through SetScreenName also closes an
// editor left open and replaces its text.
void TFormWaitingList::ShowWaitingRoom() {
    TFormWaitingRoom::ShowWaitingRoom();
    SetScreenName(HXLogic().GetNewScreenName());
}

// With 3 the line reads 3 people ahead, and with 0 it still shows, as the attendee is next. With
// -1 the whole line is hidden, so the "-1" written to the label is not seen.
void TFormWaitingList::Update(int32_t lIndex, int32_t) {
    LayoutWaitingList->SetVisible(lIndex >= 0);
    LabelWaitingListAhead->SetText(IntToStr(lIndex));
}

// Takes lValue as it is; the validity check is up to the caller. Label and edit box both receive
// it, so the next edit begins with the current name and not with text abandoned earlier.
void TFormWaitingList::SetScreenName(const String& lValue) {
    LayoutScreenNameEdit->SetVisible(false);
    LayoutScreenNameShow->SetVisible(true);
    HXLogic().SetNewScreenName(lValue);
    LabelScreenName->SetText(lValue);
    EditScreenName->SetText(lValue);
}

void TFormWaitingList::ShowScreenNameEdit() {
    LayoutScreenNameEdit->SetVisible(true);
    LayoutScreenNameShow->SetVisible(false);
    // Focus comes after the layout is made visible, since a hidden control cannot take it.
    EditScreenName->SetFocus();
}

void TFormWaitingList::ButtonScreenNameEditClick(TObject*) {
    ShowScreenNameEdit();
}

// The check is repeated here although the button is disabled for a bad name, because Enter calls
// this method directly. A rejected name changes nothing: the editor stays open with the text as
// typed.
void TFormWaitingList::ButtonScreenNameShowClick(TObject*) {
    const String name = Trim(EditScreenName->GetText());
    if (ConferenceLogic()->IsValidScreenName(name)) SetScreenName(name);
}

void TFormWaitingList::EditScreenNameChangeTracking(TObject*) {
    Guarded(this, u"EditScreenNameChangeTracking", [&] {
        // Trims just as the OK handler does, so the button's state matches what a click would
        // accept: " Ann " is judged as "Ann".
        ButtonScreenNameShow->SetEnabled(ConferenceLogic()->IsValidScreenName(Trim(EditScreenName->GetText())));
    });
}

void TFormWaitingList::EditScreenNameKeyDown(TObject*, Word& Key, Char& KeyChar, TShiftState) {
    if (Key != vkReturn) return;
    ButtonScreenNameShowClick(ButtonScreenNameShow);
    // Clearing both marks the key as handled, so Enter does not go on to the rest of the form.
    // This happens for a rejected name too.
    Key = 0;
    KeyChar = 0;
}
