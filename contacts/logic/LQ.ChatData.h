// The records of incoming chat lines, of desktop notices and of the notification list, and the messages
// view's history hook.
#pragma once

#include <memory>
#include <vector>

#include "common/vxFontSettings.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/logic/LQ.Popups.h"

// Carries the data behind chat lines, desktop notices and the notification list. A chat line fills
// itself from a command element, and a TCommandData can be built from a message record. The
// TNotificationData classes then take such a TCommandData over and turn it into titles,
// descriptions and button texts for one kind of request. The notice classes share a duration and a
// message type and hold their texts and pictures by value. THistorys offers two delegates through
// which popups can be logged.
class TChatInfo : public TAPSCommandRecord {
  public:
    TChatInfo();
    ~TChatInfo() override;
    const TFontSettings& GetFontSettings() const { return *FFontSettings; }

    String FSenderCN;
    // The parameter is one comma-separated text: "{A},{B},{C}" gives three entries, braces kept.
    std::vector<String> FNudgeList;
    TGUID FChatID;
    // Arrives as a number; 1 is read as cmtTyping.
    TChatMessageType FChatMessageType = cmtMessage;
    String FTitle, FText;
    bool FCompressed = false;

  protected:
    // Parameter names are matched with their letter case: "sendercn" fills FSenderCN, but "Text"
    // does not fill FText.
    void DeserializeChildren(const TvxXmlElement* lCmdNode) override;

  private:
    // GetFontSettings dereferences this without a check, so it must be set before anyone asks for
    // the font.
    std::unique_ptr<TFontSettings> FFontSettings;
};

// One member of a chat as the chat views hold it.
class TChatData : public TObject {
  public:
    // Does nothing here: GetCN reads the name from FOidObj, not from a field a setter could
    // change.
    virtual void SetCN(const String& v) {}
    virtual void SetOidObj(TBaseOid* v);
    virtual void Assign(const TChatData* Source);
    String GetCN() const { return FOidObj ? FOidObj->FCN : String(); }
    // Without a member object the answer is otAccount, so it cannot tell an account from an unset
    // record; test FOidObj for that.
    TOidType GetOidType() const { return FOidObj ? FOidObj->FOidType : otAccount; }

    TGUID FOid;
    // GetCN and GetOidType read through this pointer, so the member object must outlive the record
    // or be replaced first.
    TBaseOid* FOidObj = nullptr; // not owned
    int32_t FStyleIndex = 0;
    bool FTyping = false;
};

// Stores the duration exactly as given; a derived class that accepts other units has to convert
// before calling this constructor.
class TCustomNotifyData : public TObject {
  public:
    explicit TCustomNotifyData(int32_t lDisplayDuration) : FDisplayDuration(lDisplayDuration) {}
    int32_t FDisplayDuration; // milliseconds
    TMessageType FMessageType = mtNone;
};

// Keeps values only, no pointer to the chat line or the member, so a notice can outlive both.
class TChatNotifyData : public TCustomNotifyData {
  public:
    TChatNotifyData(const TChatInfo* lInstantMessageData, int32_t lDisplayDuration, const TMemberOID* lMemberOid);
    TBytes fPicture;
    String fCN;
    TGUID fChatID;
    String fText;
};

// Carries mtPopup as its message type. The form and the member may both be null.
class TPopupNotifyData : public TCustomNotifyData {
  public:
    // The message's body is loaded for the text when needed and released again.
    TPopupNotifyData(TPopupInfo* lPopupData, TObject* lForm, int32_t lDisplayDuration, const TMemberOID* lMemberOid);
    TBytes fPicture;
    String fCN;
    String fText;
    TObject* fForm = nullptr; // the message-receive view
};

class TStatusData : public TCustomNotifyData {
  public:
    // Durations below 250 count as seconds, others as milliseconds; lUIState is the state's display text.
    TStatusData(const TMemberOID* lMemberOid, int32_t lDisplayDuration, const String& lUIState = {});
    // The limit makes the result jump: 249 becomes 249000, while 250 stays 250. Zero stays zero.
    static int32_t DurationInMilliseconds(int32_t lDisplayDuration);
    TPresenceState fState = csDefault;
    String fUIState;
    TBytes fPicture;
    String fCN;
};

enum TLogEntryType : uint8_t {
    leNone,
    leVoIPInvite,
    leVideoInvite,
    leConferenceInvite,
    leShareInvite,
    leDownload,
    leChat,
    leSubscriptionRequest,
    leMeetingRoomInvite,
    leFileTransferConfirmation
};

class TCommandData : public TObject {
  public:
    TCommandData() = default;
    // Derives the entry type from the message type; an mtSubscribe message becomes
    // leSubscriptionRequest.
    explicit TCommandData(const TBaseData* lMessageData);
    void Assign(const TCommandData* Source);

    TLogEntryType FLogEntryType = leNone;
    String FSenderCN;
    TGUID FSenderOid;
    String FText;
    TDateTime FTimeStamp;
    String FMessageTypeStr;
};

class TNotificationData : public TObject {
  public:
    // Takes ownership of the data, so the caller's pointer is empty afterwards; read it through
    // FOriginalData.
    explicit TNotificationData(std::unique_ptr<TCommandData> lData);
    ~TNotificationData() override;
    String GetTimeStr() const;
    virtual String GetTitle() const = 0;
    virtual String GetDescription() const = 0;
    virtual bool IsButtonMoreVisible() const = 0;
    virtual String GetTranslatedButtonAcceptTitle() const = 0;
    virtual String GetTranslatedButtonDeclineTitle() const = 0;
    virtual String GetTranslatedButtonMoreTitle() const = 0;

    String FID;
    TGUID FSenderID;
    String FURL;
    String FIntroductionMessage;
    std::unique_ptr<TCommandData> FOriginalData;
    bool FAlreadyRead = false;
    TObject* FListItem = nullptr; // not owned
};

// The sender's own words go to FIntroductionMessage, while the description is a fixed text such as
// "Add contact request".
class TNotificationSubscriptionData : public TNotificationData {
  public:
    explicit TNotificationSubscriptionData(std::unique_ptr<TCommandData> lData);
    String GetTitle() const override;
    String GetDescription() const override;
    bool IsButtonMoreVisible() const override { return true; }
    String GetTranslatedButtonAcceptTitle() const override;
    String GetTranslatedButtonDeclineTitle() const override;
    String GetTranslatedButtonMoreTitle() const override;
};

class TNotificationMeetingData : public TNotificationData {
  public:
    TNotificationMeetingData(std::unique_ptr<TCommandData> lData, const String& lMeetingURL);
    String GetTitle() const override;
    String GetDescription() const override;
    bool IsButtonMoreVisible() const override { return false; }
    String GetTranslatedButtonAcceptTitle() const override;
    String GetTranslatedButtonDeclineTitle() const override;
    String GetTranslatedButtonMoreTitle() const override { return {}; }
};

// The title is the sender's name. FURL keeps the encoded address; only the description is decoded,
// so ".../42/annual%20report.pdf" is shown as "annual report.pdf".
class TNotificationFileTransferData : public TNotificationData {
  public:
    explicit TNotificationFileTransferData(std::unique_ptr<TCommandData> lData);
    String GetTitle() const override;
    // The file name: the URL-decoded text after the last "/".
    String GetDescription() const override;
    bool IsButtonMoreVisible() const override { return false; }
    String GetTranslatedButtonAcceptTitle() const override;
    String GetTranslatedButtonDeclineTitle() const override;
    String GetTranslatedButtonMoreTitle() const override { return {}; }
};

using TLogPopupSendMessageEvent = TDelegate<void(TObject* Sender, TPopupInfo* lPopupInfo)>;
using TLogPopupReceivedMessageEvent = TDelegate<void(TObject* Sender, TPopupInfo* lPopupInfo, int32_t& lListIndex)>;

class THistorys : public TObject {
  public:
    void LogPopupSendMessage(TPopupInfo* lPopupInfo);
    int32_t LogPopupReceivedMessage(TPopupInfo* lPopupInfo);

    TLogPopupSendMessageEvent FOnLogPopupSendMessage;
    // The delegate returns nothing, so a handler passes the list index back through the lListIndex
    // reference.
    TLogPopupReceivedMessageEvent FOnLogPopupReceivedMessage;
    std::unique_ptr<TPopupList> Popups;
    bool FEnableHistory = false;
};
