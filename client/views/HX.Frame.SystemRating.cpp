/*
 * Shows one attendee's computer as a rating with picture and a column of captioned values. The
 * constructor builds the rows, registers for language changes and fills them once; later a caller
 * stores another DN with SetUserDN and calls UpdateControls to read that attendee's report. The
 * last rating is kept in FRating, so that a language change can rewrite its text without fetching
 * the report again.
 */
#include "client/views/HX.Frame.SystemRating.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.UserSystemInfo.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.ImageList.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

namespace {

// Shared by the caption rows and the product label, so that all values start at the same x.
constexpr float cCaptionWidth = 130;

} // namespace

TFrameSystemRating::TFrameSystemRating(TComponent* AOwner, const String& lUserDN) : TFrame(AOwner), FUserDN(lUserDN) {
    Guarded(this, u"Create", [&] {
        SetWidth(300);
        SetHeight(190);
        // The rows from here on are aligned to the top and stack, so the order of creation matters
        // for the layout.
        LayoutHeader = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top, 28);
        ImageIcon = Make<TvxImage>(this, LayoutHeader, u"ImageIcon", TAlignLayout::Left);
        ImageIcon->SetWidth(24);
        LabelTitle = Make<TvxLabel>(this, LayoutHeader, u"LabelTitle", TAlignLayout::Client);
        LabelTitle->SetStyleLookup(u"LargeLabelStyle");
        LabelTitle->SetText(u"System Rating");
        ImageRating = Make<TvxImage>(this, this, u"ImageRating", TAlignLayout::Top, 24);
        LabelSystemRating = Make<TvxLabel>(this, this, u"LabelSystemRating", TAlignLayout::Top, 22);
        LabelIntegrity = AddCaptionedValue(this, this, u"LabelIntegrity", u"Integrity Level:", cCaptionWidth);
        LabelMemory = AddCaptionedValue(this, this, u"LabelMemory", u"Memory Available:", cCaptionWidth);
        LabelOS = AddCaptionedValue(this, this, u"LabelOS", u"Operating System:", cCaptionWidth);
        LabelProcessor = AddCaptionedValue(this, this, u"LabelProcessor", u"Processor:", cCaptionWidth);
        LabelResolution = AddCaptionedValue(this, this, u"LabelResolution", u"Display Resolution:", cCaptionWidth);
        LayoutVersion = Make<TvxLayout>(this, this, u"LayoutVersion", TAlignLayout::Top, 20);
        LabelProduct = Make<TvxLabel>(this, LayoutVersion, u"LabelProduct", TAlignLayout::Left);
        LabelProduct->SetWidth(cCaptionWidth);
        LabelProduct->SetText(u"Product:");
        LabelVersion = Make<TvxLabel>(this, LayoutVersion, u"LabelVersion", TAlignLayout::Client);
        // Hidden unless the frame's user shows them; their layout still keeps its row of 20.
        LabelProduct->SetVisible(false);
        LabelVersion->SetVisible(false);
        UILanguage().RegisterComponent(this, true);
        // Must come last, as it writes into the labels created above.
        UpdateControls();
    });
}

TFrameSystemRating::~TFrameSystemRating() {
    UILanguage().UnregisterComponent(this);
}

// The rating text is composed at run time, so it is made again from the kept number. FRating
// starts at -1, and a negative value leaves the label as it is.
void TFrameSystemRating::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        if (FRating >= 0) LabelSystemRating->SetText(SystemRatingText(FRating));
    });
}

void TFrameSystemRating::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        if (!HasAttendeeLogic() && FUserDN.empty()) return;
        TvxSystemInformation* info = AttendeeLogic()->GetUserSystemInformation(FUserDN);
        if (!info) return;
        TvxSystemInformation::TComputerInfo& pc = info->Computer();
        // Kept for OnChangeLanguage, which has no report at hand.
        FRating = pc.CpuRating;
        LabelSystemRating->SetText(SystemRatingText(FRating));
        // Pictures are looked up only for ratings 0 to 5: a rating of 4 takes
        // ImageStatusbarSystem4_L. For other values the text still changes but the picture stays.
        if (FRating >= 0 && FRating <= 5)
            GetFrameImageList()->AssignTo(Format(u"ImageStatusbarSystem%d_L", {FRating}), *ImageRating);
        LabelOS->SetText(Trim(info->OperatingSystem().Name));
        LabelProcessor->SetText(CpuSpeedText(pc.CpuSpeedMhz) + u" " + pc.ProcessorDescription);
        LabelMemory->SetText(MemoryText(pc.TotalMemory, pc.FreeMemory));
        // A display of 1920 by 1080 reads 1920x1080.
        LabelResolution->SetText(IntToStr(pc.DisplayWidth) + u"x" + IntToStr(pc.DisplayHeight));
        LabelIntegrity->SetText(IntegrityLevelText(info->OperatingSystem().IntegrityLevel));
    });
}
