// The engine's command catalogue: every command id it sends or handles, the session it travels on, where an
// incoming one is handled and under which gate; and the dispatch decision that follows from them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

enum TCommandDirection : uint8_t { cdIn, cdOut, cdInOut };
// The session an outgoing command is sent on.
enum TCommandSession : uint8_t {
    csNone,     // incoming only
    csData,     // tcpData
    csAudio,    // tcpAudio
    csVideo,    // tcpVideo
    csAll,      // each connected session (the keep-alive)
    csEachNew,  // each new session, during its handshake
    csReplaced, // the session a replacement displaced
};
// Where an incoming command is handled.
enum TCommandStage : uint8_t {
    hsNone,             // never handled (outgoing only)
    hsConsumed,         // on the session's dispatch thread, which reports it as handled
    hsDispatch,         // on the dispatch thread, whose handler decides whether it is handled
    hsMain,             // on the main thread
    hsDispatchThenMain, // first on the dispatch thread, then on the main thread with the same payload
};
// Under which condition a stage runs.
enum TCommandGate : uint8_t {
    cgNone,   // the stage does not exist
    cgAlways, // whatever Events is
    cgEvents, // only while Events is True
    cgVoIP,   // only while Events is True and VoIP is among the meeting's audio sources
};

struct TvxCommandInfo {
    uint16_t Id;
    TCommandDirection Direction;
    TCommandSession Session;
    TCommandStage Stage;
    TCommandGate DispatchGate;
    TCommandGate MainGate;
};

// The whole catalogue, in ascending id order.
std::span<const TvxCommandInfo> CommandCatalogue();
// The entry of an id; nothing for an id the engine does not know.
const TvxCommandInfo* FindCommand(uint16_t lCommand);

// What the engine does with one incoming command, given the gates' state.
struct TvxDispatchDecision {
    bool RunDispatch = false; // the dispatch-thread handler runs
    bool Consumed = false;    // the dispatch thread reports it handled whatever its handler did
    bool RunMain = false;     // the main-thread handler runs (when the dispatch thread passes it on)
};
TvxDispatchDecision DecideDispatch(uint16_t lCommand, bool lEvents, bool lVoIP);
