// Request/reply sessions: a request is written straight into an XML writer and a reply read into a
// document; the pipe session sends its requests over a pipe client of its own.
#pragma once

#include <memory>

#include "common/vxCommonPipes.h"
#include "common/vxXmlClasses.h"
#include "platform/rtl/Delegates.h"

using TPipesCreateEvent = TDelegate<void(TvxPipeClient* Sender)>;

class TvxCustomXmlSession : public TObject {
  public:
    TvxCustomXmlSession();
    ~TvxCustomXmlSession() override;
    virtual void Init(const String& lName) = 0;

    TvxXmlWriter* StartElement(const String& lElementName, const String& lName);
    TvxXmlWriter* StartElement(const String& lElementName);
    void EndElement();

    void Add(const String& lElementName, const String& lName, const String& lValue);
    void Add(const String& lElementName, const String& lName, const char16_t* lValue) {
        Add(lElementName, lName, String(lValue));
    }
    // The bytes taken as UTF-8 text (escaped).
    void Add(const String& lElementName, const String& lName, const TBytes& lValue);
    void Add(const String& lElementName, const String& lName, int32_t lValue);
    void Add(const String& lElementName, const String& lName, bool lValue);
    void Add(const String& lElementName, const String& lName, TDateTime lValue);
    void Add(const String& lElementName, const String& lName, const TGUID& lValue);
    void AddBinary(const String& lElementName, const String& lName, const TBytes& lValue);
    // The same under the element name "param".
    void Add(const String& lName, const String& lValue) { Add(u"param", lName, lValue); }
    void Add(const String& lName, const char16_t* lValue) { Add(u"param", lName, String(lValue)); }
    void Add(const String& lName, const TBytes& lValue) { Add(u"param", lName, lValue); }
    void Add(const String& lName, int32_t lValue) { Add(u"param", lName, lValue); }
    void Add(const String& lName, bool lValue) { Add(u"param", lName, lValue); }
    void Add(const String& lName, TDateTime lValue) { Add(u"param", lName, lValue); }
    // Writes nothing for the null GUID unless lWriteIfNull.
    void Add(const String& lName, const TGUID& lValue, bool lWriteIfNull);
    void AddBinary(const String& lName, const TBytes& lValue) { AddBinary(u"param", lName, lValue); }

    const TvxXmlElement* Root() const;
    // -99: no document, no content or no root; -2: not well-formed (lErrorMsg has the reason); else the
    // root's errorCode, 0 without one.
    int32_t Receive(const TBytes& lContent, String& lErrorMsg);

    // Among the direct children of lXmlElement (the root when not given), the first "elem" whose name
    // attribute equals lName ignoring case.
    bool Exist(const String& lName);
    String AsString(const TvxXmlElement* lXmlElement, const String& lName);
    int32_t AsInteger(const TvxXmlElement* lXmlElement, const String& lName);
    bool AsBoolean(const TvxXmlElement* lXmlElement, const String& lName);
    TDateTime AsDateTime(const TvxXmlElement* lXmlElement, const String& lName);
    TGUID AsGuid(const TvxXmlElement* lXmlElement, const String& lName);
    TBytes AsBinary(const TvxXmlElement* lXmlElement, const String& lName);
    TBytes AsByteArray(const TvxXmlElement* lXmlElement, const String& lName);
    String AsString(const String& lName) { return AsString(Root(), lName); }
    int32_t AsInteger(const String& lName) { return AsInteger(Root(), lName); }
    bool AsBoolean(const String& lName) { return AsBoolean(Root(), lName); }
    TDateTime AsDateTime(const String& lName) { return AsDateTime(Root(), lName); }
    TGUID AsGuid(const String& lName) { return AsGuid(Root(), lName); }
    TBytes AsBinary(const String& lName) { return AsBinary(Root(), lName); }
    TBytes AsByteArray(const String& lName) { return AsByteArray(Root(), lName); }

    const TBytes& GetRequest() const { return FRequest; }

  protected:
    const TvxXmlElement* Child(const TvxXmlElement* lXmlElement, const String& lName) const;

    std::unique_ptr<TvxXmlDocument> FXmlDocument;
    std::unique_ptr<TvxXmlWriter> FXmlWriter;
    TBytes FRequest;
};

class TvxPipeXmlSession : public TvxCustomXmlSession {
  public:
    static constexpr int32_t cSendOk = 0;
    static constexpr int32_t cSendNotConnected = 253;
    static constexpr int32_t cSendTooLarge = 252;
    static constexpr int32_t cSendFailed = 157;

    TvxPipeXmlSession() = default;
    ~TvxPipeXmlSession() override;
    void Init(const String& lName) override;
    // 0: handed to the pipe client; 252: longer than lMaxSize (not 0); 253: not connected and connecting
    // failed; 157: nothing to send, no client, or an error.
    int32_t Send(int32_t lMaxSize);
    void CreatePipesClient();

    TvxPipeClient* GetPipeClient() const { return FPipeClient.get(); }
    String FAsyncResult;
    TPipesCreateEvent FOnPipesCreate;

  protected:
    std::unique_ptr<TvxPipeClient> FPipeClient;
};
