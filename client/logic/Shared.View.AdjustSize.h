// A view that fits its size to its content.
#pragma once

class IViewAdjustSize {
  public:
    virtual void AdjustSize() = 0;

  protected:
    virtual ~IViewAdjustSize() = default;
};
