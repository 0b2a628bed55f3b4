// A non-visual object on a form that keeps the user from resizing the form's window below a minimum or
// above a maximum width and height (0: no limit). Main thread only.
#pragma once

#include "platform/fmx/FMX.Types.h"

class TCommonCustomForm;

class TvxLimitSize : public TFmxObject {
  public:
    explicit TvxLimitSize(TComponent* AOwner = nullptr) : TFmxObject(AOwner) {}
    ~TvxLimitSize() override;
    TvxLimitSize(const TvxLimitSize&) = delete;
    TvxLimitSize& operator=(const TvxLimitSize&) = delete;

    // Stores the limits and applies them to the form the object sits on; false while it sits on none.
    bool SetLimit(int lMinWidth, int lMinHeight, int lMaxWidth, int lMaxHeight);
    int GetMinWidth() const { return FMinWidth; }
    int GetMinHeight() const { return FMinHeight; }
    int GetMaxWidth() const { return FMaxWidth; }
    int GetMaxHeight() const { return FMaxHeight; }
    void SetMinWidth(int v);
    void SetMinHeight(int v);
    void SetMaxWidth(int v);
    void SetMaxHeight(int v);

  protected:
    void ParentChanged() override;

  private:
    void Apply();
    void Detach();
    TCommonCustomForm* FForm = nullptr; // the form the limits were given to
    int FMinWidth = 0;
    int FMinHeight = 0;
    int FMaxWidth = 0;
    int FMaxHeight = 0;
};
