// The connection-quality frame of an attendee: 0 to 5 bars, the kind of connection and the own response
// times, refreshed every second while it exists.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/rtl/Threads.h"

// Ties one attendee's DN to the controls that show that connection, with a timer held by value so
// that it cannot outlive the frame. SetUserDN names the attendee, and UpdateControls is the update
// that a language change also goes through. The control pointers start as null and the getters
// dereference them unchecked, so they may be called only once the controls exist.
class TFrameConnectionRating : public TFrame, public IvxGetText {
  public:
    // lRefresh: every second while it exists (off for a frame that another frame embeds).
    TFrameConnectionRating(TComponent* AOwner, const String& lUserDN, bool lRefresh = true);
    ~TFrameConnectionRating() override;
    TFrameConnectionRating(const TFrameConnectionRating&) = delete;
    TFrameConnectionRating& operator=(const TFrameConnectionRating&) = delete;

    // Without a DN there is no attendee to show, so a language change is then ignored.
    void OnChangeLanguage(TObject* Sender) override {
        if (!FUserDN.empty()) UpdateControls();
    }
    void UpdateControls();
    const String& GetUserDN() const { return FUserDN; }
    // Stores the DN and touches no control; UpdateControls has to run before the new attendee can
    // appear.
    void SetUserDN(const String& lUserDN) { FUserDN = lUserDN; }
    void HideHeader() { LayoutHeader->SetVisible(false); }
    bool GetRefreshing() const { return TimerUpdate.GetEnabled(); }
    TvxImage& GetImageRating() { return *ImageRating; }
    TvxLabel& GetLabelConnectionResponseAverage() { return *LabelConnectionResponseAverage; }
    TvxLabel& GetLabelConnectionResponseHigh() { return *LabelConnectionResponseHigh; }
    TvxLabel& GetLabelConnectionResponseLow() { return *LabelConnectionResponseLow; }
    TvxLabel& GetLabelConnectionRating() { return *LabelConnectionRating; }

  private:
    void BuildControls();
    TvxLabel* AddValueRow(const char16_t* lName, const char16_t* lCaption);
    void TimerUpdateTimer(TObject* Sender);

    String FUserDN;
    // -1 lies outside the 0 to 5 bars, so it cannot be mistaken for a real rating.
    int32_t FLastRating = -1;
    TvxLayout* LayoutHeader = nullptr;
    TvxImage* ImageIcon = nullptr;
    TvxLabel* LabelTitle = nullptr;
    TvxLabel* LabelConnectionRating = nullptr;
    TvxImage* ImageRating = nullptr;
    TvxLabel* LabelConnectionResponseAverage = nullptr;
    TvxLabel* LabelConnectionResponseHigh = nullptr;
    TvxLabel* LabelConnectionResponseLow = nullptr;
    TvxLabel* LabelConnection = nullptr;
    TTimer TimerUpdate;
};
