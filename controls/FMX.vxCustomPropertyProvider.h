// Property providers: one object that holds values several controls share, and the client each control
// keeps to follow one provider. A provider lists its clients and tells them when its values change; a
// client and its provider may be freed in either order without leaving the other a dangling reference.
#pragma once

#include <vector>

#include "platform/fmx/FMX.Controls.h"

class TvxCustomPropertyProvider;

// What a provider calls on the clients it serves.
class IPropertyProviderClient {
  public:
    // The provider's values changed.
    virtual void UpdateFromProvider() = 0;
    // The provider that serves the client from now on, or null: the provider lets go of it.
    virtual void ProviderChanged(TvxCustomPropertyProvider* lProvider) = 0;

  protected:
    ~IPropertyProviderClient() = default;
};

class TvxCustomPropertyProvider : public TFmxObject {
  public:
    using TFmxObject::TFmxObject;
    ~TvxCustomPropertyProvider() override;
    TvxCustomPropertyProvider(const TvxCustomPropertyProvider&) = delete;
    TvxCustomPropertyProvider& operator=(const TvxCustomPropertyProvider&) = delete;

    virtual int GetCount() const { return int(FClients.size()); }
    // The client, or null for an index out of range.
    virtual IPropertyProviderClient* GetItems(int AIndex) const;
    virtual void UpdateClients();
    // Lists a client once; null is ignored.
    virtual void Add(IPropertyProviderClient* AClient);
    // Tells the client it has no provider any more, then unlists it.
    virtual void Remove(IPropertyProviderClient* AClient);
    virtual void Delete(int AIndex);
    virtual void Clear();

  private:
    std::vector<IPropertyProviderClient*> FClients;
};

// Connects one control to one provider of the class TProvider. Not owned by the control's tree: the
// control holds it and frees it.
template <class TProvider> class TvxPropertyProviderClient : public TFmxObject, public IPropertyProviderClient {
  public:
    explicit TvxPropertyProviderClient(TControl* AControl) : FControl(AControl) {}
    ~TvxPropertyProviderClient() override {
        if (FProvider) FProvider->Remove(this);
    }
    TvxPropertyProviderClient(const TvxPropertyProviderClient&) = delete;
    TvxPropertyProviderClient& operator=(const TvxPropertyProviderClient&) = delete;

    TProvider* GetProvider() const { return FProvider; }
    bool GetAvailable() const { return FProvider != nullptr; }
    void SetProvider(TProvider* Value) {
        if (FProcessingSetProvider || Value == FProvider) return;
        FProcessingSetProvider = true;
        // Removing tells this client "no provider" through ProviderChanged, which clears FProvider.
        if (FProvider) FProvider->Remove(this);
        FProvider = Value;
        if (FProvider) FProvider->Add(this);
        FProcessingSetProvider = false;
    }

    void UpdateFromProvider() override {
        if (FControl) FControl->Repaint();
    }
    // Told by a provider: the old provider is not asked to unlist the client again.
    void ProviderChanged(TvxCustomPropertyProvider* lProvider) override {
        FProvider = dynamic_cast<TProvider*>(lProvider);
    }

  private:
    TControl* FControl;
    TProvider* FProvider = nullptr;
    bool FProcessingSetProvider = false;
};
