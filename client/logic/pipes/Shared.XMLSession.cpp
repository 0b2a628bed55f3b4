// Sessions. The writer of a request lives from one Init to the next; Receive replaces the last answer.
#include "client/logic/pipes/Shared.XMLSession.h"

#include "client/logic/pipes/Shared.XMLCommon.h"
#include "common/vxLog.h"

// Document and writer exist from the start, so adding and reading work before any Init; the first
// element written then becomes the root.
TvxCustomXmlSession::TvxCustomXmlSession()
    : FXmlDocument(std::make_unique<TvxXmlDocument>()), FXmlWriter(std::make_unique<TvxXmlWriter>(true)) {
    FXmlWriter->SetIndent(true);
}

TvxCustomXmlSession::~TvxCustomXmlSession() = default;

// Leaves the element open and returns the writer, so the caller can add attributes or content
// before calling EndElement. A null result means the writer raised and the exception was logged;
// EndElement must then not be called.
TvxXmlWriter* TvxCustomXmlSession::StartElement(const String& lElementName, const String& lName) {
    return Guarded(this, (u"StartElement " + lName).c_str(), static_cast<TvxXmlWriter*>(nullptr), [&] {
        FXmlWriter->WriteStartElement(lElementName);
        FXmlWriter->WriteAttribute(u"name", lName);
        return FXmlWriter.get();
    });
}

TvxXmlWriter* TvxCustomXmlSession::StartElement(const String& lElementName) {
    return Guarded(this, u"StartElement", static_cast<TvxXmlWriter*>(nullptr), [&] {
        FXmlWriter->WriteStartElement(lElementName);
        return FXmlWriter.get();
    });
}

// Closes the innermost open element, so each call needs its own successful StartElement; one too
// many would close the root.
void TvxCustomXmlSession::EndElement() {
    Guarded(this, u"EndElement", [&] { FXmlWriter->WriteEndElement(); });
}

namespace {
// One complete child: name attribute and content.
template <class F>
void WriteChild(TvxCustomXmlSession* lSession, TvxXmlWriter& lWriter, const String& lElementName, const String& lName,
                const String& lPlace, F&& lContent) {
    // The log entry carries place and name together, such as "Add B". The name attribute has to
    // come before the content, because content ends the start tag.
    Guarded(lSession, (lPlace + lName).c_str(), [&] {
        lWriter.WriteStartElement(lElementName);
        lWriter.WriteAttribute(u"name", lName);
        lContent();
        lWriter.WriteEndElement();
    });
}
} // namespace

void TvxCustomXmlSession::Add(const String& lElementName, const String& lName, const String& lValue) {
    WriteChild(this, *FXmlWriter, lElementName, lName, u"Add ", [&] { FXmlWriter->WriteContent(lValue); });
}
// The bytes are taken as text and escaped; data that is not text belongs in AddBinary, which
// writes Base64.
void TvxCustomXmlSession::Add(const String& lElementName, const String& lName, const TBytes& lValue) {
    WriteChild(this, *FXmlWriter, lElementName, lName, u"Add ", [&] { FXmlWriter->WriteContent(lValue); });
}
void TvxCustomXmlSession::Add(const String& lElementName, const String& lName, int32_t lValue) {
    WriteChild(this, *FXmlWriter, lElementName, lName, u"Add ", [&] { FXmlWriter->WriteContent(lValue); });
}
// Gives True or False, where the attribute and parameter lists write 1 or 0; the readers accept
// both.
void TvxCustomXmlSession::Add(const String& lElementName, const String& lName, bool lValue) {
    WriteChild(this, *FXmlWriter, lElementName, lName, u"Add ",
               [&] { FXmlWriter->WriteContent(TvxXmlWriter::XmlEncodeBoolean(lValue)); });
}
// The value's hours are written as they are, with no shift for a zone: 08:09:10.011 becomes
// T08:09:10.011Z.
void TvxCustomXmlSession::Add(const String& lElementName, const String& lName, TDateTime lValue) {
    WriteChild(this, *FXmlWriter, lElementName, lName, u"Add ",
               [&] { FXmlWriter->WriteContent(vxCommandText::SessionDateTimeText(lValue)); });
}
void TvxCustomXmlSession::Add(const String& lElementName, const String& lName, const TGUID& lValue) {
    WriteChild(this, *FXmlWriter, lElementName, lName, u"Add ",
               [&] { FXmlWriter->WriteContent(vxCommandText::GuidText(lValue)); });
}
void TvxCustomXmlSession::AddBinary(const String& lElementName, const String& lName, const TBytes& lValue) {
    WriteChild(this, *FXmlWriter, lElementName, lName, u"AddBinary ", [&] { FXmlWriter->WriteContentBinary(lValue); });
}

// With lWriteIfNull false a null GUID leaves no element at all. The overload with an element name
// has no such test and writes the zeros.
void TvxCustomXmlSession::Add(const String& lName, const TGUID& lValue, bool lWriteIfNull) {
    if (lValue == TGUID() && !lWriteIfNull) return;
    Add(u"param", lName, lValue);
}

// Null until a text with a root has been loaded; Child accepts that, so the readers then give
// their defaults.
const TvxXmlElement* TvxCustomXmlSession::Root() const {
    return FXmlDocument ? FXmlDocument->GetRoot() : nullptr;
}

int32_t TvxCustomXmlSession::Receive(const TBytes& lContent, String& lErrorMsg) {
    // The -99 is also the answer when something outside the inner try raises.
    return Guarded(this, u"Receive", -99, [&] {
        if (!FXmlDocument || lContent.empty()) return -99;
        try {
            // Must come before loading, because the document's own reader would let wrong end tags
            // pass: <command><elem></command> is refused here with -2.
            CheckCommandXml(lContent);
            FXmlDocument->LoadFromXml(lContent);
        } catch (const std::exception& E) {
            // Empties the document so that later reads give defaults and not values of an earlier
            // answer.
            FXmlDocument->Clear();
            lErrorMsg = UTF8Decode(E.what());
            LogMethodException(this, E, u"Receive() XmlDocument.LoadFromXml");
            return -2;
        }
        const TvxXmlElement* root = FXmlDocument->GetRoot();
        if (!root) return -99;
        // The sender's code is passed on as it is, so "7" gives 7 and "-3" gives -3, while "seven"
        // gives 0 just like a message without the attribute.
        if (root->HasAttribute(u"errorCode")) return root->GetAttributeAsInteger(u"errorCode");
        return 0;
    });
}

// Looks at direct children only, and only at those called "elem", so the "param" elements of a
// request are not found. With duplicate names the first one wins.
const TvxXmlElement* TvxCustomXmlSession::Child(const TvxXmlElement* lXmlElement, const String& lName) const {
    if (!lXmlElement) return nullptr;
    for (const TvxXmlElement* child : *lXmlElement)
        if (child->GetName() == u"elem" && SameText(child->GetAttributeAsString(u"name"), lName)) return child;
    return nullptr;
}

bool TvxCustomXmlSession::Exist(const String& lName) {
    return Guarded(this, u"Exist", false, [&] { return Child(Root(), lName) != nullptr; });
}

// A missing element and an empty one both give an empty string; Exist tells them apart.
String TvxCustomXmlSession::AsString(const TvxXmlElement* lXmlElement, const String& lName) {
    return Guarded(this, u"AsString", String(), [&] {
        const TvxXmlElement* e = Child(lXmlElement, lName);
        return e ? e->GetContentAsString() : String();
    });
}

// Text that is not a number gives 0, the same as a missing element.
int32_t TvxCustomXmlSession::AsInteger(const TvxXmlElement* lXmlElement, const String& lName) {
    return Guarded(this, u"AsInteger", 0, [&] {
        const TvxXmlElement* e = Child(lXmlElement, lName);
        return e ? StrToIntDef(e->GetContentAsString(), 0) : 0;
    });
}

bool TvxCustomXmlSession::AsBoolean(const TvxXmlElement* lXmlElement, const String& lName) {
    return Guarded(this, u"AsBoolean", false, [&] {
        const TvxXmlElement* e = Child(lXmlElement, lName);
        return e && TvxXmlReader::XmlDecodeBoolean(e->GetContentAsString());
    });
}

TDateTime TvxCustomXmlSession::AsDateTime(const TvxXmlElement* lXmlElement, const String& lName) {
    return Guarded(this, u"AsDateTime", TDateTime(), [&] {
        const TvxXmlElement* e = Child(lXmlElement, lName);
        return e ? e->GetContentAsDateTime() : TDateTime();
    });
}

// Text that does not form a GUID gives the null GUID, as a missing element does.
TGUID TvxCustomXmlSession::AsGuid(const TvxXmlElement* lXmlElement, const String& lName) {
    return Guarded(this, u"AsGuid", TGUID(), [&] {
        const TvxXmlElement* e = Child(lXmlElement, lName);
        return e ? TvxXmlReader::XmlDecodeGuid(e->GetContentAsString()) : TGUID();
    });
}

TBytes TvxCustomXmlSession::AsBinary(const TvxXmlElement* lXmlElement, const String& lName) {
    return Guarded(this, u"AsBinary", TBytes(), [&] {
        const TvxXmlElement* e = Child(lXmlElement, lName);
        return e ? e->GetContentAsBinary() : TBytes();
    });
}

TBytes TvxCustomXmlSession::AsByteArray(const TvxXmlElement* lXmlElement, const String& lName) {
    return Guarded(this, u"AsByteArray", TBytes(), [&] {
        const TvxXmlElement* e = Child(lXmlElement, lName);
        return e ? e->GetContentAsByteArray() : TBytes();
    });
}

// ---------------------------------------------------------------- pipe session

TvxPipeXmlSession::~TvxPipeXmlSession() = default;

void TvxPipeXmlSession::CreatePipesClient() {
    Guarded(this, u"CreatePipesClient", [&] {
        FPipeClient.reset(TvxPipeClient::CreateUnowned());
        // Runs before the first connection attempt, which lets the owner still set the pipe name.
        if (FOnPipesCreate) FOnPipesCreate(FPipeClient.get());
    });
}

// Starts a new request and drops the previous one with its answer, so element pointers from the
// old document must not be kept. The pipe client is left alone, and a connection already made
// serves the next Send.
void TvxPipeXmlSession::Init(const String& lName) {
    Guarded(this, u"Init", [&] {
        FXmlWriter = std::make_unique<TvxXmlWriter>(true);
        FXmlWriter->SetIndent(true);
        // Without a name no root is opened: the first element added becomes the root, and a second
        // one beside it makes the writer raise.
        if (!lName.empty()) {
            FXmlWriter->WriteStartElement(u"command");
            FXmlWriter->WriteAttribute(u"name", lName);
            if (!FAsyncResult.empty()) FXmlWriter->WriteAttribute(u"AsyncResult", FAsyncResult);
        }
        FXmlDocument = std::make_unique<TvxXmlDocument>();
    });
}

int32_t TvxPipeXmlSession::Send(int32_t lMaxSize) {
    return Guarded(this, u"Send", cSendFailed, [&] {
        // Stored before any check, so GetRequest shows the message even when it is not sent. AsXml
        // also closes elements still open, so nothing more should be added before the next Init.
        FRequest = FXmlWriter ? FXmlWriter->AsXml() : TBytes();
        // The limit counts bytes, and a message of exactly lMaxSize still passes; 0 switches the
        // check off. Refusing here means that no client is created or connected.
        if (lMaxSize != 0 && FRequest.size() > size_t(lMaxSize)) return cSendTooLarge;
        if (!FPipeClient) CreatePipesClient();
        // The client can still be null here, because CreatePipesClient logs an exception instead
        // of passing it on.
        if (!FPipeClient || FRequest.empty()) return cSendFailed;
        // Waits only when there is no connection yet, at most cDefaultPipeTimeout.
        if (!FPipeClient->GetConnected() && !FPipeClient->Connect(cDefaultPipeTimeout)) return cSendNotConnected;
        FPipeClient->Write(FRequest.data(), int32_t(FRequest.size()));
        // Tells that the bytes were handed to the client, not that the server has read them.
        return cSendOk;
    });
}
