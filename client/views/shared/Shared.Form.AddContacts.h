// The contact picker: the shared contact list with check boxes, from which the user selects contacts and
// groups; OK hands the selected contacts to the opener's closure. Modal, main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "client/views/shared/Shared.Frame.ContactList.h"
#include "client/views/shared/Shared.Frame.TwoButtonsFooter.h"
#include "common/vxGetText.h"
#include "platform/fmx/FMX.Forms.h"

class TvxResizeManager;

using TOnSendOkClick = std::function<void(std::vector<TSharedBaseContact*>& lContacts)>;
using TOnGetFavoritesList =
    std::function<TvxLockableObjectList<TSharedContact>*(TvxLockableObjectList<TSharedContact>* lFavorites)>;

class TFormAddContacts : public TForm, public IvxGetText {
  public:
    // Both lists stay the opener's and must live as long as the dialog.
    TFormAddContacts(TComponent* lOwner, TvxLockableObjectList<TSharedContact>* lFavoriteList,
                     std::vector<TSharedContactGroup*>* lContactLists, TOnSendOkClick lOnSendOkClick,
                     bool lHideOfflineContactAvailable, bool lHideOfflineStartValue, bool lAddContactAvailable);
    ~TFormAddContacts() override;
    TFormAddContacts(const TFormAddContacts&) = delete;
    TFormAddContacts& operator=(const TFormAddContacts&) = delete;

    bool IsGroupSelected() const { return FrameSharedContactList->IsGroupSelected(); }
    bool GetFirstResizeDone() const { return FFirstResizeDone; }
    void OnChangeLanguage(TObject*) override {}

    TvxLayout* LayoutClient = nullptr;
    TImage* ImageTitle = nullptr;
    TvxLabel* LabelTitle = nullptr;
    TRectangle* RectangleList = nullptr;
    TFrameSharedContactList* FrameSharedContactList = nullptr;
    TFrame2ButtonsFooter* Frame2ButtonsFooter = nullptr;
    // Over the list while it shows nobody to choose.
    TvxLabel* LabelNoContacts = nullptr;
    // Shows or hides LabelNoContacts by what the list shows now (also on every paint).
    void UpdateEmptyHint();

  private:
    void SetButtonEnabled();
    void Frame2ButtonsFooterButtonOKClick(TObject* Sender);
    void Frame2ButtonsFooterButtonCancelClick(TObject* Sender);
    void FrameSharedContactListEditSearchListChange(TObject* Sender);
    void FrameSharedContactListTreeViewChange(TObject* Sender);
    void FormPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);

    TOnSendOkClick FOnSendOkClick;
    TOnGetFavoritesList FOnGetFavoritesList;
    std::unique_ptr<TvxResizeManager> FResizeManager;
    bool FFirstResizeDone = false;
};
