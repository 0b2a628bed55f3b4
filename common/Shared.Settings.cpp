// The settings singleton and the typed accessors over the active account's section.
#include "common/Shared.Settings.h"

#include <cmath>

#include "common/Shared.DataFolder.h"
#include "common/vxHotKey.h"
#include "common/vxLog.h"

namespace {

// Relative sizes are fractions in memory and whole ten-thousandths in the file. The default 7500
// for LocalRelShareWidth reads as 0.75, and 0.12345 is stored as 1234 because the setter cuts the
// rest off. The constant is a double so that the division in the getter is not an integer one.
constexpr double cRelativeScale = 10000;

// The holder is created on first use, so it does not depend on the order in which global objects
// are set up. Settings and FreeSettings share it, which allows the object to be freed and later
// made anew.
std::unique_ptr<TSettings>& SettingsHolder() {
    static std::unique_ptr<TSettings> settings;
    return settings;
}

} // namespace

// ---------------------------------------------------------------- TSettings

TSettings::TSettings() {
    // The working constructor takes a TCreating tag, which the Settings function supplies; this
    // one exists only to stop direct creation.
    throw EInvalidOperation(u"Do not create a TSettings object manually. Use the global Settings function instead.");
}

// Builds in three steps, each with its own error handling. A failure in either settings file is
// logged and the other file can still be used, while a failure in the device step ends the
// construction.
TSettings::TSettings(TCreating) {
    // Both files get this same source for the DN, so they always agree on the account. It captures
    // this, so the data objects must not outlive the TSettings object.
    const TGetDNEvent dnSource = [this](TObject* Sender, String& lDN) { GetDN(Sender, lDN); };
    try {
        FHXSettingsDocument = std::make_unique<TvxXmlDocumentEx>();
        // The same name is used for loading and then given to the data object, so changes are
        // saved to the file they came from.
        const String file = GetSettingsFileName();
        LoadXMLFileDocument(*FHXSettingsDocument, file);
        FHXSettingsData = std::make_unique<TXMLHXSettingsData>(FHXSettingsDocument.get());
        FHXSettingsData->SetOnGetDN(dnSource);
        FHXSettingsData->SetXMLFileName(file);
    } catch (const std::exception& E) {
        // Not rethrown. If the data object was not made, its pointer stays null, and GetHXSettings
        // and Save check for that.
        LogMethodException(this, E, u"CreateHXSettings");
    }
    try {
        FCommonSettingsDocument = std::make_unique<TvxXmlDocumentEx>();
        const String file = GetCommonSettingsFileName();
        LoadXMLFileDocument(*FCommonSettingsDocument, file);
        FCommonSettingsData = std::make_unique<TXMLCommonSettingsData>(FCommonSettingsDocument.get());
        FCommonSettingsData->SetOnGetDN(dnSource);
        FCommonSettingsData->SetXMLFileName(file);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"CreateCommonSettings");
    }
    try {
        // The device sections live in the client's settings document, so both objects work on the
        // document loaded in the first step and not on a file of their own.
        FAudioDeviceData = std::make_unique<TXMLAudioDeviceData>(FHXSettingsDocument.get(), nullptr);
        FVideoDeviceData = std::make_unique<TXMLVideoDeviceData>(FHXSettingsDocument.get());
        // The document is already saved through FHXSettingsData; the two device objects only edit
        // it and must not save it themselves.
        FAudioDeviceData->SetSaveOnFree(false);
        FVideoDeviceData->SetSaveOnFree(false);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"InternalCreate");
        // Leaves the constructor by exception, so Settings passes the error on and its holder
        // stays empty. The next call to Settings tries again.
        throw;
    }
}

TSettings::~TSettings() {
    // Data objects go before the documents they point to. The device objects use the client's
    // document, so they are freed first, and FHXSettingsData, which saves when freed, still finds
    // its document in place.
    FAudioDeviceData.reset();
    FVideoDeviceData.reset();
    FCommonSettingsData.reset();
    FCommonSettingsDocument.reset();
    FHXSettingsData.reset();
    FHXSettingsDocument.reset();
}

// Answers the data objects whenever they need the current DN. This makes FAccountDN the one place
// that decides which section is active.
void TSettings::GetDN(TObject*, String& lDN) {
    lDN = FAccountDN;
}

void TSettings::SetAccountDN(const String& v) {
    // An empty name selects the default account, so after this call there is always a section to
    // work with and GetActiveSettings does not return null for want of a DN.
    FAccountDN = v.empty() ? String(cDefaultAccountDN) : v;
}

void TSettings::SetDeviceDatabase(IvxDeviceDatabase* v) {
    // The pointer is kept but not owned. Only the audio data is told about it here.
    FDeviceDatabase = v;
    if (FAudioDeviceData) FAudioDeviceData->SetDeviceDatabase(v);
}

void TSettings::Save() {
    Guarded(this, u"Save", [&] {
        // Either pointer can be null after a failed load, in which case the other file is still
        // saved.
        if (FCommonSettingsData) FCommonSettingsData->Save();
        if (FHXSettingsData) FHXSettingsData->Save();
    });
}

TSettings& Settings() {
    std::unique_ptr<TSettings>& settings = SettingsHolder();
    // The object is stored only after its constructor has succeeded, so a failed attempt leaves
    // the holder as it was.
    if (!settings) settings.reset(new TSettings(TSettings::TCreating{}));
    return *settings;
}

// Pointers and references obtained from Settings, GetHXSettings or GetCommonSettings are invalid
// after this. A later call to Settings builds a new object and loads the files again.
void FreeSettings() {
    SettingsHolder().reset();
}

// Null when the client's file could not be set up or when there is no DN, so callers must test the
// result. Each call also makes the active account's section current, which is why the methods
// below ask again and do not keep the pointer.
TXMLHXSettings* GetHXSettings() {
    return GuardedRoutine(u"GetHXSettings", static_cast<TXMLHXSettings*>(nullptr), [] {
        TXMLHXSettingsData* data = Settings().GetHXSettingsData();
        return data ? data->GetActiveSettings() : nullptr;
    });
}

// Same path as GetHXSettings, but for the common settings file, which can be present when the
// client's file is not, and the other way round.
TXMLCommonSettings* GetCommonSettings() {
    return GuardedRoutine(u"GetCommonSettings", static_cast<TXMLCommonSettings*>(nullptr), [] {
        TXMLCommonSettingsData* data = Settings().GetCommonSettingsData();
        return data ? data->GetActiveSettings() : nullptr;
    });
}

// ---------------------------------------------------------------- THXSettingsDao

THXSettingsDao& GetSettingsDao() {
    // One shared instance is enough, because its methods look the settings up again on each call.
    static THXSettingsDao dao;
    return dao;
}

String THXSettingsDao::GetCurrentSettingDN() const {
    return Guarded(this, u"GetCurrentSettingDN", String(), [] {
        const String& dn = Settings().GetAccountDN();
        return dn == cDefaultAccountDN ? String() : dn;
    });
}

// Tells a stored value from a mere default; GetValue alone cannot show the difference.
bool THXSettingsDao::ExistGuidanceVerification() const {
    TXMLHXSettings* s = GetHXSettings();
    return s && s->GetGuidanceVerification().GetValueExists();
}
bool THXSettingsDao::ExistChatFontSize() const {
    TXMLHXSettings* s = GetHXSettings();
    return s && s->GetChatFontSize().GetValueExists();
}
bool THXSettingsDao::ExistChatFontColor() const {
    TXMLHXSettings* s = GetHXSettings();
    return s && s->GetChatFontColor().GetValueExists();
}

bool THXSettingsDao::GetGuidanceVerification() const {
    // The order matters: the first call proves that there is a settings object before the second
    // uses it unchecked. With nothing stored the answer is false, although the key table gives
    // true as its default.
    return ExistGuidanceVerification() && GetHXSettings()->GetGuidanceVerification().GetValue();
}
void THXSettingsDao::SetGuidanceVerification(bool v) {
    if (TXMLHXSettings* s = GetHXSettings()) s->GetGuidanceVerification().SetValue(v);
}

float THXSettingsDao::GetChatFontSize() const {
    // When nothing is stored, the size comes from TFontSettings and not from the 9 in the key
    // table.
    return ExistChatFontSize() ? float(GetHXSettings()->GetChatFontSize().GetValue()) : TFontSettings::DefaultFontSize;
}
void THXSettingsDao::SetChatFontSize(float v) {
    // The key holds whole numbers, so the fraction is cut off and not rounded: 10.8 is stored as
    // 10.
    if (TXMLHXSettings* s = GetHXSettings()) s->GetChatFontSize().SetValue(int32_t(std::trunc(v)));
}

TAlphaColor THXSettingsDao::GetChatFontColor() const {
    // Falls back in the same way as the size: the table's default colour is not used while no
    // value exists.
    return ExistChatFontColor() ? GetHXSettings()->GetChatFontColor().GetValue() : TFontSettings::DefaultFontColor;
}
void THXSettingsDao::SetChatFontColor(TAlphaColor v) {
    if (TXMLHXSettings* s = GetHXSettings()) s->GetChatFontColor().SetValue(v);
}

bool THXSettingsDao::GetStyle(TFontStyle lStyle) const {
    TXMLHXSettings* s = GetHXSettings();
    return s && s->GetChatFontStyles().Contains(lStyle);
}
// The settings object can only replace the whole set, so this reads it, changes one style and
// writes it back. With italic stored, switching bold on writes bold and italic as on and the other
// two as off.
void THXSettingsDao::SetStyle(TFontStyle lStyle, bool lOn) {
    TXMLHXSettings* s = GetHXSettings();
    if (!s) return;
    TFontStyles styles = s->GetChatFontStyles();
    if (lOn)
        styles.Include(lStyle);
    else
        styles.Exclude(lStyle);
    s->SetChatFontStyles(styles);
}

bool THXSettingsDao::GetChatFontStyleBold() const {
    return GetStyle(fsBold);
}
void THXSettingsDao::SetChatFontStyleBold(bool v) {
    SetStyle(fsBold, v);
}
bool THXSettingsDao::GetChatFontStyleItalic() const {
    return GetStyle(fsItalic);
}
void THXSettingsDao::SetChatFontStyleItalic(bool v) {
    SetStyle(fsItalic, v);
}
bool THXSettingsDao::GetChatFontStyleUnderline() const {
    return GetStyle(fsUnderline);
}
void THXSettingsDao::SetChatFontStyleUnderline(bool v) {
    SetStyle(fsUnderline, v);
}
bool THXSettingsDao::GetChatFontStyleStrikeOut() const {
    return GetStyle(fsStrikeOut);
}
void THXSettingsDao::SetChatFontStyleStrikeOut(bool v) {
    SetStyle(fsStrikeOut, v);
}

bool THXSettingsDao::IsHotKeyAudioReadOnly() const {
    TXMLHXSettings* s = GetHXSettings();
    return s && s->GetAudioHotKey().GetReadOnly();
}
void THXSettingsDao::SetHotKeyAudio(uint16_t Value) {
    TXMLHXSettings* s = GetHXSettings();
    // A key marked read-only is left alone without an error; callers can ask IsHotKeyAudioReadOnly
    // beforehand. The shortcut code is stored as text.
    if (s && !s->GetAudioHotKey().GetReadOnly()) s->GetAudioHotKey().SetValue(ShortCutToHotKeyTextWin(Value));
}
bool THXSettingsDao::IsLayoutReadOnly() const {
    TXMLHXSettings* s = GetHXSettings();
    // The flag counts only together with an existing value, so a layout without one is reported as
    // changeable.
    return s && s->GetLayout().GetValueExists() && s->GetLayout().GetReadOnly();
}
bool THXSettingsDao::IsFullScreenReadOnly() const {
    TXMLHXSettings* s = GetHXSettings();
    return s && s->GetFullScreen().GetValueExists() && s->GetFullScreen().GetReadOnly();
}

// The accessor families from here on share one pattern: fetch the settings anew, return a zero
// value if there are none, and ignore a write in that case. The bounds family stores a size and
// not the far corner: left 100 and right 900 are kept as left 100 and width 800, and the getter
// adds them up again.
#define VX_DAO_BOOL(property)                                                                                          \
    bool THXSettingsDao::Get##property() const {                                                                       \
        TXMLHXSettings* s = GetHXSettings();                                                                           \
        return s ? s->Get##property().GetValue() : false;                                                              \
    }                                                                                                                  \
    void THXSettingsDao::Set##property(bool v) {                                                                       \
        if (TXMLHXSettings* s = GetHXSettings()) s->Get##property().SetValue(v);                                       \
    }
// Each name must be both a Boolean row in the key table and a getter and setter pair declared in
// THXSettingsDao.
VX_DAO_BOOL(UseLocalLayout)
VX_DAO_BOOL(LocalFullScreen)
VX_DAO_BOOL(LocalSideMenuOpen)
VX_DAO_BOOL(LocalFloatVideo)
VX_DAO_BOOL(LocalFloatChats)
#undef VX_DAO_BOOL

#define VX_DAO_INT(type, property)                                                                                     \
    type THXSettingsDao::Get##property() const {                                                                       \
        TXMLHXSettings* s = GetHXSettings();                                                                           \
        return type(s ? s->Get##property().GetValue() : 0);                                                            \
    }                                                                                                                  \
    void THXSettingsDao::Set##property(type v) {                                                                       \
        if (TXMLHXSettings* s = GetHXSettings()) s->Get##property().SetValue(int32_t(v));                              \
    }
VX_DAO_INT(TScreenLayout, LocalScreenLayout)
VX_DAO_INT(TScreenLayout, LocalScreenLayoutForDocking)
VX_DAO_INT(int32_t, LocalVideoStyle)
VX_DAO_INT(TVideoAspectRatio, LocalVideoAspectRatio)
VX_DAO_INT(int32_t, LocalMainFormMonitor)
VX_DAO_INT(int32_t, LocalFloatVideoMonitor)
VX_DAO_INT(int32_t, LocalFloatChatsMonitor)
#undef VX_DAO_INT

#define VX_DAO_RELATIVE(property)                                                                                      \
    float THXSettingsDao::Get##property() const {                                                                      \
        TXMLHXSettings* s = GetHXSettings();                                                                           \
        return s ? float(s->Get##property().GetValue() / cRelativeScale) : 0;                                          \
    }                                                                                                                  \
    void THXSettingsDao::Set##property(float v) {                                                                      \
        if (TXMLHXSettings* s = GetHXSettings()) s->Get##property().SetValue(int32_t(std::trunc(v* cRelativeScale)));  \
    }
VX_DAO_RELATIVE(LocalRelShareWidth)
VX_DAO_RELATIVE(LocalRelShareHeight)
VX_DAO_RELATIVE(LocalRelVideoHeight)
VX_DAO_RELATIVE(LocalRelSideMenuWidth)
VX_DAO_RELATIVE(LocalPIPRatio)
#undef VX_DAO_RELATIVE

#define VX_DAO_BOUNDS(property, prefix)                                                                                \
    TRect THXSettingsDao::Get##property() const {                                                                      \
        TXMLHXSettings* s = GetHXSettings();                                                                           \
        if (!s) return {};                                                                                             \
        const int32_t left = s->Get##prefix##Left().GetValue(), top = s->Get##prefix##Top().GetValue();                \
        return Rect(left, top, left + s->Get##prefix##Width().GetValue(), top + s->Get##prefix##Height().GetValue());  \
    }                                                                                                                  \
    void THXSettingsDao::Set##property(const TRect& v) {                                                               \
        TXMLHXSettings* s = GetHXSettings();                                                                           \
        if (!s) return;                                                                                                \
        s->Get##prefix##Left().SetValue(v.Left);                                                                       \
        s->Get##prefix##Top().SetValue(v.Top);                                                                         \
        s->Get##prefix##Width().SetValue(v.Width());                                                                   \
        s->Get##prefix##Height().SetValue(v.Height());                                                                 \
    }
VX_DAO_BOUNDS(LocalMainFormBounds, LocalMainForm)
VX_DAO_BOUNDS(LocalFloatVideoBounds, LocalFloatVideo)
VX_DAO_BOUNDS(LocalFloatChatsBounds, LocalFloatChats)
#undef VX_DAO_BOUNDS
