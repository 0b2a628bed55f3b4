/*
 * Turns an alert's kind and an optional file name into a path and plays it through one
 * process-wide player slot. LQPlaySound asks ResolveSoundFile, which falls back on
 * DefaultSoundFile, and stays silent when the path comes back empty. Apart from that,
 * OwnAlertState maps the user's own presence to the state whose alert settings apply.
 */
#include "contacts/logic/LQ.Logic.Sound.h"

#include "common/vxCommonSystem.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Built on first use and empty until SetLQSoundPlayer fills it; while it is empty, LQPlaySound
// uses PlaySoundFile.
TLQSoundPlayer& Player() {
    static TLQSoundPlayer player;
    return player;
}

} // namespace

String DefaultSoundFile(TMessageSound lSound) {
    switch (lSound) {
    case msMessage:
        return u"invite.wav";
    case msChat:
        return u"message.wav";
    case msNudge:
        return u"nudge.wav";
    case msPresence:
        return u"presence.wav";
    default:
        return {};
    }
}

// The built-in file stands in for an empty name only. If lFile is "ring.wav" and neither place has
// it, the result is empty, not the kind's own sound.
String ResolveSoundFile(TMessageSound lSound, const String& lFile) {
    const String name = lFile.empty() ? DefaultSoundFile(lSound) : lFile;
    if (name.empty()) return {};
    if (FileExists(name)) return name;
    const String inFolder = IncludeTrailingPathDelimiter(ExtractFilePath(ParamStr(0))) + name;
    return FileExists(inFolder) ? inFolder : String();
}

void LQPlaySound(TMessageSound lSound, const String& lFile) {
    GuardedRoutine(u"PlaySound", [&] {
        const String path = ResolveSoundFile(lSound, lFile);
        if (path.empty()) return;
        if (Player())
            Player()(path);
        else
            PlaySoundFile(path);
    });
}

TLQSoundPlayer SetLQSoundPlayer(TLQSoundPlayer lPlayer) {
    // After the swap the parameter holds the previous player, which a caller can pass back to
    // restore it.
    std::swap(Player(), lPlayer);
    return lPlayer;
}

bool OwnAlertState(TState& lState) {
    switch (MyAccountLogic().GetSelfState()) {
    case csOnline:
    case csInvisible:
        lState = stOnline;
        return true;
    case csBusy:
        lState = stBusy;
        return true;
    case csAway:
        lState = stAway;
        return true;
    default:
        return false;
    }
}
