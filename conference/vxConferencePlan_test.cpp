// The pure parts of the engine: the command catalogue's gates, the race's plan, the ping list and rating.
#include <gtest/gtest.h>

#include "conference/vxConferenceCommands.h"
#include "conference/vxConferenceRace.h"
#include "conference/vxPingList.h"

TEST(CommandCatalogue, GatesDecideWhichStagesRun) {
    struct TCase {
        uint16_t Command;
        bool Events, VoIP;
        bool Dispatch, Consumed, Main;
    } const cases[] = {
        // the handshake, keep-alive and session switch run whatever Events is
        {100, false, false, true, true, false},
        {103, false, false, true, true, false},
        {104, false, false, false, false, true},
        {105, false, false, false, false, true},
        {109, false, false, true, true, false},
        {150, false, false, true, true, false},
        {202, false, false, true, true, false},
        {203, false, false, true, true, false},
        {130, false, false, true, true, false},
        {141, false, false, false, false, true},
        // waiting list and meeting commands: the dispatch part needs Events, the main part does not
        {400, false, false, false, false, true},
        {400, true, false, true, false, true},
        {1415, false, false, false, false, true},
        {1401, false, false, false, false, true},
        // a chat message is not handled at all while Events is off
        {1503, false, false, false, false, false},
        {1503, true, false, false, false, true},
        // voice packets only with VoIP among the audio sources
        {1100, true, false, false, false, false},
        {1100, true, true, true, true, false},
        {1100, false, true, false, false, false},
        // accepted and ignored
        {1222, true, false, true, true, false},
        {1224, true, false, true, true, false},
        // the video packet's handler decides itself
        {1200, true, false, true, false, true},
        // outgoing only, and unknown ids
        {108, true, true, false, false, false},
        {7, true, true, false, false, false},
    };
    for (const TCase& c : cases) {
        const TvxDispatchDecision d = DecideDispatch(c.Command, c.Events, c.VoIP);
        EXPECT_EQ(d.RunDispatch, c.Dispatch) << c.Command << " events " << c.Events;
        EXPECT_EQ(d.Consumed, c.Consumed) << c.Command << " events " << c.Events;
        EXPECT_EQ(d.RunMain, c.Main) << c.Command << " events " << c.Events;
    }
}

TEST(CommandCatalogue, SessionsOfOutgoingCommands) {
    EXPECT_EQ(CommandCatalogue().size(), 185u);
    EXPECT_EQ(FindCommand(1100)->Session, csAudio);
    EXPECT_EQ(FindCommand(1200)->Session, csVideo);
    EXPECT_EQ(FindCommand(150)->Session, csAll);
    EXPECT_EQ(FindCommand(1503)->Session, csData);
    EXPECT_EQ(FindCommand(1), nullptr); // the session layer's own bandwidth test
}

TEST(ConnectionRace, PortList) {
    EXPECT_EQ(ParsePortList(u"80, 80, abc, 0, 70000, 443"), (std::vector<int>{80, 443}));
    EXPECT_TRUE(ParsePortList(u"").empty());
    EXPECT_TRUE(ParsePortList(u",,-1").empty());
    EXPECT_EQ(ParsePortList(u"8080,1,65535"), (std::vector<int>{8080, 1, 65535}));
}

TEST(ConnectionRace, WavesOf443And8080And80) {
    const std::vector<TRaceAttempt> expected = {
        {443, 0, rkDirect, true, false},     {443, 0, rkAuto, true, false},       {8080, 5000, rkDirect, true, false},
        {443, 6000, rkAuto, true, false},    {8080, 6250, rkAuto, true, false},   {443, 6500, rkAuto, true, false},
        {8080, 6750, rkAuto, true, false},   {443, 7000, rkTunnel, true, false},  {8080, 7250, rkTunnel, true, false},
        {443, 7500, rkSOCKS4, true, false},  {8080, 7750, rkSOCKS4, true, false}, {443, 8000, rkSOCKS5, true, false},
        {8080, 8250, rkSOCKS5, true, false}, {80, 8500, rkTunnel, false, true},
    };
    EXPECT_EQ(PlanConnectionRace({443, 8080, 80}, true, false), expected);
}

TEST(ConnectionRace, OtherPlans) {
    // Only port 80: one attempt at once, plain and able to upgrade.
    EXPECT_EQ(PlanConnectionRace({80}, true, false), (std::vector<TRaceAttempt>{{80, 0, rkTunnel, false, true}}));
    // A proxy script adds its wave before the automatic ones; direct ports are 1000 ms apart.
    const auto pac = PlanConnectionRace({9000, 9001}, true, true);
    ASSERT_EQ(pac.size(), 2u + 2u * 6u);
    EXPECT_EQ(pac[1], (TRaceAttempt{9001, 1000, rkDirect, true, false}));
    EXPECT_EQ(pac[2], (TRaceAttempt{9000, 2000, rkPAC, true, false}));
    EXPECT_EQ(pac[4], (TRaceAttempt{9000, 2500, rkAuto, true, false}));
    // Without automatic proxy handling every port starts at once with the engine's own proxy.
    EXPECT_EQ(PlanConnectionRace({80, 443}, false, true),
              (std::vector<TRaceAttempt>{{80, 0, rkManual, false, true}, {443, 0, rkManual, true, false}}));
    EXPECT_TRUE(PlanConnectionRace({}, true, true).empty());
}

TEST(PingList, FirstSampleAboveLimitIgnored) {
    TvxPingList l;
    l.Add(700);
    EXPECT_EQ(l.GetCount(), 0);
    EXPECT_EQ(l.CalculateAverage(-1), -1);
    l.Add(599);
    l.Add(700); // only a first sample is checked
    EXPECT_EQ(l.GetCount(), 2);
}

TEST(PingList, AveragesAndList) {
    TvxPingList l;
    for (int v : {10, 20, 30})
        l.Add(v);
    EXPECT_EQ(l.CalculateAverage(-1), 20);
    EXPECT_EQ(l.CalculateAverage(2), 25);
    EXPECT_EQ(l.CalculateAverage(0), -1);
    EXPECT_EQ(l.CalculateAverage(100), 20);
    EXPECT_EQ(l.GetPings(), std::vector<int32_t>{20});

    TvxPingList two;
    two.Add(10);
    two.Add(30);
    EXPECT_EQ(two.CalculateAverage(-1), 20);

    TvxPingList same;
    same.Add(7);
    same.Add(7);
    EXPECT_EQ(same.GetPings(), std::vector<int32_t>{7}); // smallest and largest are one slot
}

TEST(PingList, RingDropsOldestAndOutliers) {
    TvxPingList l;
    l.Add(500);
    for (int i = 0; i < 30; ++i)
        l.Add(10);
    EXPECT_EQ(l.GetCount(), 30);
    EXPECT_EQ(l.CalculateAverage(-1), 10);
    EXPECT_EQ(l.CalculateAverage(30), 10);

    // One far sample among steady ones is left out of the mean.
    TvxPingList o;
    for (int i = 0; i < 20; ++i)
        o.Add(20 + i % 3);
    o.Add(400);
    EXPECT_EQ(o.FMean, 20);
    EXPECT_LE(o.FStdDev, 1);
}

TEST(PingList, Rating) {
    const std::pair<int, int> cases[] = {{0, 5},   {40, 5},  {41, 4},  {60, 4},  {61, 3},  {100, 3},
                                         {101, 2}, {140, 2}, {141, 1}, {190, 1}, {191, 0}, {-1, 0}};
    for (auto [ping, rating] : cases)
        EXPECT_EQ(GetPingRating(ping), rating) << ping;
}
