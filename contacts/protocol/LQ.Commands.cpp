// Reading the command elements of a poll answer.
#include "contacts/protocol/LQ.Commands.h"

#include "common/vxCommon.h"
#include "common/vxLog.h"
#include "platform/rtl/DateUtils.h"

// The RTL text has 38 characters including the braces; taking 36 from position 1 drops both of
// them.
String APSGuidText(const TGUID& lGuid) {
    return LowerCase(GUIDToString(lGuid).substr(1, 36));
}

String SetChatActionWord(TSetChatActionType lAction) {
    switch (lAction) {
    case scAdd:
        return u"add";
    case scDelete:
        return u"delete";
    case scReplace:
        return u"replace";
    }
    // Reached only by a value outside the three enumerators, which yields an empty word.
    return {};
}

void TAPSCommandRecord::DeserializeAPSNode(const TvxXmlElement* lCmdNode) {
    Guarded(this, u"DeserializeAPSNode", [&] {
        // Sender and time are set before the derived class reads the children, so a record whose
        // children fail still tells who issued it and when it was read.
        FSender = lCmdNode->GetAttributeAsGuid(u"sender");
        FTimeStamp = Now();
        DeserializeChildren(lCmdNode);
    });
}

// The "intro" parameter lands in FText, the same base field that holds a message's text;
// parameters with other names are ignored.
void TSubscribeData::DeserializeChildren(const TvxXmlElement* lCmdNode) {
    ForEachParam(lCmdNode, [&](const String& lName, const TvxXmlElement* p) {
        if (lName == u"cn")
            FSenderCN = p->GetContentAsString();
        else if (lName == u"intro")
            FText = p->GetContentAsString();
    });
}

// The addressee list exists from construction on, so the reader and other users can add to it
// without a null check.
TMessageData::TMessageData() : FSendToList(std::make_unique<TOidList>()) {}
TMessageData::~TMessageData() = default;

String TMessageData::GetSenderString() const {
    return APSGuidText(FSender);
}

void TMessageData::SetSenderString(const String& v) {
    FSender = TextToGuidEx(v);
}

// Parameters fill single fields, where a repeated name overwrites the earlier value, while
// participants accumulate in FSendToList. Reading a second element into the same record would
// therefore append to the addressees of the first.
void TMessageData::DeserializeChildren(const TvxXmlElement* lCmdNode) {
    for (TvxXmlElement* child : *lCmdNode) {
        const String name = child->GetName();
        if (name == u"param") {
            const String param = child->GetAttributeAsString(u"name");
            if (param == u"messagetype")
                FMessageType = static_cast<TMessageType>(child->GetContentAsInteger());
            else if (param == u"text")
                FText = child->GetContentAsString();
            else if (param == u"sendercn")
                FSenderCN = child->GetContentAsString();
            else if (param == u"rtf") {
                // The content's characters as single bytes.
                const String text = child->GetContentAsString();
                // Clearing first lets a repeated "rtf" parameter replace the earlier bytes. Each
                // character gives exactly one byte: U+00E9 becomes 0xE9, and U+20AC, being above
                // 0xFF, becomes a question mark.
                FRTF.clear();
                FRTF.reserve(text.size());
                for (char16_t c : text)
                    FRTF.push_back(static_cast<uint8_t>(c <= 0xFF ? c : u'?'));
            } else if (param == u"base64")
                FBase64 = child->GetContentAsString();
        } else if (name == u"participant") {
            const String oid = child->GetAttributeAsString(u"oid");
            // A participant without an oid is skipped before a record is added, so it leaves no
            // blank addressee behind.
            if (oid.empty()) continue;
            TBaseOid* o = FSendToList->Add();
            o->FOid = TextToGuidEx(oid);
            if (child->HasAttribute(u"cn")) o->FCN = child->GetAttributeAsString(u"cn");
            // Without the attribute the record keeps its default, otAccount. With it, 2 becomes
            // otSelf, and a number outside 0 to 4, such as 9, becomes otUnknown.
            if (child->HasAttribute(u"oidtype")) {
                const int32_t kind = child->AttributeAsIntegerDef(u"oidtype", otUnknown);
                o->FOidType = kind >= otAccount && kind <= otUnknown ? static_cast<TOidType>(kind) : otUnknown;
            }
        }
    }
}

// Collects the chat's members by GUID, along with the chat ID and the action word, in whatever
// order the children come.
void TChatOidsData::DeserializeChildren(const TvxXmlElement* lCmdNode) {
    for (TvxXmlElement* child : *lCmdNode) {
        const String name = child->GetName();
        if (name == u"participant") {
            auto node = std::make_unique<TChatNodeData>();
            const String oid = child->GetAttributeAsString(u"oid");
            // A member without an oid keeps the default GUID and is filed under it, so a second
            // one of that kind counts as a duplicate.
            if (!oid.empty()) node->FOid = TextToGuidEx(oid);
            const String cn = child->GetAttributeAsString(u"cn");
            if (!cn.empty()) node->FCN = cn;
            const String group = child->GetAttributeAsString(u"group");
            if (!group.empty()) node->FGroup = group;
            // The exception ends the walk and is caught in DeserializeAPSNode: members and
            // parameters read so far stay, and children after the duplicate are not read.
            if (FOidsList.count(node->FOid) != 0) throw Exception(u"The chat member " + oid + u" is listed twice");
            const TGUID key = node->FOid;
            FOidsList[key] = std::move(node);
        } else if (name == u"param") {
            const String param = child->GetAttributeAsString(u"name");
            if (param == u"chatid")
                FChatID = child->GetContentAsGuid();
            else if (param == u"action")
                FAction = child->GetContentAsString();
        }
    }
}

// Fills the same two fields as a rename does, but this command calls its parameters "dn" and "cn",
// where the rename uses "groupID" and "name".
void TAddAccountGroupData::DeserializeChildren(const TvxXmlElement* lCmdNode) {
    ForEachParam(lCmdNode, [&](const String& lName, const TvxXmlElement* p) {
        if (lName == u"dn")
            FGroupDN = p->GetContentAsString();
        else if (lName == u"cn")
            FGroupCN = p->GetContentAsString();
    });
}

void TSetGroupNameData::DeserializeChildren(const TvxXmlElement* lCmdNode) {
    ForEachParam(lCmdNode, [&](const String& lName, const TvxXmlElement* p) {
        if (lName == u"groupID")
            FGroupDN = p->GetContentAsString();
        else if (lName == u"name")
            FGroupCN = p->GetContentAsString();
    });
}

// The "groupID" parameter is kept as text here, as in the rename, owner and expel commands.
void TDeleteGroupData::DeserializeChildren(const TvxXmlElement* lCmdNode) {
    ForEachParam(lCmdNode, [&](const String& lName, const TvxXmlElement* p) {
        if (lName == u"groupID") FGroupDN = p->GetContentAsString();
    });
}

void TSetGroupOwnerData::DeserializeChildren(const TvxXmlElement* lCmdNode) {
    ForEachParam(lCmdNode, [&](const String& lName, const TvxXmlElement* p) {
        if (lName == u"groupID")
            FGroupDN = p->GetContentAsString();
        else if (lName == u"oid")
            FUserID = p->GetContentAsGuid();
    });
}

// Unlike the other group commands, this one converts "groupID" to a GUID. Without an "invisible"
// parameter the subscriber stays visible, the field's initial value.
void TSetGroupSubscriberData::DeserializeChildren(const TvxXmlElement* lCmdNode) {
    ForEachParam(lCmdNode, [&](const String& lName, const TvxXmlElement* p) {
        if (lName == u"groupID")
            FGroupID = p->GetContentAsGuid();
        else if (lName == u"oid")
            FUserID = p->GetContentAsGuid();
        else if (lName == u"invisible")
            FInvisible = p->GetContentAsBoolean();
    });
}

void TExpelGroupSubscriberData::DeserializeChildren(const TvxXmlElement* lCmdNode) {
    ForEachParam(lCmdNode, [&](const String& lName, const TvxXmlElement* p) {
        if (lName == u"groupID")
            FGroupDN = p->GetContentAsString();
        else if (lName == u"oid")
            FUserID = p->GetContentAsGuid();
    });
}
