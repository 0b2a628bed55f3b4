// The waiting-room window.
#pragma once

#include <cstdint>

class IViewWaitingRoom {
  public:
    virtual void ShowWaitingRoom() = 0;
    virtual void CloseWaitingRoom() = 0;
    // The two counts of the server's waiting-list payload.
    virtual void Update(int32_t lFirst, int32_t lSecond) = 0;

  protected:
    virtual ~IViewWaitingRoom() = default;
};
