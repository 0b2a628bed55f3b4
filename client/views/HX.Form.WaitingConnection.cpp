/*
 * Plays a looping picture strip in the inherited waiting window while it is open. The constructor
 * hangs four strips on the image that the base constructor has made and hooks the form's show and
 * close events; those handlers start and stop the strip that Chosen picks for the display's scale.
 */
#include "client/views/HX.Form.WaitingConnection.h"

#include "common/vxLog.h"

namespace {

TBitmapListAnimation* MakeAnimation(TFmxObject* lParent, const char16_t* lName) {
    auto* a = new TBitmapListAnimation(lParent);
    a->SetName(lName);
    a->AnimationCount = 40;
    a->AnimationRowCount = 5;
    a->Duration = 1.3f;
    a->Loop = true;
    a->SetParent(lParent);
    return a;
}

} // namespace

TFormWaitingConnection::TFormWaitingConnection(TComponent* AOwner) : TFormWaitingDialog(AOwner) {
    SetName(u"FormWaitingConnection");
    LabelWaitingMessage->SetText(u"Waiting for connection...");
    BitmapListAnimationConnecting = MakeAnimation(ImageWaitType, u"BitmapListAnimationConnecting");
    BitmapListAnimationRetinaConnecting = MakeAnimation(ImageWaitType, u"BitmapListAnimationRetinaConnecting");
    BitmapListAnimationConnectingGeneral = MakeAnimation(ImageWaitType, u"BitmapListAnimationConnectingGeneral");
    BitmapListAnimationRetinaConnectingGeneral =
        MakeAnimation(ImageWaitType, u"BitmapListAnimationRetinaConnectingGeneral");
    OnShow = MakeMethod(this, &TFormWaitingConnection::FormShow);
    OnClose = MakeMethod(this, &TFormWaitingConnection::FormClose);
}

// The comparison is exact: a scale of 1.5 or 3 gets the plain strip.
TBitmapListAnimation* TFormWaitingConnection::Chosen() const {
    return GetSceneScale() == 2 ? BitmapListAnimationRetinaConnecting : BitmapListAnimationConnecting;
}

// Asks the strips themselves, so no separate record has to be kept in step with the handlers.
TBitmapListAnimation* TFormWaitingConnection::GetRunningAnimation() const {
    for (TBitmapListAnimation* a : {BitmapListAnimationConnecting, BitmapListAnimationRetinaConnecting,
                                    BitmapListAnimationConnectingGeneral, BitmapListAnimationRetinaConnectingGeneral})
        if (a->GetRunning()) return a;
    return nullptr;
}

void TFormWaitingConnection::FormShow(TObject*) {
    Guarded(this, u"FormShow", [&] { Chosen()->Start(); });
}

void TFormWaitingConnection::FormClose(TObject*, TCloseAction&) {
    Guarded(this, u"FormClose", [&] { Chosen()->Stop(); });
}
