// Full screen with the window state kept: a maximised form goes full screen from its normal state and is
// maximised again when it leaves.
#pragma once

#include <map>

#include "platform/fmx/FMX.Forms.h"

class TFMXFullScreenWindowServiceHook : public TObject, public IFreeNotification {
  public:
    ~TFMXFullScreenWindowServiceHook() override;
    void SetFullScreen(TCommonCustomForm* lForm, bool lValue);
    bool GetFullScreen(const TCommonCustomForm* lForm) const { return lForm && lForm->GetFullScreen(); }
    void FreeNotification(TObject* AObject) override;
    static TFMXFullScreenWindowServiceHook& Current();

  private:
    struct TFormData {
        TWindowState WindowState = TWindowState::wsNormal;
    };
    std::map<TCommonCustomForm*, TFormData> FFormDataDic;
};
