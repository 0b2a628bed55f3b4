// Feeds arbitrary commands, as the meeting server sends them, to a new engine that is never connected: each
// command goes to the engine's session handlers as a session's dispatch thread would hand it over and then
// the main thread, and the main loop is served after each. Nothing reaches the network: the engine has no
// server address, and the command that opens the media sessions (to the data session's server) is left out.
//
// Input: one mode byte (bit 0: events off; bit 1: a command comes on the data, audio or video session by its
// id modulo 3, else on the data session), then commands in a plain framing: id and length (16 bits each,
// little-endian) and the payload. The checksummed wire framing has a target of its own (frame_reader); here
// mutations must reach the handlers.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "conference/vxConference.h"
#include "fuzz/OffscreenFuzz.h"
#include "net/vxSocketTCP.h"
#include "share/annotation/vxAnnotator.h"

namespace {

// The server's 1415 makes the engine open its audio and video sessions.
constexpr uint16_t cConferenceEnter = 1415;

void Deliver(TvxConference& lEngine, TvxTCPSession& lSession, uint16_t lCommand, const TBytes& lData) {
    bool handled = false;
    lEngine.OnTCPDispatch(&lSession, lData, lCommand, handled);
    if (!handled) lEngine.OnTCPSynchronizedDispatch(&lSession, lData, lCommand);
    ProcessMessages();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOffscreenFuzz();
    if (size == 0 || size > 1 << 17) return 0;
    const uint8_t mode = data[0];
    // The sessions outlive the engine's handlers only until Close hands them to the clean-up thread.
    TvxTCPSession* sessions[] = {new TvxTCPSession(tcpData), new TvxTCPSession(tcpAudio), new TvxTCPSession(tcpVideo)};
    {
        TvxConference engine;
        engine.SetDN(u"cn=fuzz,o=example");
        engine.SetCN(u"Fuzz");
        engine.SetEvents(!(mode & 1));
        engine.GetShares().SetAnnotatorMaker(AnnotatorMaker());
        for (size_t at = 1; at + 4 <= size;) {
            const uint16_t command = uint16_t(data[at] | data[at + 1] << 8);
            const size_t length = std::min<size_t>(size_t(data[at + 2] | data[at + 3] << 8), size - at - 4);
            const TBytes payload(data + at + 4, data + at + 4 + length);
            at += 4 + length;
            if (command == cConferenceEnter) continue;
            Deliver(engine, *sessions[command % 3 == 0 || !(mode & 2) ? 0 : command % 3], command, payload);
        }
        ProcessMessages();
    }
    for (TvxTCPSession* s : sessions)
        s->Close();
    ProcessMessages();
    return 0;
}
