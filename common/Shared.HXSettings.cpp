// The conference client's settings file: typed keys made from one table, and the direct keys.
#include "common/Shared.HXSettings.h"

#include "common/vxLog.h"
#include "platform/win/KnownFolders.h"

namespace {

// The getter and the setter for handled questionnaires both use this name, and the questionnaire
// number is the index of the item under it.
const String cHandledQuestionnaires = u"HandledQuestionnaires";
const String cAddresses = u"Addresses";

// ExtractFilePath keeps the trailing delimiter, so the sound defaults can append a bare file name,
// as in ProgramFolder() + u"join1.wav".
String ProgramFolder() {
    return ExtractFilePath(GetModuleFileName());
}

// Recordings are videos: they go where the desktop keeps the user's videos.
String VideosFolder() {
    return IncludeTrailingPathDelimiter(GetUserDirectory(u"VIDEOS", u"Videos"));
}

// Rows are picked by the numeric value of TShareType, so they must stay in that enum's order. Name
// becomes the tail of the stored key: row 0 is kept as ShareZoom_Document and defaults to -2.
struct TShareZoomDefault {
    const char16_t* Name;
    int32_t Zoom;
};
// By TShareType: -1 fit in view, -2 fit to width, -3 actual size, else percent.
constexpr TShareZoomDefault cShareZoom[] = {{u"Document", -2},    {u"Whiteboard", -1}, {u"Desktop", -3},
                                            {u"Application", -3}, {u"WebBrowser", -3}, {u"Region", -3},
                                            {u"Media", 100},      {u"File", 100},      {u"Presentation", -3}};

// The getter and the setter both loop over this table, so a style added here is read and written
// without touching either of them.
const struct {
    const char16_t* Key;
    TFontStyle Style;
} cChatFontStyleKeys[] = {{u"ChatFontStyleBold", fsBold},
                          {u"ChatFontStyleItalic", fsItalic},
                          {u"ChatFontStyleUnderline", fsUnderline},
                          {u"ChatFontStyleStrikeOut", fsStrikeOut}};

} // namespace

// ---------------------------------------------------------------- the typed keys

TXMLHXSettings::TXMLHXSettings(TXMLHXSettingsData* lOwner) : FOwner(lOwner) {
// The row for ShareLiveFrames becomes FShareLiveFrames = std::make_unique<TvxXMLInteger>(lOwner,
// 4, ...). Default expressions such as VideosFolder() are resolved at this expansion, so the
// helpers they call have to be declared above it.
#define VX_HX_MAKE(kind, property, key, dflt)                                                                          \
    F##property = std::make_unique<TvxXML##kind>(lOwner, dflt, String(key), false, false, false, true, true);
    VX_HX_SETTINGS_KEYS(VX_HX_MAKE)
#undef VX_HX_MAKE
    // The user's choice for stored shared files lasts for the run only.
    FShareStoreMode->SetNoXML(true);
}

TXMLHXSettings::~TXMLHXSettings() = default;

// The names listed are the property names, not the keys in the file: the key HX.ChatFontSize is
// listed as ChatFontSize. The pointers are borrowed from this object and end with it.
std::vector<TvxXMLSettingProperty> TXMLHXSettings::GetSettingProperties() const {
    return {
#define VX_HX_PROPERTY(kind, property, key, dflt) {UTF8Decode(#property), F##property.get(), &FAdminDoc},
        VX_HX_SETTINGS_KEYS(VX_HX_PROPERTY)
#undef VX_HX_PROPERTY
    };
}

// ---------------------------------------------------------------- the direct keys

String TXMLHXSettings::DN() const {
    // The owner is asked on each call and nothing is cached, so a change of account takes effect
    // with the next direct read or write.
    return FOwner->GetDN();
}

String TXMLHXSettings::GetUniqueID() {
    return Guarded(this, u"GetUniqueID", String(), [&] {
        String v;
        return FOwner->Read(DN(), u"UniqueID", v);
    });
}
void TXMLHXSettings::SetUniqueID(const String& v) {
    Guarded(this, u"SetUniqueID", [&] { FOwner->Write(DN(), u"UniqueID", v, String(), false); });
}

String TXMLHXSettings::GetCN() {
    return Guarded(this, u"GetCN", String(), [&] {
        String v;
        return FOwner->Read(DN(), u"CN", v);
    });
}
void TXMLHXSettings::SetCN(const String& v) {
    Guarded(this, u"SetCN", [&] { FOwner->Write(DN(), u"CN", v, String(), false); });
}

int32_t TXMLHXSettings::GetDXVersion() {
    return Guarded(this, u"GetDXVersion", 0, [&] {
        int32_t v = 0;
        return FOwner->Read(DN(), u"DXVersion", v);
    });
}
void TXMLHXSettings::SetDXVersion(int32_t v) {
    Guarded(this, u"SetDXVersion", [&] { FOwner->Write(DN(), u"DXVersion", v, int32_t(0), false); });
}

// The value passes through an Extended variable that goes into Read holding the default, and the
// result is narrowed to double. The default also serves as Guarded's fallback.
double TXMLHXSettings::ReadReal(const char16_t* lKey, double lDefault, const char16_t* lMethod) {
    return Guarded(this, lMethod, lDefault, [&] {
        Extended v = lDefault;
        return double(FOwner->Read(DN(), lKey, v));
    });
}
void TXMLHXSettings::WriteReal(const char16_t* lKey, double lValue, double lDefault, const char16_t* lMethod) {
    Guarded(this, lMethod, [&] { FOwner->Write(DN(), lKey, Extended(lValue), Extended(lDefault), false); });
}

double TXMLHXSettings::GetAnnotatorPenWidth() {
    return ReadReal(u"AnnotatorPenWidth", 3, u"GetAnnotatorPenWidth");
}
void TXMLHXSettings::SetAnnotatorPenWidth(double v) {
    WriteReal(u"AnnotatorPenWidth", v, 3, u"SetAnnotatorPenWidth");
}
double TXMLHXSettings::GetAnnotatorHighlighterWidth() {
    return ReadReal(u"AnnotatorHighlighterWidth", 20, u"GetAnnotatorHighlighterWidth");
}
void TXMLHXSettings::SetAnnotatorHighlighterWidth(double v) {
    WriteReal(u"AnnotatorHighlighterWidth", v, 20, u"SetAnnotatorHighlighterWidth");
}
double TXMLHXSettings::GetAnnotatorShapeLineWidth() {
    return ReadReal(u"AnnotatorShapeLineWidth", 3, u"GetAnnotatorShapeLineWidth");
}
void TXMLHXSettings::SetAnnotatorShapeLineWidth(double v) {
    WriteReal(u"AnnotatorShapeLineWidth", v, 3, u"SetAnnotatorShapeLineWidth");
}

TFontStyles TXMLHXSettings::GetChatFontStyles() {
    // Declared outside the guarded block because the block only fills it; the result is returned
    // after the loop.
    TFontStyles styles;
    Guarded(this, u"GetChatFontStyles", [&] {
        for (const auto& k : cChatFontStyleKeys) {
            // Reset for each key, so a style that was found on cannot carry over as the default of
            // the next one.
            bool v = false;
            if (FOwner->Read(DN(), k.Key, v)) styles.Include(k.Style);
        }
    });
    return styles;
}

void TXMLHXSettings::SetChatFontStyles(TFontStyles v) {
    Guarded(this, u"SetChatFontStyles", [&] {
        // All four keys are written, including those that are off, so a style missing from v is
        // switched off as well.
        for (const auto& k : cChatFontStyleKeys)
            FOwner->Write(DN(), k.Key, v.Contains(k.Style), false, false);
    });
}

int32_t TXMLHXSettings::GetShareZoom(TShareType lShareType) {
    return Guarded(this, u"GetShareZoom", 0, [&] {
        // The cast to size_t turns a negative value into a huge one, so this single comparison
        // rejects both ends. With nine rows, 0 to 8 pass and 9 gives 0.
        if (size_t(lShareType) >= std::size(cShareZoom)) return 0;
        const TShareZoomDefault& d = cShareZoom[lShareType];
        int32_t v = d.Zoom;
        return FOwner->Read(DN(), String(u"ShareZoom_") + d.Name, v);
    });
}

void TXMLHXSettings::SetShareZoom(TShareType lShareType, int32_t v) {
    Guarded(this, u"SetShareZoom", [&] {
        if (size_t(lShareType) >= std::size(cShareZoom)) return;
        // The same row supplies the key name and the default given to Write, which keeps the
        // setter in step with GetShareZoom.
        const TShareZoomDefault& d = cShareZoom[lShareType];
        FOwner->Write(DN(), String(u"ShareZoom_") + d.Name, v, d.Zoom, false);
    });
}

bool TXMLHXSettings::GetQuestionnaireHandled(int32_t lNumber) {
    return Guarded(this, u"GetQuestionnaireHandled", false, [&] {
        bool v = false;
        return FOwner->Read(DN(), cHandledQuestionnaires, lNumber, v);
    });
}

// The items are made here, so a false answer is stored too.
void TXMLHXSettings::SetQuestionnaireHandled(int32_t lNumber, bool v) {
    Guarded(this, u"SetQuestionnaireHandled", [&] {
        // The node calls below take no DN, so the account's section has to be made current first.
        FOwner->SetCurrentIndex(DN());
        // An existing item is looked up before a new one is made, so answering the same number
        // again overwrites its value and adds no second item.
        TvxXmlElementEx* item = FOwner->GetIndexedPropertyNode(cHandledQuestionnaires, lNumber, false);
        if (!item) item = FOwner->NewIndexedPropertyNode(cHandledQuestionnaires, lNumber, false);
        if (item) item->SetAttributeAsString(u"value", v ? u"True" : u"False");
    });
}

void TXMLHXSettings::GetAddresses(std::vector<String>& lList) {
    // Cleared before the guarded block, so the caller's old entries never mix with what is read
    // here.
    lList.clear();
    Guarded(this, u"GetAddresses", [&] {
        TvxXmlElementEx* option = FOwner->GetPropertyNode(cAddresses, true);
        const int32_t count = option ? option->GetChildCount() : 0;
        // The child count serves as the upper limit of the index. This relies on entries being
        // numbered from 0 without gaps, as SetAddresses writes them: three children are read as 0,
        // 1 and 2.
        for (int32_t i = 0; i < count; ++i) {
            String v;
            lList.push_back(FOwner->Read(String(), cAddresses, i, v));
        }
    });
}

void TXMLHXSettings::SetAddresses(const std::vector<String>& lList) {
    Guarded(this, u"SetAddresses", [&] {
        // The old entries go first, otherwise a shorter list would leave a tail: writing two over
        // five would keep 2, 3 and 4. Deleting child 0 moves the rest down, so the loop ends when
        // none remain.
        if (TvxXmlElementEx* option = FOwner->GetPropertyNode(cAddresses, true))
            while (option->GetChildCount() > 0)
                option->DeleteElement(0);
        for (size_t i = 0; i < lList.size(); ++i)
            FOwner->Write(String(), cAddresses, int32_t(i), lList[i], String(), false);
    });
}

// ---------------------------------------------------------------- the file

TXMLHXSettingsData::TXMLHXSettingsData(TvxXmlDocumentEx* XmlDocumentEx) : TvxXMLFileEx(XmlDocumentEx) {
    try {
        // A document that has no content yet gets its root here; a loaded one keeps its own.
        if (!XmlDocumentEx->GetRoot()) XmlDocumentEx->CreateRoot(u"settings_XML");
        // These names fix the layout: an accounts list holding account elements, each told apart
        // by its DN attribute.
        SetListNodeName(u"accounts");
        SetIndexNodeName(u"account");
        SetIndexAttributeName(u"DN");
        FSettings = std::make_unique<TXMLHXSettings>(this);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Create");
        // Rethrown so that no half-built object exists; the creator has to handle the failure.
        throw;
    }
}

TXMLHXSettingsData::~TXMLHXSettingsData() = default;

TXMLHXSettings* TXMLHXSettingsData::GetActiveSettings() {
    return Guarded(this, u"GetActiveSettings", static_cast<TXMLHXSettings*>(nullptr), [&] {
        const String dn = GetDN();
        // This happens before the pointer is returned, since the typed keys are not given a DN of
        // their own. It also runs for an empty DN, where the result is null.
        SetCurrentIndex(dn);
        return dn.empty() ? nullptr : FSettings.get();
    });
}

TXMLHXSettings* TXMLHXSettingsData::SettingsAtIndex(int32_t Index) {
    return Guarded(this, u"SettingsAtIndex", static_cast<TXMLHXSettings*>(nullptr), [&] {
        // If there is no section at Index, the current section stays as it was and the settings
        // object is still returned.
        if (TvxXmlElementEx* section = NodeAtIndex(Index))
            SetCurrentIndex(section->GetAttributeAsString(GetIndexAttributeName()));
        return FSettings.get();
    });
}

void TXMLHXSettingsData::AddUser(int32_t Index, const String& CN) {
    Guarded(this, u"AddUser", [&] {
        // The section for CN is made current before IndexOf looks up its position, and the result
        // is then moved to Index.
        SetCurrentIndex(CN);
        MoveUser(IndexOf(CN), Index);
    });
}

void TXMLHXSettingsData::MoveUser(int32_t FromIndex, int32_t ToIndex) {
    Guarded(this, u"MoveUser", [&] { MoveNode(FromIndex, ToIndex); });
}

void TXMLHXSettingsData::DeleteUser(const String& User) {
    Guarded(this, u"DeleteUser", [&] { DeleteNode(User); });
}
