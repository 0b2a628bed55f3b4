// The chat feature logic: whether chatting, private chats, stopping a chat and choosing a chat font are
// allowed; starting and stopping chats through the engine; sending lines; unread counts; chats the server
// closed while their tab printed or saved them; and the font data that travels with every chat line.
// Main thread only.
#pragma once

#include <memory>

#include "common/vxFontSettings.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

class TvxConference;
class TAttendeeLogic;
class TChats;
class IViewChats;
class IViewMain;

class TChatLogic : public TObject {
  public:
    // Keys of the chat font data (an extensible string), all six written in this order.
    static constexpr int32_t cFontSize = 101;  // 32-bit float
    static constexpr int32_t cFontColor = 111; // ARGB as a 32-bit integer
    static constexpr int32_t cFontBold = 121;
    static constexpr int32_t cFontItalic = 122;
    static constexpr int32_t cFontUnderline = 123;
    static constexpr int32_t cFontStrikeOut = 124;

    // Without an engine, Initialize takes the data module's; without attendee logic, the singleton serves.
    // Registers for the main window's closing (event 1), which frees the object.
    explicit TChatLogic(TvxConference* lConference = nullptr, TAttendeeLogic* lAttendees = nullptr);
    ~TChatLogic() override;
    TChatLogic(const TChatLogic&) = delete;
    TChatLogic& operator=(const TChatLogic&) = delete;

    void Initialize(IViewChats* lViewChats);
    // Lets go of the chat panel; the presenter keeps its own reference.
    void Finalize();
    // The controller's main view, which shows and hides the chat panel.
    void SetMainView(IViewMain* lViewMain) { FViewMain = lViewMain; }
    IViewChats* GetViewChats() const { return FViewChats; }
    TChats* GetChats() const { return FChats.get(); }

    // ---- engine events
    void ConferenceChatAdd(TObject* Sender, const String& lChatDN);
    void ConferenceChatDelete(TObject* Sender, const String& lChatDN);
    void ConferenceChatText(TObject* Sender, const String& lChatDN, const String& lUserDN, const String& lUserCN,
                            const TBytes& lRtfData, const String& lText);
    // On every tick of the controller's supervision timer.
    void CheckPendingChatDeletes();

    // ---- commands
    void StartChatToAllUsers();
    void StartChatToSpecificUsers(const TStringDynArray& lUserDNs);
    void StopChat(const String& lChatDN);
    void SetChatText(const String& lChatDN, const String& lText, const TBytes& lRtfData);
    void SetCanDelete(const String& lChatDN, bool lCanDelete);

    // ---- chats
    TStringDynArray GetDNs();
    int32_t GetUnreadCount();
    int32_t GetUnreadCount(const String& lChatDN);
    void ClearUnreadCount(const String& lChatDN);
    bool IsActivated(const String& lChatDN);
    String GetOwner(const String& lChatDN);
    String GetTranslatedCN(const String& lChatDN);

    // ---- fonts
    // The user's own chat font.
    void AssignFontSetting(TFontSettings* lFontSettings);
    // The font of a received line: defaults, then every entry the data holds.
    void AssignFontSetting(const TBytes& lRtfData, TFontSettings* lFontSettings);
    static TBytes CreateRtfData(const TFontSettings& lFontSettings);
    static TBytes CreateRtfData(float lSize, TAlphaColor lColor, bool lBold, bool lItalic, bool lUnderline,
                                bool lStrikeOut);
    void SetFontSettingsSize(float lSize);
    void SetFontSettingsColor(TAlphaColor lColor);
    void SetFontSettingsStyle(TFontStyles lStyles);

    // ---- predicates
    bool IsChatAvailable();
    bool IsFontSizeAvailable();
    bool IsFontColorAvailable();
    bool IsFontSettingsAvailable();
    bool IsNewChatEnable();
    bool IsNewChatEnable(const String& lUserDN);
    // False for an empty list.
    bool IsNewChatEnable(const TStringDynArray& lUserDNs);
    bool IsStopChatEnable(const String& lChatDN);

  private:
    void DeleteChat(const String& lChatDN);
    void StartChat(const String& lChatCN, bool lHosts, bool lPresenters, bool lParticipants,
                   const TStringDynArray& lUserDNs);
    bool HasChatPrivilege();
    TvxConference* Engine() const;
    TAttendeeLogic& Attendees() const;
    void MainFormClosing(TObject* Sender, const String& lDN);

    TvxConference* FConference;
    TAttendeeLogic* const FAttendees;
    IViewChats* FViewChats = nullptr;
    IViewMain* FViewMain = nullptr;
    std::unique_ptr<TChats> FChats;
    // Chats the server closed while they could not be deleted; unsorted, duplicates allowed.
    std::unique_ptr<TStringList> FChatsToDelete;
};

// The one chat logic, made on the first call (again after the main window's closing freed it).
TChatLogic* ChatLogic();
bool HasChatLogic();
