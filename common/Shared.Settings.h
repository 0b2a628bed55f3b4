// The conference client's way to all its settings files: one process-wide TSettings that loads, saves and
// frees them and decides which account section is current, and THXSettingsDao with typed accessors for
// the window layout, the chat font and the guidance answer.
#pragma once

#include <memory>

#include "common/Shared.CommonSettings.h"
#include "common/Shared.DeviceSettings.h"
#include "common/Shared.HXSettings.h"
#include "platform/rtl/Rect.h"

// The section used while no account is set.
inline constexpr const char16_t* cDefaultAccountDN = u"DEFAULT";

class TSettings : public TObject {
  public:
    // Raises: the one object comes from Settings().
    TSettings();
    ~TSettings() override;
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    const String& GetAccountDN() const { return FAccountDN; }
    // Empty gives "DEFAULT"; every later access of an account key uses the new section.
    void SetAccountDN(const String& v);
    IvxDeviceDatabase* GetDeviceDatabase() const { return FDeviceDatabase; }
    void SetDeviceDatabase(IvxDeviceDatabase* v);
    TXMLHXSettingsData* GetHXSettingsData() const { return FHXSettingsData.get(); }
    TXMLCommonSettingsData* GetCommonSettingsData() const { return FCommonSettingsData.get(); }
    TXMLAudioDeviceData* GetAudioDeviceData() const { return FAudioDeviceData.get(); }
    TXMLVideoDeviceData* GetVideoDeviceData() const { return FVideoDeviceData.get(); }

    // The common settings file, then the conference client's.
    void Save();

  private:
    friend TSettings& Settings();
    struct TCreating {};
    explicit TSettings(TCreating);
    void GetDN(TObject* Sender, String& lDN);

    String FAccountDN = cDefaultAccountDN;
    IvxDeviceDatabase* FDeviceDatabase = nullptr;
    // Declared in the reverse of the order they are freed in: each file before its document, the
    // device sections first, the HX file (which saves) last but for its document.
    std::unique_ptr<TvxXmlDocumentEx> FHXSettingsDocument;
    std::unique_ptr<TXMLHXSettingsData> FHXSettingsData;
    std::unique_ptr<TvxXmlDocumentEx> FCommonSettingsDocument;
    std::unique_ptr<TXMLCommonSettingsData> FCommonSettingsData;
    std::unique_ptr<TXMLVideoDeviceData> FVideoDeviceData;
    std::unique_ptr<TXMLAudioDeviceData> FAudioDeviceData;
};

// The one TSettings, created (and its files loaded) on the first call.
TSettings& Settings();
// Frees it as the program's end does (saving "HX_settings.xml"); the next Settings() loads anew.
void FreeSettings();
// The active sections; null when there is no such file object.
TXMLHXSettings* GetHXSettings();
TXMLCommonSettings* GetCommonSettings();

class THXSettingsDao : public TObject {
  public:
    // Empty for the "DEFAULT" section.
    String GetCurrentSettingDN() const;
    bool ExistGuidanceVerification() const;
    bool ExistChatFontSize() const;
    bool ExistChatFontColor() const;
    // False when never stored (the key's own default is true).
    bool GetGuidanceVerification() const;
    void SetGuidanceVerification(bool v);
    // 12 when never stored (the key's own default is 9); stored truncated.
    float GetChatFontSize() const;
    void SetChatFontSize(float v);
    TAlphaColor GetChatFontColor() const;
    void SetChatFontColor(TAlphaColor v);
    bool GetChatFontStyleBold() const;
    void SetChatFontStyleBold(bool v);
    bool GetChatFontStyleItalic() const;
    void SetChatFontStyleItalic(bool v);
    bool GetChatFontStyleUnderline() const;
    void SetChatFontStyleUnderline(bool v);
    bool GetChatFontStyleStrikeOut() const;
    void SetChatFontStyleStrikeOut(bool v);
    bool IsHotKeyAudioReadOnly() const;
    // Stored as its settings text (ShortCutToHotKeyTextWin) unless the key is read-only.
    void SetHotKeyAudio(uint16_t Value);
    bool IsLayoutReadOnly() const;
    bool IsFullScreenReadOnly() const;

    bool GetUseLocalLayout() const;
    void SetUseLocalLayout(bool v);
    bool GetLocalFullScreen() const;
    void SetLocalFullScreen(bool v);
    bool GetLocalSideMenuOpen() const;
    void SetLocalSideMenuOpen(bool v);
    bool GetLocalFloatVideo() const;
    void SetLocalFloatVideo(bool v);
    bool GetLocalFloatChats() const;
    void SetLocalFloatChats(bool v);
    TScreenLayout GetLocalScreenLayout() const;
    void SetLocalScreenLayout(TScreenLayout v);
    TScreenLayout GetLocalScreenLayoutForDocking() const;
    void SetLocalScreenLayoutForDocking(TScreenLayout v);
    // The ordinal of the layout manager's video style.
    int32_t GetLocalVideoStyle() const;
    void SetLocalVideoStyle(int32_t v);
    TVideoAspectRatio GetLocalVideoAspectRatio() const;
    void SetLocalVideoAspectRatio(TVideoAspectRatio v);
    int32_t GetLocalMainFormMonitor() const;
    void SetLocalMainFormMonitor(int32_t v);
    int32_t GetLocalFloatVideoMonitor() const;
    void SetLocalFloatVideoMonitor(int32_t v);
    int32_t GetLocalFloatChatsMonitor() const;
    void SetLocalFloatChatsMonitor(int32_t v);
    // Between 0 and 1, stored as ten-thousandths (truncated).
    float GetLocalRelShareWidth() const;
    void SetLocalRelShareWidth(float v);
    float GetLocalRelShareHeight() const;
    void SetLocalRelShareHeight(float v);
    float GetLocalRelVideoHeight() const;
    void SetLocalRelVideoHeight(float v);
    float GetLocalRelSideMenuWidth() const;
    void SetLocalRelSideMenuWidth(float v);
    float GetLocalPIPRatio() const;
    void SetLocalPIPRatio(float v);
    TRect GetLocalMainFormBounds() const;
    void SetLocalMainFormBounds(const TRect& v);
    TRect GetLocalFloatVideoBounds() const;
    void SetLocalFloatVideoBounds(const TRect& v);
    TRect GetLocalFloatChatsBounds() const;
    void SetLocalFloatChatsBounds(const TRect& v);

  private:
    void SetStyle(TFontStyle lStyle, bool lOn);
    bool GetStyle(TFontStyle lStyle) const;
};

THXSettingsDao& GetSettingsDao();
