// The program's layer over the catalogue pack: one process-wide instance that keeps the handles and the
// components to retranslate when the language, the text domains or their folders change.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/gettext/Gettext.h"
#include "platform/rtl/Delegates.h"

class TvxGettextInstance;

// Windows and frames implement it; OnChangeLanguage re-applies the texts they build in code.
class IvxGetText {
  public:
    virtual ~IvxGetText() = default;
    virtual void OnChangeLanguage(TObject* Sender) = 0;
};

using TvxChangeLanguageEvent = TDelegate<void(TObject* Sender)>;

class TvxGetTextLinked : public TObject {
  public:
    // Null binds to the process-wide instance.
    explicit TvxGetTextLinked(TvxGettextInstance* Instance = nullptr);
    ~TvxGetTextLinked() override;
    TvxGetTextLinked(const TvxGetTextLinked&) = delete;
    TvxGetTextLinked& operator=(const TvxGetTextLinked&) = delete;

    void TranslateComponent(TComponent* Component, const String& TextDomain = String());
    void RetranslateComponent(TComponent* Component, const String& TextDomain = String());
    String GetText(const String& MsgId);
    String DGetText(const String& Domain, const String& MsgId);
    void BindTextDomain(const String& Domain, const String& Directory);
    void BindTextDomain(const String& Domain, const std::vector<String>& DirectoryList);
    void BindTextDomain(const std::vector<String>& DomainList, const std::vector<String>& DirectoryList);
    void TextDomain(const String& Domain);
    void TextDomain(const std::vector<String>& DomainList);
    void UseLanguage(const String& LanguageCode);
    String GetCurrentLanguage();
    void GetListOfLanguages(const String& Domain, std::vector<String>& List);
    void Ignore(TObject* AnObject, const String& Name);
    void IgnoreClass(const String& IgnoreClass);
    void IgnoreClassProperty(const String& IgnoreClass, const String& PropertyName);
    void GlobalIgnoreClass(const String& IgnoreClass);
    void GlobalIgnoreClassProperty(const String& IgnoreClass, const String& PropertyName);
    void SetOnBeforeTranslateStrings(TGettextStringsCallback Callback, void* Data);
    void SetOnAfterTranslateStrings(TGettextStringsCallback Callback, void* Data);
    void RegisterComponent(IvxGetText* Component, bool Retranslate);
    void UnregisterComponent(IvxGetText* Component);

    const TvxChangeLanguageEvent& GetOnChangeLanguage() const { return FOnChangeLanguage; }
    void SetOnChangeLanguage(const TvxChangeLanguageEvent& v) { FOnChangeLanguage = v; }
    TComponent* GetComponent() const { return FComponent; }

  private:
    // Null once the process-wide instance is gone.
    TvxGettextInstance* Instance() const;
    TGnuGettextInstance* Pack() const;

    TvxGettextInstance* FInstance;
    bool FIsGlobalInstance;
    TvxChangeLanguageEvent FOnChangeLanguage;
    TComponent* FComponent = nullptr;
};

class TvxGettextInstance : public TObject {
  public:
    class TvxGetTextComponentInfo : public TObject {
      public:
        String ComponentName;
        String PropName;
        String OriginalValue;
    };

    // Null takes the pack's default instance.
    explicit TvxGettextInstance(TGnuGettextInstance* Instance = nullptr);
    ~TvxGettextInstance() override;
    TvxGettextInstance(const TvxGettextInstance&) = delete;
    TvxGettextInstance& operator=(const TvxGettextInstance&) = delete;

    TGnuGettextInstance* GetInstance() const { return FInstance; }
    void AddLinkedList(TvxGetTextLinked* Item);
    void DeleteLinkedList(TvxGetTextLinked* Item);
    void TranslateComponent(TComponent* Component, const String& TextDomain);
    void RetranslateComponent(TComponent* Component, const String& TextDomain);
    void GlobalIgnoreClass(const String& IgnoreClass);
    void GlobalIgnoreClassProperty(const String& IgnoreClass, const String& PropertyName);
    void RegisterComponent(IvxGetText* Component, bool Retranslate);
    void UnregisterComponent(IvxGetText* Component);

    int32_t GetComponentCount() const { return int32_t(FComponentList.size()); }
    bool HasComponentInfo(const String& ClassName) const { return FComponentInfo.count(ClassName) != 0; }

  private:
    void Retranslate();

    TGnuGettextInstance* FInstance;
    std::vector<TvxGetTextLinked*> FLinkedList;
    // The components unregister themselves when they are destroyed; the list does not keep them alive.
    std::vector<IvxGetText*> FComponentList;
    std::map<String, std::unique_ptr<TvxGetTextComponentInfo>> FComponentInfo;
};

// The process-wide instance over the pack's default instance, created on first use; null after the
// program's end has freed it.
TvxGettextInstance* GlobalGettextInstance();

// Resource texts of the annotation and live-share frames pass through here unchanged.
inline String GetTextPassThrough(const String& Text) {
    return Text;
}
