#include "client/model/HX.MainWindow.Close.h"

#include <gtest/gtest.h>

#include "client/logic/testing/RecordingViews.h"
#include "common/Shared.Settings.h"
#include "common/vxTestScopes.h"
#include "testing/TestSupport.h"

namespace {

String Join(const std::vector<String>& lLines) {
    String all;
    for (const String& line : lLines)
        all += line + u"\n";
    return all;
}

constexpr const char16_t* cAsk = u"Dialog.TaskMessageDlgWithVerification";

struct MainWindowCloseQuery : ::testing::Test {
    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    TFakeViews Views;

    static TCloseQueryFacts Host() { return {false, true, false, true}; }
    TXMLHXSettings& HXSettings() {
        TXMLHXSettings* settings = GetHXSettings();
        EXPECT_NE(settings, nullptr);
        return *settings;
    }
    bool Stored() { return HXSettings().GetEndMeetingVerification().GetValue(); }

    // An answer to the question with the check box ticked or not: the step that follows and what is stored.
    struct TCase {
        int32_t Answer;
        bool Ticked;
        TCloseQueryStep Step;
        bool Stored;
    };
    template <size_t N> void Answer(const TCloseQueryFacts& lFacts, const TCase (&lCases)[N]) {
        for (const TCase& c : lCases) {
            HXSettings().GetEndMeetingVerification().SetValue(false);
            Views.Journal.Clear();
            Views.Journal.Answer(cAsk, c.Answer, {c.Ticked});
            EXPECT_EQ(AskCloseQuery(lFacts, Views.Dialog, &HXSettings()), c.Step) << c.Answer << c.Ticked;
            EXPECT_EQ(Stored(), c.Stored) << c.Answer << c.Ticked;
        }
    }
};

TEST_F(MainWindowCloseQuery, TheHostsAnswersDecideAndTheTickIsKeptOnLeaveEndAndAnOutsideClose) {
    const TCase cases[] = {
        {100, true, TCloseQueryStep::StopThenClose, true},
        {100, false, TCloseQueryStep::StopThenClose, false},
        {101, false, TCloseQueryStep::EndMeetingThenStop, false},
        {8, true, TCloseQueryStep::StopThenClose, true},
        {102, true, TCloseQueryStep::Refuse, false},
        {2, true, TCloseQueryStep::Refuse, false},
    };
    Answer(Host(), cases);
    // The question as the host sees it: unticked at first, three custom buttons, no common ones.
    EXPECT_TRUE(Views.Journal.Has(
        String(cAsk) + u"(4, Leave or End Meeting, If you leave the meeting, it is left open so that other attendees "
                       u"can continue the meeting.\r\nIf you end the meeting, all attendees will be expelled from the "
                       u"meeting., Don't ask this again, false, [Leave Meeting|End Meeting|Cancel], [], 4, 0)"))
        << UTF8Encode(Join(Views.Journal.Lines()));
}

// A participant (or presenter) in an open meeting is asked whether to leave; the tick is the host's setting too.
TEST_F(MainWindowCloseQuery, AParticipantInTheMeetingIsAskedAndTheTickIsKeptOnLeaveAndAnOutsideClose) {
    const TCloseQueryFacts participant{false, true, false, false, true};
    const TCase cases[] = {
        {100, true, TCloseQueryStep::StopThenClose, true}, {100, false, TCloseQueryStep::StopThenClose, false},
        {8, true, TCloseQueryStep::StopThenClose, true},   {101, true, TCloseQueryStep::Refuse, false}, // Cancel
        {2, true, TCloseQueryStep::Refuse, false},
    };
    Answer(participant, cases);
    EXPECT_TRUE(Views.Journal.Has(String(cAsk) + u"(4, Leave Meeting, Are you sure you want to leave the meeting?, "
                                                 u"Don't ask this again, false, [Leave Meeting|Cancel], [], 4, 0)"))
        << UTF8Encode(Join(Views.Journal.Lines()));
    // Ticked, the participant leaves without a question.
    Views.Journal.Clear();
    HXSettings().GetEndMeetingVerification().SetValue(true);
    EXPECT_EQ(AskCloseQuery(participant, Views.Dialog, &HXSettings()), TCloseQueryStep::StopThenClose);
    EXPECT_EQ(Views.Journal.Count(cAsk), 0);
}

TEST_F(MainWindowCloseQuery, OnceTickedTheHostIsNeverAskedAgainAndLeaves) {
    Views.Journal.Answer(cAsk, 100, {true});
    EXPECT_EQ(AskCloseQuery(Host(), Views.Dialog, &HXSettings()), TCloseQueryStep::StopThenClose);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(AskCloseQuery(Host(), Views.Dialog, &HXSettings()), TCloseQueryStep::StopThenClose);
    EXPECT_EQ(Views.Journal.Count(cAsk), 1);
}

TEST_F(MainWindowCloseQuery, NobodyElseIsAskedAndAClosingWindowRefusesEveryRequest) {
    struct TCase {
        TCloseQueryFacts Facts;
        TCloseQueryStep Step;
    };
    const TCase cases[] = {
        {{true, true, false, true}, TCloseQueryStep::Refuse},          // a second close while closing
        {{true, false, true, false}, TCloseQueryStep::Refuse},         // even forced, even without engine
        {{false, false, false, true}, TCloseQueryStep::AllowNow},      // no engine: nothing to stop
        {{false, true, false, false}, TCloseQueryStep::StopThenClose}, // participant whose meeting ended
        {{false, true, true, true}, TCloseQueryStep::StopThenClose},   // forced host
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AskCloseQuery(c.Facts, Views.Dialog, &HXSettings()), c.Step);
    EXPECT_EQ(Views.Journal.Count(cAsk), 0);
    // Without a settings record the host is asked and nothing is stored.
    Views.Journal.Answer(cAsk, 100, {true});
    EXPECT_EQ(AskCloseQuery(Host(), Views.Dialog, nullptr), TCloseQueryStep::StopThenClose);
    EXPECT_FALSE(Stored());
}

} // namespace
