// The main window's media rules: what the own camera, microphone, speaker and phone controls of the tool
// bar and the "Video" and "Audio" menus show, the maximum-resolution and frame-rate menus, the level
// meters' values and the copied meeting address. Pure functions of the logic's answers; the window applies
// the control states that come back.
#pragma once

#include <array>
#include <cstdint>

#include "client/model/HX.MainWindow.Controls.h"
#include "common/vxConferenceTypes.h"

// The logic's answers for the own DN that UpdateAudioVideoControls reads.
struct TAudioVideoFacts {
    bool AudioControl = false; // the own audio may be controlled and is available
    bool VideoControl = false; // the own video may be controlled and is available
    bool VideoDevice = false;  // a camera exists
    bool MyVideoAvailable = false;
    bool VoIPUser = false;
    bool CallUser = false;
    bool DialNoAudio = false; // a dial-in user without audio
    bool DialConnected = false;
    bool RecordingDevice = false;
    bool PlaybackDevice = false;
    bool MyAudioAvailable = false;
    bool MicUnmuted = false;
    bool MicMuted = false;
    bool SpeakerMuted = false;
    TAudioState AudioState = asUnknown;
    TVideoState VideoState = vsUnknown;
    bool AllVideoStartEnabled = false;
    bool AllVideoPauseEnabled = false;
    bool AllVideoStopEnabled = false;
    bool AllAudioMuteEnabled = false;
    bool AllAudioUnmuteEnabled = false;
    // the meeting's audio
    bool AudioVoIP = false;
    bool AudioVoIPtoPSTN = false;
    bool AudioQVPC = false;
    bool AudioPhone = false;
};

TControlStates AudioVideoControls(const TAudioVideoFacts& lFacts);
TAudioVideoFacts ReadAudioVideoFacts();

// The user's VoIP buttons show exactly for a VoIP user, the phone button exactly while the call is connected.
TControlStates IntegratedAudioControls(bool lVoIPUser, bool lDialConnected);
// The speaker's button picture and the two speaker items.
TControlStates SpeakerMuteControls(bool lSpeakerOn);

// ---- the "Audio Control" and "Video Control" radio groups
inline constexpr std::array<const char16_t*, 4> cAudioTypeItems = {
    u"MenuItemAudioTypeHosts", u"MenuItemAudioTypeHostsAndPresenters", u"MenuItemAudioTypeEveryone",
    u"MenuItemAudioTypeOff"};
inline constexpr std::array<const char16_t*, 4> cVideoTypeItems = {
    u"MenuItemVideoTypeHosts", u"MenuItemVideoTypeHostsAndPresenters", u"MenuItemVideoTypeEveryone",
    u"MenuItemVideoTypeOff"};
TControlStates AudioControlMenu(TAudioType lType, bool lSelfControl);
TControlStates VideoControlMenu(TVideoType lType, bool lSelfControl);

// ---- the frame-rate menu
inline constexpr std::array<int32_t, 14> cFrameRates = {1, 3, 5, 8, 10, 12, 15, 20, 24, 25, 30, 40, 50, 60};
// The table's entry nearest to the rate; on a tie the smaller.
int32_t NearestFrameRate(int32_t lFrames);
String FrameRateItemName(int32_t lRate);
// lDefaultMax: the meeting's default maximum frame rate, 0 for none.
TControlStates FrameRateMenu(int32_t lFrames, int32_t lDefaultMax);

// ---- the maximum-resolution menu, smallest first
struct TVideoResolution {
    int32_t Width;
    int32_t Height;
};
inline constexpr std::array<TVideoResolution, 9> cVideoResolutions = {
    {{176, 144}, {320, 240}, {352, 288}, {640, 360}, {640, 480}, {720, 480}, {800, 600}, {1280, 720}, {1920, 1080}}};
String ResolutionItemName(const TVideoResolution& lResolution);
String ResolutionItemText(const TVideoResolution& lResolution);
// lAllowed*: the meeting's default maximum, or the largest 32-bit value when it has none.
TControlStates VideoResolutionControls(TUserLevel lLevel, int32_t lWidth, int32_t lHeight, int32_t lAllowedWidth,
                                       int32_t lAllowedHeight);

// ---- level meters
inline constexpr int32_t cMaxSignalStrength = 32767;
// The meter's value for a signal strength of 0..32767 on a meter of lScale steps: 0 while muted, else
// strength × scale / 32767 rounded to the nearest whole number, halves to even.
int32_t MeterValue(int32_t lStrength, bool lMuted, int32_t lScale);
// The lowest strength that shows on such a meter (a value of 1 or more while not muted).
int32_t LowestShownStrength(int32_t lScale);

// ---- texts
// A label's text with its escapes removed: "&&" is one "&", a single "&" (an accelerator mark) goes.
String RemoveLabelEscapes(const String& lText);
