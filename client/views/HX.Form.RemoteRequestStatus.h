// The notice that a request (remote file access or remote control) went to another participant, and then
// whether it was approved or denied; it closes itself a little after the answer. Main thread only.
#pragma once

#include "client/logic/HX.View.RemoteRequestStatus.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/rtl/Threads.h"

class TFormRemoteRequestStatus : public TForm, public IViewRemoteRequestStatus, public IvxGetText {
  public:
    static constexpr uint32_t cHideAfterMs = 2000;

    explicit TFormRemoteRequestStatus(TComponent* AOwner);
    ~TFormRemoteRequestStatus() override;
    TFormRemoteRequestStatus(const TFormRemoteRequestStatus&) = delete;
    TFormRemoteRequestStatus& operator=(const TFormRemoteRequestStatus&) = delete;

    void ShowRequest(const String& lRequest, const String& lUserName) override;
    void SetStatus(const String& lText) override;
    void OnChangeLanguage(TObject*) override {}

    TRectangle* RectangleBackground = nullptr;
    TvxLabel* LabelHeader = nullptr;
    TvxLabel* LabelSubHeader = nullptr;
    TvxLayout* LayoutLabelStatus = nullptr;
    TvxLabel* LabelStatusCaption = nullptr;
    TvxLabel* LabelStatus = nullptr;
    TvxLabel* LabelInfo = nullptr;
    TvxButton* ButtonClose = nullptr;
    TTimer TimerHide;

  private:
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormResize(TObject* Sender);
};
