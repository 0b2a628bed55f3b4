// The add-contact wizard: page 1 searches the directory and lets the user choose among the accounts found,
// page 2 takes an introduction message, page 3 confirms that the requests went out.
#pragma once

#include "common/vxGetText.h"

#include <functional>

#include "contacts/logic/LQ.Logic.Contact.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxExtCtrls.h"
#include "platform/fmx/FMX.ListBox.h"
#include "platform/fmx/FMX.Memo.h"

// The text shown for a failed request's answer code; empty for codes without one.
String AddContactFailureText(int32_t lCode);

class TFormAddContact : public TForm, public IvxGetText {
  public:
    enum TCurrentPageState : uint8_t { cpsPage1, cpsPage2, cpsPage3 };

    explicit TFormAddContact(TComponent* AOwner);
    ~TFormAddContact() override;
    void OnChangeLanguage(TObject*) override {}
    TFormAddContact(const TFormAddContact&) = delete;
    TFormAddContact& operator=(const TFormAddContact&) = delete;

    TCurrentPageState GetCurrentPageState() const { return FCurrentPageState; }
    void SetCurrentPageState(TCurrentPageState lPage);
    void SearchForContacts();
    // The accounts of the rows the user chose, in the list's order.
    TAccountResults ChosenAccounts() const;

    TvxEdit& GetEditSearch() { return *EditSearch; }
    TvxButton& GetButtonSearch() { return *ButtonSearch; }
    TListBox& GetListResults() { return *ListResults; }
    TvxImage& GetImageHeader() { return *ImageHeader; }
    TvxLabel& GetLabelNotFound() { return *LabelNotFound; }
    TvxButton& GetButtonNext() { return *ButtonNext; }
    TvxButton& GetButtonBack() { return *ButtonBack; }
    TvxButton& GetButtonCancel() { return *ButtonCancel; }
    TMemo& GetMemoMessage() { return *MemoMessage; }

    // The error dialog, answered in place of a user while set (tests).
    std::function<void(const String& lInstruction, const String& lText)> FShowError;

  private:
    TvxLayout* MakePage(const char16_t* lName);
    void ButtonNextClick(TObject* Sender);
    void ButtonBackClick(TObject* Sender);
    void ButtonCancelClick(TObject* Sender);
    void ButtonSearchClick(TObject* Sender);
    void EditSearchKeyDown(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift);
    void EditSearchChange(TObject* Sender);
    void ListResultsChange(TObject* Sender);
    void ShowError(const String& lText);
    void UpdateNext();

    TCurrentPageState FCurrentPageState = cpsPage1;
    TAccountResults FResultList;
    std::vector<TGUID> FRowAccounts; // the account of each result row
    String FIntroductionMessage;

    TvxImage* ImageHeader = nullptr;
    TvxLayout* LayoutPages = nullptr;
    TvxLayout* Page1 = nullptr;
    TvxLayout* Page2 = nullptr;
    TvxLayout* Page3 = nullptr;
    TvxEdit* EditSearch = nullptr;
    TvxButton* ButtonSearch = nullptr;
    TvxLabel* LabelSearching = nullptr;
    TvxLabel* LabelNotFound = nullptr;
    TListBox* ListResults = nullptr;
    TMemo* MemoMessage = nullptr;
    TFrame3ButtonsFooter* Frame3ButtonsFooter = nullptr;
    // The footer's buttons.
    TvxButton* ButtonNext = nullptr;
    TvxButton* ButtonBack = nullptr;
    TvxButton* ButtonCancel = nullptr;
};
