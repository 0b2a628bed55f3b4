// The window an attendee sees while the host has not opened the meeting, with the meeting's deny message.
// Shown modally from the notification centre, so that the logic's call returns first. Main thread only.
#pragma once

#include "client/logic/HX.View.WaitingRoom.h"
#include "client/views/Shared.Form.TaskDialog.h"
#include "platform/rtl/Values.h"

class IViewFactory;
class TvxMemo;
class TvxHtmlViewer;

class TFormWaitingRoom : public TFormTaskDialog, public IViewWaitingRoom {
  public:
    // lFactory: the factory that keeps the form, told when the window has ended.
    TFormWaitingRoom(TComponent* AOwner, IViewFactory* lFactory);
    ~TFormWaitingRoom() override;

    // IViewWaitingRoom
    void ShowWaitingRoom() override;
    void CloseWaitingRoom() override;
    void Update(int32_t, int32_t) override {}

    // Frees the form, or, while its own modal loop or its ending runs, once that returns.
    void FreeWhenDone();

    TvxMemo& GetMemoDenyMessage() { return *MemoDenyMessage; }
    TvxHtmlViewer& GetHtmlViewerDenyMessage() { return *HtmlViewerDenyMessage; }
    TvxLabel& GetLabelWait() { return *LabelWait; }

  protected:
    virtual void GetEditTextControls(std::vector<TFmxObject*>& lControls);
    void ShowForm(const TValue& Param);
    void ButtonOKClick(TObject* Sender);

    TvxPanel* TaskPanel_Container = nullptr;
    TvxMemo* MemoDenyMessage = nullptr;
    TvxHtmlViewer* HtmlViewerDenyMessage = nullptr;
    TvxLabel* LabelWait = nullptr;

  private:
    IViewFactory* FFactory;
    bool FInShowForm = false;
    bool FFreeWhenDone = false;
};
