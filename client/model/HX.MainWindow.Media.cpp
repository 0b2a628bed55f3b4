/*
 * Turns facts about the own user and the meeting into TControlStates, where each value is stored
 * under a control's name. The functions keep nothing between calls, so the same input gives the
 * same states. A control that a function does not mention has no value in the result, which
 * differs from false, and several rules below rely on that. The menu functions build their item
 * names through the same helpers that callers can use to look the items up. Meter values and label
 * text are worked out separately and return plain values.
 */
#include "client/model/HX.MainWindow.Media.h"

#include <cmath>
#include <cstdlib>

TControlStates AudioVideoControls(const TAudioVideoFacts& f) {
    TControlStates s;
    const bool V = f.VideoControl, D = f.VideoDevice, A = f.AudioControl;
    const bool playing = f.VideoState == vsPlaying;
    // vsUnknown is neither playing nor paused nor stopped, so it disables play, pause and stop
    // together.
    const bool pausedOrStopped = f.VideoState == vsPaused || f.VideoState == vsStopped;
    s.SetEnabled(u"MenuItemVideoPlay", V && D && pausedOrStopped);
    s.SetEnabled(u"MenuItemVideoPause", V && D && playing);
    s.SetEnabled(u"MenuItemVideoStop", V && D && playing);
    s.SetEnabled(u"ButtonMyVideo", V && D);
    s.SetEnabled(u"MenuItemVideoPlayAll", f.AllVideoStartEnabled);
    s.SetEnabled(u"MenuItemVideoPauseAll", f.AllVideoPauseEnabled);
    s.SetEnabled(u"MenuItemVideoStopAll", f.AllVideoStopEnabled);
    s.SetEnabled(u"MenuItemAudioMicAllMute", f.AllAudioMuteEnabled);
    s.SetEnabled(u"MenuItemAudioMicAllUnmute", f.AllAudioUnmuteEnabled);
    // Depends on availability, not on control: a user who may not control the own video still sees
    // the button, but disabled.
    s.SetVisible(u"LayoutMyVideoButton", f.MyVideoAvailable && f.VideoState != vsUnknown);
    // An unknown state sets no picture at all.
    switch (f.VideoState) {
    case vsStopped:
        s.SetImage(u"ButtonMyVideo", u"ImageVideoOffEnable");
        break;
    case vsPaused:
        s.SetImage(u"ButtonMyVideo", u"ImageVideoPauseEnable");
        break;
    case vsPlaying:
        s.SetImage(u"ButtonMyVideo", u"ImageVideoOnEnable");
        break;
    default:
        break;
    }

    s.SetEnabled(u"MenuItemAudioDeviceSetting", f.AudioVoIP || (f.AudioVoIPtoPSTN && f.VoIPUser));
    // AudioControl plays no part here, so the speaker items stay usable for a VoIP user who may
    // not control the own microphone.
    const bool speaker = f.MyAudioAvailable && f.VoIPUser && f.PlaybackDevice;
    s.SetEnabled(u"MenuItemAudioSpeakerMute", speaker && !f.SpeakerMuted);
    s.SetEnabled(u"MenuItemAudioSpeakerUnmute", speaker && f.SpeakerMuted);
    // The microphone items: a VoIP user needs both devices; a call user must have dialled in with audio.
    const bool micUsable = A && (f.VoIPUser   ? f.RecordingDevice && f.PlaybackDevice
                                 : f.CallUser ? !f.DialNoAudio
                                              : false);
    // The two flags are independent facts, so both items are disabled when neither is set, even if
    // the microphone is usable.
    s.SetEnabled(u"MenuItemAudioMicMute", micUsable && f.MicUnmuted);
    s.SetEnabled(u"MenuItemAudioMicUnmute", micUsable && f.MicMuted);
    s.SetEnabled(u"MenuItemAudioHangup", f.CallUser && f.DialConnected);
    s.SetVisible(u"LayoutMySpeakerButton", speaker);
    s.SetImage(u"ButtonMySpeaker", f.SpeakerMuted ? u"ImageSpeakerOffEnable" : u"ImageSpeakerOnEnable");
    s.SetEnabled(u"ButtonMyMic", A);
    // VoIP is tested first, so a user with both kinds set is treated as a VoIP user as long as the
    // own audio is available.
    if (f.VoIPUser && f.MyAudioAvailable) {
        s.SetVisible(u"LayoutMyMicButton", f.AudioState != asUnknown && f.RecordingDevice && f.PlaybackDevice);
        // The picture follows AudioState while the menu items follow MicMuted and MicUnmuted;
        // asUnknown sets no picture.
        if (f.AudioState == asMuted) s.SetImage(u"ButtonMyMic", u"ImageMicOffEnable");
        if (f.AudioState == asUnmuted) s.SetImage(u"ButtonMyMic", u"ImageMicOnEnable");
    } else if (!f.CallUser) {
        // Reached by users of neither kind, and by a VoIP user without available audio who is not
        // a call user.
        s.SetVisible(u"LayoutMyMicButton", false);
    } else {
        // A call user's mute state shows on ButtonMyPhone, and LayoutMyMicButton gets no
        // visibility value.
        if (f.AudioState == asMuted) s.SetImage(u"ButtonMyPhone", u"ImagePhoneOffEnable");
        if (f.AudioState == asUnmuted) s.SetImage(u"ButtonMyPhone", u"ImagePhoneOnEnable");
    }
    const bool ownAudioSetting = f.AudioVoIPtoPSTN || f.AudioQVPC;
    s.SetVisible(u"ButtonMyAudioSettings", ownAudioSetting);
    s.SetVisible(u"MenuItemMyAudioSetting", ownAudioSetting);
    s.SetVisible(u"LayoutMyPhoneButton", f.DialConnected);
    s.SetVisible(u"ButtonPhone", f.AudioPhone);
    // Takes effect only for facts with AudioControl set but no available audio.
    // ReadAudioVideoFacts never yields that pair, but facts filled in by hand can.
    if (!f.MyAudioAvailable)
        for (const char16_t* name : {u"MenuItemAudioMicMute", u"MenuItemAudioMicUnmute", u"MenuItemAudioSpeakerMute",
                                     u"MenuItemAudioSpeakerUnmute"})
            s.SetEnabled(name, false);
    return s;
}

// Looks at neither devices nor availability, so its answer for the speaker and microphone buttons
// can differ from that of AudioVideoControls.
TControlStates IntegratedAudioControls(bool lVoIPUser, bool lDialConnected) {
    TControlStates s;
    s.SetVisible(u"LayoutMySpeakerButton", lVoIPUser);
    s.SetVisible(u"LayoutMyMicButton", lVoIPUser);
    s.SetVisible(u"LayoutMyPhoneButton", lDialConnected);
    return s;
}

// The parameter is the opposite of SpeakerMuted in the facts. Exactly one of the two items is
// enabled, whatever the devices.
TControlStates SpeakerMuteControls(bool lSpeakerOn) {
    TControlStates s;
    s.SetImage(u"ButtonMySpeaker", lSpeakerOn ? u"ImageSpeakerOnEnable" : u"ImageSpeakerOffEnable");
    s.SetEnabled(u"MenuItemAudioSpeakerMute", lSpeakerOn);
    s.SetEnabled(u"MenuItemAudioSpeakerUnmute", !lSpeakerOn);
    return s;
}

namespace {

// The type's number is the index of its item, so the order of the item arrays must match the
// enumeration. Unchecked items are set to false explicitly; a type outside 0..3 checks none of the
// four.
TControlStates TypeMenu(const std::array<const char16_t*, 4>& lItems, int lType, const char16_t* lSelfItem,
                        bool lSelfControl) {
    TControlStates s;
    for (size_t i = 0; i < lItems.size(); ++i)
        s.SetChecked(lItems[i], int(i) == lType);
    s.SetChecked(lSelfItem, lSelfControl);
    return s;
}

} // namespace

TControlStates AudioControlMenu(TAudioType lType, bool lSelfControl) {
    return TypeMenu(cAudioTypeItems, lType, u"MenuItemAudioSelfControl", lSelfControl);
}

TControlStates VideoControlMenu(TVideoType lType, bool lSelfControl) {
    return TypeMenu(cVideoTypeItems, lType, u"MenuItemVideoSelfControl", lSelfControl);
}

// The subtraction is done in 64 bits because the distance from a table entry to a very low 32-bit
// value does not fit in 32 bits. For 27 the distances to 24, 25 and 30 are 3, 2 and 3, so 25 is
// chosen.
int32_t NearestFrameRate(int32_t lFrames) {
    int32_t best = cFrameRates.front();
    for (const int32_t rate : cFrameRates)
        // Ascending table and a strict comparison: a tie keeps the smaller entry.
        if (std::llabs(int64_t(rate) - lFrames) < std::llabs(int64_t(best) - lFrames)) best = rate;
    return best;
}

String FrameRateItemName(int32_t lRate) {
    return u"MenuItemFrameRate" + IntToStr(lRate);
}

TControlStates FrameRateMenu(int32_t lFrames, int32_t lDefaultMax) {
    TControlStates s;
    const int32_t chosen = NearestFrameRate(lFrames);
    for (const int32_t rate : cFrameRates) {
        const String name = FrameRateItemName(rate);
        // Without the test for 0, a meeting with no maximum would hide every rate.
        const bool visible = lDefaultMax == 0 || rate <= lDefaultMax;
        s.SetVisible(name, visible);
        // A hidden item gets neither a checked nor an enabled value.
        if (!visible) continue;
        s.SetChecked(name, rate == chosen);
        s.SetEnabled(name, true);
    }
    return s;
}

String ResolutionItemName(const TVideoResolution& r) {
    return u"MenuItemResolution" + IntToStr(r.Width) + u"x" + IntToStr(r.Height);
}

String ResolutionItemText(const TVideoResolution& r) {
    return IntToStr(r.Width) + u" x " + IntToStr(r.Height);
}

TControlStates VideoResolutionControls(TUserLevel lLevel, int32_t lWidth, int32_t lHeight, int32_t lAllowedWidth,
                                       int32_t lAllowedHeight) {
    TControlStates s;
    const bool host = lLevel == ulHost;
    s.SetEnabled(u"MenuItemMaxVideoResolution", host);
    for (const TVideoResolution& r : cVideoResolutions) {
        const String name = ResolutionItemName(r);
        // Each side is compared on its own: with 800 x 500 allowed, 720 x 480 stays, while 800 x
        // 600 goes because of its height.
        if (r.Width > lAllowedWidth || r.Height > lAllowedHeight) {
            s.SetVisible(name, false);
            continue;
        }
        s.SetVisible(name, true);
        s.SetEnabled(name, host);
        // Needs an exact match on both sides; a current size that is not in the table checks
        // nothing.
        s.SetChecked(name, r.Width == lWidth && r.Height == lHeight);
    }
    return s;
}

// The product is formed in double, so a large scale cannot overflow an integer. nearbyint follows
// the current rounding mode, which by default takes halves to even.
int32_t MeterValue(int32_t lStrength, bool lMuted, int32_t lScale) {
    if (lMuted) return 0;
    // Halves to even, like the class library's Round.
    return int32_t(std::nearbyint(double(lStrength) * lScale / cMaxSignalStrength));
}

// Binary search, valid because MeterValue never falls as the strength rises. For a scale of 6, the
// first probe 16384 gives 3 and becomes high, and the range closes at low 2730 and high 2731. A
// scale of 0 shows nothing and returns cMaxSignalStrength + 1.
int32_t LowestShownStrength(int32_t lScale) {
    int32_t low = 0, high = cMaxSignalStrength + 1; // MeterValue(low) is 0; high is shown (or past the top)
    while (high - low > 1) {
        const int32_t mid = low + (high - low) / 2;
        (MeterValue(mid, false, lScale) > 0 ? high : low) = mid;
    }
    return high;
}

String RemoveLabelEscapes(const String& lText) {
    String out;
    // The result is never longer than the input, so one reservation is enough.
    out.reserve(lText.size());
    for (size_t i = 0; i < lText.size(); ++i) {
        if (lText[i] != u'&') {
            out += lText[i];
            continue;
        }
        // The length check covers a mark at the very end, which is dropped. Skipping the second
        // character of a pair keeps it from starting another pair: "&&&" gives one "&" from the
        // pair and loses the third.
        if (i + 1 < lText.size() && lText[i + 1] == u'&') {
            out += u'&';
            ++i;
        }
    }
    return out;
}
