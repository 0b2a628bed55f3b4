// The contact list's alert sounds: a named wave file, or the built-in sound of the alert's kind, looked for
// as given and then in the program's folder.
#pragma once

#include <functional>

#include "contacts/protocol/LQ.ActiveSettings.h"
#include "platform/rtl/Classes.h"

enum TMessageSound : uint8_t { msNone, msMessage, msChat, msNudge, msPresence };

// The built-in file of a kind: "invite.wav", "message.wav", "nudge.wav", "presence.wav"; empty for msNone.
String DefaultSoundFile(TMessageSound lSound);
// The file that plays: lFile (or the kind's built-in file) when it exists under that name, else in the
// program's folder; empty when neither exists.
String ResolveSoundFile(TMessageSound lSound, const String& lFile);
// Plays the resolved file once and returns at once; nothing when there is none.
void LQPlaySound(TMessageSound lSound, const String& lFile);

// What plays a resolved file (the common sound routine unless a test records the files instead); answers
// the previous one.
using TLQSoundPlayer = std::function<void(const String& lPath)>;
TLQSoundPlayer SetLQSoundPlayer(TLQSoundPlayer lPlayer);

// The settings index of the user's own state for alerts: online and invisible read the online values, busy
// and away their own; false for any other state, which raises no alert.
bool OwnAlertState(TState& lState);
