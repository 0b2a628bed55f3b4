// "Invite by Call": a country, a prefix, a telephone number and an optional extension, asked for modally. The
// main window invites a person by telephone with it; it also dials the user's own telephone (IViewAudioCallDial).
#pragma once

#include "client/logic/HX.View.AudioCallDial.h"
#include "client/views/Shared.Form.TaskDialog.h"
#include "controls/FMX.vxComboBox.h"

class TFormAudioCallDial : public TFormTaskDialog, public IViewAudioCallDial {
  public:
    explicit TFormAudioCallDial(TComponent* AOwner);
    ~TFormAudioCallDial() override;
    TFormAudioCallDial(const TFormAudioCallDial&) = delete;
    TFormAudioCallDial& operator=(const TFormAudioCallDial&) = delete;

    // ---- IViewAudioCallDial
    void ShowCallDial() override;
    void CloseCallDial() override;

    TvxComboBox* ComboBoxCountry = nullptr;
    TvxEdit* EditPhonePrefix = nullptr;
    TvxEdit* EditPhone = nullptr;
    TvxEdit* EditExt = nullptr;
};
