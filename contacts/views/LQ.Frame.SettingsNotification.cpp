/*
 * Edits how the program announces a contact coming online, chats, messages and other
 * notifications, for three states on one page and three priorities on another. Both pages share a
 * base that builds three tab buttons and three definition frames, of which one is visible. On
 * construction a page loads its frames from the settings DAO, and Save writes back all three,
 * whichever tab is showing. Within a definition frame, arrays indexed by notification kind tie
 * together the controls and the sound list of a section. Sound rows go through a small row frame
 * that shortens long file names from the start.
 */
#include "contacts/views/LQ.Frame.SettingsNotification.h"

#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.Sound.h"
#include "contacts/views/LQ.Settings.Layout.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "platform/fmx/FMX.StdCtrls.h"

using namespace lqsettings;
using namespace lqsettingsui;

namespace {

// The sound checkbox is as wide as the left margin of the display list, so both lists of a section
// start at the same place.
constexpr float cLabelWidth = 130, cListWidth = 260, cPlayWidth = 60;

// Turns a kind into the index of the per-kind arrays. A value outside the range is clamped to the
// nearest end, so it picks an existing section instead of reading past the array.
size_t At(TNotificationType lKind) {
    return size_t(std::clamp<int32_t>(lKind, ntPresence, ntInvite));
}

// A row of the frame: an indented layout the controls sit in from the left.
TvxLayout* Row(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    auto* row = Make<TvxLayout>(lOwner, lParent, lName, TAlignLayout::Top, 26);
    row->GetMargins().SetRect({cIndent, 2, 8, 0});
    return row;
}

// The margin stands in for a control on the left: a list alone in its row needs it, one that
// follows a checkbox doesn't.
TvxComboBox* List(TComponent* lOwner, TFmxObject* lParent, const String& lName, float lLeftMargin = 0) {
    auto* list = Make<TvxComboBox>(lOwner, lParent, lName.c_str(), TAlignLayout::Left);
    list->SetWidth(cListWidth);
    list->GetMargins().SetLeft(lLeftMargin);
    return list;
}

// An own file's row: its content frame draws the text, the row's own text is only the face's.
class TSoundListItem : public TListBoxItem {
  public:
    using TListBoxItem::TListBoxItem;

  protected:
    // The text object belongs to the style, so it is hidden after the inherited call, and again
    // whenever the style is applied. Otherwise the short name would be drawn under the content
    // frame's text.
    void ApplyStyle() override {
        TListBoxItem::ApplyStyle();
        if (TText* text = GetTextObject()) text->SetVisible(false);
    }
};

} // namespace

// ---------------------------------------------------------------- a sound list's row

TFrameComboBoxSound::TFrameComboBoxSound(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameComboBoxSound");
    SetHitTest(false); // the row takes the clicks
    LabelFileName = new TText(this);
    LabelFileName->SetName(u"LabelFileName");
    LabelFileName->SetAlign(TAlignLayout::Client);
    // Placed and coloured as the other rows' texts.
    LabelFileName->GetMargins().SetRect({8, 0, 8, 0});
    LabelFileName->SetColor(0xFF1F2328);
    LabelFileName->HorzTextAlign = TTextAlign::Leading;
    LabelFileName->SetHitTest(false);
    LabelFileName->SetParent(this);
}

// The full name is kept apart from the shown text, so a later, wider row can show more of it
// again.
void TFrameComboBoxSound::SetFileName(const String& lFileName) {
    FFileName = lFileName;
    FitFileName();
}

// The shortened text depends on the width, so it is worked out anew from the full name after a
// change of size.
void TFrameComboBoxSound::Resize() {
    TFrame::Resize();
    FitFileName();
}

void TFrameComboBoxSound::FitFileName() {
    const TBounds& m = LabelFileName->GetMargins();
    const float width = GetWidth() - m.GetLeft() - m.GetRight();
    // Before the row has its width, the whole name.
    LabelFileName->SetText(width > 0 ? FitTextFromEnd(FFileName, LabelFileName->GetFont(), width) : FFileName);
}

// Shortens a text to a width by cutting characters from its start and putting an ellipsis in
// front, so the end of a path, with the file name, stays readable. FitFileName calls it with a
// width above zero. A text that fits comes back unchanged.
String FitTextFromEnd(const String& lText, const TFont& lFont, float lWidth) {
    // Measures with the same font the label draws with; a different one would make the cut too
    // short or too long.
    const auto widthOf = [&](const String& lCandidate) {
        TTextLayout layout;
        layout.BeginUpdate();
        layout.Text = lCandidate;
        layout.Font = lFont;
        layout.MaxSize = {0, 0};
        layout.EndUpdate();
        return layout.TextWidth();
    };
    if (widthOf(lText) <= lWidth) return lText;
    const String ellipsis = u"\u2026";
    // The shortest cut from the start whose rest fits; a cut never parts a surrogate pair.
    size_t lo = 1, hi = lText.size();
    // Binary search over the number of characters cut. With ten characters of which the last four
    // fit, the range 1 to 10 tries 5 (too wide), then 8, 7 and 6 (all fit) and ends at 6. The
    // upper end is never measured: if nothing fits, the ellipsis stands alone.
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        // A cut that fits stays in the range, since a shorter one may fit as well; one that is too
        // wide is left out, which lets the loop end.
        if (widthOf(ellipsis + lText.substr(mid)) <= lWidth)
            hi = mid;
        else
            lo = mid + 1;
    }
    size_t cut = lo;
    // A low surrogate at the cut has lost its first half, so it goes too: for a pair at 5 and 6, a
    // cut at 6 becomes 7. The text gets shorter by this and still fits.
    if (cut < lText.size() && lText[cut] >= 0xDC00 && lText[cut] <= 0xDFFF) ++cut;
    return ellipsis + lText.substr(cut);
}

// ---------------------------------------------------------------- notification definition

TFrameSettingsNotificationDefinition::TFrameSettingsNotificationDefinition(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameSettingsNotificationDefinition");
    BuildControls();
    UILanguage().RegisterComponent(this, true);
}

TFrameSettingsNotificationDefinition::~TFrameSettingsNotificationDefinition() {
    UILanguage().UnregisterComponent(this);
}

// The order of the calls is the order on screen, as the rows are aligned to the top one after
// another.
void TFrameSettingsNotificationDefinition::BuildControls() {
    BuildSection(ntPresence, Tr(u"When contact comes online"));
    BuildSection(ntChat, Tr(u"When you receive a chat"));
    BuildSection(ntPopup, Tr(u"When you receive a message"));
    BuildSection(ntInvite, Tr(u"When you receive other notifications"));
    // SetState and SetPriority pass the present tick to PresenceBalloonTicked, so it needs a
    // definite value before the first load.
    CheckBoxShowBalloon->SetIsChecked(false);
    // The frame is placed at the top of a scroll box, so it has to bring its own height: the sum
    // of its rows and their margins.
    float height = 0;
    for (int i = 0; i < GetControlsCount(); ++i) {
        TControl* child = GetControl(i);
        height += child->GetHeight() + child->GetMargins().GetTop() + child->GetMargins().GetBottom();
    }
    SetHeight(height);
}

// Builds one section and enters its controls twice: in the arrays by kind, for code that treats
// the kinds alike, and in the named members, which loading and saving use. Both refer to the same
// control.
void TFrameSettingsNotificationDefinition::BuildSection(TNotificationType lKind, const String& lTitle) {
    // Indexed by kind, so the order must follow the values of TNotificationType. The words become
    // parts of the control names.
    static const char16_t* const names[] = {u"Online", u"Chat", u"Message", u"Invitation"};
    const String name = names[At(lKind)];
    Section(this, this, (u"Label" + name + u"Title").c_str(), lTitle);
    TvxLayout* display = Row(this, this, (u"LayoutDisplay" + name).c_str());
    // This kind offers a tick instead of a list, so nothing is entered in FDisplayLists for it.
    if (lKind == ntPresence) {
        CheckBoxShowBalloon = Make<TvxCheckBox>(this, display, u"CheckBoxShowBalloon", TAlignLayout::Left);
        CheckBoxShowBalloon->SetWidth(cLabelWidth + cListWidth);
        CheckBoxShowBalloon->SetText(Tr(u"Show balloon"));
    } else {
        TvxComboBox* list = List(this, display, u"ComboBox" + name + u"Notification", cLabelWidth);
        // The row's position is what DisplayItemOf and DisplayDurationOfItem work with, so the
        // items must be added in the given order, without sorting or skipping.
        for (const String& item : DisplayItems(lKind))
            list->AddItem(Tr(item));
        list->SetItemIndex(InitialDisplayItem(lKind));
        FDisplayLists[At(lKind)] = list;
    }
    if (lKind == ntChat) {
        TvxLayout* showChat = Row(this, this, u"LayoutShowChat");
        CheckBoxShowChat = Make<TvxCheckBox>(this, showChat, u"CheckBoxShowChat", TAlignLayout::Left);
        CheckBoxShowChat->SetWidth(cLabelWidth + cListWidth);
        CheckBoxShowChat->SetText(Tr(u"Show chat"));
    }
    TvxLayout* sound = Row(this, this, (u"LayoutSound" + name).c_str());
    auto* playSound = Make<TvxCheckBox>(this, sound, (u"CheckBox" + name + u"PlaySound").c_str(), TAlignLayout::Left);
    playSound->SetWidth(cLabelWidth);
    playSound->SetText(Tr(u"Play sound"));
    // UpdateControls goes through the boxes of all sections, so no box may be ticked before the
    // last section is built.
    playSound->OnChange = [this](TObject*) { UpdateControls(); };
    TvxComboBox* sounds = List(this, sound, u"ComboBox" + name + u"SoundFile");
    // The kind is captured by value, so each list reports its own section. A click that hits no
    // row brings a null item.
    sounds->SetOnItemClick([this, lKind](TCustomListBox*, TListBoxItem* lItem) {
        if (lItem) SoundItemClick(lKind, lItem->GetIndex());
    });
    auto* play = Make<TvxButton>(this, sound, (u"ButtonRecieve" + name + u"SoundPlay").c_str(), TAlignLayout::Left);
    play->SetWidth(cPlayWidth);
    play->GetMargins().SetLeft(6);
    play->SetText(Tr(u"Play"));
    // Plays what the list shows at the time of the click, saved or not.
    play->OnClick = [this, lKind](TObject*) { PlaySound(lKind); };
    FPlaySoundBoxes[At(lKind)] = playSound;
    FSoundLists[At(lKind)] = sounds;
    FPlayButtons[At(lKind)] = play;
    // Gives the controls their named members. The presence case has no display list to hand over;
    // its checkbox was assigned above.
    switch (lKind) {
    case ntPresence:
        CheckBoxOnlinePlaySound = playSound, ComboBoxOnlineSoundFile = sounds, ButtonRecieveOnlineSoundPlay = play;
        break;
    case ntChat:
        ComboBoxChatNotification = FDisplayLists[At(lKind)];
        CheckBoxChatPlaySound = playSound, ComboBoxChatSoundFile = sounds, ButtonRecieveChatSoundPlay = play;
        break;
    case ntPopup:
        ComboBoxMessageNotification = FDisplayLists[At(lKind)];
        CheckBoxMessagePlaySound = playSound, ComboBoxMessageSoundFile = sounds, ButtonRecieveMessageSoundPlay = play;
        break;
    case ntInvite:
        ComboBoxInvitationNotification = FDisplayLists[At(lKind)];
        CheckBoxInvitationPlaySound = playSound, ComboBoxInvitationSoundFile = sounds;
        ButtonRecieveInvitationSoundPlay = play;
        break;
    }
}

// BuildSection enters no list for ntPresence, so callers either handle that kind beforehand or
// check for null.
TvxComboBox* TFrameSettingsNotificationDefinition::DisplayList(TNotificationType lKind) const {
    return FDisplayLists[At(lKind)];
}
TvxCheckBox* TFrameSettingsNotificationDefinition::PlaySoundBox(TNotificationType lKind) const {
    return FPlaySoundBoxes[At(lKind)];
}
TvxComboBox* TFrameSettingsNotificationDefinition::SoundList(TNotificationType lKind) const {
    return FSoundLists[At(lKind)];
}
TvxButton* TFrameSettingsNotificationDefinition::PlayButton(TNotificationType lKind) const {
    return FPlayButtons[At(lKind)];
}

// Loads the frame with the values stored for one state. The frame is then tied to that state by
// its page, which must save it under the same one.
void TFrameSettingsNotificationDefinition::SetState(TState lState) {
    Guarded(this, u"SetState", [&] {
        FState = lState;
        Guarded(this, u"SetSettingsDataWithState", [&] {
            TActiveSettingsDao* dao = GetActiveSettingsDao();
            SetDisplayDuration(ntChat, dao->GetChatBalloonDisplayDurationForState(lState));
            CheckBoxChatPlaySound->SetIsChecked(dao->GetChatPlaySoundForState(lState));
            CheckBoxShowChat->SetIsChecked(dao->GetChatShowChatForState(lState));
            UpdateSoundComboBox(ntChat, dao->GetChatSoundForState(lState));
            CheckBoxOnlinePlaySound->SetIsChecked(dao->GetPresencePlaySoundForState(lState));
            UpdateSoundComboBox(ntPresence, dao->GetPresenceSoundForState(lState));
            // The setting is a duration but the control a tick, so a helper translates it; it also
            // gets the present tick as input.
            CheckBoxShowBalloon->SetIsChecked(PresenceBalloonTicked(dao->GetPresenceDisplayDurationForState(lState),
                                                                    CheckBoxShowBalloon->GetIsChecked()));
            SetDisplayDuration(ntPopup, dao->GetPopupBalloonDisplayDurationForState(lState));
            CheckBoxMessagePlaySound->SetIsChecked(dao->GetPopupPlaySoundForState(lState));
            UpdateSoundComboBox(ntPopup, dao->GetPopupSoundForState(lState));
            SetDisplayDuration(ntInvite, dao->GetInviteBalloonDisplayDurationForState(lState));
            CheckBoxInvitationPlaySound->SetIsChecked(dao->GetInvitePlaySoundForState(lState));
            UpdateSoundComboBox(ntInvite, dao->GetInviteSoundForState(lState));
            // Sets the sound lists and buttons by the loaded ticks, also where a tick kept its
            // value and raised no OnChange.
            UpdateControls();
        });
    });
}

// The counterpart of SetState for the priority page, with the same steps on the priority's
// settings. A new control has to be loaded in both and written in both save methods.
void TFrameSettingsNotificationDefinition::SetPriority(TPriority lPriority) {
    Guarded(this, u"SetPriority", [&] {
        FPriority = lPriority;
        Guarded(this, u"SetSettingsDataWithPriority", [&] {
            TActiveSettingsDao* dao = GetActiveSettingsDao();
            SetDisplayDuration(ntChat, dao->GetChatBalloonDisplayDurationForPriority(lPriority));
            CheckBoxChatPlaySound->SetIsChecked(dao->GetChatPlaySoundForPriority(lPriority));
            CheckBoxShowChat->SetIsChecked(dao->GetChatShowChatForPriority(lPriority));
            UpdateSoundComboBox(ntChat, dao->GetChatSoundForPriority(lPriority));
            CheckBoxOnlinePlaySound->SetIsChecked(dao->GetPresencePlaySoundForPriority(lPriority));
            UpdateSoundComboBox(ntPresence, dao->GetPresenceSoundForPriority(lPriority));
            CheckBoxShowBalloon->SetIsChecked(PresenceBalloonTicked(
                dao->GetPresenceDisplayDurationForPriority(lPriority), CheckBoxShowBalloon->GetIsChecked()));
            SetDisplayDuration(ntPopup, dao->GetPopupBalloonDisplayDurationForPriority(lPriority));
            CheckBoxMessagePlaySound->SetIsChecked(dao->GetPopupPlaySoundForPriority(lPriority));
            UpdateSoundComboBox(ntPopup, dao->GetPopupSoundForPriority(lPriority));
            SetDisplayDuration(ntInvite, dao->GetInviteBalloonDisplayDurationForPriority(lPriority));
            CheckBoxInvitationPlaySound->SetIsChecked(dao->GetInvitePlaySoundForPriority(lPriority));
            UpdateSoundComboBox(ntInvite, dao->GetInviteSoundForPriority(lPriority));
            UpdateControls();
        });
    });
}

// Writes to the state given by the caller, not to FState, so the page's pairing of frame and state
// decides where the values go.
void TFrameSettingsNotificationDefinition::SaveForState(TState s) {
    Guarded(this, u"Save", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        dao->SetChatBalloonDisplayDurationForState(s, GetDisplayDuration(ntChat));
        dao->SetChatPlaySoundForState(s, CheckBoxChatPlaySound->GetIsChecked());
        dao->SetChatShowChatForState(s, CheckBoxShowChat->GetIsChecked());
        dao->SetChatSoundForState(s, GetSound(ntChat));
        dao->SetPopupBalloonDisplayDurationForState(s, GetDisplayDuration(ntPopup));
        dao->SetPopupPlaySoundForState(s, CheckBoxMessagePlaySound->GetIsChecked());
        dao->SetPopupSoundForState(s, GetSound(ntPopup));
        // Presence has no list: its duration is derived from the balloon tick in
        // GetDisplayDuration.
        dao->SetPresenceDisplayDurationForState(s, GetDisplayDuration(ntPresence));
        dao->SetPresencePlaySoundForState(s, CheckBoxOnlinePlaySound->GetIsChecked());
        dao->SetPresenceSoundForState(s, GetSound(ntPresence));
        dao->SetInviteBalloonDisplayDurationForState(s, GetDisplayDuration(ntInvite));
        dao->SetInvitePlaySoundForState(s, CheckBoxInvitationPlaySound->GetIsChecked());
        dao->SetInviteSoundForState(s, GetSound(ntInvite));
        // Just the invite kind has a display type besides its duration; both come from the same
        // list row.
        dao->SetDisplayMessageTypeForState(s, GetDisplayType(ntInvite));
    });
}

// Mirrors SaveForState on the priority's settings and likewise takes the priority from the caller.
void TFrameSettingsNotificationDefinition::SaveForPriority(TPriority p) {
    Guarded(this, u"Save", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        dao->SetChatBalloonDisplayDurationForPriority(p, GetDisplayDuration(ntChat));
        dao->SetChatPlaySoundForPriority(p, CheckBoxChatPlaySound->GetIsChecked());
        dao->SetChatShowChatForPriority(p, CheckBoxShowChat->GetIsChecked());
        dao->SetChatSoundForPriority(p, GetSound(ntChat));
        dao->SetPopupBalloonDisplayDurationForPriority(p, GetDisplayDuration(ntPopup));
        dao->SetPopupPlaySoundForPriority(p, CheckBoxMessagePlaySound->GetIsChecked());
        dao->SetPopupSoundForPriority(p, GetSound(ntPopup));
        dao->SetPresenceDisplayDurationForPriority(p, GetDisplayDuration(ntPresence));
        dao->SetPresencePlaySoundForPriority(p, CheckBoxOnlinePlaySound->GetIsChecked());
        dao->SetPresenceSoundForPriority(p, GetSound(ntPresence));
        dao->SetInviteBalloonDisplayDurationForPriority(p, GetDisplayDuration(ntInvite));
        dao->SetInvitePlaySoundForPriority(p, CheckBoxInvitationPlaySound->GetIsChecked());
        dao->SetInviteSoundForPriority(p, GetSound(ntInvite));
        dao->SetInviteDisplayType(p, GetDisplayType(ntInvite));
    });
}

// The list position is translated per kind, because the display items are made per kind as well.
int32_t TFrameSettingsNotificationDefinition::GetDisplayDuration(TNotificationType lKind) const {
    return Guarded(this, u"GetDisplayDuration", 0, [&] {
        if (lKind == ntPresence) return PresenceDurationOf(CheckBoxShowBalloon->GetIsChecked());
        return DisplayDurationOfItem(lKind, DisplayList(lKind)->GetItemIndex());
    });
}

// The present position goes into the translation together with the duration, so the list must
// still hold its old selection here. A kind without a list is skipped.
void TFrameSettingsNotificationDefinition::SetDisplayDuration(TNotificationType lKind, int32_t lMs) {
    Guarded(this, u"SetDisplayDuration", [&] {
        TvxComboBox* list = DisplayList(lKind);
        if (!list) return;
        list->SetItemIndex(DisplayItemOf(lKind, lMs, list->GetItemIndex()));
    });
}

// The file name comes from the sound list kept for the kind, not from the row's text, which is
// only a short name for own files. It is right as long as both have the same rows in the same
// order, which UpdateSoundComboBox sees to.
String TFrameSettingsNotificationDefinition::GetSound(TNotificationType lKind) const {
    return Guarded(this, u"GetSound", String(),
                   [&] { return FSounds[At(lKind)].FileOfItem(SoundList(lKind)->GetItemIndex()); });
}

// Kinds other than invites have the fixed type 1.
int32_t TFrameSettingsNotificationDefinition::GetDisplayType(TNotificationType lKind) const {
    return Guarded(this, u"GetDisplayType", 1, [&] {
        if (lKind != ntInvite) return 1;
        return InviteDisplayTypeOfItem(DisplayList(lKind)->GetItemIndex());
    });
}

// Rebuilds a section's sound rows so that they match its TSoundList again, then selects the file.
// Used on loading and after the file dialog; an empty name leaves the choice to Choose and the
// remembered row.
void TFrameSettingsNotificationDefinition::UpdateSoundComboBox(TNotificationType lKind, const String& lFileName) {
    Guarded(this, u"UpdateSoundComboBox", [&] {
        TvxComboBox* list = SoundList(lKind);
        TSoundList& sounds = FSounds[At(lKind)];
        // Must be read before Clear, which empties the list the position refers to.
        const int32_t remembered = list->GetItemIndex();
        const int32_t chosen = sounds.Choose(lFileName, remembered);
        list->Clear();
        int32_t i = 0;
        for (const String& item : sounds.Items(Tr(u"Other..."))) {
            // Own files lie between the built-in sounds and "Other...". With four built-in sounds
            // and two own files, rows 4 and 5 are own ones and row 6 is "Other...". These get a
            // content frame, the rest are plain text rows.
            const bool own = i >= TSoundList::cBuiltInCount && i < sounds.OtherIndex();
            ++i;
            if (!own) {
                list->AddItem(item);
                continue;
            }
            auto* row = new TSoundListItem(list->GetListBox());
            // The closed box shows this short name, while the tag and the content frame carry the
            // full one, so files of the same name in different folders can be told apart in the
            // open list.
            row->SetText(ExtractFileName(item));
            row->SetTagString(item);
            auto* content = new TFrameComboBoxSound(row);
            content->SetAlign(TAlignLayout::Client);
            content->SetFileName(item);
            content->SetParent(row);
            row->SetParent(list);
        }
        // Keeps the selection from going past the last row, "Other...".
        list->SetItemIndex(std::min(chosen, sounds.OtherIndex()));
    });
}

// The arrays are parallel, so the same index gives the box, list and button of one section. A list
// that is switched off keeps its selection, which is still saved.
void TFrameSettingsNotificationDefinition::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        for (size_t i = 0; i < FPlaySoundBoxes.size(); ++i) {
            const bool on = FPlaySoundBoxes[i]->GetIsChecked();
            FSoundLists[i]->SetEnabled(on);
            FPlayButtons[i]->SetEnabled(on);
        }
    });
}

// Reacts to the "Other..." row alone; a click on a sound needs nothing more than the selection.
// The row's index is asked for at the click, because it moves when own files are added.
void TFrameSettingsNotificationDefinition::SoundItemClick(TNotificationType lKind, int32_t lIndex) {
    if (lIndex != FSounds[At(lKind)].OtherIndex()) return;
    // The list closes first; the file dialog then runs from the main loop.
    auto alive = std::make_shared<TWeak<TFrameSettingsNotificationDefinition>>(this);
    // Queue would run the call at once when already on the main thread; ForceQueue puts it off
    // until the click has been handled. By then the frame may be gone, so it is reached through a
    // weak reference and checked.
    TThread::ForceQueue(nullptr, [alive, lKind] {
        if (TFrameSettingsNotificationDefinition* frame = alive->Get()) frame->ShowSelectSoundDialog(lKind);
    });
}

// Runs the file dialog and rebuilds the list with its result.
void TFrameSettingsNotificationDefinition::ShowSelectSoundDialog(TNotificationType lKind) {
    Guarded(this, u"ShowSelectSoundDialog", [&] {
        TOpenDialog dialog(this);
        dialog.Title = Tr(u"Select sound file");
        dialog.DefaultExt = u"wav";
        dialog.Filter = Tr(u"Wave sound files (*.wav)|*.wav");
        dialog.Options.Include(ofFileMustExist);
        // Cancelling gives an empty name, and the list is rebuilt all the same, so that the
        // clicked "Other..." row goes through Choose as well.
        const String chosen = dialog.Execute() ? dialog.FileName : String();
        UpdateSoundComboBox(lKind, chosen);
    });
}

// Plays the selected sound: a built-in one by its identifier, an own file by its name.
void TFrameSettingsNotificationDefinition::PlaySound(TNotificationType lKind) {
    Guarded(this, u"PlaySound", [&] {
        const String file = GetSound(lKind);
        if (file.empty()) return; // "Other..." plays nothing
        // msNone stays if no built-in name matches, and marks an own file.
        TMessageSound sound = msNone;
        // The positions of the built-in sounds are tied to the identifiers here, so a change of
        // their order in TSoundList has to be repeated in this chain.
        if (file == TSoundList::BuiltIn(0))
            sound = msNudge;
        else if (file == TSoundList::BuiltIn(1))
            sound = msChat;
        else if (file == TSoundList::BuiltIn(2))
            sound = msMessage;
        else if (file == TSoundList::BuiltIn(3))
            sound = msPresence;
        // Exactly one of the two arguments says what to play: the sound at position 1 gives msChat
        // and an empty name, an own file gives msNone and its name.
        LQPlaySound(sound, sound == msNone ? file : String());
    });
}

// ---------------------------------------------------------------- the pages' tabs

TFrameSettingsNotificationTabs::TFrameSettingsNotificationTabs(TComponent* AOwner, const char16_t* lName)
    : TFrame(AOwner) {
    // The name must be set before BuildPage runs, which makes the tabs' group name from it.
    SetName(lName);
    UILanguage().RegisterComponent(this, true);
}

TFrameSettingsNotificationTabs::~TFrameSettingsNotificationTabs() {
    UILanguage().UnregisterComponent(this);
}

// Lays out title, own rows, section texts, tab row and the three frames from top to bottom. The
// derived constructors call it rather than the base one, because the derived BuildOwnRows can't be
// reached while the base is still being constructed.
void TFrameSettingsNotificationTabs::BuildPage(const String& lTitle, const String& lSection, const String& lText,
                                               std::array<const char16_t*, 3> lTabs) {
    TVertScrollBox* p = ScrollBoxContent = Content(this, u"ScrollBoxContent");
    Title(this, p, u"LabelTitle", lTitle);
    BuildOwnRows(p);
    Section(this, p, u"LabelNotifications", lSection);
    Text(this, p, u"LabelNotificationsText", lText);
    auto* tabs = Make<TvxLayout>(this, p, u"LayoutTabs", TAlignLayout::Top, 30);
    tabs->GetMargins().SetRect({cIndent, 4, 8, 0});
    static const char16_t* const tabNames[] = {u"ButtonTab0", u"ButtonTab1", u"ButtonTab2"};
    for (size_t i = 0; i < 3; ++i) {
        auto* button = Make<TvxSpeedButton>(this, tabs, tabNames[i], TAlignLayout::Left);
        button->SetWidth(130);
        button->GetMargins().SetRight(4);
        // Built from the page's name, so the two pages get different groups and pressing a tab on
        // one doesn't release a tab on the other.
        button->GroupName = GetName() + u"Tabs";
        button->StaysPressed = true;
        button->SetText(Tr(lTabs[i]));
        // The index is captured by value, so each button keeps its own tab after the loop has
        // ended.
        button->OnClick = [this, i](TObject*) {
            Guarded(this, u"ApplyTabVisible", [&] { UpdateCurrentTabStatus(int32_t(i)); });
        };
        TabButtons[i] = button;
    }
    for (size_t i = 0; i < 3; ++i) {
        auto* frame = new TFrameSettingsNotificationDefinition(this);
        // The three frames have the same owner, within which component names must be unique, and
        // the frame's constructor gives them all the same one; hence the number at the end.
        frame->SetName((u"FrameNotificationDefinition" + IntToStr(int32_t(i))).c_str());
        frame->SetAlign(TAlignLayout::Top);
        frame->GetMargins().SetTop(4);
        frame->SetParent(p);
        // The frames start hidden and stay so until UpdateCurrentTabStatus shows the current one;
        // otherwise they would appear below one another.
        frame->SetVisible(false);
        Frames[i] = frame;
    }
}

void TFrameSettingsNotificationTabs::ApplyStyleForLabels() {
    Guarded(this, u"ApplyStyleForLabels", [&] { ApplyLabelStyles(*this); });
}

// Switching tabs changes visibility alone: nothing is loaded or stored, so changes made on the
// other tabs are kept until Save.
void TFrameSettingsNotificationTabs::UpdateCurrentTabStatus(int32_t lTab) {
    Guarded(this, u"UpdateCurrentTabStatus", [&] {
        FCurrentTab = lTab;
        for (size_t i = 0; i < 3; ++i) {
            const bool current = int32_t(i) == lTab;
            TabButtons[i]->SetIsPressed(current);
            // The pressed tab takes no clicks, so a second click can't release it and leave the
            // page without a current tab.
            TabButtons[i]->SetHitTest(!current);
            Frames[i]->SetVisible(current);
        }
    });
}

// ---------------------------------------------------------------- State

TFrameSettingsState::TFrameSettingsState(TComponent* AOwner)
    : TFrameSettingsNotificationTabs(AOwner, u"FrameSettingsState") {
    // The captions must be in the order in which InitializeAfterResize and Save assign the states
    // to the frames.
    BuildPage(Tr(u"State settings"), Tr(u"State Notifications"),
              Tr(u"Click the specific state to configure notifications."), {u"Online", u"Busy", u"Away"});
    Guarded(this, u"Create", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        CheckBoxShowMeAway->SetIsChecked(dao->GetStatusAwayIfInactive());
        CheckBoxStatusBusyInConference->SetIsChecked(dao->GetStatusBusyIfInConference());
        // Suggestions for the drop-down list; other numbers can be typed and pass through
        // EditAwayTimeChangeTracking.
        for (const char16_t* minutes : {u"1", u"3", u"10", u"30", u"60"})
            EditAwayTime->GetItems().Add(minutes);
        // The setting is in seconds, the edit in minutes; AwayTimeTextOf translates here and
        // AwaySecondsOf on saving.
        EditAwayTime->SetText(AwayTimeTextOf(dao->GetAwaySeconds()));
        // Set directly, as loading raises no change when the box already had the stored value.
        EditAwayTime->SetEnabled(CheckBoxShowMeAway->GetIsChecked());
        InitializeAfterResize();
    });
}

// Called from BuildPage between the title and the notification section, which gives these rows
// their place on the page.
void TFrameSettingsState::BuildOwnRows(TFmxObject* p) {
    Section(this, p, u"LabelSettings", Tr(u"Settings"));
    auto* away = Make<TvxLayout>(this, p, u"LayoutAway", TAlignLayout::Top, 26);
    away->GetMargins().SetRect({cIndent, 2, 8, 0});
    CheckBoxShowMeAway = Make<TvxCheckBox>(this, away, u"CheckBoxShowMeAway", TAlignLayout::Left);
    CheckBoxShowMeAway->SetWidth(290);
    CheckBoxShowMeAway->SetText(Tr(u"Show me as 'Away'when I'm inactive for"));
    CheckBoxShowMeAway->GetHint().SetText(
        Tr(u"When you have a prolonged period of no keyboard or mouse movement on your computer, Quorvane will "
           u"automatically set your status to 'Away'."));
    CheckBoxShowMeAway->GetHint().SetEnable(true);
    // The handler uses EditAwayTime, which is created just below, so the box must not be ticked
    // before this method is through.
    CheckBoxShowMeAway->OnChange = MakeMethod(this, &TFrameSettingsState::CheckBoxShowMeAwayChange);
    EditAwayTime = Make<TvxComboEdit>(this, away, u"EditAwayTime", TAlignLayout::Left);
    EditAwayTime->SetStyleLookup(u"comboeditstyle");
    EditAwayTime->SetWidth(70);
    EditAwayTime->OnChangeTracking = MakeMethod(this, &TFrameSettingsState::EditAwayTimeChangeTracking);
    auto* minutes = Make<TvxLabel>(this, away, u"LabelMinutes", TAlignLayout::Left);
    minutes->SetWidth(70);
    minutes->GetMargins().SetLeft(6);
    minutes->SetText(Tr(u"minutes"));
    CheckBoxStatusBusyInConference =
        Choice<TvxCheckBox>(this, p, u"CheckBoxStatusBusyInConference", Tr(u"Show me as 'Busy' when I'm in a meeting"),
                            Tr(u"By selecting the checkbox your status will be set to busy automatically when you "
                               u"enter a meeting."));
}

// Ties each frame to its state by loading it: 0 is online, 1 busy, 2 away. The first tab is shown
// last, when the frames have their values.
void TFrameSettingsState::InitializeAfterResize() {
    Guarded(this, u"InitializeAfterResize", [&] {
        Frames[0]->SetState(stOnline);
        Frames[1]->SetState(stBusy);
        Frames[2]->SetState(stAway);
        Guarded(this, u"ShowStateSettingTab", [&] { UpdateCurrentTabStatus(0); });
    });
}

void TFrameSettingsState::EditAwayTimeChangeTracking(TObject*) {
    Guarded(this, u"EditAwayTimeChangeTracking", [&] {
        const String kept = FilterAwayTimeText(EditAwayTime->GetText());
        // Writing the text raises this event again. The comparison stops that: once the filter has
        // nothing left to remove, the text is not written.
        if (kept != EditAwayTime->GetText()) EditAwayTime->SetText(kept);
    });
}

void TFrameSettingsState::CheckBoxShowMeAwayChange(TObject*) {
    EditAwayTime->SetEnabled(CheckBoxShowMeAway->GetIsChecked());
}

// Stores the page's own rows and then the three frames, hidden ones included.
void TFrameSettingsState::Save() {
    Guarded(this, u"Save", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        dao->SetStatusAwayIfInactive(CheckBoxShowMeAway->GetIsChecked());
        dao->SetStatusBusyIfInConference(CheckBoxStatusBusyInConference->GetIsChecked());
        // Stored even with the box unticked, so the time is there again when the user turns it
        // back on.
        dao->SetAwaySeconds(AwaySecondsOf(EditAwayTime->GetText()));
        // The pairs must be the same as in InitializeAfterResize, or one state's settings would be
        // saved under another.
        Frames[0]->SaveForState(stOnline);
        Frames[1]->SaveForState(stBusy);
        Frames[2]->SaveForState(stAway);
    });
}

// ---------------------------------------------------------------- Priority

TFrameSettingsPriority::TFrameSettingsPriority(TComponent* AOwner)
    : TFrameSettingsNotificationTabs(AOwner, u"FrameSettingsPriority") {
    // This page has no rows of its own, so its notification section follows the title. The
    // captions must be in the order high, medium, low used below.
    BuildPage(Tr(u"Priority settings"), Tr(u"Priority Notification"),
              Tr(u"Click the specific priority to configure notifications."),
              {u"High Priority", u"Medium Priority", u"Low Priority"});
    InitializeAfterResize();
}

// Loading ties frame 0 to high, 1 to medium and 2 to low priority; after that the first tab is
// shown.
void TFrameSettingsPriority::InitializeAfterResize() {
    Guarded(this, u"InitializeAfterResize", [&] {
        Frames[0]->SetPriority(prHigh);
        Frames[1]->SetPriority(prMedium);
        Frames[2]->SetPriority(prLow);
        Guarded(this, u"ShowPrioritySettingTab", [&] { UpdateCurrentTabStatus(0); });
    });
}

// Saves the frames under the priorities they were loaded with, whichever tab is showing.
void TFrameSettingsPriority::Save() {
    Guarded(this, u"Save", [&] {
        Frames[0]->SaveForPriority(prHigh);
        Frames[1]->SaveForPriority(prMedium);
        Frames[2]->SaveForPriority(prLow);
    });
}
