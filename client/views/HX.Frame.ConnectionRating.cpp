/*
 * Shows a user's connection rating as picture and text, with the connection and response times
 * below. The constructor builds the controls before anything writes to them, then starts a timer
 * if refreshing is wanted. Each tick runs UpdateControls, which asks the attendee logic for
 * current values and writes them into the labels.
 */
#include "client/views/HX.Frame.ConnectionRating.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.UserSystemInfo.h"
#include "client/views/HX.Frame.ImageList.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "platform/fmx/FMX.Build.h"

namespace {

constexpr uint32_t cUpdateIntervalMs = 1000;

} // namespace

TFrameConnectionRating::TFrameConnectionRating(TComponent* AOwner, const String& lUserDN, bool lRefresh)
    : TFrame(AOwner), FUserDN(lUserDN) {
    SetWidth(300);
    SetHeight(170);
    BuildControls();
    UILanguage().RegisterComponent(this, true);
    TimerUpdate.SetInterval(cUpdateIntervalMs);
    TimerUpdate.OnTimer = MakeMethod(this, &TFrameConnectionRating::TimerUpdateTimer);
    TimerUpdate.SetEnabled(lRefresh);
    // Fills the values at once; otherwise they would stay blank until the first tick, 1000 ms
    // later. Without lRefresh the constructor neither starts the timer nor reads any values.
    if (lRefresh) UpdateControls();
}

TFrameConnectionRating::~TFrameConnectionRating() {
    // Stopped first so that no tick calls UpdateControls on a frame being torn down. Unregistering
    // then pairs with the constructor's RegisterComponent.
    TimerUpdate.SetEnabled(false);
    UILanguage().UnregisterComponent(this);
}

void TFrameConnectionRating::BuildControls() {
    LayoutHeader = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top);
    LayoutHeader->SetHeight(28);
    ImageIcon = Make<TvxImage>(this, LayoutHeader, u"ImageIcon", TAlignLayout::Left);
    ImageIcon->SetWidth(24);
    LabelTitle = Make<TvxLabel>(this, LayoutHeader, u"LabelTitle", TAlignLayout::Client);
    LabelTitle->GetMargins().SetLeft(6);
    LabelTitle->SetStyleLookup(u"LargeLabelStyle");
    LabelTitle->SetText(u"Connection Rating");
    ImageRating = Make<TvxImage>(this, this, u"ImageRating", TAlignLayout::Top);
    ImageRating->SetHeight(24);
    LabelConnectionRating = Make<TvxLabel>(this, this, u"LabelConnectionRating", TAlignLayout::Top);
    LabelConnectionRating->SetHeight(22);
    LabelConnectionResponseAverage = AddValueRow(u"LabelConnectionResponseAverage", u"Average Response Time:");
    LabelConnectionResponseHigh = AddValueRow(u"LabelConnectionResponseHigh", u"Maximum Response Time:");
    LabelConnectionResponseLow = AddValueRow(u"LabelConnectionResponseLow", u"Minimum Response Time:");
    LabelConnection = AddValueRow(u"LabelConnection", u"Connection:");
}

// Builds one caption and value line and returns only the value label, since the caption needs no
// later update. The row is named after the label, so LabelConnection sits in LabelConnectionRow.
// The caption takes 170 of the frame's 300 width, leaving 130 for the value.
TvxLabel* TFrameConnectionRating::AddValueRow(const char16_t* lName, const char16_t* lCaption) {
    auto* row = Make<TvxLayout>(this, this, (String(lName) + u"Row").c_str(), TAlignLayout::Top);
    row->SetHeight(20);
    auto* caption = new TvxLabel(this);
    caption->SetAlign(TAlignLayout::Left);
    caption->SetWidth(170);
    caption->SetText(lCaption);
    caption->SetParent(row);
    return Make<TvxLabel>(this, row, lName, TAlignLayout::Client);
}

void TFrameConnectionRating::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        const int32_t rating = AttendeeLogic()->GetUserPingRating(FUserDN);
        LabelConnectionRating->SetText(ConnectionRatingText(rating));
        // The text is set on every pass, but the picture is assigned only when the rating changes,
        // which spares the image list a call each second.
        if (rating != FLastRating) {
            FLastRating = rating;
            // Pictures are requested for 0 to 5 only: 3 gives ImageStatusbarConnection3_L, while
            // -1 changes the text alone.
            if (rating >= 0 && rating <= 5)
                GetFrameImageList()->AssignTo(Format(u"ImageStatusbarConnection%d_L", {rating}), *ImageRating);
        }
        LabelConnection->SetText(AttendeeLogic()->GetUserConnection(FUserDN));
        std::vector<int32_t> times;
        AttendeeLogic()->GetMyPingLowHighAverage(times);
        // The indexes below need exactly three entries: lowest, highest, average. With any other
        // count the lambda ends here and the three time labels keep their text, though rating and
        // connection are already updated.
        if (times.size() != 3) return;
        LabelConnectionResponseHigh->SetText(IntToStr(times[1]) + u"ms");
        LabelConnectionResponseLow->SetText(IntToStr(times[0]) + u"ms");
        LabelConnectionResponseAverage->SetText(IntToStr(times[2]) + u"ms");
    });
}

void TFrameConnectionRating::TimerUpdateTimer(TObject*) {
    UpdateControls();
}
