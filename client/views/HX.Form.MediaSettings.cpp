/*
 * Builds a dialog with four drop-down lists and keeps an edited copy of the transcoding parameters
 * in step with them. The constructor creates the controls; Initialize then copies the parameters,
 * fills the lists from the grabber's media data and selects the current values. From then on
 * ComboChange writes each selection straight into the copy, which the caller reads back. Positions
 * in the resolution and frame-rate lists are cast to and from enum values, so the item order is
 * part of the logic.
 */
#include "client/views/HX.Form.MediaSettings.h"

#include "client/model/HX.MediaSharePicture.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/shared/Shared.Frame.TwoButtonsFooter.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "media/files/vxMediaGrabber.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr float cRowHeight = 28;

} // namespace

TFormMediaSettings::TFormMediaSettings(TComponent* AOwner) : TForm(AOwner) {
    Guarded(this, u"Create", [&] {
        UILanguage().RegisterComponent(this, false);
        SetCaption(Tr(u"Media Settings"));
        SetFormStyle(TFormStyle::StayOnTop);
        SetClientWidth(500);
        SetClientHeight(525);
        auto* back = Make<TvxRectangle>(this, this, u"RectangleForm", TAlignLayout::Client);
        back->SetFillColor(0xFFFFFFFF);
        back->SetStrokeColor(0x00000000);
        // Label and combo box builders share this helper, so each text block gets the same side
        // margins and wraps.
        const auto text = [&](TFmxObject* lParent, const char16_t* lName, const String& lText, float lHeight) {
            auto* l = Make<TvxLabel>(this, lParent, lName, TAlignLayout::Top, lHeight);
            l->SetText(lText);
            l->SetWordWrap(true);
            l->GetMargins().SetRect({16, 4, 16, 0});
            return l;
        };
        LabelHeader = text(back, u"LabelHeader", Tr(u"Media Quality and Bitrate"), 30);
        LabelInstruction = text(back, u"LabelInstruction", Tr(u"Change audio and video settings"), 28);
        LabelInstruction->SetFontColor(0xFF0072D2);
        LabelText = text(back, u"LabelText",
                         Tr(u"You can change the audio and video bitrate here. Note that increasing a bitrate "
                            u"requires more bandwidth, and may result in a lower frame rate."),
                         52);
        // Creates a caption with its combo box below it and stores both in the members passed by
        // reference. The four boxes share one change handler, which tells them apart by comparing
        // the sender with these members.
        const auto row = [&](TFmxObject* lParent, const char16_t* lLabelName, const String& lCaption,
                             const char16_t* lComboName, TvxLabel*& lLabel, TvxComboBox*& lCombo) {
            lLabel = text(lParent, lLabelName, lCaption, 22);
            lCombo = Make<TvxComboBox>(this, lParent, lComboName, TAlignLayout::Top, cRowHeight);
            lCombo->GetMargins().SetRect({16, 2, 16, 6});
            lCombo->DropDownCount = 10;
            lCombo->OnChange = MakeMethod(this, &TFormMediaSettings::ComboChange);
        };
        // Two rows need 124 units: each has a label of 22 plus 4 margin and a box of 28 plus 8
        // margin, 62 together. Adding a row means raising this height.
        LayoutBitrate = Make<TvxLayout>(this, back, u"LayoutBitrate", TAlignLayout::Top, 130);
        row(LayoutBitrate, u"LabelAudioBitrate", Tr(u"Audio Bitrate"), u"ComboBoxAudioBitrate", LabelAudioBitrate,
            ComboBoxAudioBitrate);
        row(LayoutBitrate, u"LabelVideoBitrate", Tr(u"Video Bitrate"), u"ComboBoxVideoBitrate", LabelVideoBitrate,
            ComboBoxVideoBitrate);
        // Holds the explanatory text (60 plus 4 margin) and two rows of 62, 188 units in total.
        // Keeping them in one layout lets Initialize enable or disable the whole group at once.
        LayoutAdvanced = Make<TvxLayout>(this, back, u"LayoutAdvanced", TAlignLayout::Top, 190);
        LabelAdvanced = text(LayoutAdvanced, u"LabelAdvanced",
                             Tr(u"The settings below are automatically selected based on your computer capabilities. "
                                u"Note that increasing these settings may have a negative impact on system "
                                u"performance and bandwidth."),
                             60);
        row(LayoutAdvanced, u"LabelVideoResolution", Tr(u"Resolution"), u"ComboBoxVideoResolution",
            LabelVideoResolution, ComboBoxVideoResolution);
        row(LayoutAdvanced, u"LabelVideoFrameRate", Tr(u"Frame Rate"), u"ComboBoxVideoFrameRate", LabelVideoFrameRate,
            ComboBoxVideoFrameRate);
        FrameFooter = new TFrame2ButtonsFooter(this);
        FrameFooter->SetAlign(TAlignLayout::Bottom);
        FrameFooter->SetHeight(50);
        // The buttons carry the modal result themselves, so no click handler is needed to end the
        // dialog.
        FrameFooter->GetButtonOK().ModalResult = mrOk;
        FrameFooter->GetButtonCancel().ModalResult = mrCancel;
        FrameFooter->SetParent(back);
    });
}

TFormMediaSettings::~TFormMediaSettings() {
    Guarded(this, u"Destroy", [&] { UILanguage().UnregisterComponent(this); });
}

void TFormMediaSettings::Initialize(TConferenceMediaSharePresenter* lShare,
                                    const TConferenceMediaTranscodeParams& lParams, bool lRunning) {
    Guarded(this, u"Initialize", [&] {
        FShare = lShare;
        FParams = lParams;
        FGrabber = lShare ? lShare->GetGrabber() : nullptr;
        // Without a share or a grabber both flags are false, and the bit-rate lists and the
        // advanced group are then disabled.
        const bool video = FGrabber && FGrabber->HasVideo();
        const bool audio = FGrabber && FGrabber->HasAudio();
        // Clearing and selecting below can raise OnChange. While this flag is set ComboChange
        // ignores it, so filling the lists cannot overwrite the parameters just copied.
        FFilling = true;
        LabelVideoBitrate->SetEnabled(video);
        ComboBoxVideoBitrate->SetEnabled(video);
        // Once the share is running the video bit rate is the one setting that stays editable;
        // resolution, frame rate and audio bit rate are fixed from then on.
        LayoutAdvanced->SetEnabled(!lRunning && video);
        LabelAudioBitrate->SetEnabled(!lRunning && audio);
        ComboBoxAudioBitrate->SetEnabled(!lRunning && audio);
        const String remarks[3] = {Tr(u"low quality, low bandwidth"), Tr(u"medium quality, medium bandwidth"),
                                   Tr(u"high quality, high bandwidth")};
        ComboBoxVideoBitrate->Clear();
        for (const String& s : MediaVideoBitrateItems(Tr(u"kbps"), remarks))
            ComboBoxVideoBitrate->AddItem(s);
        ComboBoxAudioBitrate->Clear();
        for (const String& s : MediaAudioBitrateItems(Tr(u"kbps"), remarks))
            ComboBoxAudioBitrate->AddItem(s);
        if (video) {
            // These two lists depend on the source's own size and rate, so they are filled only
            // when there is video.
            const int w = FGrabber->VideoWidth(), h = FGrabber->VideoHeight();
            const double fps = FGrabber->VideoFrameRate();
            ComboBoxVideoResolution->Clear();
            ComboBoxVideoResolution->AddItem(Format(u"%s (%d x %d)", {Tr(u"Original"), w, h}));
            // Integer division drops fractions: a 1366 x 768 source is listed as 683 x 384 here
            // and as 341 x 192 in the next entry.
            ComboBoxVideoResolution->AddItem(Format(u"%s (%d x %d)", {Tr(u"Half"), w / 2, h / 2}));
            ComboBoxVideoResolution->AddItem(Format(u"%s (%d x %d)", {Tr(u"Quarter"), w / 4, h / 4}));
            // The enum value serves as the list position, so the items must be added in the order
            // of the enum: original, half, quarter.
            ComboBoxVideoResolution->SetItemIndex(int(FParams.VideoResolutionTransform));
            ComboBoxVideoFrameRate->Clear();
            // A source of 30 fps gives 30.00, 15.00 and 7.50 in the three entries.
            ComboBoxVideoFrameRate->AddItem(Format(u"%s (%.2f fps)", {Tr(u"Original"), fps}));
            ComboBoxVideoFrameRate->AddItem(Format(u"%s (%.2f fps)", {Tr(u"Half"), fps / 2}));
            ComboBoxVideoFrameRate->AddItem(Format(u"%s (%.2f fps)", {Tr(u"Quarter"), fps / 4}));
            ComboBoxVideoFrameRate->SetItemIndex(int(FParams.VideoFrameRateTransform));
        }
        // The lists hold display texts, so the stored bit rate is turned into a position here, and
        // ComboChange uses the matching OfIndex function for the way back. Both must agree with
        // the order of the items added above.
        ComboBoxVideoBitrate->SetItemIndex(MediaVideoBitrateIndex(FParams.VideoBitrate));
        ComboBoxAudioBitrate->SetItemIndex(MediaAudioBitrateIndex(FParams.AudioBitrate));
        FFilling = false;
    });
}

void TFormMediaSettings::ComboChange(TObject* Sender) {
    Guarded(this, u"ComboChange", [&] {
        if (FFilling) return;
        // An index of -1 means nothing is selected; the parameter then keeps its former value. The
        // same test guards the other three lists.
        if (Sender == ComboBoxAudioBitrate && ComboBoxAudioBitrate->GetItemIndex() >= 0)
            FParams.AudioBitrate = MediaAudioBitrateOfIndex(ComboBoxAudioBitrate->GetItemIndex());
        if (Sender == ComboBoxVideoBitrate && ComboBoxVideoBitrate->GetItemIndex() >= 0)
            FParams.VideoBitrate = MediaVideoBitrateOfIndex(ComboBoxVideoBitrate->GetItemIndex());
        if (Sender == ComboBoxVideoResolution && ComboBoxVideoResolution->GetItemIndex() >= 0)
            FParams.VideoResolutionTransform = TvxVideoResolutionTransform(ComboBoxVideoResolution->GetItemIndex());
        if (Sender == ComboBoxVideoFrameRate && ComboBoxVideoFrameRate->GetItemIndex() >= 0)
            FParams.VideoFrameRateTransform = TvxVideoFrameRateTransform(ComboBoxVideoFrameRate->GetItemIndex());
    });
}

// The texts are set when the form is built and the lists when it is initialised; a language change
// leaves both as they are.
void TFormMediaSettings::OnChangeLanguage(TObject*) {}
