// The small window that tells the user a shared document is being opened, converted or optimised. Shown without
// waiting; it frees itself when it closes, and tells those that watch it (free notifications) first.
#pragma once

#include "client/logic/HX.View.ShareDocumentStatus.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFormShareDocumentStatus : public TForm, public IViewShareDocumentStatus, public IvxGetText {
  public:
    explicit TFormShareDocumentStatus(TComponent* AOwner);
    ~TFormShareDocumentStatus() override;
    TFormShareDocumentStatus(const TFormShareDocumentStatus&) = delete;
    TFormShareDocumentStatus& operator=(const TFormShareDocumentStatus&) = delete;

    // ---- IViewShareDocumentStatus
    void ShowStatus() override;
    void CloseStatus() override;
    void UpdateStatus(TDocumentStep lStep) override;
    void OnChangeLanguage(TObject*) override {}

    TvxRectangle* RectanglePanel = nullptr;
    TvxLabel* LabelHeader = nullptr;
    TvxLabel* LabelSubHeader = nullptr;
    TvxLabel* LabelStatusCaption = nullptr;
    TvxLabel* LabelStatus = nullptr;
    TvxLabel* LabelInfo = nullptr;
    TvxButton* ButtonClose = nullptr;

  private:
    void PanelResize(TObject* Sender);
    bool FClosing = false;
};
