// The records a poll answer's command elements are read into, and the batches they travel in to the
// controller.
#pragma once

#include <memory>
#include <vector>

#include "common/vxXmlClasses.h"
#include "contacts/protocol/LQ.BaseOid.h"

enum TCommandType : uint8_t {
    ctConfirmSubscribe,
    ctSetChatMessage,
    ctSetMessage,
    ctPopupMessage,
    ctConferenceList,
    ctSetOidsToChat,
    ctAddAccountGroup,
    ctSetGroupName,
    ctDeleteGroup,
    ctSetGroupOwner,
    ctSetGroupSubscriber,
    ctExpelGroupSubscriber
};

// The members of TMessageType live in their own namespace because mtChat is also a help topic of the
// data folder's manual; every other member is also declared at global scope.
namespace LQMessage {
enum TMessageType : uint8_t {
    mtNone,
    mtInviteVoIP,
    mtInviteVideo,
    mtInviteConference,
    mtInviteShare,
    mtDownloadFile,
    mtStatus,
    mtChat,
    mtSubscribe,
    mtPopup,
    mtInviteMeetingRoom,
    mtFileTransferConfirmation
};
} // namespace LQMessage
using LQMessage::mtNone, LQMessage::mtInviteVoIP, LQMessage::mtInviteVideo, LQMessage::mtInviteConference,
    LQMessage::mtInviteShare, LQMessage::mtDownloadFile, LQMessage::mtStatus, LQMessage::mtSubscribe,
    LQMessage::mtPopup, LQMessage::mtInviteMeetingRoom, LQMessage::mtFileTransferConfirmation;
using LQMessage::TMessageType;

// A GUID as the presence server writes and reads it: 36 lower-case characters without braces.
String APSGuidText(const TGUID& lGuid);

enum TSetChatActionType : uint8_t { scAdd, scDelete, scReplace };
// "add", "delete", "replace".
String SetChatActionWord(TSetChatActionType lAction);
enum TChatMessageType : uint8_t { cmtMessage, cmtTyping, cmtNotTypeing };

// A record read from one command element: the issuing account and the local time of reading.
class TAPSCommandRecord : public TObject {
  public:
    // Reads sender and time stamp, then the element's children (DeserializeChildren); an error is logged
    // under "DeserializeAPSNode" and the record keeps what it read.
    void DeserializeAPSNode(const TvxXmlElement* lCmdNode);

    TGUID FSender;
    TDateTime FTimeStamp;

  protected:
    virtual void DeserializeChildren(const TvxXmlElement* lCmdNode) = 0;
};

using TAPSCommandBatch = std::vector<std::unique_ptr<TAPSCommandRecord>>;

// Walks the "param" children of a command element: lOnParam(name, element).
template <class F> void ForEachParam(const TvxXmlElement* lCmdNode, F&& lOnParam) {
    for (TvxXmlElement* child : *lCmdNode)
        if (child->GetName() == u"param") lOnParam(child->GetAttributeAsString(u"name"), child);
}

class TBaseData : public TAPSCommandRecord {
  public:
    String FSenderCN;
    TMessageType FMessageType = mtNone;
    String FText;
    TObject* FData = nullptr; // not owned
};

class TSubscribeData : public TBaseData {
  protected:
    void DeserializeChildren(const TvxXmlElement* lCmdNode) override;
};

class TMessageData : public TBaseData {
  public:
    TMessageData();
    ~TMessageData() override;
    String GetSenderString() const;
    void SetSenderString(const String& v);

    std::unique_ptr<TOidList> FSendToList;
    TBytes FRTF;
    String FBase64;
    int32_t FPriority = 0;

  protected:
    void DeserializeChildren(const TvxXmlElement* lCmdNode) override;
};

class TChatNodeData : public TObject {
  public:
    TGUID FOid;
    String FCN;
    String FGroup;
    TBytes FRTF;
};

class TChatOidsData : public TAPSCommandRecord {
  public:
    TGUID FChatID;
    String FAction;
    TGuidMap<std::unique_ptr<TChatNodeData>> FOidsList;

  protected:
    void DeserializeChildren(const TvxXmlElement* lCmdNode) override;
};

class TAddAccountGroupData : public TAPSCommandRecord {
  public:
    String FGroupDN;
    String FGroupCN;

  protected:
    void DeserializeChildren(const TvxXmlElement* lCmdNode) override;
};

class TSetGroupNameData : public TAPSCommandRecord {
  public:
    String FGroupDN;
    String FGroupCN;

  protected:
    void DeserializeChildren(const TvxXmlElement* lCmdNode) override;
};

class TDeleteGroupData : public TAPSCommandRecord {
  public:
    String FGroupDN;

  protected:
    void DeserializeChildren(const TvxXmlElement* lCmdNode) override;
};

class TSetGroupOwnerData : public TAPSCommandRecord {
  public:
    String FGroupDN;
    TGUID FUserID;

  protected:
    void DeserializeChildren(const TvxXmlElement* lCmdNode) override;
};

class TSetGroupSubscriberData : public TAPSCommandRecord {
  public:
    TGUID FGroupID;
    TGUID FUserID;
    bool FInvisible = false;

  protected:
    void DeserializeChildren(const TvxXmlElement* lCmdNode) override;
};

class TExpelGroupSubscriberData : public TAPSCommandRecord {
  public:
    String FGroupDN;
    TGUID FUserID;

  protected:
    void DeserializeChildren(const TvxXmlElement* lCmdNode) override;
};
