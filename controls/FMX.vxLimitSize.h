// A non-visual object on a form that keeps the user from resizing the form's window below a minimum or
// above a maximum width and height (0: no limit), through a platform limiter found as a service.
// Main thread only.
#pragma once

#include <memory>

#include "platform/fmx/FMX.Types.h"

class TCommonCustomForm;

// A form stands for its window: the platform keeps a form's limits on whatever window it has now or
// gets later.
using TLimitSizeHandle = TCommonCustomForm*;

class ILimitSize {
  public:
    virtual ~ILimitSize() = default;
    virtual bool SetLimit(TLimitSizeHandle lHandle, int lMinWidth, int lMinHeight, int lMaxWidth, int lMaxHeight) = 0;
    virtual void RemoveHandleEvent() = 0;
    virtual bool SetHandleEvent(TLimitSizeHandle lHandle) = 0;
};

class ILimitSizeFactory {
  public:
    virtual ~ILimitSizeFactory() = default;
    virtual std::shared_ptr<ILimitSize> CreateLimitSize() = 0;
};

class TvxLimitSizeFactory : public ILimitSizeFactory {
  public:
    std::shared_ptr<ILimitSize> CreateLimitSize() override = 0;
};

// The platform service: this platform's factory unless replaced (null: a platform without limiters).
std::shared_ptr<ILimitSizeFactory> LimitSizeFactoryService();
void SetLimitSizeFactoryService(std::shared_ptr<ILimitSizeFactory> lFactory);
// The factory of this platform's limiters (FMX.vxLimitSize.Linux).
std::shared_ptr<ILimitSizeFactory> CreatePlatformLimitSizeFactory();

class TvxLimitSize : public TFmxObject {
  public:
    explicit TvxLimitSize(TComponent* AOwner = nullptr);
    ~TvxLimitSize() override;
    TvxLimitSize(const TvxLimitSize&) = delete;
    TvxLimitSize& operator=(const TvxLimitSize&) = delete;

    // Stores the limits and hands them to the form the object sits on; false while it sits on none or
    // without a platform limiter.
    bool SetLimit(int lMinWidth, int lMinHeight, int lMaxWidth, int lMaxHeight);
    bool SetHandleEvent(TLimitSizeHandle lHandle);
    void RemoveHandleEvent();
    int GetMinWidth() const { return FMinWidth; }
    int GetMinHeight() const { return FMinHeight; }
    int GetMaxWidth() const { return FMaxWidth; }
    int GetMaxHeight() const { return FMaxHeight; }
    void SetMinWidth(int v);
    void SetMinHeight(int v);
    void SetMaxWidth(int v);
    void SetMaxHeight(int v);

  protected:
    // The limits follow the object to the form it is put on.
    void ParentChanged() override;

  private:
    std::shared_ptr<ILimitSize> FLimitSize;
    int FMinHeight = 0;
    int FMaxWidth = 0;
    int FMinWidth = 0;
    int FMaxHeight = 0;
};
