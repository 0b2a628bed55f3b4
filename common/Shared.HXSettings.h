// The conference client's settings file "HX_settings.xml": one section per account with the client's
// typed keys, the keys read and written directly, and (in the same document) the device sections.
#pragma once

#include <memory>
#include <vector>

#include "common/Shared.XMLFile.h"
#include "common/vxConferenceTypes.h"
#include "common/vxFontSettings.h"

// The typed keys, in file order: (kind, property, key, default). Kinds: String, Boolean, Integer (32-bit
// signed), Cardinal (32-bit unsigned). Defaults are evaluated when the settings object is made.
#define VX_HX_SETTINGS_KEYS(X)                                                                                         \
    X(String, ReplyToAddress, u"HX.ReplyToAddress", u"")                                                               \
    X(String, AgreedToTerms, u"AgreedToTerms", u"")                                                                    \
    X(Boolean, ShareLayeredWindows, u"ShareLayeredWindows", true)                                                      \
    X(Boolean, ShareDisableAero, u"ShareDisableAero", false)                                                           \
    X(Boolean, ShareDisableWallPaper, u"ShareDisableWallPaper", true)                                                  \
    X(Boolean, ShareDisableUIEffects, u"ShareDisableUIEffects", true)                                                  \
    X(Integer, ShareMetaQuality, u"ShareMetaQuality", 80)                                                              \
    X(Integer, ShareLiveQuality, u"ShareLiveQuality", 50)                                                              \
    X(Integer, ShareLiveFrames, u"ShareLiveFrames", 4)                                                                 \
    X(Boolean, ShareLiveAudioVerification, u"ShareLiveAudioVerification", false)                                       \
    X(Boolean, ShareLiveOptionsVerification, u"ShareLiveOptionsVerification", false)                                   \
    X(Boolean, ShareLiveWallpaperSlideshowVerification, u"ShareLiveWallpaperSlideshowVerification", false)             \
    X(Integer, ShareMediaVolume, u"ShareMediaVolume", 65535)                                                           \
    X(Boolean, LookAndFeelMinimizeRibbon, u"MinimizeRibbon", false)                                                    \
    X(String, HotKeyStopSharing, u"HotKeyStopSharingWin", u"Shift+Ctrl+4")                                             \
    X(String, HotKeyStopControl, u"HotKeyStopControlWin", u"Shift+Ctrl+R")                                             \
    X(String, HotKeyFollowMyLayout, u"HotKeyFollowMyLayoutWin", u"Ctrl+F10")                                           \
    X(String, HotKeyApplyMyLayout, u"HotKeyApplyMyLayoutWin", u"Shift+Ctrl+F10")                                       \
    X(Integer, AnnotatorPenColor, u"AnnotatorPenColor", int32_t(0xFF000000))                                           \
    X(Integer, AnnotatorHighlighterColor, u"AnnotatorHighlighterColor", int32_t(0x80FFFF00))                           \
    X(Integer, AnnotatorShapeLineColor, u"AnnotatorShapeLineColor", int32_t(0xFF000000))                               \
    X(Integer, AnnotatorShapeFillStyle, u"AnnotatorShapeFillStyle", 1)                                                 \
    X(Integer, AnnotatorShapeFillColor, u"AnnotatorShapeFillColor", int32_t(0x8000FF00))                               \
    X(String, AnnotatorPenColorRGB, u"AnnotatorPenColorRGB", u"$000000")                                               \
    X(Integer, AnnotatorPenOpacity, u"AnnotatorPenOpacity", 50)                                                        \
    X(String, AnnotatorHighlighterColorRGB, u"AnnotatorHighlighterColorRGB", u"$FFFF00")                               \
    X(Integer, AnnotatorHighlighterOpacity, u"AnnotatorHighlighterOpacity", 50)                                        \
    X(String, AnnotatorShapeLineColorRGB, u"AnnotatorShapeLineColorRGB", u"$000000")                                   \
    X(Integer, AnnotatorShapeLineOpacity, u"AnnotatorShapeLineOpacity", 50)                                            \
    X(String, AnnotatorShapeFillColorRGB, u"AnnotatorShapeFillColorRGB", u"$00FF00")                                   \
    X(Integer, AnnotatorShapeFillOpacity, u"AnnotatorShapeFillOpacity", 50)                                            \
    X(Boolean, NotifyBalloonJoin, u"NotifyBalloonJoin", true)                                                          \
    X(Boolean, NotifyBalloonLeave, u"NotifyBalloonLeave", true)                                                        \
    X(Boolean, NotifySoundJoin, u"NotifySoundJoin", true)                                                              \
    X(Boolean, NotifySoundLeave, u"NotifySoundLeave", true)                                                            \
    X(Boolean, NotifySoundChat, u"NotifySoundChat", true)                                                              \
    X(String, NotifySoundJoinFile, u"NotifySoundJoinFile", ProgramFolder() + u"join1.wav")                             \
    X(String, NotifySoundLeaveFile, u"NotifySoundLeaveFile", ProgramFolder() + u"leave1.wav")                          \
    X(String, NotifySoundChatFile, u"NotifySoundChatFile", ProgramFolder() + u"chat1.wav")                             \
    X(Integer, RecordMonitor, u"RecordMonitor", -1)                                                                    \
    X(Integer, RecordQuality, u"RecordQuality", 1)                                                                     \
    X(Integer, RecordOutputResolution, u"RecordOutputResolution", 3)                                                   \
    X(Integer, RecordOutputFPS, u"RecordOutputFPS", 5)                                                                 \
    X(String, RecordOutputFolder, u"RecordOutputFolder", VideosFolder())                                               \
    X(Boolean, RecordIncludeAudio, u"RecordIncludeAudio", true)                                                        \
    X(Integer, RecordTarget, u"RecordTarget", 0)                                                                       \
    X(Integer, RecordLayout, u"RecordLayout", 2)                                                                       \
    X(Boolean, AudioEnable, u"AudioEnable", true)                                                                      \
    X(Boolean, AudioVAD, u"AudioVAD", true)                                                                            \
    X(String, AudioHotKey, u"AudioHotKeyWin", u"")                                                                     \
    X(String, AudioPlayDevice, u"AudioPlayDevice", u"")                                                                \
    X(String, AudioRecordDevice, u"AudioRecordDevice", u"")                                                            \
    X(Boolean, AudioUnderstand, u"AudioUnderstand", false)                                                             \
    X(Boolean, VideoEnable, u"VideoEnable", true)                                                                      \
    X(String, VideoDevice, u"VideoDevice", u"")                                                                        \
    X(Boolean, VideoUnderstand, u"VideoUnderstand", false)                                                             \
    X(Integer, VideoPriority, u"VideoPriority", 2)                                                                     \
    X(Boolean, VideoAJAAPI, u"VideoAJAAPI", false)                                                                     \
    X(Boolean, VideoAutomaticResolutionAdjustment, u"VideoAutomaticResolutionAdjustment", false)                       \
    X(String, ChatFontName, u"ChatFontName", u"Verdana")                                                               \
    X(String, CustomHostAddress, u"CustomHostAddress", u"")                                                            \
    X(Integer, ChatFontSize, u"HX.ChatFontSize", 9)                                                                    \
    X(Cardinal, ChatFontColor, u"HX.ChatFontColor", 0xFF000000u)                                                       \
    X(String, ChatFontColorRGB, u"HX.ChatFontColorRGB", u"$000000")                                                    \
    X(Boolean, ViralDesktopIcons, u"DesktopIcons", false)                                                              \
    X(Boolean, Qos, u"Qos", false)                                                                                     \
    X(Integer, QosTrafficType, u"QosTrafficType", 3)                                                                   \
    X(String, CallProviderCountry, u"CallProviderCountry", u"")                                                        \
    X(String, CallProviderPrefix, u"CallProviderPrefix", u"")                                                          \
    X(String, CallProviderPhone, u"CallProviderPhone", u"")                                                            \
    X(String, CallProviderExt, u"CallProviderExt", u"")                                                                \
    X(String, SipLastAddress, u"SipLastAddress", u"")                                                                  \
    X(Boolean, EndMeetingVerification, u"EndMeetingVerification", false)                                               \
    X(Boolean, ConfiguratorVerification, u"ConfiguratorVerification", false)                                           \
    X(Boolean, StopShareVerification, u"StopShareVerification", false)                                                 \
    X(Boolean, VideoInitializing, u"VideoInitializing", false)                                                         \
    X(Boolean, AudioInitializing, u"AudioInitializing", false)                                                         \
    X(Integer, ShareStoreMode, u"ShareStoreMode", 1)                                                                   \
    X(Boolean, AudiobdSESCallback, u"AudiobdSESCallback", false)                                                       \
    X(Integer, Layout, u"Layout", 0)                                                                                   \
    X(Boolean, FullScreen, u"FullScreen", false)                                                                       \
    X(Integer, AudioType, u"AudioType", 2)                                                                             \
    X(Integer, AudioSources, u"AudioSources", 1)                                                                       \
    X(Integer, AudioBand, u"AudioBand", 1)                                                                             \
    X(String, AudioPhoneNumber, u"AudioPhoneNumber", u"")                                                              \
    X(String, AudioAttendeePin, u"AudioAttendeePin", u"")                                                              \
    X(Integer, VideoType, u"VideoType", 2)                                                                             \
    X(Integer, VideoQuality, u"VideoQuality", 0)                                                                       \
    X(Integer, MaxVideoBitrate, u"MaxVideoBitrate", 0)                                                                 \
    X(String, AudioConferenceCode, u"AudioConferenceCode", u"")                                                        \
    X(Integer, VideoCodec, u"VideoCodec", 0)                                                                           \
    X(Integer, VideoAspectRatio, u"VideoAspectRatio", 0)                                                               \
    X(Boolean, AudioSelfControl, u"AudioSelfControl", true)                                                            \
    X(Boolean, VideoSelfControl, u"VideoSelfControl", true)                                                            \
    X(Integer, AutoEnableState, u"AutoEnableState", 1)                                                                 \
    X(Boolean, GuidanceVerification, u"GuidanceVerification", true)                                                    \
    X(String, PrimaryPreferredApplicationPath, u"PrimaryPreferredApplicationPath", u"")                                \
    X(String, PrimaryPreferredApplicationCaption, u"PrimaryPreferredApplicationCaption", u"")                          \
    X(String, SecondaryPreferredApplicationPath, u"SecondaryPreferredApplicationPath", u"")                            \
    X(String, SecondaryPreferredApplicationCaption, u"SecondaryPreferredApplicationCaption", u"")                      \
    X(Boolean, UseLocalLayout, u"UseLocalLayout", false)                                                               \
    X(Integer, LocalScreenLayout, u"LocalScreenLayout", 0)                                                             \
    X(Integer, LocalScreenLayoutForDocking, u"LocalScreenLayoutForDocking", 0)                                         \
    X(Boolean, LocalFullScreen, u"LocalFullScreen", false)                                                             \
    X(Boolean, LocalSideMenuOpen, u"LocalSideMenuOpen", false)                                                         \
    X(Integer, LocalRelShareWidth, u"LocalRelShareWidth", 7500)                                                        \
    X(Integer, LocalRelShareHeight, u"LocalRelShareHeight", 7500)                                                      \
    X(Integer, LocalRelVideoHeight, u"LocalRelVideoHeight", 5000)                                                      \
    X(Integer, LocalRelSideMenuWidth, u"LocalRelSideMenuWidth", 2000)                                                  \
    X(Integer, LocalMainFormMonitor, u"LocalMainFormMonitor", 0)                                                       \
    X(Integer, LocalMainFormLeft, u"LocalMainFormLeft", 0)                                                             \
    X(Integer, LocalMainFormTop, u"LocalMainFormTop", 0)                                                               \
    X(Integer, LocalMainFormWidth, u"LocalMainFormWidth", 0)                                                           \
    X(Integer, LocalMainFormHeight, u"LocalMainFormHeight", 0)                                                         \
    X(Boolean, LocalFloatVideo, u"LocalFloatVideo", false)                                                             \
    X(Integer, LocalFloatVideoMonitor, u"LocalFloatVideoMonitor", 0)                                                   \
    X(Integer, LocalFloatVideoLeft, u"LocalFloatVideoLeft", 0)                                                         \
    X(Integer, LocalFloatVideoTop, u"LocalFloatVideoTop", 0)                                                           \
    X(Integer, LocalFloatVideoWidth, u"LocalFloatVideoWidth", 0)                                                       \
    X(Integer, LocalFloatVideoHeight, u"LocalFloatVideoHeight", 0)                                                     \
    X(Boolean, LocalFloatChats, u"LocalFloatChats", false)                                                             \
    X(Integer, LocalFloatChatsMonitor, u"LocalFloatChatsMonitor", 0)                                                   \
    X(Integer, LocalFloatChatsLeft, u"LocalFloatChatsLeft", 0)                                                         \
    X(Integer, LocalFloatChatsTop, u"LocalFloatChatsTop", 0)                                                           \
    X(Integer, LocalFloatChatsWidth, u"LocalFloatChatsWidth", 0)                                                       \
    X(Integer, LocalFloatChatsHeight, u"LocalFloatChatsHeight", 0)                                                     \
    X(Integer, LocalVideoStyle, u"LocalVideoStyle", 0)                                                                 \
    X(Integer, LocalVideoAspectRatio, u"LocalVideoAspectRatio", 0)                                                     \
    X(Integer, LocalPIPRatio, u"LocalVideoPipRatio", 0)

// Needed because the two classes refer to each other: the settings object keeps a pointer to its
// file, and the file owns the settings object.
class TXMLHXSettingsData;

// One object serves all accounts. It stores no account of its own: the typed keys work through the
// owner they were made with, and the direct keys ask for the DN on each call. A pointer to it is
// therefore not tied to one account, and code that keeps the pointer across an account change will
// go on with the new account. Fetch it again through GetActiveSettings, which also makes the right
// section current.
class TXMLHXSettings : public TObject, public IvxXMLSettingProperties {
  public:
    // Called from the constructor of TXMLHXSettingsData with its own this, so lOwner has only its
    // base class and the names set so far to offer. The typed keys are all created here, and
    // folder defaults such as the one for recordings are worked out once at that moment, not on
    // each read.
    explicit TXMLHXSettings(TXMLHXSettingsData* lOwner);
    // Frees the typed keys, so references from the getters and the pointers listed by
    // GetSettingProperties end here.
    ~TXMLHXSettings() override;
    // Copying is ruled out because each key is owned by exactly one settings object, and callers
    // hold references and pointers into that object.
    TXMLHXSettings(const TXMLHXSettings&) = delete;
    TXMLHXSettings& operator=(const TXMLHXSettings&) = delete;

// Turns a table row into an accessor: the row for Qos gives TvxXMLBoolean& GetQos() const. The
// accessor is const but the key it returns is not, so a caller can both read with GetValue and
// write with SetValue through it. The reference is valid as long as the settings object lives, and
// the key must already have been made by the constructor.
#define VX_HX_GETTER(kind, property, key, dflt)                                                                        \
    TvxXML##kind& Get##property() const {                                                                              \
        return *F##property;                                                                                           \
    }
    // The getter is named after the property, while the file uses the key, and the two can differ:
    // GetLookAndFeelMinimizeRibbon works on MinimizeRibbon and GetLocalPIPRatio on
    // LocalVideoPipRatio. Renaming a property breaks callers and the names in
    // GetSettingProperties; renaming a key makes values already stored under the old one
    // unreachable. The default is dropped in this expansion, so users of the header do not need
    // ProgramFolder or VideosFolder.
    VX_HX_SETTINGS_KEYS(VX_HX_GETTER)
#undef VX_HX_GETTER

    // Every typed key under its property name, marked for the meeting server's settings.
    std::vector<TvxXMLSettingProperty> GetSettingProperties() const override;

    // Keys stored directly in the current section.
    String GetUniqueID();
    // Stored as a plain string under the DN valid at the time of the call, with the empty string
    // passed to Write as the default.
    void SetUniqueID(const String& v);
    // Reads the key CN inside the account's section. That key is separate from the DN attribute by
    // which the section itself is found.
    String GetCN();
    // Changes only the stored key; the section keeps its place in the list and its identity.
    void SetCN(const String& v);
    // The read starts from 0, so 0 can mean either a stored 0 or that nothing has been stored yet.
    int32_t GetDXVersion();
    // Passes 0 to Write as the default, matching the value from which the getter starts.
    void SetDXVersion(int32_t v);
    // The default is 3. It is written out in the getter and again in the setter, and the two must
    // be changed together, because Write is given the default along with the value.
    double GetAnnotatorPenWidth();
    // The value is passed on without a range check, so limits on the width are up to the caller.
    void SetAnnotatorPenWidth(double v);
    // Works like the pen width through ReadReal, but starts from a default of 20.
    double GetAnnotatorHighlighterWidth();
    // Uses the same default of 20 as the getter, handed to WriteReal next to the new value.
    void SetAnnotatorHighlighterWidth(double v);
    // The default is 3, as for the pen, but under its own key, so the two widths change
    // independently.
    double GetAnnotatorShapeLineWidth();
    // Like the other two widths, this goes through WriteReal, which supplies the DN and the
    // conversion to Extended.
    void SetAnnotatorShapeLineWidth(double v);
    // Builds the set from four separate Boolean keys, each of which counts as off unless it is
    // stored as on.
    TFontStyles GetChatFontStyles();
    // Replaces the whole set. To change one style, read the set first, change it and write it
    // back, as THXSettingsDao::SetStyle does.
    void SetChatFontStyles(TFontStyles v);
    // Each share type has its own key and its own default: Media starts at 100, a percentage, and
    // Desktop at -3, a mode. A type beyond the table gives 0, which is neither one of the negative
    // modes nor a useful percentage.
    int32_t GetShareZoom(TShareType lShareType);
    // A type beyond the table is ignored without an error. The value itself is stored as given,
    // whether it is a mode or a percentage.
    void SetShareZoom(TShareType lShareType, int32_t v);
    // A number that has no stored item counts as not handled.
    bool GetQuestionnaireHandled(int32_t lNumber);
    // Makes the item when it is missing, so after a call with false the number has an item holding
    // False, while the getter's answer is the same as for a number never seen.
    void SetQuestionnaireHandled(int32_t lNumber, bool v);
    // The root-level list "Addresses".
    void GetAddresses(std::vector<String>& lList);
    // Replaces the stored list as a whole; an empty vector removes all entries. The order of the
    // vector is kept, because the position is the stored index.
    void SetAddresses(const std::vector<String>& lList);

  private:
    // The direct keys pass this to each Read and Write, so they follow the DN that the owner
    // reports, whichever section was made current last.
    String DN() const;
    // Shared by the three width getters. lMethod is the name of the public getter, so that Guarded
    // is told about the method the caller used and not about this helper.
    double ReadReal(const char16_t* lKey, double lDefault, const char16_t* lMethod);
    // The counterpart of ReadReal; lDefault has to equal the one used for reading the same key.
    void WriteReal(const char16_t* lKey, double lValue, double lDefault, const char16_t* lMethod);

    // Not owned. The owner holds this object in FSettings and frees it before its own base class
    // goes, so the pointer is valid throughout this object's life.
    TXMLHXSettingsData* FOwner;
    // A single marker shared by all typed keys: each entry of GetSettingProperties points to it.
    // It is a member and not a local so that those pointers still hold after the method has
    // returned.
    AdminDocAttribute FAdminDoc{String()};
// Held by pointer so that the constructor can create the keys in its body by running through the
// table; until that code has run they are null.
#define VX_HX_FIELD(kind, property, key, dflt) std::unique_ptr<TvxXML##kind> F##property;
    // Together with the getter, constructor and property list expansions, this makes one table row
    // enough to add a typed key. A signed Integer key holds a colour above 0x7FFFFFFF as a
    // negative number: int32_t(0xFF000000) is -16777216. ChatFontColor is a Cardinal and keeps
    // 0xFF000000 as 4278190080.
    VX_HX_SETTINGS_KEYS(VX_HX_FIELD)
#undef VX_HX_FIELD
};

// Manages the list of account sections and hands out the one settings object after choosing a
// section for it. GetActiveSettings chooses by the DN, SettingsAtIndex by position. Both return
// the same pointer, so a later call also redirects the typed keys seen through an earlier result.
class TXMLHXSettingsData : public TvxXMLFileEx {
  public:
    // The document is the caller's; the file is saved when this object is freed.
    explicit TXMLHXSettingsData(TvxXmlDocumentEx* XmlDocumentEx);
    // FSettings belongs to this class and is destroyed before the base class destructor runs. The
    // document must still exist at that point, so the caller has to free it after this object.
    ~TXMLHXSettingsData() override;

    // The settings of the DN that GetDN gives now; null for an empty DN.
    TXMLHXSettings* GetActiveSettings();
    // Meant for walking through the accounts: it takes the DN attribute of the section at Index
    // and makes that section current. The choice remains after the call, until another one
    // replaces it.
    TXMLHXSettings* SettingsAtIndex(int32_t Index);
    // CN is used as the identifier of the section, the same value that is compared with the DN
    // attribute, and not as the content of the key CN. Index is the position at which the section
    // ends up.
    void AddUser(int32_t Index, const String& CN);
    // Changes only the order of the sections. Positions held by the caller can be out of date
    // afterwards, while identifiers still match.
    void MoveUser(int32_t FromIndex, int32_t ToIndex);
    // Takes the identifier of the section, not its position, unlike MoveUser.
    void DeleteUser(const String& User);

  private:
    // Made once, as the last step of the constructor, and kept until the end, so changing accounts
    // never creates a new settings object.
    std::unique_ptr<TXMLHXSettings> FSettings;
};
