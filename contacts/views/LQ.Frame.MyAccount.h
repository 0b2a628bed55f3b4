// The own-account strip the main window shows in a balloon at the own picture: the presence state, the
// display name, the department, the personal tagline and the way to the Account settings. Changes go to the
// my-account logic. Main thread only.
#pragma once

#include <functional>

#include "common/vxGetText.h"
#include "contacts/views/LQ.Frame.StatusComboBox.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFrameMyAccount : public TFrame, public IvxGetText {
  public:
    static constexpr int cMessageLimit = 256;
    explicit TFrameMyAccount(TComponent* AOwner);
    ~TFrameMyAccount() override;
    TFrameMyAccount(const TFrameMyAccount&) = delete;
    TFrameMyAccount& operator=(const TFrameMyAccount&) = delete;
    void OnChangeLanguage(TObject* Sender) override {}

    // Shows the own state, name, department and tagline (or the tagline's hint).
    void RefreshContent();
    bool GetIsMessageEmpty() const { return FIsMessageEmpty; }
    // The balloon's fitting keeps the status list at its row's height.
    void OnSuggestedSize(TObject* Sender, TFmxObject* Ctrl, float& Width, float& Height);

    TvxButton* ButtonAccountSettings = nullptr;
    TFrameStatusComboBox* FrameStatusComboBox = nullptr;
    TvxEdit* EditName = nullptr;
    TvxLabel* LabelDepartment = nullptr;
    TvxMemo* MemoMessage = nullptr;
    // Run after the own state changed, so that the tray icon follows.
    std::function<void()> FOnUpdateTaskTrayIcon;

  private:
    void ButtonAccountSettingsClick(TObject* Sender);
    void StatusItemClick();
    void EditNameExit(TObject* Sender);
    void MemoMessageEnter(TObject* Sender);
    void MemoMessageExit(TObject* Sender);
    void ShowMessageHint(bool lHint);

    bool FIsMessageEmpty = false;
};
