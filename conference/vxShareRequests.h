// What the engine keeps for the share requests of the live-share frame: the layered-window capture option,
// which annotation mode turns on for a while and gives back afterwards, unless the user chose it meanwhile.
#pragma once

#include "common/vxClassesGenerics.h"

class IvxLiveShares;

// Main thread only. The value lives with the live shares; without them it reads False and writes nowhere.
class TvxCaptureLayeredWindowsAccessor : public TvxRestorableAccessorWithPriority<bool> {
  public:
    void Init(IvxLiveShares* lLiveShares) { FLiveShares = lLiveShares; }
    bool GetValue() override;

  protected:
    void ApplyValue(const bool& Value) override;

  private:
    IvxLiveShares* FLiveShares = nullptr; // not owned
};
