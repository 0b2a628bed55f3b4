// Chats: the chat list, the chat payloads and the engine's handling of the server's chat commands.
#include "conference/vxConferenceChats.h"

#include <gtest/gtest.h>

#include "common/vxCommonZLib.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxEngineTestFixture.h"
#include "testing/ExpectLoggedExceptions.h"

namespace {

// Checks the chat list and the chat payloads on their own, then the engine's chat commands against
// a test server. An engine test connects first and uses the returned session for everything the
// server sends or receives. It then calls Watch, so that later events are written to Seen and Rtf,
// and waits for a total number of events before comparing entries. Those counts run from the start
// of the test, not from the previous wait.
TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

// Kept uncompressed, so the tests compare the text after inflating and do not depend on the exact
// compressed bytes.
const TBytes cRtf = Bytes("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 Hello\\par}");

} // namespace

TEST(ConferenceChats, DNsIgnoreCaseAndStayOrdered) {
    TConferenceChats chats;
    EXPECT_TRUE(chats.Add(u"chat-B", u"Second", u"cn=bob"));
    EXPECT_TRUE(chats.Add(u"chat-a", u"First", u"cn=ada"));
    EXPECT_TRUE(chats.Add(u"Chat-C", u"Third", u"cn=cy"));
    // A second announcement of a known chat changes nothing.
    EXPECT_FALSE(chats.Add(u"CHAT-A", u"Renamed", u"cn=eve"));
    // The refused Add must leave both the name and the stored spelling of the DN alone; the list
    // below still shows chat-a, not CHAT-A.
    EXPECT_EQ(chats.GetCN(u"CHAT-a"), u"First");
    EXPECT_EQ(chats.GetOwner(u"chat-b"), u"cn=bob");
    // An unknown DN yields an empty string, so a caller cannot tell it from a chat whose name is
    // empty.
    EXPECT_EQ(chats.GetCN(u"nothing"), u"");
    // A comparison by character code would give Chat-C, chat-B, chat-a, since capitals come before
    // small letters; the expected order therefore proves that sorting ignores case too.
    EXPECT_EQ(chats.GetDNs()->GetCommaText(), u"chat-a,chat-B,Chat-C");

    EXPECT_TRUE(chats.Delete(u"CHAT-B"));
    EXPECT_FALSE(chats.Delete(u"chat-b"));
    EXPECT_EQ(chats.GetOwner(u"chat-b"), u"");
    chats.DeleteAll();
    EXPECT_EQ(chats.GetDNs()->GetCount(), 0);
}

TEST(ConferenceChats, PayloadsCarryTheirKeys) {
    const TChatOpenData open{u"c1", u"Ada; Bob", u"cn=ada", true, false, true, u"cn=ada;cn=bob"};
    // Reading by raw key number pins the wire format; a round trip alone would still pass if
    // ToData and FromData shared a wrong key.
    const TvxExtensibleStringGetter request(open.ToData());
    EXPECT_EQ(request.GetUnicodeString(2200), u"c1");
    EXPECT_EQ(request.GetUnicodeString(2201), u"Ada; Bob");
    EXPECT_EQ(request.GetUnicodeString(2202), u"cn=ada");
    EXPECT_TRUE(request.GetBoolean(2207));
    EXPECT_FALSE(request.GetBoolean(2208));
    EXPECT_TRUE(request.GetBoolean(2209));
    EXPECT_EQ(request.GetUnicodeString(2210), u"cn=ada;cn=bob");
    // The audience's copy names the chat and its owner only.
    const TvxExtensibleStringGetter announcement(open.ToAnnouncement());
    EXPECT_EQ(announcement.GetUnicodeString(2201), u"Ada; Bob");
    // Presence is tested rather than value, so a flag written as false would fail here as well.
    for (int32_t key : {2207, 2208, 2209, 2210})
        EXPECT_FALSE(announcement.GetTypeExist(key)) << key;

    const TChatTextData text{u"c1", u"cn=ada", u"Ada", u"Hello", CompressBytes(cRtf)};
    const TChatTextData back = TChatTextData::FromData(text.ToData());
    EXPECT_EQ(back.ChatDN, u"c1");
    EXPECT_EQ(back.UserDN, u"cn=ada");
    EXPECT_EQ(back.UserCN, u"Ada");
    EXPECT_EQ(back.Text, u"Hello");
    // The payload carries RtfData as given: compression happens before ToData and inflation after
    // FromData, never inside them.
    EXPECT_EQ(DecompressBytes(back.RtfData), cRtf);
    EXPECT_EQ(ChatDNOf(ChatCloseData(u"c1")), u"c1");
}

namespace {

class ChatEngineTest : public vxtest::EngineFixture {
  protected:
    void Watch() {
        Engine->OnChatAdd = [this](TObject*, const String& dn) {
            // The name is looked up inside the handler, so the entry records what the list held at
            // the moment of the event.
            Seen.push_back(u"add " + dn + u" " + Engine->GetChatCN(dn));
        };
        Engine->OnChatDelete = [this](TObject*, const String& dn) {
            Seen.push_back(u"delete " + dn + u" " + Engine->GetChatCN(dn));
        };
        Engine->OnChatText = [this](TObject*, const String& chat, const String& user, const String& cn,
                                    const TBytes& rtf, const String& text) {
            // Only this handler fills Rtf, so Rtf[i] belongs to Seen[i] only in a test that
            // receives no add or delete events.
            Seen.push_back(u"text " + chat + u" " + user + u" " + cn + u" " + text);
            Rtf.push_back(rtf);
        };
    }
    bool WaitSeen(size_t lCount) {
        // Passes at lCount events or more and gives false on timeout, hence the ASSERT_TRUE around
        // it before Seen is indexed.
        return Server.WaitFor([&] { return Seen.size() >= lCount; }, vxtest::cEngineWaitMs);
    }
    std::vector<String> Seen;
    std::vector<TBytes> Rtf;
};

TBytes Announcement(const String& lDN, const String& lCN, const String& lOwner) {
    TChatOpenData d;
    d.ChatDN = lDN;
    d.ChatCN = lCN;
    d.Owner = lOwner;
    return d.ToAnnouncement();
}

} // namespace

TEST_F(ChatEngineTest, TheListChangesOnlyWithTheServersCopy) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    Watch();
    Engine->OpenChat(u"chat-1", u"Bob; Cy", false, true, false, u"cn=bob;cn=cy");
    const auto sent = Received(data, 1500);
    ASSERT_EQ(sent.size(), 1u);
    const TChatOpenData request = TChatOpenData::FromData(sent[0]);
    // OpenChat takes no owner; the engine fills in its own participant's DN.
    EXPECT_EQ(request.Owner, u"cn=ada,o=example");
    EXPECT_TRUE(request.Presenters);
    EXPECT_FALSE(request.Hosts || request.Participants);
    EXPECT_EQ(request.UserDNs, u"cn=bob;cn=cy");
    // The server already has the request, yet the list is still empty: sending alone does not add
    // the chat.
    EXPECT_EQ(Engine->GetChatCN(u"chat-1"), u"");

    // The list holds the chat by the time the event is raised; a repeated announcement keeps the first name.
    Server.Send(data, 1500, Announcement(u"chat-1", u"Bob; Cy", u"cn=ada,o=example"));
    // The other letter case makes this the same chat, so the event repeats the DN as received
    // while the lookup still finds the first name.
    Server.Send(data, 1500, Announcement(u"CHAT-1", u"Other", u"cn=eve"));
    ASSERT_TRUE(WaitSeen(2));
    EXPECT_EQ(Seen[0], u"add chat-1 Bob; Cy");
    EXPECT_EQ(Seen[1], u"add CHAT-1 Bob; Cy");
    EXPECT_EQ(Engine->GetChatOwner(u"Chat-1"), u"cn=ada,o=example");

    Engine->CloseChat(u"chat-1");
    EXPECT_EQ(ChatDNOf(Received(data, 1502).at(0)), u"chat-1");
    // Closing works the same way: the request has gone out, but the chat stays listed until the
    // server's 1502 arrives.
    EXPECT_EQ(Engine->GetChatCN(u"chat-1"), u"Bob; Cy");
    // Removed before the event; an unknown chat is reported all the same.
    Server.Send(data, 1502, ChatCloseData(u"chat-1"));
    Server.Send(data, 1502, ChatCloseData(u"never-opened"));
    ASSERT_TRUE(WaitSeen(4));
    // The trailing blank is followed by an empty name, which shows that the lookup in the handler
    // no longer found the chat.
    EXPECT_EQ(Seen[2], u"delete chat-1 ");
    EXPECT_EQ(Seen[3], u"delete never-opened ");
}

TEST_F(ChatEngineTest, MessagesCarryTheirRichText) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    Watch();
    Engine->SetChatText(u"chat-1", u"Hello", cRtf);
    Engine->SetChatText(u"chat-1", u"Plain", {});
    const auto sent = Received(data, 1503, 2);
    ASSERT_EQ(sent.size(), 2u);
    const TChatTextData first = TChatTextData::FromData(sent[0]);
    EXPECT_EQ(first.UserDN, u"cn=ada,o=example");
    EXPECT_EQ(first.UserCN, u"Ada");
    EXPECT_EQ(DecompressBytes(first.RtfData), cRtf);
    // No rich text still sends the key, empty.
    const TvxExtensibleStringGetter second(sent[1]);
    EXPECT_TRUE(second.GetTypeExist(2211));
    EXPECT_TRUE(second.GetByteArray(2211).empty());

    // The server's copies: a chat nobody announced, a message without rich text, one with damaged rich text.
    for (const TBytes& copy : sent)
        Server.Send(data, 1503, copy);
    // Leaves out the sender's DN and name and the rich text, so missing keys are covered as well
    // as empty ones.
    TvxExtensibleStringSetter bare;
    bare.SetUnicodeString(2200, u"chat-2");
    bare.SetUnicodeString(2206, u"No format");
    Server.Send(data, 1503, bare.ToByteArray());
    // Set up before the send, so it is in place when the failed inflation is logged.
    vxtest::ExpectLoggedExceptions damaged(u"InChatTextSync", 1);
    Server.Send(data, 1503, TChatTextData{u"chat-2", u"cn=bob", u"Bob", u"Damaged", Bytes("not zlib")}.ToData());
    ASSERT_TRUE(WaitSeen(4));
    EXPECT_EQ(Seen[0], u"text chat-1 cn=ada,o=example Ada Hello");
    EXPECT_EQ(Rtf[0], cRtf);
    EXPECT_EQ(Seen[1], u"text chat-1 cn=ada,o=example Ada Plain");
    // Three blanks in a row: the separators around an empty user DN and an empty user name.
    EXPECT_EQ(Seen[2], u"text chat-2   No format");
    EXPECT_EQ(Seen[3], u"text chat-2 cn=bob Bob Damaged");
    for (size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(Rtf[i].empty()) << i;
}

TEST_F(ChatEngineTest, NothingIsDispatchedWhileEventsAreOff) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    Watch();
    Engine->SetEvents(false);
    // The engine's own keep-alive (every two seconds) may have been measured already.
    Engine->GetKeepAlive()->SetEnabled(false);
    const int32_t samples = Engine->GetPingList(tcpData).GetCount();
    Server.Send(data, 1500, Announcement(u"chat-1", u"Chat", u"cn=bob"));
    Server.Send(data, 1503, TChatTextData{u"chat-1", u"cn=bob", u"Bob", u"Hi", {}}.ToData());
    // Sent after both commands, the keep-alive acts as a marker: once its answer adds a ping
    // sample, the commands ahead of it on the data session have been taken in. Without it, the
    // checks below could pass merely because nothing had arrived yet.
    Engine->SendKeepAlive();
    ASSERT_TRUE(
        Server.WaitFor([&] { return Engine->GetPingList(tcpData).GetCount() > samples; }, vxtest::cEngineWaitMs));
    EXPECT_TRUE(Seen.empty());
    // The dispatch part of 1500 is gated by Events too, so the list stays unfilled, not just the
    // event unraised.
    EXPECT_EQ(Engine->GetChatCN(u"chat-1"), u"");
}
