// The window an attendee sees while waiting in the meeting's waiting room for a host to admit him: his
// place in the queue and his screen name, which he may change there.
#pragma once

#include "client/views/HX.Form.WaitingRoom.h"

class TFormWaitingList : public TFormWaitingRoom {
  public:
    TFormWaitingList(TComponent* AOwner, IViewFactory* lFactory);

    void ShowWaitingRoom() override;
    // lIndex: the attendees ahead; below 0 the line is hidden.
    void Update(int32_t lIndex, int32_t lMembers) override;

    void SetScreenName(const String& lValue);

    TvxLayout& GetLayoutWaitingList() { return *LayoutWaitingList; }
    TvxLabel& GetLabelWaitingListAhead() { return *LabelWaitingListAhead; }
    TvxLabel& GetLabelScreenName() { return *LabelScreenName; }
    TvxButton& GetButtonScreenNameEdit() { return *ButtonScreenNameEdit; }
    TvxButton& GetButtonScreenNameShow() { return *ButtonScreenNameShow; }
    TvxEdit& GetEditScreenName() { return *EditScreenName; }
    TvxLayout& GetLayoutScreenNameEdit() { return *LayoutScreenNameEdit; }
    TvxLayout& GetLayoutScreenNameShow() { return *LayoutScreenNameShow; }

  protected:
    void GetEditTextControls(std::vector<TFmxObject*>& lControls) override;

  private:
    void ShowScreenNameEdit();
    void ButtonScreenNameEditClick(TObject* Sender);
    void ButtonScreenNameShowClick(TObject* Sender);
    void EditScreenNameChangeTracking(TObject* Sender);
    void EditScreenNameKeyDown(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift);

    TvxLayout* LayoutWaitingList = nullptr;
    TvxLabel* LabelWaitingList = nullptr;
    TvxLabel* LabelWaitingListAhead = nullptr;
    TvxRectangle* RectangleScreenName = nullptr;
    TvxLabel* LabelScreenNameTitle = nullptr;
    TvxLayout* LayoutScreenNameShow = nullptr;
    TvxLabel* LabelScreenName = nullptr;
    TvxButton* ButtonScreenNameEdit = nullptr;
    TvxLayout* LayoutScreenNameEdit = nullptr;
    TvxEdit* EditScreenName = nullptr;
    TvxButton* ButtonScreenNameShow = nullptr;
};
