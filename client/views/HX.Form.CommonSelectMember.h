// The modal window in which the user ticks attendees of the meeting, grouped by role, and confirms: the
// new-chat pop-up, the role change of the main window and the room systems' video choice use it.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "client/model/HX.SelectMember.h"
#include "common/vxConferenceTypes.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxColoredTreeView.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TAttendeeLogic;
class TUser;
class TvxResizeManager;
class TFrame2ButtonsFooter;

class TFormCommonSelectMember : public TForm, public IvxGetText {
  public:
    // The form is filled from the meeting's attendees once it is whole, so that a descendant's
    // IsSelectableUser decides; lShowSelfUser lists the own user and the room systems too.
    static TFormCommonSelectMember* Create(TComponent* AOwner, bool lShowSelfUser);
    ~TFormCommonSelectMember() override;
    TFormCommonSelectMember(const TFormCommonSelectMember&) = delete;
    TFormCommonSelectMember& operator=(const TFormCommonSelectMember&) = delete;

    void SetCaption(const String& lText);
    // An empty text leaves the explanation as it is.
    void SetExplanation(const String& lText);
    void SetIconChat();
    void SetIconRoomSystem();
    void SetIconHost();
    void SetIconPresenter();
    void SetIconParticipant();
    void SetIconMake(TUserLevel lLevel);

    // The DNs of the ticked attendees, in the order they were selected.
    std::vector<String> GetSelectedUsers();
    // Ticks exactly the attendees whose DN is listed (letter case ignored).
    void SetSelectedUsers(const std::vector<String>& lUserDNs);
    void HideGroup(TUserLevel lLevel);
    void HideOwner();

    void OnChangeLanguage(TObject* Sender) override;
    // Escape answers as Cancel does.
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;

    TvxColoredTreeView& GetTreeViewMember() { return *FTreeViewMember; }
    TFrame2ButtonsFooter& GetFrame2ButtonsFooter() { return *FFrame2ButtonsFooter; }
    TvxLabel& GetLabelExplanation() { return *FLabelExplanation; }
    TImage& GetImageIcon() { return *FImageIcon; }
    bool GetFirstResizeDone() const { return FFirstResizeDone; }

  protected:
    TFormCommonSelectMember(TComponent* AOwner, bool lShowSelfUser);
    // The two steps that need the whole object: registration and filling, and their undoing.
    void AfterConstruction();
    void BeforeDestruction();
    template <class T> static T* Construct(TComponent* AOwner, bool lShowSelfUser) {
        std::unique_ptr<T> form(new T(AOwner, lShowSelfUser));
        form->AfterConstruction();
        return form.release();
    }

    // Whether an attendee may be listed at all.
    virtual bool IsSelectableUser(TUser* user);
    virtual void DoResize();

  private:
    void BuildControls();
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormPaint(TObject* Sender, TCanvas* ACanvas, const TRectF& ARect);
    void UpdateControls();
    void TreeViewMemberChange(TObject* Sender);
    void SetIconFrom(TImage* lImage);
    void SetGroupCaptions();
    void AddMemberItem(TAttendeeLogic& lLogic, TUser& lUser, const String& lMyDN);
    TvxColoredTreeViewItem*& GroupItem(TSelectMemberGroup lGroup);

    bool FShowSelfUser;
    bool FRegistered = false;
    bool FFirstResizeDone = false;
    std::unique_ptr<TvxResizeManager> FResizeManager;

    TvxRectangle* FRectangleForm = nullptr;
    TvxLayout* FLayoutHead = nullptr;
    TImage* FImageIcon = nullptr;
    TvxLabel* FLabelExplanation = nullptr;
    TvxRectangle* FRectangleTreeViewMember = nullptr;
    TvxColoredTreeView* FTreeViewMember = nullptr;
    TFrame2ButtonsFooter* FFrame2ButtonsFooter = nullptr;
    TImage* FImageIconChat = nullptr;
    TImage* FImageIconHost = nullptr;
    TImage* FImageIconPresenter = nullptr;
    TImage* FImageIconParticipant = nullptr;
    TImage* FImageIconRoomSystem = nullptr;

    TvxColoredTreeViewItem* FTreeViewItemHost = nullptr;
    TvxColoredTreeViewItem* FTreeViewItemPresenter = nullptr;
    TvxColoredTreeViewItem* FTreeViewItemParticipant = nullptr;
    TvxColoredTreeViewItem* FTreeViewItemRoomSystem = nullptr;
};

// Lists only attendees whose video state is known: the room systems receive video of those.
class TFormRoomSystemSendVideoSelectMember : public TFormCommonSelectMember {
  public:
    static TFormRoomSystemSendVideoSelectMember* Create(TComponent* AOwner, bool lShowSelfUser);

  protected:
    using TFormCommonSelectMember::TFormCommonSelectMember;
    friend class TFormCommonSelectMember;
    bool IsSelectableUser(TUser* user) override;
};
