// What the main window shows for each state of the meeting that the logic reports: the status bar with its
// square, the quality counts and pictures, the welcome page's logo and join message, and what follows a
// dropped connection, the join prompt and the screen-name prompt. Texts come back translated.
#pragma once

#include <cstdint>
#include <optional>

#include "common/vxTaskDialogTypes.h"
#include "platform/rtl/SysUtils.h"

class TMessageTemplate;

// The state square's colours, ARGB.
inline constexpr uint32_t cStatusColorConnected = 0xFF0EB685;
inline constexpr uint32_t cStatusColorDisconnected = 0xFF8C8C8C;
// The states the status bar is set to; any other value only refreshes it.
inline constexpr int32_t cStatusBarConnected = 0;
inline constexpr int32_t cStatusBarDisconnected = 1;
// A connection rating with all bits set: no ping measured.
inline constexpr int32_t cConnectionRatingUnknown = -1;
// A drop waits this long before the reconnect question, so the window shows the drop first.
inline constexpr uint32_t cReconnectDelayMs = 1000;
// The connection-quality callout hides itself after this long.
inline constexpr int32_t cConnectionCalloutHideMs = 3000;

struct TStatusSquare {
    uint32_t Color = 0;
    String Text;
};
// The square and label for 0 (connected) and 1 (disconnected); nothing for other values.
std::optional<TStatusSquare> StatusSquareFor(int32_t lState);

// The image list's pictures of a rating 0 to 5; empty for any other value (the control keeps its picture).
String ConnectionRatingImageName(int32_t lRating);
String SystemRatingImageName(int32_t lRating);

struct TPingShown {
    String Bars;
    String Image; // empty: keep the picture shown
};
TPingShown PingShownFor(int32_t lRating);

// What the logic knows of the local user's connection and computer.
struct TStatusBarFacts {
    int32_t CpuRating = 0;
    bool Secure = false;
    int32_t RemotePort = 0;
};
struct TStatusBarShown {
    String SystemBars;
    String SystemImage; // empty: keep the picture shown
    bool SecureVisible = false;
    String Port;
};
TStatusBarShown StatusBarShownFor(const TStatusBarFacts& lFacts);

// The meeting address on the meeting-information button.
String MeetingInfoText(const String& lAddress);

enum class TWelcomeLogoKind : uint8_t { Designed, Custom, Hidden };
struct TWelcomeLogo {
    TWelcomeLogoKind Kind = TWelcomeLogoKind::Designed;
    TBytes Picture; // the branding picture's file bytes for Custom
};
// lProductLogo: the branding logo as Base64 text in bytes. The window hides a Custom picture it cannot read.
TWelcomeLogo WelcomeLogoFor(bool lWhiteLabel, const TBytes& lProductLogo);

enum class TJoinMessageView : uint8_t { Unchanged, Html, Memo };
struct TJoinMessageShown {
    TJoinMessageView View = TJoinMessageView::Unchanged;
    // The message as it came (an HTML one cut to the template limit).
    String Text;
};
// Null, an empty text or an unknown content type change nothing.
TJoinMessageShown JoinMessageShownFor(const TMessageTemplate* lMessage);

// After a drop: the reconnect question needs terms that were agreed, stored from an earlier run or
// agreed in this one (the stored version stays empty while the meeting names none); without, the window
// closes.
enum class TAfterDrop : uint8_t { OfferReconnect, CloseWindow };
TAfterDrop AfterConnectionDrop(const String& lStoredAgreement, bool lAgreedThisRun);

struct TReconnectQuestion {
    TvxTaskIconType Icon = itError;
    String Title;
    String Text;
    TvxTaskButtons Buttons;
};
TReconnectQuestion ReconnectQuestion();
// Only Yes connects again; every other answer leaves the window disconnected.
bool ReconnectWanted(int32_t lModalResult);

struct TJoinAnswer {
    bool Join = false;
    String ConferenceID;
    String Password;
};
// The join window's answer: a meeting only when confirmed with an id; otherwise empty outputs.
TJoinAnswer JoinAnswerFor(int32_t lModalResult, const String& lConferenceID, const String& lPassword);

// The screen-name prompt closed without a result or cancelled: the user does not join.
bool ScreenNamePromptEndsMeeting(int32_t lModalResult);

// The connection area after its callout closed: hidden again unless the secure area shows too.
bool ConnectionInfoVisibleAfterCallout(bool lConnectionInfoVisible, bool lSecureVisible);
