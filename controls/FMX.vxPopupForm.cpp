#include "controls/FMX.vxPopupForm.h"

#include <algorithm>

#include "controls/FMX.vxPlatform.h"

namespace {

// Kept to the very end: pop-ups owned by the application are freed after static objects are gone.
std::vector<TvxPopupForm*>& Open() {
    static auto* list = new std::vector<TvxPopupForm*>;
    return *list;
}

// The gap between two stacked pop-ups: each form's transparent bottom padding shows under the next.
const int cStackOverlap = 2;

} // namespace

const std::vector<TvxPopupForm*>& TvxPopupForm::OpenPopups() {
    return Open();
}

TvxPopupForm::TvxPopupForm(TComponent* AOwner) : TUnfocusedForm(AOwner) {
    SetBorderStyle(TFormBorderStyle::None);
    SetBorderIcons({});
    SetBounds(GetLeft(), GetTop(), 215, 248);
    GetPadding().SetRect({8, 0, 8, 8});
    SetTransparency(true);
    GetFill().Kind = TBrushKind::None;
    SetFormStyle(TFormStyle::StayOnTop);
    SetPosition(TFormPosition::Designed);
    SetSkipTaskbar(true);
    FPanel = new TPanel(this);
    FPanel->SetName(u"Panel");
    FPanel->SetAlign(TAlignLayout::Client);
    FPanel->SetStyleLookup(u"PanelMeetingJoinStyle");
    FPanel->SetParent(this);
    auto* shadow = new TShadowEffect(this);
    shadow->Distance = 3;
    shadow->Direction = 45;
    shadow->Softness = 0.3f;
    shadow->Opacity = 0.6f;
    shadow->SetParent(FPanel);
    // At most cMaxOpen at a time: the oldest one still shown makes room.
    auto& open = Open();
    if (int(open.size()) >= cMaxOpen)
        for (TvxPopupForm* f : open)
            if (f->GetVisible()) {
                f->HidePopup();
                break;
            }
    open.push_back(this);
}

TvxPopupForm::~TvxPopupForm() {
    std::erase(Open(), this);
}

void TvxPopupForm::CalculatePosition() {
    const TRect work = vxPlatform().GetWorkAreaRect();
    int limit = work.Bottom;
    for (TvxPopupForm* f : Open())
        if (f != this && f->GetVisible()) limit = std::min(limit, f->GetTop() + cStackOverlap);
    SetBounds(work.Right - GetWidth(), std::max(work.Top, limit - GetHeight()), GetWidth(), GetHeight());
}

void TvxPopupForm::HidePopup() {
    if (OnPopupHide) OnPopupHide(this);
    Hide();
}

bool TvxPopupForm::GetMouseOver() const {
    return FPanel->GetIsMouseOver() || (GetHovered() && FPanel->IsChild(GetHovered()));
}
