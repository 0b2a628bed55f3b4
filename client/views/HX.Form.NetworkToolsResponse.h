// The report another participant's client sent back after a network test the host asked for. A window
// per response; it frees itself when closed.
#pragma once

#include "client/logic/HX.View.NetworkToolsResponse.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFormNetworkToolsResponse : public TForm, public IViewNetworkToolsResponse, public IvxGetText {
  public:
    explicit TFormNetworkToolsResponse(TComponent* AOwner);
    ~TFormNetworkToolsResponse() override;
    void OnChangeLanguage(TObject*) override {}

    void ShowResponse(const String& lHeader, const String& lCaption, const String& lText) override;

    TvxLabel& GetHeader() { return *LabelHeader; }
    TvxMemo& GetMemo() { return *MemoResponse; }
    TvxButton& GetOKButton() { return *ButtonOK; }

  protected:
    void DoClose(TCloseAction& Action) override;

  private:
    TvxLabel* LabelHeader = nullptr;
    TvxMemo* MemoResponse = nullptr;
    TvxButton* ButtonOK = nullptr;
};
