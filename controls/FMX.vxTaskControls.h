// The task panel: a rich message box laid out from a few parts (content with icon, instruction and
// text, radio buttons, expandable information, common and custom buttons, a verification check box and
// a footer). The panel measures its texts, places its buttons and paints the texts itself; callers fill
// the parts and call BuildPanel once. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "common/vxTaskDialogTypes.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/rtl/Classes.h"

using TvxTaskButton = TvxTaskButtonEx; // tbOK..tbClose
// Sizes the two arrays in the button area that are indexed directly with a TvxTaskButton.
// std::array's operator[] does no range check, so the count has to stay above the ordinal of every
// button passed there, and it must grow together with the enum.
inline constexpr int cTaskButtonCount = 12;
enum TvxTaskFlag : uint8_t { tfAutoUpdateForm, tfCallbackTimer };
using TvxTaskFlags = TSet<TvxTaskFlag>;

// Declared ahead because the parts keep a pointer to the panel and the event types below name the
// item classes before those are defined.
class TvxTaskPanel;
class TvxTaskCustomButton;
class TvxTaskRadioButton;
class TvxTaskVerification;

using TvxButtonClickedEvent = TDelegate<void(TObject* lSender, TvxTaskButton lButton)>;
using TvxCustomButtonClickedEvent = TDelegate<void(TObject* lSender, TvxTaskCustomButton* lButton)>;
using TvxRadioButtonClickedEvent = TDelegate<void(TObject* lSender, TvxTaskRadioButton* lButton)>;
using TvxVerificationClickedEvent = TDelegate<void(TObject* lSender, TvxTaskVerification* lVerification)>;

// The common buttons' captions (untranslated resource texts), control names and modal results.
struct TvxTaskButtonInfo {
    const char16_t* Caption;
    const char16_t* Name;
    TModalResult ModalResult;
};
const TvxTaskButtonInfo& TaskButtonInfo(TvxTaskButton lButton);
// The window title of an icon type ("Information" ...), translated; empty for itNone and itShield.
String TaskIconTitle(TvxTaskIconType lIcon);
// The process-wide icon image of a type (null for itNone); the double-size one when asked and present.
const TBitmap* TaskIconImage(TvxTaskIconType lIcon, bool lDoubleSize);

// A part of the panel. Values are taken as they are set; the panel applies them at its next build.
class TvxTaskProperty : public TObject {
  public:
    // Stores the pointer and nothing more. The panel hands over its own this from member
    // initializers, while it is still being constructed, so a part's constructor must not call
    // into the panel.
    explicit TvxTaskProperty(TvxTaskPanel* lPanel) : FPanel(lPanel) {}

  protected:
    TvxTaskPanel* FPanel;
};

class TvxTaskIcon : public TvxTaskProperty {
  public:
    using TvxTaskProperty::TvxTaskProperty;
    TvxTaskIconType GetIconType() const { return FIconType; }
    void SetIconType(TvxTaskIconType v) { FIconType = v; }
    // Drawn instead of the icon when set.
    TBitmap* GetCustomBitmap() const { return FCustomBitmap.get(); }
    // Takes a copy, so the caller keeps its own bitmap; null drops the copy and the icon type
    // counts again. The new copy is made before the old one is freed, so passing the result of
    // GetCustomBitmap works, but pointers fetched from that getter earlier are invalid afterwards.
    void SetCustomBitmap(const TBitmap* v) { FCustomBitmap = v ? std::make_unique<TBitmap>(*v) : nullptr; }
    void Assign(const TvxTaskIcon& o);

  private:
    TvxTaskIconType FIconType = itNone;
    std::unique_ptr<TBitmap> FCustomBitmap;
};

class TvxTaskOptions : public TvxTaskProperty {
  public:
    using TvxTaskProperty::TvxTaskProperty;
    TvxTaskFlags GetFlags() const { return FFlags; }
    // Replaces the whole set instead of adding to it. To add tfCallbackTimer and keep the default
    // tfAutoUpdateForm, pass both.
    void SetFlags(TvxTaskFlags v) { FFlags = v; }
    int GetMinimumWidth() const { return FMinimumWidth; }
    void SetMinimumWidth(int v) { FMinimumWidth = v; }
    int GetMaximumWidth() const { return FMaximumWidth; }
    void SetMaximumWidth(int v) { FMaximumWidth = v; }
    int GetCustomContentHeight() const { return FCustomContentHeight; }
    void SetCustomContentHeight(int v) { FCustomContentHeight = v; }
    const String& GetDialogTitle() const { return FDialogTitle; }
    void SetDialogTitle(const String& v) { FDialogTitle = v; }
    TFormPosition GetDialogPosition() const { return FDialogPosition; }
    void SetDialogPosition(TFormPosition v) { FDialogPosition = v; }
    void Assign(const TvxTaskOptions& o);

  private:
    TvxTaskFlags FFlags{tfAutoUpdateForm};
    // The setters store the two width bounds without comparing them. A caller that raises the
    // minimum past 700 has to raise the maximum too if the range is to stay in order.
    int FMinimumWidth = 350;
    int FMaximumWidth = 700;
    int FCustomContentHeight = 0;
    String FDialogTitle;
    TFormPosition FDialogPosition = TFormPosition::ScreenCenter;
};

// Holds two kinds of state: the caller's wishes (button set, default, cancel, visibility) and the
// results of a build (controls and measures). The results have no public setters; the panel
// reaches them as a friend.
class TvxTaskButtonArea : public TvxTaskProperty {
  public:
    using TvxTaskProperty::TvxTaskProperty;
    TvxTaskButtons GetButtons() const { return FButtons; }
    // Changes the wish only. Until the next build GetControl still answers for the buttons that
    // were placed last.
    void SetButtons(TvxTaskButtons v) { FButtons = v; }
    TvxTaskButton GetDefaultButton() const { return FDefaultButton; }
    void SetDefaultButton(TvxTaskButton v) { FDefaultButton = v; }
    TvxTaskButton GetCancelButton() const { return FCancelButton; }
    void SetCancelButton(TvxTaskButton v) { FCancelButton = v; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    // Enables the button's control at once when it exists; otherwise the wish waits for the next build.
    void EnableButton(TvxTaskButton lButton, bool lEnable);
    // The control of a common button of the last build (null when the button is not shown).
    TButton* GetControl(TvxTaskButton lButton) const { return FControls[lButton]; }
    int GetTop() const { return FTop; }
    int GetHeight() const { return FHeight; }
    int GetButtonHeight() const { return FButtonHeight; }
    int GetTotalButtonWidth() const { return FTotalButtonWidth; }
    void Assign(const TvxTaskButtonArea& o);

  private:
    friend class TvxTaskPanel;
    TvxTaskButtons FButtons{tbOK, tbCancel};
    // Kept independently of FButtons: taking tbOK out of the set leaves this at tbOK, so a caller
    // that changes the buttons should choose a new default as well. The same holds for the cancel
    // button.
    TvxTaskButton FDefaultButton = tbOK;
    TvxTaskButton FCancelButton = tbCancel;
    bool FVisible = true;
    // Indexed by the button's ordinal. The empty braces make every entry null, so GetControl
    // answers null before the first build. These are raw pointers; destroying the area does not
    // free the controls.
    std::array<TButton*, cTaskButtonCount> FControls{};
    // Stores "disabled" instead of "enabled" so that the zero-filled array means all buttons are
    // enabled. An entry outlives the moment of the call, which lets EnableButton be used before
    // the control exists.
    std::array<bool, cTaskButtonCount> FDisabledButtons{};
    int FTop = 0;
    int FHeight = 0;
    int FButtonHeight = 0;
    int FTotalButtonWidth = 0;
};

// An item of TvxTaskCustomButtons. It has no pointer to the panel, so its setters cannot ask for a
// rebuild; the one link to the screen is FControl.
class TvxTaskCustomButton : public TObject {
  public:
    const String& GetCaption() const { return FCaption; }
    void SetCaption(const String& v) { FCaption = v; }
    // Hands out the list itself, so edits change the item directly, with no setter to notice them;
    // they show after the next build.
    TStringList& GetNote() { return FNote; }
    const String& GetHint() const { return FHint; }
    void SetHint(const String& v) { FHint = v; }
    bool GetIsDefaultButton() const { return FIsDefaultButton; }
    // Marks this item alone. The flag of the other items is not cleared, so moving the default
    // means resetting the old one first.
    void SetIsDefaultButton(bool v) { FIsDefaultButton = v; }
    bool GetIsCancelButton() const { return FIsCancelButton; }
    void SetIsCancelButton(bool v) { FIsCancelButton = v; }
    bool GetEnabled() const { return FEnabled; }
    // Also enables or disables the button of the last build.
    void SetEnabled(bool v);
    bool GetRequiresElevation() const { return FRequiresElevation; }
    void SetRequiresElevation(bool v) { FRequiresElevation = v; }
    int GetValue() const { return FValue; }
    // Overwrites the number given by the collection. Uniqueness is not checked, so callers that
    // tell buttons apart by value must choose distinct ones.
    void SetValue(int v) { FValue = v; }
    int GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v) { FImageIndex = v; }
    TModalResult GetModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult v) { FModalResult = v; }
    String GetDisplayName() const { return FCaption.empty() ? String(u"TvxTaskCustomButton") : FCaption; }
    TButton* GetControl() const { return FControl; }
    void Assign(const TvxTaskCustomButton& o);

  private:
    friend class TvxTaskPanel;
    String FCaption;
    TStringList FNote;
    String FHint;
    bool FIsDefaultButton = false;
    bool FIsCancelButton = false;
    bool FEnabled = true;
    bool FRequiresElevation = false;
    int FValue = 0;
    int FImageIndex = -1;
    // mrNone is the result that leaves a modal form open, so a button that should end the dialog
    // through its modal result needs another value.
    TModalResult FModalResult = mrNone;
    // Null until a build has made the button. The item does not own the control, so destroying the
    // item leaves the control alone.
    TButton* FControl = nullptr;
};

class TvxTaskRadioButton : public TObject {
  public:
    const String& GetCaption() const { return FCaption; }
    void SetCaption(const String& v) { FCaption = v; }
    int GetValue() const { return FValue; }
    void SetValue(int v) { FValue = v; }
    bool GetChecked() const { return FChecked; }
    // Stores the wish without unchecking the other items or touching an existing control, so a
    // caller switching the choice should clear the old item too. SetEnabled also only stores here,
    // unlike its namesake in TvxTaskCustomButton.
    void SetChecked(bool v) { FChecked = v; }
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    TRadioButton* GetControl() const { return FControl; }
    void Assign(const TvxTaskRadioButton& o);

  private:
    friend class TvxTaskPanel;
    String FCaption;
    int FValue = 0;
    bool FChecked = false;
    bool FEnabled = true;
    TRadioButton* FControl = nullptr;
};

// An ordered list of items; Add and Insert number the new item by the collection's first value.
template <class TItem, int cFirstValue> class TvxTaskCollection : public TObject {
  public:
    TItem& Add() { return Insert(Count()); }
    // lIndex must lie between 0 and Count(); Count() itself appends. Anything else is undefined
    // behaviour in vector::insert.
    TItem& Insert(int lIndex) {
        // insert returns an iterator to the new unique_ptr, so the first star gives the pointer
        // and the second the item.
        auto& item = **FItems.insert(FItems.begin() + lIndex, std::make_unique<TItem>());
        // Count() already includes the new item, hence the minus one: the first custom button gets
        // 1 + 100 - 1 = 100, the second 101. The number follows the count, not the position, so a
        // third item inserted at index 0 gets 102 and the older ones keep theirs.
        item.SetValue(Count() + cFirstValue - 1);
        return item;
    }
    int Count() const { return int(FItems.size()); }
    // at() throws std::out_of_range for a bad index. A negative one is caught as well, since the
    // cast turns -1 into a huge size_t.
    TItem& operator[](int lIndex) const { return *FItems.at(size_t(lIndex)); }
    // Destroys the items, so every reference or pointer to one, such as the result of Add, is
    // invalid afterwards. Numbering starts again at the first value.
    void Clear() { FItems.clear(); }
    // Creates new items and copies into them, so the two lists share no objects. o must be a
    // different collection, because this one is emptied before o is read.
    void Assign(const TvxTaskCollection& o) {
        Clear();
        for (int i = 0; i < o.Count(); ++i)
            Add().Assign(o[i]);
    }

  private:
    // Held through unique_ptr so that an item keeps its address when the vector grows or shifts.
    // References returned by Add and the panel's item pointers depend on this.
    std::vector<std::unique_ptr<TItem>> FItems;
};
using TvxTaskCustomButtons = TvxTaskCollection<TvxTaskCustomButton, 100>;
using TvxTaskRadioButtons = TvxTaskCollection<TvxTaskRadioButton, 200>;

class TvxTaskContent : public TvxTaskProperty {
  public:
    // Written out instead of inherited like in the other parts, because FIcon has no default
    // constructor and needs the panel pointer too.
    explicit TvxTaskContent(TvxTaskPanel* lPanel);
    const String& GetInstruction() const { return FInstruction; }
    void SetInstruction(const String& v) { FInstruction = v; }
    TStringList& GetText() { return FText; }
    TvxTaskIcon& GetIcon() { return FIcon; }
    // Separate from the panel's font. Measuring the instruction therefore needs this font passed
    // to MeasureText, whose null default takes the panel's.
    TFont& GetInstructionFont() { return FInstructionFont; }
    int GetHeight() const { return FHeight; }
    int GetInstructionHeight() const { return FInstructionHeight; }
    void Assign(const TvxTaskContent& o);

  private:
    friend class TvxTaskPanel;
    String FInstruction;
    TStringList FText;
    TvxTaskIcon FIcon;
    TFont FInstructionFont;
    int FHeight = 0;
    int FInstructionHeight = 0;
    int FContainerTop = 0;
};

class TvxTaskExpandedInformation : public TvxTaskProperty {
  public:
    using TvxTaskProperty::TvxTaskProperty;
    TStringList& GetInfo() { return FInfo; }
    const String& GetExpandText() const { return FExpandText; }
    void SetExpandText(const String& v) { FExpandText = v; }
    const String& GetCollapseText() const { return FCollapseText; }
    void SetCollapseText(const String& v) { FCollapseText = v; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    bool GetExpanded() const { return FExpanded; }
    // Remembered even while the part is invisible. With FVisible at its default of false,
    // SetExpanded(true) still leaves the panel's IsExpanded() false until SetVisible(true)
    // follows.
    void SetExpanded(bool v) { FExpanded = v; }
    bool GetShowInFooter() const { return FShowInFooter; }
    void SetShowInFooter(bool v) { FShowInFooter = v; }
    int GetInfoTop() const { return FInfoTop; }
    TButton* GetControl() const { return FControl; }
    void Assign(const TvxTaskExpandedInformation& o);

  private:
    friend class TvxTaskPanel;
    TStringList FInfo;
    String FExpandText;
    String FCollapseText;
    bool FVisible = false;
    bool FExpanded = false;
    bool FShowInFooter = false;
    int FInfoTop = 0;
    TButton* FControl = nullptr;
};

class TvxTaskFooter : public TvxTaskProperty {
  public:
    using TvxTaskProperty::TvxTaskProperty;
    const String& GetText() const { return FText; }
    // Does not make the footer visible; FVisible starts false, so a caller has to set both. The
    // verification's text works the same way.
    void SetText(const String& v) { FText = v; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    int GetTop() const { return FTop; }
    int GetHeight() const { return FHeight; }
    void Assign(const TvxTaskFooter& o);

  private:
    friend class TvxTaskPanel;
    String FText;
    bool FVisible = false;
    int FTop = 0;
    int FHeight = 0;
};

class TvxTaskVerification : public TvxTaskProperty {
  public:
    using TvxTaskProperty::TvxTaskProperty;
    const String& GetText() const { return FText; }
    void SetText(const String& v) { FText = v; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    bool GetChecked() const { return FChecked; }
    // Sets the stored state only; a check box already on screen is not touched by this call.
    void SetChecked(bool v) { FChecked = v; }
    TCheckBox* GetControl() const { return FControl; }
    void Assign(const TvxTaskVerification& o);

  private:
    friend class TvxTaskPanel;
    String FText;
    bool FVisible = false;
    bool FChecked = false;
    TCheckBox* FControl = nullptr;
};

// The area for custom content below the texts (a link, a frame of the caller); shown only when
// Options.CustomContentHeight asks for room.
class TvxTaskContainer : public TStyledControl {
  public:
    explicit TvxTaskContainer(TComponent* AOwner = nullptr);
};

// Owns the parts as members and is their friend, so a build can read the wishes and write the
// results straight into them. IFreeNotification is inherited privately: the panel can register
// itself as a listener while callers cannot use it as one.
class TvxTaskPanel : public TStyledControl, private IFreeNotification {
  public:
    explicit TvxTaskPanel(TComponent* AOwner = nullptr);
    ~TvxTaskPanel() override;

    TFont& GetFont() { return FFont; }
    TvxTaskButtonArea& GetButtonArea() { return FButtonArea; }
    TvxTaskContent& GetContent() { return FContent; }
    TvxTaskCustomButtons& GetCustomButtons() { return FCustomButtons; }
    TvxTaskExpandedInformation& GetExpandedInformation() { return FExpandedInformation; }
    TvxTaskFooter& GetFooter() { return FFooter; }
    TvxTaskRadioButtons& GetRadioButtons() { return FRadioButtons; }
    TvxTaskVerification& GetVerification() { return FVerification; }
    TvxTaskOptions& GetOptions() { return FOptions; }
    TvxTaskContainer* GetContainer() const { return FContainer; }
    void SetContainer(TvxTaskContainer* v);

    // tbNone means that no common button has been recorded. The return type is the same type as
    // TvxTaskButton, which is an alias of it.
    TvxTaskButtonEx GetClickedButton() const { return FClickedButton; }
    // Points into the custom button collection, so read what is needed before that collection is
    // cleared.
    TvxTaskCustomButton* GetClickedCustomButton() const { return FClickedCustomButton; }
    TvxTaskRadioButton* GetSelectedRadioButton() const { return FSelectedRadioButton; }
    // The default button of the last build.
    TControl* GetFocusedControl() const { return FFocusedControl; }

    // Lays everything out again, keeping the form where it is.
    void BuildPanel() { RebuildPanel(true); }
    // Fetch control pointers from the parts again after a call, since they stand for the last
    // build only.
    void RebuildPanel(bool lKeepPosition);
    // Needs both flags, so information marked as expanded but not visible counts as collapsed.
    bool IsExpanded() const { return FExpandedInformation.GetVisible() && FExpandedInformation.GetExpanded(); }
    void EnableButton(TvxTaskButton lButton, bool lEnable) { FButtonArea.EnableButton(lButton, lEnable); }

    TvxButtonClickedEvent OnButtonClicked;
    TvxCustomButtonClickedEvent OnCustomButtonClicked;
    TvxRadioButtonClickedEvent OnRadioButtonClicked;
    TvxVerificationClickedEvent OnVerificationClicked;

    // The size a text takes in the font (the panel's when null), rounded up; without a width limit.
    TSize MeasureText(const String& lText, const TFont* lFont = nullptr, bool lSingleLine = false);
    TAlphaColor GetTextColor() const { return FTextColor; }
    TAlphaColor GetBackgroundColor() const { return FBackgroundColor; }

  protected:
    void ApplyStyle() override;
    // FMX calls this when the style's objects are about to go, so nothing found in the style may
    // be used after it.
    void FreeStyle() override;
    void Paint() override;
    void ParentChanged() override;

  private:
    // Arrives while AObject is being destroyed, so it may be compared with stored pointers but not
    // used as a live control.
    void FreeNotification(TObject* AObject) override;
    void AddToCalculatedSize(int lWidth, int lHeight);
    void BuildContent();
    void BuildRadioButtons();
    void BuildCommonButtons();
    void BuildVerification();
    void BuildFooter();
    void BuildCustomButtons();
    void BuildExpandButton();
    void BuildFooterInformation();
    void ApplyToForm(bool lKeepPosition);
    void PlaceButtons();
    void DoButtonClicked(TvxTaskButton lButton);
    void DoCustomButtonClicked(TvxTaskCustomButton& lButton);
    void RadioButtonChanged(TvxTaskRadioButton& lItem);
    void DoRadioButtonClicked(TvxTaskRadioButton& lItem);
    void VerificationChanged();
    void ExpandClicked();
    void PaintIcon(TCanvas& lCanvas);
    TCommonCustomForm* ParentForm() const;

    // Members are constructed in the order declared here, so FFont does not exist yet when the
    // constructors of the parts receive this.
    TvxTaskButtonArea FButtonArea{this};
    TvxTaskContent FContent{this};
    TvxTaskCustomButtons FCustomButtons;
    TvxTaskExpandedInformation FExpandedInformation{this};
    TvxTaskFooter FFooter{this};
    TvxTaskRadioButtons FRadioButtons;
    TvxTaskVerification FVerification{this};
    TvxTaskOptions FOptions{this};
    TSize FCalculatedSize;
    TvxTaskContainer* FContainer = nullptr;
    TControl* FFocusedControl = nullptr;
    TvxTaskButtonEx FClickedButton = tbNone;
    TvxTaskCustomButton* FClickedCustomButton = nullptr;
    // Refers to an item owned by FRadioButtons and never frees it.
    TvxTaskRadioButton* FSelectedRadioButton = nullptr;
    bool FNeedRebuild = false;
    TFont FFont;
    TAlphaColor FTextColor = 0;
    TAlphaColor FBackgroundColor = 0;
    // Needed because zero is itself a valid colour, fully transparent, and so cannot show that the
    // two colours above are still unread.
    bool FColorsRead = false;
};
