// Handles and registered components of the translation layer, retranslated in a fixed order.
#include "common/vxGetText.h"

#include <algorithm>

#include "common/vxLog.h"

namespace {

// Plain, so handles freed after the program's end can still read it.
bool gGlobalEnded = false;

// The destructor raises the flag before it frees the instance, so a handle bound to the global
// instance already gets null during that step instead of a half-destroyed object.
struct TGlobalInstance {
    std::unique_ptr<TvxGettextInstance> Instance;
    ~TGlobalInstance() {
        gGlobalEnded = true;
        Instance.reset();
    }
};
TGlobalInstance& GlobalHolder() {
    static TGlobalInstance holder;
    return holder;
}

// IvxGetText is not a TObject itself, so this is a cast across the object's real class. It gives
// null for a null argument or a class without TObject, and callers test for that.
TObject* AsObject(IvxGetText* lComponent) {
    return dynamic_cast<TObject*>(lComponent);
}

} // namespace

// The flag is tested before the holder is touched, since the holder may already be destroyed.
TvxGettextInstance* GlobalGettextInstance() {
    if (gGlobalEnded) return nullptr;
    TGlobalInstance& holder = GlobalHolder();
    if (!holder.Instance && !gGlobalEnded) holder.Instance = std::make_unique<TvxGettextInstance>();
    return holder.Instance.get();
}

// ---------------------------------------------------------------- instance

TvxGettextInstance::TvxGettextInstance(TGnuGettextInstance* Instance)
    : FInstance(Instance ? Instance : &DefaultGettextInstance()) {
    // The handlers capture this and replace what the pack held before, so the destructor has to
    // clear them.
    FInstance->OnNewLanguage = [this] { Retranslate(); };
    FInstance->OnNewTextDomain = [this] { Retranslate(); };
    FInstance->OnNewDomainDirectory = [this] { Retranslate(); };
}

TvxGettextInstance::~TvxGettextInstance() {
    // The pack is not owned and may live on; a handler left behind would call into a freed object.
    FInstance->OnNewLanguage = nullptr;
    FInstance->OnNewTextDomain = nullptr;
    FInstance->OnNewDomainDirectory = nullptr;
}

void TvxGettextInstance::AddLinkedList(TvxGetTextLinked* Item) {
    FLinkedList.push_back(Item);
}

void TvxGettextInstance::DeleteLinkedList(TvxGetTextLinked* Item) {
    const auto it = std::find(FLinkedList.begin(), FLinkedList.end(), Item);
    if (it != FLinkedList.end()) FLinkedList.erase(it);
}

void TvxGettextInstance::TranslateComponent(TComponent* Component, const String& TextDomain) {
    FInstance->TranslateComponent(Component, TextDomain);
}

void TvxGettextInstance::RetranslateComponent(TComponent* Component, const String& TextDomain) {
    FInstance->RetranslateComponent(Component, TextDomain);
}

// Forwards to a static function of the pack class, so the setting is not tied to this instance's
// pack.
void TvxGettextInstance::GlobalIgnoreClass(const String& IgnoreClass) {
    TGnuGettextInstance::GlobalIgnoreClass(IgnoreClass);
}

void TvxGettextInstance::GlobalIgnoreClassProperty(const String& IgnoreClass, const String& PropertyName) {
    TGnuGettextInstance::GlobalIgnoreClassProperty(IgnoreClass, PropertyName);
}

// A component is listed once even when registered twice, and is told of language changes whatever
// Retranslate says. With Retranslate set and a TComponent behind it, its class name is also noted
// and it is translated at once.
void TvxGettextInstance::RegisterComponent(IvxGetText* Component, bool Retranslate) {
    Guarded(this, u"RegisterComponent", [&] {
        if (!Component) return;
        if (std::find(FComponentList.begin(), FComponentList.end(), Component) == FComponentList.end())
            FComponentList.push_back(Component);
        auto* component = dynamic_cast<TComponent*>(AsObject(Component));
        if (!Retranslate || !component) return;
        const String key = component->ClassName();
        // One entry serves the whole class: a second object of the same class finds it there and
        // is just translated. Objects registered without Retranslate are retranslated too once
        // another of their class has put the entry in.
        if (!FComponentInfo.count(key)) {
            auto info = std::make_unique<TvxGetTextComponentInfo>();
            info->ComponentName = key;
            FComponentInfo.emplace(key, std::move(info));
        }
        TranslateComponent(component, String());
    });
}

// The class entry goes with the first object of the class that leaves: the others of that class are no
// longer retranslated either.
void TvxGettextInstance::UnregisterComponent(IvxGetText* Component) {
    Guarded(this, u"UnregisterComponent", [&] {
        if (TObject* object = AsObject(Component)) FComponentInfo.erase(object->ClassName());
        const auto it = std::find(FComponentList.begin(), FComponentList.end(), Component);
        if (it != FComponentList.end()) FComponentList.erase(it);
    });
}

// Runs when the pack reports a new language, domain or folder. Catalogue texts are replaced before
// the matching notifications, first for the handles and then for the registered components, so
// texts that OnChangeLanguage builds in code are set last and not overwritten.
void TvxGettextInstance::Retranslate() {
    Guarded(this, u"Retranslate", [&] {
        // Copies: a handler may register or unregister while the lists are walked.
        const std::vector<TvxGetTextLinked*> linked = FLinkedList;
        for (TvxGetTextLinked* handle : linked)
            if (handle->GetComponent()) handle->RetranslateComponent(handle->GetComponent());
        for (TvxGetTextLinked* handle : linked)
            if (handle->GetOnChangeLanguage()) handle->GetOnChangeLanguage()(this);
        const std::vector<IvxGetText*> components = FComponentList;
        for (IvxGetText* c : components) {
            // A listed object that is not a TComponent, or whose class has no entry, is skipped
            // here but still gets OnChangeLanguage below.
            auto* component = dynamic_cast<TComponent*>(AsObject(c));
            if (component && FComponentInfo.count(component->ClassName())) RetranslateComponent(component, String());
        }
        for (IvxGetText* c : components)
            c->OnChangeLanguage(this);
    });
}

// ---------------------------------------------------------------- handle

TvxGetTextLinked::TvxGetTextLinked(TvxGettextInstance* Instance)
    : FInstance(Instance ? Instance : GlobalGettextInstance()), FIsGlobalInstance(Instance == nullptr) {
    if (FInstance) FInstance->AddLinkedList(this);
}

TvxGetTextLinked::~TvxGetTextLinked() {
    if (TvxGettextInstance* instance = Instance()) instance->DeleteLinkedList(this);
}

// FInstance keeps its old address after the global instance is freed, so the other methods come
// through here instead of reading it. A handle given an instance of its own has no such check:
// that instance must outlive the handle.
TvxGettextInstance* TvxGetTextLinked::Instance() const {
    if (FIsGlobalInstance && gGlobalEnded) return nullptr;
    return FInstance;
}

// Null when Instance() is, and the forwarding methods below then do nothing or return a fallback.
TGnuGettextInstance* TvxGetTextLinked::Pack() const {
    TvxGettextInstance* instance = Instance();
    return instance ? instance->GetInstance() : nullptr;
}

void TvxGetTextLinked::TranslateComponent(TComponent* Component, const String& TextDomain) {
    // Kept even when there is no instance. The latest component replaces the one before, and it is
    // the one Retranslate picks up through GetComponent.
    FComponent = Component;
    if (TvxGettextInstance* instance = Instance()) instance->TranslateComponent(Component, TextDomain);
}

void TvxGetTextLinked::RetranslateComponent(TComponent* Component, const String& TextDomain) {
    TvxGettextInstance* instance = Instance();
    if (instance && Component) instance->RetranslateComponent(Component, TextDomain);
}

String TvxGetTextLinked::GetText(const String& MsgId) {
    TGnuGettextInstance* pack = Pack();
    // Without a pack the message id itself is the text, so a caller still has something to show.
    return pack ? pack->GetText(MsgId) : MsgId;
}

String TvxGetTextLinked::DGetText(const String& Domain, const String& MsgId) {
    TGnuGettextInstance* pack = Pack();
    return pack ? pack->DGetText(Domain, MsgId) : MsgId;
}

void TvxGetTextLinked::BindTextDomain(const String& Domain, const String& Directory) {
    if (TGnuGettextInstance* pack = Pack()) pack->BindTextDomain(Domain, Directory);
}

void TvxGetTextLinked::BindTextDomain(const String& Domain, const std::vector<String>& DirectoryList) {
    if (TGnuGettextInstance* pack = Pack()) pack->BindTextDomain(Domain, DirectoryList);
}

// Binds the whole directory list to each domain in turn; two domains and three directories make
// two calls with three directories each.
void TvxGetTextLinked::BindTextDomain(const std::vector<String>& DomainList, const std::vector<String>& DirectoryList) {
    for (const String& domain : DomainList)
        BindTextDomain(domain, DirectoryList);
}

void TvxGetTextLinked::TextDomain(const String& Domain) {
    if (TGnuGettextInstance* pack = Pack()) pack->TextDomain(Domain);
}

void TvxGetTextLinked::TextDomain(const std::vector<String>& DomainList) {
    if (TGnuGettextInstance* pack = Pack()) pack->TextDomain(DomainList);
}

void TvxGetTextLinked::UseLanguage(const String& LanguageCode) {
    if (TGnuGettextInstance* pack = Pack()) pack->UseLanguage(LanguageCode);
}

String TvxGetTextLinked::GetCurrentLanguage() {
    TGnuGettextInstance* pack = Pack();
    return pack ? pack->GetCurrentLanguage() : String();
}

void TvxGetTextLinked::GetListOfLanguages(const String& Domain, std::vector<String>& List) {
    // Cleared first, so the caller gets an empty list and not old entries when the pack is gone.
    List.clear();
    if (TGnuGettextInstance* pack = Pack()) pack->GetListOfLanguages(Domain, List);
}

void TvxGetTextLinked::Ignore(TObject* AnObject, const String& Name) {
    if (TGnuGettextInstance* pack = Pack()) pack->Ignore(AnObject, Name);
}

void TvxGetTextLinked::IgnoreClass(const String& IgnoreClass) {
    if (TGnuGettextInstance* pack = Pack()) pack->IgnoreClass(IgnoreClass);
}

void TvxGetTextLinked::IgnoreClassProperty(const String& IgnoreClass, const String& PropertyName) {
    if (TGnuGettextInstance* pack = Pack()) pack->IgnoreClassProperty(IgnoreClass, PropertyName);
}

void TvxGetTextLinked::GlobalIgnoreClass(const String& IgnoreClass) {
    if (TvxGettextInstance* instance = Instance()) instance->GlobalIgnoreClass(IgnoreClass);
}

void TvxGetTextLinked::GlobalIgnoreClassProperty(const String& IgnoreClass, const String& PropertyName) {
    if (TvxGettextInstance* instance = Instance()) instance->GlobalIgnoreClassProperty(IgnoreClass, PropertyName);
}

// Callback is spent by the move; Data is passed on as a bare pointer, without taking ownership
// here.
void TvxGetTextLinked::SetOnBeforeTranslateStrings(TGettextStringsCallback Callback, void* Data) {
    if (TGnuGettextInstance* pack = Pack()) pack->SetOnBeforeTranslateStrings(std::move(Callback), Data);
}

void TvxGetTextLinked::SetOnAfterTranslateStrings(TGettextStringsCallback Callback, void* Data) {
    if (TGnuGettextInstance* pack = Pack()) pack->SetOnAfterTranslateStrings(std::move(Callback), Data);
}

void TvxGetTextLinked::RegisterComponent(IvxGetText* Component, bool Retranslate) {
    if (TvxGettextInstance* instance = Instance()) instance->RegisterComponent(Component, Retranslate);
}

void TvxGetTextLinked::UnregisterComponent(IvxGetText* Component) {
    if (TvxGettextInstance* instance = Instance()) instance->UnregisterComponent(Component);
}
