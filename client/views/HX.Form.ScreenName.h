// The prompt for the screen name the other attendees see: on joining, and from the attendee menu, where a
// new name also becomes the account's own.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"

enum TFormScreenNameType : uint8_t { fsntJoin, fsntAttendee };

class TFormScreenName : public TForm, public IvxGetText {
  public:
    TFormScreenName(TComponent* AOwner, const String& lDefaultName, TFormScreenNameType lType);
    ~TFormScreenName() override;
    TFormScreenName(const TFormScreenName&) = delete;
    TFormScreenName& operator=(const TFormScreenName&) = delete;

    void OnChangeLanguage(TObject* Sender) override {}

    TFormScreenNameType GetFormType() const { return FFormType; }
    TvxEdit& GetEditScreenName() { return *EditScreenName; }
    TvxButton& GetButtonOK() { return *ButtonOK; }

  private:
    void BuildControls();
    void EditScreenNameChangeTracking(TObject* Sender);
    void EditScreenNameKeyDown(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift);
    void ButtonOKClick(TObject* Sender);

    TFormScreenNameType FFormType;
    TvxLayout* LayoutHeader = nullptr;
    TvxImage* ImageIcon = nullptr;
    TvxLabel* LabelTitle = nullptr;
    TvxRectangle* RectangleMain = nullptr;
    TvxLabel* LabelMessage = nullptr;
    TvxLabel* LabelScreenName = nullptr;
    TvxEdit* EditScreenName = nullptr;
    TvxLayout* LayoutBottom = nullptr;
    TvxButton* ButtonOK = nullptr;
};
