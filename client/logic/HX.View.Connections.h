// The connection quality as the main window shows it.
#pragma once

#include <cstdint>

class IViewConnections {
  public:
    // The quality bars: the rating, or -1 without a ping.
    virtual void UpdatePing(int32_t lRating) = 0;
    // Warns (once) that the connection rating stayed 0.
    virtual void ShowConnectionRating() = 0;

  protected:
    virtual ~IViewConnections() = default;
};
