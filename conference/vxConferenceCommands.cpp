// The command catalogue as data: one row per command id.
#include "conference/vxConferenceCommands.h"

#include <algorithm>

namespace {

// Answers, from one constant table, which handlers may run for an incoming command id under the
// current gate state. DecideDispatch finds the row through FindCommand, picks the gate columns
// that the row's stage uses and has Open turn each into a yes or no. Nothing here changes after
// compilation, so calls need no order and no lock. Rows are filled by position: id, direction,
// session, stage, dispatch gate, main gate. The two gates share a type, so swapping them still
// compiles. A new row belongs at its place in id order, and the test that counts the rows must
// change with it.
constexpr TvxCommandInfo cCatalogue[] = {
    {100, cdInOut, csEachNew, hsConsumed, cgAlways, cgNone},
    {103, cdInOut, csEachNew, hsConsumed, cgAlways, cgNone},
    {104, cdInOut, csEachNew, hsMain, cgNone, cgAlways},
    {105, cdIn, csNone, hsMain, cgNone, cgAlways},
    {108, cdOut, csData, hsNone, cgNone, cgNone},
    {109, cdInOut, csEachNew, hsConsumed, cgAlways, cgNone},
    {121, cdOut, csData, hsNone, cgNone, cgNone},
    {130, cdIn, csNone, hsConsumed, cgAlways, cgNone},
    {131, cdIn, csNone, hsMain, cgNone, cgAlways},
    {132, cdIn, csNone, hsMain, cgNone, cgAlways},
    {140, cdIn, csNone, hsMain, cgNone, cgAlways},
    {141, cdIn, csNone, hsMain, cgNone, cgAlways},
    {150, cdInOut, csAll, hsConsumed, cgAlways, cgNone},
    {152, cdOut, csData, hsNone, cgNone, cgNone},
    {202, cdInOut, csReplaced, hsConsumed, cgAlways, cgNone},
    {203, cdIn, csNone, hsConsumed, cgAlways, cgNone},
    {300, cdOut, csData, hsNone, cgNone, cgNone},
    {400, cdIn, csNone, hsDispatchThenMain, cgEvents, cgAlways},
    {401, cdIn, csNone, hsMain, cgNone, cgAlways},
    {402, cdInOut, csData, hsMain, cgNone, cgAlways},
    {403, cdOut, csData, hsNone, cgNone, cgNone},
    {1000, cdOut, csData, hsNone, cgNone, cgNone},
    {1001, cdOut, csData, hsNone, cgNone, cgNone},
    {1002, cdOut, csData, hsNone, cgNone, cgNone},
    {1003, cdOut, csData, hsNone, cgNone, cgNone},
    {1004, cdOut, csData, hsNone, cgNone, cgNone},
    {1005, cdIn, csNone, hsMain, cgNone, cgEvents},
    {1006, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1007, cdIn, csNone, hsMain, cgNone, cgEvents},
    {1008, cdOut, csData, hsNone, cgNone, cgNone},
    {1009, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1010, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1011, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1012, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1013, cdIn, csNone, hsMain, cgNone, cgEvents},
    {1014, cdIn, csNone, hsMain, cgNone, cgEvents},
    {1016, cdInOut, csData, hsDispatch, cgEvents, cgNone},
    {1017, cdOut, csData, hsNone, cgNone, cgNone},
    {1020, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1021, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1030, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1031, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1032, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1100, cdInOut, csAudio, hsConsumed, cgVoIP, cgNone},
    {1101, cdOut, csData, hsNone, cgNone, cgNone},
    {1102, cdOut, csData, hsNone, cgNone, cgNone},
    {1103, cdOut, csData, hsNone, cgNone, cgNone},
    {1104, cdOut, csData, hsNone, cgNone, cgNone},
    {1105, cdIn, csNone, hsMain, cgNone, cgEvents},
    {1110, cdOut, csData, hsNone, cgNone, cgNone},
    {1111, cdOut, csData, hsNone, cgNone, cgNone},
    {1112, cdOut, csData, hsNone, cgNone, cgNone},
    {1113, cdOut, csData, hsNone, cgNone, cgNone},
    {1115, cdOut, csData, hsNone, cgNone, cgNone},
    {1116, cdOut, csData, hsNone, cgNone, cgNone},
    {1117, cdOut, csData, hsNone, cgNone, cgNone},
    {1200, cdInOut, csVideo, hsDispatchThenMain, cgEvents, cgEvents},
    {1201, cdOut, csData, hsNone, cgNone, cgNone},
    {1202, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1205, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1210, cdOut, csData, hsNone, cgNone, cgNone},
    {1211, cdOut, csData, hsNone, cgNone, cgNone},
    {1220, cdOut, csData, hsNone, cgNone, cgNone},
    {1221, cdOut, csData, hsNone, cgNone, cgNone},
    {1222, cdIn, csNone, hsConsumed, cgEvents, cgNone},
    {1224, cdIn, csNone, hsConsumed, cgEvents, cgNone},
    {1300, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {1301, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {1302, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {1303, cdOut, csData, hsNone, cgNone, cgNone},
    {1310, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1311, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1312, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1313, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1314, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1330, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1335, cdIn, csNone, hsDispatch, cgEvents, cgNone},
    {1336, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1340, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1341, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1342, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1343, cdIn, csNone, hsMain, cgNone, cgEvents},
    {1344, cdIn, csNone, hsMain, cgNone, cgEvents},
    {1345, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1360, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1361, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {1362, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1363, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1364, cdInOut, csData, hsDispatch, cgEvents, cgNone},
    {1365, cdIn, csNone, hsDispatch, cgEvents, cgNone},
    {1370, cdIn, csNone, hsMain, cgNone, cgEvents},
    {1371, cdIn, csNone, hsDispatchThenMain, cgEvents, cgEvents},
    {1372, cdOut, csData, hsNone, cgNone, cgNone},
    {1373, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1380, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {1381, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1382, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {1383, cdIn, csNone, hsMain, cgNone, cgEvents},
    {1384, cdIn, csNone, hsConsumed, cgEvents, cgNone},
    {1385, cdIn, csNone, hsConsumed, cgEvents, cgNone},
    {1386, cdIn, csNone, hsConsumed, cgEvents, cgNone},
    {1387, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1390, cdIn, csNone, hsDispatchThenMain, cgEvents, cgEvents},
    {1391, cdOut, csData, hsNone, cgNone, cgNone},
    {1393, cdIn, csNone, hsMain, cgNone, cgEvents},
    {1394, cdIn, csNone, hsMain, cgNone, cgEvents},
    {1395, cdIn, csNone, hsMain, cgNone, cgEvents},
    {1396, cdIn, csNone, hsMain, cgNone, cgEvents},
    {1400, cdInOut, csData, hsDispatchThenMain, cgEvents, cgAlways},
    {1401, cdInOut, csData, hsMain, cgNone, cgAlways},
    {1402, cdOut, csData, hsNone, cgNone, cgNone},
    {1403, cdIn, csNone, hsMain, cgNone, cgAlways},
    {1404, cdInOut, csData, hsMain, cgNone, cgAlways},
    {1405, cdIn, csNone, hsMain, cgNone, cgAlways},
    {1406, cdOut, csData, hsNone, cgNone, cgNone},
    {1407, cdOut, csData, hsNone, cgNone, cgNone},
    {1408, cdIn, csNone, hsMain, cgNone, cgAlways},
    {1411, cdIn, csNone, hsMain, cgNone, cgAlways},
    {1412, cdIn, csNone, hsMain, cgNone, cgAlways},
    {1413, cdIn, csNone, hsDispatchThenMain, cgEvents, cgAlways},
    {1414, cdInOut, csData, hsMain, cgNone, cgAlways},
    {1415, cdInOut, csData, hsDispatchThenMain, cgEvents, cgAlways},
    {1420, cdOut, csData, hsNone, cgNone, cgNone},
    {1421, cdOut, csData, hsNone, cgNone, cgNone},
    {1422, cdOut, csData, hsNone, cgNone, cgNone},
    {1423, cdOut, csData, hsNone, cgNone, cgNone},
    {1424, cdOut, csData, hsNone, cgNone, cgNone},
    {1426, cdIn, csNone, hsMain, cgNone, cgAlways},
    {1427, cdOut, csData, hsNone, cgNone, cgNone},
    {1428, cdOut, csData, hsNone, cgNone, cgNone},
    {1429, cdOut, csData, hsNone, cgNone, cgNone},
    {1500, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {1502, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {1503, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1600, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1601, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1602, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {1603, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1604, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1605, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1606, cdInOut, csData, hsConsumed, cgEvents, cgNone},
    {1607, cdInOut, csData, hsMain, cgNone, cgEvents},
    {1700, cdIn, csNone, hsConsumed, cgEvents, cgNone},
    {1701, cdOut, csData, hsNone, cgNone, cgNone},
    {1800, cdIn, csNone, hsConsumed, cgEvents, cgNone},
    {1900, cdIn, csNone, hsConsumed, cgEvents, cgNone},
    {2000, cdOut, csData, hsNone, cgNone, cgNone},
    {2001, cdIn, csNone, hsMain, cgNone, cgEvents},
    {2002, cdOut, csData, hsNone, cgNone, cgNone},
    {2003, cdIn, csNone, hsMain, cgNone, cgEvents},
    {2100, cdOut, csData, hsNone, cgNone, cgNone},
    {2101, cdOut, csData, hsNone, cgNone, cgNone},
    {2102, cdOut, csData, hsNone, cgNone, cgNone},
    {2200, cdOut, csData, hsNone, cgNone, cgNone},
    {2300, cdIn, csNone, hsMain, cgNone, cgEvents},
    {2301, cdIn, csNone, hsMain, cgNone, cgEvents},
    {2302, cdInOut, csData, hsDispatch, cgEvents, cgNone},
    {2410, cdOut, csData, hsNone, cgNone, cgNone},
    {2411, cdOut, csData, hsNone, cgNone, cgNone},
    {2417, cdOut, csData, hsNone, cgNone, cgNone},
    {2418, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {2419, cdOut, csData, hsNone, cgNone, cgNone},
    {2500, cdOut, csData, hsNone, cgNone, cgNone},
    {2501, cdOut, csData, hsNone, cgNone, cgNone},
    {2502, cdIn, csNone, hsMain, cgNone, cgEvents},
    {2503, cdIn, csNone, hsMain, cgNone, cgEvents},
    {2504, cdOut, csData, hsNone, cgNone, cgNone},
    {2505, cdIn, csNone, hsDispatch, cgEvents, cgNone},
    {2506, cdOut, csData, hsNone, cgNone, cgNone},
    {2507, cdIn, csNone, hsDispatch, cgEvents, cgNone},
    {2508, cdOut, csData, hsNone, cgNone, cgNone},
    {2509, cdOut, csData, hsNone, cgNone, cgNone},
    {2510, cdOut, csData, hsNone, cgNone, cgNone},
    {2600, cdIn, csNone, hsConsumed, cgEvents, cgNone},
    {2700, cdIn, csNone, hsConsumed, cgEvents, cgNone},
    {2800, cdOut, csData, hsNone, cgNone, cgNone},
    {2801, cdIn, csNone, hsConsumed, cgEvents, cgNone},
    {2900, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {2901, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {2902, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {3000, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {3001, cdInOut, csData, hsDispatchThenMain, cgEvents, cgEvents},
    {3100, cdInOut, csData, hsDispatch, cgEvents, cgNone},
    {3101, cdOut, csData, hsNone, cgNone, cgNone},
    {3900, cdInOut, csData, hsMain, cgNone, cgEvents},
};

// Compares each row with its predecessor at compile time. Ids must rise strictly, so a duplicate
// fails just as a misplaced row does: with two rows for 1500, the search would return the first
// and the second would never take effect.
constexpr bool Ascending() {
    // Starts at 1 because each step looks back at row i - 1; a table with a single row has no pair
    // to compare and counts as ordered.
    for (size_t i = 1; i < std::size(cCatalogue); ++i)
        if (cCatalogue[i - 1].Id >= cCatalogue[i].Id) return false;
    return true;
}
// Turns a wrong order into a build error. Otherwise the table would compile and the search could
// miss an id that is present, which DecideDispatch would then treat as unknown and leave
// unhandled.
static_assert(Ascending(), "the catalogue is looked up by binary search");

// Turns a gate into a plain yes or no for the state passed in. The caller supplies both flags on
// each call and nothing is remembered, so a change of Events or of the audio sources counts from
// the next decision on.
bool Open(TCommandGate lGate, bool lEvents, bool lVoIP) {
    switch (lGate) {
    case cgAlways:
        return true;
    case cgEvents:
        return lEvents;
    case cgVoIP:
        // VoIP alone is not enough. For 1100, the one row with this gate, Events false and VoIP
        // true gives false, just as Events true and VoIP false does.
        return lEvents && lVoIP;
    // Leaves the switch for the shared return below, so a stage that does not exist can never run.
    // There is no default label, which lets a compiler that checks enum switches point out a gate
    // added later without a case.
    case cgNone:
        break;
    }
    return false;
}

} // namespace

// The span is a view of the static table, not a copy: it stays valid for the whole run, and
// callers have nothing to free and cannot write through it.
std::span<const TvxCommandInfo> CommandCatalogue() {
    return cCatalogue;
}

// Binary search over the table, at most eight comparisons for its present size. The pointer refers
// to the static row itself, so it may be kept and must not be deleted. Callers have to check for
// null before using it, as DecideDispatch does.
const TvxCommandInfo* FindCommand(uint16_t lCommand) {
    // Finds the first row whose id is not below lCommand, which need not be a match: 7 lands on
    // the row of 100, and 1015 on the row of 1016.
    const auto it = std::lower_bound(std::begin(cCatalogue), std::end(cCatalogue), lCommand,
                                     [](const TvxCommandInfo& e, uint16_t id) { return e.Id < id; });
    // The end test has to come first, because an id above the last row, such as 4000, leaves the
    // iterator past the table, where reading Id would be invalid. The id comparison then rejects a
    // neighbour, so 1015 gives null rather than the entry of 1016.
    return it != std::end(cCatalogue) && it->Id == lCommand ? &*it : nullptr;
}

// Works out the decision only; running the handlers is left to the caller. The row's stage selects
// which gate columns are read, and a gate in a column the stage does not use is ignored. For
// example, 400 with Events off gives no dispatch part but a main part, because its gates are
// cgEvents and cgAlways; with Events on, both parts run.
TvxDispatchDecision DecideDispatch(uint16_t lCommand, bool lEvents, bool lVoIP) {
    TvxDispatchDecision d;
    const TvxCommandInfo* e = FindCommand(lCommand);
    // All flags start out false, so an unknown id such as 7 gets the same answer as an
    // outgoing-only command: nothing runs and nothing is reported as consumed.
    if (!e) return d;
    switch (e->Stage) {
    // Both flags take one gate result and so cannot disagree. For 1100, Events and VoIP both true
    // set the two of them; with VoIP false neither is set.
    case hsConsumed:
        // A consumed command whose gate is shut is not handled here and, having no main part, is dropped.
        d.RunDispatch = d.Consumed = Open(e->DispatchGate, lEvents, lVoIP);
        break;
    case hsDispatch:
        // Consumed stays false even when the handler runs, since here the handler's own result
        // decides whether the command counts as handled.
        d.RunDispatch = Open(e->DispatchGate, lEvents, lVoIP);
        break;
    case hsMain:
        // The dispatch flags stay false, so nothing happens on the session's thread. For 1503 with
        // Events off this flag is false too, and the message is not handled at all.
        d.RunMain = Open(e->MainGate, lEvents, lVoIP);
        break;
    case hsDispatchThenMain:
        // The two gates are evaluated separately, so a shut dispatch gate does not stop the main
        // part. Taking one result for both would lose 1415 on the main thread while Events is off.
        d.RunDispatch = Open(e->DispatchGate, lEvents, lVoIP);
        // True means only that the main part is allowed. As Consumed is false for this stage, the
        // dispatch handler, where it runs, can still keep the command from being passed on.
        d.RunMain = Open(e->MainGate, lEvents, lVoIP);
        break;
    // Outgoing-only commands end here: if one arrives, as 108 does in the gate test, it gets the
    // all-false decision whatever the flags are.
    case hsNone:
        break;
    }
    return d;
}
