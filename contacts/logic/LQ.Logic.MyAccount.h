// The signed-in user's own data between the sign-in window, the main window and the controller; the two
// program-wide switches (start at sign-in to the desktop, hide offline contacts); and the expansion of a
// selection of contacts and groups into distinct contacts for sending.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"
#include "contacts/protocol/LQ.ConferenceData.h"
#include "contacts/protocol/LQ.Types.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "platform/rtl/Classes.h"

class TMyAccountLogic : public TObject {
  public:
    TMyAccountLogic();
    ~TMyAccountLogic() override;

    const String& GetLoginID() const { return FLoginID; }
    void SetLoginID(const String& v) { FLoginID = v; }
    const String& GetPassword() const { return FPassword; }
    void SetPassword(const String& v) { FPassword = v; }
    const String& GetSelfCN() const { return FSelfCN; }
    void SetSelfCN(const String& v) { FSelfCN = v; }
    // Empty while the edit shows its hint.
    String GetSelfMessage() const;
    void SetSelfMessage(const String& v) { FSelfMessage = v; }
    const String& GetSelfMeetingURL() const { return FSelfMeetingRoomURL; }
    void SetSelfMeetingURL(const String& v) { FSelfMeetingRoomURL = v; }
    bool FEditPersonalMessageEmpty = false;

    // The own contact record takes the name or the message, which publishes it.
    void DoUpdateCN();
    void DoUpdateMessages();
    // A manual status choice now; the idle monitor applies it a second later.
    void DoUpdateStatus();
    int64_t GetStatusChangeTickCount() const { return FStatusChangeTickCount; }
    // The idle monitor has applied the pending choice.
    void ClearStatusChange() { FStatusChangeTickCount = 0; }

    TPresenceState GetSelfState() const { return FSelfState; }
    void SetSelfState(TPresenceState v);
    TMemoryStream& GetSelfPicture() { return *FSelfPicture; }
    // Copies the stream's content unless it is the held one, and shows the picture either way.
    void SetSelfPicture(TStream& v);
    TLQConferenceData* GetSelfConferenceData() const { return FSelfConferenceData.get(); }
    void SetSelfConferenceData(std::unique_ptr<TLQConferenceData> v) { FSelfConferenceData = std::move(v); }
    String GetSelfDepartment() const;

    // The active account's favourites file (the settings loading sets it); none: no favourites.
    void SetFavoriteData(TXMLFavoriteData* v) { FFavoriteData = v; }
    void AddFavoriteContact(const TGUID& lOid);
    void RemoveFavoriteContact(const TGUID& lOid);
    bool IsFavoriteContact(const TGUID& lOid);
    std::vector<TGUID> GetFavoriteContactIDs();
    // One contact adapter per favourite the contact model holds; the caller owns them.
    std::vector<std::unique_ptr<TSharedContact>> GetFavoriteList();

    bool IsMenuChatAvailable() const { return true; }
    bool IsMenuContactAvailable() const { return true; }
    bool IsMenuMeetingModeAvailable() const { return true; }
    bool IsMenuMeetNowAvailable() const { return true; }
    bool IsMenuMessageAvailable() const { return true; }
    bool IsMenuMyAccountAvailable() const { return true; }
    bool IsMenuNotificationAvailable() const { return true; }
    bool IsMenuScheduleAvailable() const { return true; }

    // The main window's state and picture (set while it exists).
    std::function<void(TPresenceState lState)> FOnShowSelfState;
    std::function<void(TStream& lPicture)> FOnShowSelfPicture;

  private:
    String FLoginID;
    String FPassword;
    String FSelfMessage;
    String FSelfCN;
    std::unique_ptr<TLQConferenceData> FSelfConferenceData;
    String FSelfMeetingRoomURL;
    TPresenceState FSelfState = csOnline;
    std::unique_ptr<TMemoryStream> FSelfPicture;
    TXMLFavoriteData* FFavoriteData = nullptr;
    int64_t FStatusChangeTickCount = 0;
};

TMyAccountLogic& MyAccountLogic();

// The file name of the autostart entry in the user's autostart folder.
inline constexpr const char16_t* cAutostartEntryName = u"LQ.desktop";

class TApplicationSettingLogic : public TObject {
  public:
    // An XDG autostart entry named LQ.desktop under $XDG_CONFIG_HOME/autostart (default ~/.config) whose
    // command is this program; reading compares the paths in one letter case.
    bool GetAutoRunAtStartUp();
    void SetAutoRunAtStartUp(bool v);
    bool GetHideOfflineContacts();
    void SetHideOfflineContacts(bool v);

    static String AutostartFolder();
    // The program the entry starts; ParamStr(0) unless a test sets another.
    String FProgramPath;

  private:
    String ProgramPath() const;
};

TApplicationSettingLogic& ApplicationSettingLogic();

class TSharedContactLogic : public TObject {
  public:
    // Each group's contacts and each contact, each contact once, appended to lTarget; lHasGroup tells
    // whether a group was selected.
    void Expand(const std::vector<TSharedBaseContact*>& lSelection, std::vector<TSharedContact*>& lTarget,
                bool& lHasGroup);
};

TSharedContactLogic& SharedContactLogic();
