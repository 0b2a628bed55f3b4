// Chat lines read from their command element, notice durations, notification texts.
#include "contacts/logic/LQ.ChatData.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/TestSupport.h"

namespace {

// Exercises the chat records through their public members. ReadLine wraps the given parameters in
// a command element, parses it and returns the filled chat line, so a test states only the
// parameters it is about. The other tests build notices and notifications directly; the last one
// also writes a popup list to a temporary directory and reads it back.
std::unique_ptr<TChatInfo> ReadLine(const std::string& lParams) {
    TvxXmlDocument doc;
    const std::string xml =
        "<command name=\"setchatmessage\" sender=\"0a1b2c3d-0000-4000-8000-000000000001\">" + lParams + "</command>";
    doc.LoadFromXml(TBytes(xml.begin(), xml.end()));
    auto line = std::make_unique<TChatInfo>();
    line->DeserializeAPSNode(doc.GetRoot());
    return line;
}

} // namespace

TEST(StatusData, ShortDurationsCountAsSeconds) {
    // 249 and 250 sit on either side of the limit between seconds and milliseconds; 0 shows that
    // nothing is added to an empty duration.
    const std::pair<int32_t, int32_t> cases[] = {{5, 5000}, {3000, 3000}, {249, 249000}, {250, 250}, {0, 0}};
    TMemberOID bob(TGUID::NewGuid(), otAccount);
    bob.FCN = u"Bob";
    bob.FState = csAway;
    for (const auto& [given, ms] : cases) {
        SCOPED_TRACE(given);
        TStatusData d(&bob, given, u"Away");
        EXPECT_EQ(d.FDisplayDuration, ms);
        EXPECT_EQ(d.fState, csAway);
        EXPECT_EQ(d.fCN, u"Bob");
    }
}

TEST(ChatInfo, ReadsItsParametersByExactName) {
    // The capital in "Text" is deliberate: the expectation below fails if names are ever matched
    // without regard to case.
    auto line = ReadLine("<param name=\"Text\">shouted</param><param name=\"sendercn\">Bob</param>"
                         "<param name=\"nudgelist\">{A},{B},{C}</param><param name=\"messagetype\">1</param>"
                         "<param name=\"chatid\">6f1c2a3b-0000-4000-8000-00000000c4a7</param>"
                         "<param name=\"fontsize\">12</param><param name=\"bold\">true</param>");
    EXPECT_EQ(line->FText, u""); // "Text" is not "text"
    EXPECT_EQ(line->FSenderCN, u"Bob");
    EXPECT_EQ(line->FNudgeList, (std::vector<String>{u"{A}", u"{B}", u"{C}"}));
    EXPECT_EQ(line->FChatMessageType, cmtTyping);
    EXPECT_FALSE(line->FChatID.IsEmpty());
    EXPECT_EQ(line->GetFontSettings().GetSize(), 12.0f);
    EXPECT_TRUE(line->GetFontSettings().GetIsBold());
    // The sender comes from the command element's attribute, not from a param child.
    EXPECT_FALSE(line->FSender.IsEmpty());
}

TEST(NotificationData, FileOfferDescriptionIsTheDecodedFileName) {
    auto data = std::make_unique<TCommandData>();
    data->FSenderCN = u"Bob";
    // Several slashes and an encoded space make sure that only the last part is taken and that it
    // is decoded.
    data->FText = u"https://h/aps/u/download/42/annual%20report.pdf";
    TNotificationFileTransferData offer(std::move(data));
    EXPECT_EQ(offer.GetDescription(), u"annual report.pdf");
    EXPECT_EQ(offer.GetTitle(), u"Bob");
    EXPECT_EQ(offer.FURL, u"https://h/aps/u/download/42/annual%20report.pdf");
    EXPECT_FALSE(offer.IsButtonMoreVisible());

    TMessageData invite;
    invite.FMessageType = mtSubscribe;
    invite.FSenderCN = u"Carol";
    invite.FText = u"Add me";
    // Goes through the message constructor of TCommandData, so the mapping from mtSubscribe to the
    // entry type is covered too.
    TNotificationSubscriptionData request(std::make_unique<TCommandData>(&invite));
    EXPECT_EQ(request.GetDescription(), u"Add contact request");
    EXPECT_EQ(request.FIntroductionMessage, u"Add me");
    EXPECT_EQ(request.FOriginalData->FLogEntryType, leSubscriptionRequest);
}

TEST(PopupNotifyData, AnUnloadedBodyIsLoadedForTheTextAndReleasedAgain) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("lq_notify_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // This list is destroyed before the next one opens the same file, so the body read later
        // cannot come from its memory.
        TPopupList store(u"alice", UTF8Decode((dir / "a_popups.xml").string()));
        auto m = std::make_unique<TPopupInfo>();
        m->FText = u"the body";
        store.Add(std::move(m));
    }
    TPopupList store(u"alice", UTF8Decode((dir / "a_popups.xml").string()));
    TPopupInfo* m = store.GetPopupByIndex(0);
    ASSERT_NE(m, nullptr);
    // Without this starting state the test would not show that the notice loads the body itself.
    EXPECT_FALSE(m->FDataLoaded);
    TPopupNotifyData notice(m, nullptr, 4000, nullptr);
    EXPECT_EQ(notice.fText, u"the body");
    EXPECT_EQ(notice.FMessageType, mtPopup);
    // The notice keeps its own copy of the text, so releasing the body does not empty fText.
    EXPECT_FALSE(m->FDataLoaded);
    std::filesystem::remove_all(dir);
}
