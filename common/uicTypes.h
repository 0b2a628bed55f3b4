// State of a participant of the outside call provider's audio; travels as its ordinal.
#pragma once

#include <cstdint>

enum TicState : uint8_t {
    stUnknown,
    stDialing,
    stRinging,
    stAnswered,
    stJoining,
    stDisconnecting,
    stDisconnected,
    stConnected,
    stDialOutFailed
};
