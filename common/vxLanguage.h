// The installed user-interface languages, the one in use, how a wanted culture is matched to an installed
// one, and the switch of the translation layer to it.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "common/vxGetText.h"
#include "common/vxHotKey.h"

// List boxes, combo boxes and combo edits: their selection survives the translation of their items.
class IvxTranslatedSelection {
  public:
    virtual ~IvxTranslatedSelection() = default;
    virtual int32_t GetItemIndex() const = 0;
    virtual void SetItemIndex(int32_t lIndex) = 0;
};

// The platform's names of shortcuts (the window layer's menu service), set by the window layer while it runs.
class IvxKeyTextService {
  public:
    virtual ~IvxKeyTextService() = default;
    virtual String ShortCutToText(THotKeyShortCut lShortCut) = 0;
    virtual THotKeyShortCut TextToShortCut(const String& lText) = 0;
    // The platform's key code of the character on the current keyboard layout (shift state in the high byte).
    virtual int32_t KeyOfCharacter(char16_t lChar) = 0;
};
void SetKeyTextService(std::shared_ptr<IvxKeyTextService> lService);
std::shared_ptr<IvxKeyTextService> GetKeyTextService();

// Each gives 0 or an empty text without the service.
String ShortCutToDisplayText(THotKeyShortCut ShortCut);
int32_t TextToShortCut(const String& Text);
// The key code, and the modifier bits (0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt, 0x1000 Cmd).
void ShortCutToKeyAndShift(THotKeyShortCut ShortCut, uint16_t& Key, uint16_t& Shift);

class TLanguageInfo : public TObject {
  public:
    TLanguageInfo(const String& lCulture, const String& lLanguage) : FCulture(lCulture), FLanguage(lLanguage) {}
    const String& GetCulture() const { return FCulture; }
    const String& GetLanguage() const { return FLanguage; }

  private:
    String FCulture;
    String FLanguage;
};

class TLanguage : public TObject {
  public:
    // Null works on the process-wide translation instance.
    explicit TLanguage(TvxGettextInstance* lInstance = nullptr);
    ~TLanguage() override;
    TLanguage(const TLanguage&) = delete;
    TLanguage& operator=(const TLanguage&) = delete;

    String Translate(const String& Source);
    int32_t GetLanguageCount() const { return int32_t(FLanguages.size()); }
    // Outside the list: the entry of the system language.
    String GetLanguage(int32_t Index) const;
    String GetCulture(int32_t Index) const;
    String GetLanguage(const String& Culture) const { return CultureToLanguage(Culture); }
    int32_t IndexOfCulture(const String& Culture) const;
    static String CultureToLanguage(const String& Culture);

    int32_t GetLanguageIndex() const { return FLanguageIndex; }
    void SetLanguageIndex(int32_t Value);
    const String& GetCulture() const { return FCulture; }
    // Empty selects the system's culture.
    void SetCulture(const String& Value);
    int32_t GetSystemLanguageIndex() const { return FSystemLanguageIndex; }
    const String& GetSystemCulture() const { return FSystemCulture; }
    const String& GetUserLanguageDirectory() const { return FUserLanguageDirectory; }
    const String& GetAppLanguageDirectory() const { return FAppLanguageDirectory; }
    const String& GetModuleName() const { return FModuleName; }
    bool GetForceReload() const { return FForceReload; }

    void ReloadLanguage();
    void UpdateUserLanguages();
    String FindBestCulture(const String& Wanted) const;
    void RegisterComponent(IvxGetText* Component, bool Retranslate);
    void UnregisterComponent(IvxGetText* Component);
    static String TranslateText(const String& Text) { return Text; }

    // A system-wide key that reloads the language; 0 frees it.
    THotKeyShortCut GetReloadHotKey() const;
    void SetReloadHotKey(THotKeyShortCut Value);
    String GetReloadHotKeyText() const { return ShortCutToDisplayText(GetReloadHotKey()); }
    void SetReloadHotKeyText(const String& Value) { SetReloadHotKey(THotKeyShortCut(TextToShortCut(Value))); }

  private:
    bool Holds(const String& lCulture, String& lEntry) const;

    std::unique_ptr<TvxGetTextLinked> FLangLinked;
    String FModuleName;
    String FUserLanguageDirectory;
    String FAppLanguageDirectory;
    // Sorted by code, letter case ignored.
    std::vector<std::unique_ptr<TLanguageInfo>> FLanguages;
    int32_t FLanguageIndex = 2147483647;
    String FCulture;
    String FSystemCulture;
    int32_t FSystemLanguageIndex = 0;
    bool FForceReload = false;
    std::unique_ptr<TvxSystemWideHotKey> FReloadHotKey;
    std::map<const TObject*, int32_t> FSelectedItemIndexes;
};

// The process-wide language list, created on first use.
TLanguage& UILanguage();
// A text in the user's language: the one shortcut of every window, message and log text shown to the user.
String Tr(const String& lText);
