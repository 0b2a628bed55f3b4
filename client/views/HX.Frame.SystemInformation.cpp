/*
 * Stacks a computer rating above a connection rating in one bordered panel and fills both for a
 * single attendee. The constructor creates the two child frames with an empty DN and hides their
 * headers, because captions made here take that place. Initialize then gives both the attendee's
 * DN and has them refresh, so it must run before the panel shows that attendee's data.
 */
#include "client/views/HX.Frame.SystemInformation.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.Frame.Build.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "platform/fmx/FMX.Effects.h"

namespace {

// The caption belongs to lOwner but is laid out in lParent. Being aligned to the top, it stacks
// with the rating frames, so the constructor adds it just before the frame it heads.
TvxLabel* AddCaption(TComponent* lOwner, TFmxObject* lParent, const String& lText) {
    auto* caption = Make<TvxLabel>(lOwner, lParent, nullptr, TAlignLayout::Top, 24);
    caption->SetStyleLookup(u"LargeLabelStyle");
    caption->SetText(lText);
    return caption;
}

} // namespace

TFrameSystemInformation::TFrameSystemInformation(TComponent* AOwner) : TFrame(AOwner) {
    Guarded(this, u"Create", [&] {
        SetWidth(320);
        SetHeight(420);
        Rectangle = Make<TvxRectangle>(this, this, u"Rectangle", TAlignLayout::Client);
        Rectangle->GetPadding().SetRect({10, 8, 10, 8});
        Rectangle->SetFillColor(TAlphaColors::White);
        Rectangle->SetStrokeColor(0xFFC8C8C8);
        // The rectangle owns the effect, so no pointer is kept.
        new TShadowEffect(Rectangle);
        AddCaption(this, Rectangle, u"System Rating");
        FrameSystemRating1 = new TFrameSystemRating(this, String());
        FrameSystemRating1->SetName(u"FrameSystemRating1");
        FrameSystemRating1->SetAlign(TAlignLayout::Top);
        FrameSystemRating1->SetParent(Rectangle);
        FrameSystemRating1->LayoutHeader->SetVisible(false);
        // The rating frame hides its product and version labels by default; this panel turns them
        // on.
        FrameSystemRating1->LabelProduct->SetVisible(true);
        FrameSystemRating1->LabelVersion->SetVisible(true);
        AddCaption(this, Rectangle, u"Connection Rating");
        FrameConnectionRating1 = new TFrameConnectionRating(this, String(), false);
        FrameConnectionRating1->SetName(u"FrameConnectionRating1");
        FrameConnectionRating1->SetAlign(TAlignLayout::Top);
        FrameConnectionRating1->SetParent(Rectangle);
        FrameConnectionRating1->HideHeader();
        UILanguage().RegisterComponent(this, true);
    });
}

TFrameSystemInformation::~TFrameSystemInformation() {
    // Ends the registration made in the constructor, which refers to this object by address.
    UILanguage().UnregisterComponent(this);
}

void TFrameSystemInformation::Initialize(const String& lUserDN) {
    Guarded(this, u"Initialize", [&] {
        FrameConnectionRating1->SetUserDN(lUserDN);
        FrameConnectionRating1->UpdateControls();
        // This only stores the DN; the labels change in UpdateControls below.
        FrameSystemRating1->SetUserDN(lUserDN);
        // The product name comes from this program's own logic, while the version comes from the
        // attendee's report. Without a report the version label keeps its text.
        FrameSystemRating1->LabelProduct->SetText(HXLogic().GetProductName());
        if (TvxSystemInformation* info = AttendeeLogic()->GetUserSystemInformation(lUserDN))
            FrameSystemRating1->LabelVersion->SetText(info->Application().Version);
        FrameSystemRating1->UpdateControls();
    });
}
