/*
 * Tests the conference client's pipe server together with its contact and content servers, mostly
 * by sending real messages through a socket. The fixture wires the three servers on a private
 * runtime folder and can start a child program as the other end, whose log shows what it received.
 * Requests hand in a recorder's delegate, and the tests wait with RunUntil until a recorder, a
 * server count or the log shows the expected state. Later tests send malformed, oversized or
 * foreign-user input from clients of their own, and the last one feeds XML straight into a
 * deserializer without a pipe.
 */
#include "client/logic/pipes/Shared.ContactServer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "client/logic/pipes/HX.Contents.h"
#include "client/logic/pipes/HX.HXPipeServer.h"
#include "client/logic/pipes/Shared.ContentServer.h"
#include "common/vxTestScopes.h"
#include "platform/rtl/Threads.h"
#include "platform/win/NamedPipes.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

// The arguments of one callback call, copied so they can be checked after it returns. The recorder
// fills it by position, so the fields must keep the order of the callback's parameters.
struct TContactCall {
    String Oid, DisplayName;
    bool IsGroup;
    String Organization, Description;
    TBytes Picture;
    int State, Priority;
    bool Finished;
};

// The delegate is bound to this object's address, so a recorder must outlive the request it was
// given to. The tests declare it before the request, which is then destroyed first.
struct TContactRecorder {
    std::vector<TContactCall> Calls;
    void Callback(const String& lOid, const String& lDisplayName, bool lIsGroup, const String& lOrganization,
                  const String& lDescription, const TBytes& lPicture, TSharedContactState lState,
                  TSharedContactGroupPriority lPriority, bool lFinished) {
        Calls.push_back(
            {lOid, lDisplayName, lIsGroup, lOrganization, lDescription, lPicture, lState, lPriority, lFinished});
    }
    // Looks at the last call alone: a contact arriving after the final call would turn the answer
    // back to false.
    bool Finished() const { return !Calls.empty() && Calls.back().Finished; }
    TTobrelContactsCallback Delegate() { return MakeMethod(this, &TContactRecorder::Callback); }
};

struct TOutlookCall {
    String Email, DisplayName;
    bool IsGroup, Finished;
    int32_t StopIndex, Count;
};

// The same for Outlook answers, where the final call also carries how far the enumeration came.
struct TOutlookRecorder {
    std::vector<TOutlookCall> Calls;
    void Callback(const String& lEmail, const String& lDisplayName, bool lIsGroup, bool lFinished, int32_t lStopIndex,
                  int32_t lCount) {
        Calls.push_back({lEmail, lDisplayName, lIsGroup, lFinished, lStopIndex, lCount});
    }
    TOutlookContactsCallback Delegate() { return MakeMethod(this, &TOutlookRecorder::Callback); }
};

// The conference client's endpoints as the controller wires them, on a private runtime folder.
class PipeEndpoints : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must be set before the pipe server becomes active, because the socket is made below this
        // folder.
        FEnv.Set("XDG_RUNTIME_DIR", FRuntime.Path().c_str());
        FPipeServer = std::make_unique<THXPipeServer>(nullptr);
        FPipeServer->SetActive(true);
        FContactServer = std::make_unique<TContactServer>(FPipeServer.get());
        // Each change is appended, so FStates keeps the order of connects and disconnects as well
        // as the latest value.
        FContactServer->FOnChangeConnectedStateWithLQ = [this](bool lConnected) { FStates.push_back(lConnected); };
        FPipeServer->SetContactDeserializer(FContactServer->GetDeserializer());
        FContentServer = std::make_unique<TContentServer>(FPipeServer.get());
        FPipeServer->SetContentDeserializer(FContentServer->GetDeserializer());
    }
    void TearDown() override {
        // The peer stops first, then the pipe server, which was given the deserializers of the
        // other two and so must not outlive them while it can still take messages.
        FPeer.Stop();
        FPipeServer.reset();
        FContactServer.reset();
        FContentServer.reset();
    }
    bool StartPeer(const std::vector<std::string>& lArgs) {
        // The program's path comes first, then the arguments: {"lq", "2"} starts VX_LQ_PEER with
        // lq and 2.
        std::vector<std::string> argv{VX_LQ_PEER};
        argv.insert(argv.end(), lArgs.begin(), lArgs.end());
        return FPeer.Start(argv, FRuntime.File("peer.log"));
    }
    // The lines the peer printed so far.
    std::vector<std::string> PeerLines() const {
        // The whole log is read again on each call, so callers can poll it. A last line without
        // its newline is returned too.
        std::vector<std::string> lines;
        std::istringstream in(vxtest::ReadFileBytes(FRuntime.File("peer.log")));
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    size_t PeerLinesWith(const std::string& lPart) const {
        // Counts lines, not occurrences: a line holding the text twice adds one.
        size_t n = 0;
        for (const std::string& l : PeerLines())
            if (l.find(lPart) != std::string::npos) ++n;
        return n;
    }
    // Waits for exactly this number, so the same helper serves for programs arriving and for
    // programs leaving.
    bool WaitLQ(size_t lCount) {
        return RunUntil([&] { return FContactServer->GetConnectedLQInstances().size() == lCount; }, 15000);
    }
    void WriteTo(uintptr_t lPipe, const std::string& lXml) {
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes
        // on.
        ASSERT_TRUE(FPipeServer->Write(lPipe, lXml.data(), int32_t(lXml.size())));
    }

    // Declared first and so destroyed last: the folder is still there when the environment
    // variable is restored.
    vxtest::TempDir FRuntime;
    vxtest::EnvScope FEnv;
    vxtest::ChildProcess FPeer;
    std::unique_ptr<THXPipeServer> FPipeServer;
    std::unique_ptr<TContactServer> FContactServer;
    std::unique_ptr<TContentServer> FContentServer;
    std::vector<bool> FStates;
};

// Adds the braces only; the hex digits keep their case, which the invitation test relies on.
String Braced(const char* lId) {
    return String(u"{") + UTF8Decode(lId) + u"}";
}

} // namespace

TEST_F(PipeEndpoints, ContactsArriveInDocumentOrderAndEndWithTheFinalCall) {
    ASSERT_TRUE(StartPeer({"lq", "1"}));
    ASSERT_TRUE(WaitLQ(1));
    EXPECT_EQ(FStates, std::vector<bool>{true});

    TContactRecorder r;
    // The returned object keeps the request registered. It has to be held until the answer is in,
    // since freeing it cancels the callback.
    std::unique_ptr<TAsyncResult> request = FContactServer->GetTobrelContacts(r.Delegate());
    ASSERT_TRUE(RunUntil([&] { return r.Finished(); }, 15000));
    // Holds a zero byte and one above 0x7F, so a picture handled as text on the way would not
    // compare equal.
    const TBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 1, 2, 3};
    ASSERT_EQ(r.Calls.size(), 5u); // the contact without an id gives none
    const auto& ann = r.Calls[0];
    EXPECT_EQ(ann.Oid, Braced("0a1b2c3d-0000-4000-8000-00000000000a"));
    EXPECT_EQ(ann.DisplayName, u"Ann");
    EXPECT_FALSE(ann.IsGroup);
    EXPECT_EQ(ann.Organization, u"Sales");
    // Characters that have a meaning in XML must come out as plain text.
    EXPECT_EQ(ann.Description, u"Ann & co <here>");
    EXPECT_EQ(ann.Picture, png);
    EXPECT_EQ(ann.State, scsOnline);
    const auto& team = r.Calls[1];
    EXPECT_TRUE(team.IsGroup);
    // Groups carry no id here, so a list that compares ids takes two groups for duplicates.
    EXPECT_EQ(team.Oid, u"");
    EXPECT_EQ(team.DisplayName, u"Team");
    EXPECT_EQ(team.Priority, scgpHigh);
    EXPECT_TRUE(team.Picture.empty());
    EXPECT_EQ(r.Calls[2].DisplayName, u"Bob");
    EXPECT_EQ(r.Calls[2].State, scsAway);
    EXPECT_TRUE(r.Calls[2].Picture.empty());
    EXPECT_EQ(r.Calls[3].DisplayName, u"Cy");
    EXPECT_EQ(r.Calls[3].State, scsOffline);
    // The final call brings no contact: it has an empty id and the default state and priority.
    const auto& last = r.Calls[4];
    EXPECT_TRUE(last.Finished);
    EXPECT_EQ(last.Oid, u"");
    EXPECT_EQ(last.State, scsUnknown);
    EXPECT_EQ(last.Priority, scgpNormal);

    // An answer to a request already freed calls nothing; the next request still gets its own.
    TContactRecorder gone, next;
    // Freed at once, before RunUntil can deliver an answer. Waiting for the next request's end
    // then gives the first answer time to arrive before gone is checked.
    FContactServer->GetTobrelContacts(gone.Delegate()).reset();
    std::unique_ptr<TAsyncResult> nextRequest = FContactServer->GetTobrelContacts(next.Delegate());
    ASSERT_TRUE(RunUntil([&] { return next.Finished(); }, 15000));
    EXPECT_TRUE(gone.Calls.empty());
    EXPECT_EQ(r.Calls.size(), 5u); // a request stays registered after its answer, and got no other answer

    // The program leaves: its pipe leaves the list.
    WriteTo(FContactServer->GetConnectedLQInstances()[0], "<command name=\"Leave\"/>");
    ASSERT_TRUE(WaitLQ(0));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(FStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(FPeer.Wait(15000), 0);
}

TEST_F(PipeEndpoints, AnInvitationGoesOnlyToTheProgramThatConnectedFirst) {
    // With no program connected there is nobody to invite through, so the call answers false.
    EXPECT_FALSE(FContactServer->InviteToConference({Braced("0a1b2c3d-0000-4000-8000-00000000000a")}, u"x"));
    ASSERT_TRUE(StartPeer({"lq", "2"}));
    ASSERT_TRUE(WaitLQ(1));
    const uintptr_t first = FContactServer->GetConnectedLQInstances()[0];
    // The second program connects only after this message, which fixes the order of arrival. The
    // first must then keep index 0.
    WriteTo(first, "<command name=\"Next\"/>");
    ASSERT_TRUE(WaitLQ(2));
    EXPECT_EQ(FContactServer->GetConnectedLQInstances()[0], first);

    // Three forms of id go in: braced with capitals, no id at all, and without braces. The peer
    // must see the two real ones in lower case without braces; the unusable text is dropped and
    // does not make the call fail.
    EXPECT_TRUE(FContactServer->InviteToConference(
        {Braced("0A1B2C3D-0000-4000-8000-00000000000A"), u"not an id", u"0a1b2c3d-0000-4000-8000-00000000000b"},
        u"https://meet.example/join?id=1&p=2"));
    // A broadcast after the invitation reaches both; each connection keeps its order.
    TContactRecorder r;
    auto request = FContactServer->GetTobrelContacts(r.Delegate());
    // The broadcast serves as a marker. Once both programs have printed it, an invitation sent
    // earlier to either one would be in the log too.
    ASSERT_TRUE(RunUntil([&] { return PeerLinesWith("GetTobrelContacts") == 2; }, 15000));
    EXPECT_EQ(PeerLinesWith("0 InviteToConference ConferenceURL=https://meet.example/join?id=1&p=2 "
                            "Contact=0a1b2c3d-0000-4000-8000-00000000000a "
                            "Contact=0a1b2c3d-0000-4000-8000-00000000000b"),
              1u);
    // The full line occurs once and the bare name occurs once as well, so the second program was
    // not sent an invitation in some other form.
    EXPECT_EQ(PeerLinesWith("InviteToConference"), 1u);
    FPeer.Stop();
}

TEST_F(PipeEndpoints, OutlookRequestsWaitForTheirClientAndKeepTheLastTen) {
    TOutlookRecorder oldest, newest;
    std::vector<std::unique_ptr<TAsyncResult>> requests;
    // Only the first and last requests get a recorder; the ten between have an empty delegate. The
    // start index doubles as a label by which the log shows which requests survived.
    for (int i = 0; i < 12; ++i)
        requests.push_back(FContactServer->GetOutlookContacts(i, i == 0    ? oldest.Delegate()
                                                                 : i == 11 ? newest.Delegate()
                                                                           : TOutlookContactsCallback()));
    // Twelve requests against a limit of ten: 0 and 1 are pushed out, 2 to 11 remain.
    EXPECT_EQ(FContactServer->GetOutlookQueueCount(), 10u);
    EXPECT_FALSE(FContactServer->GetConnectedToOutlookPipe());

    ASSERT_TRUE(StartPeer({"outlook"}));
    // Three contacts and the final call make four.
    ASSERT_TRUE(RunUntil([&] { return newest.Calls.size() == 4; }, 15000));
    EXPECT_TRUE(FContactServer->GetConnectedToOutlookPipe());
    EXPECT_EQ(FContactServer->GetOutlookAccount(), u"me@example.org");
    EXPECT_EQ(FContactServer->GetOutlookQueueCount(), 0u);
    std::vector<std::string> sent;
    for (const std::string& l : PeerLines())
        if (l.rfind("0 GetOutlookContacts", 0) == 0) sent.push_back(l.substr(21));
    EXPECT_EQ(sent, (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    // Request 0 was dropped from the queue, so its callback must stay silent although its result
    // object is still held.
    EXPECT_TRUE(oldest.Calls.empty());
    // A group by its display type 5, persons for 3 and for none, nothing for an empty address; the final call
    // carries the progress.
    ASSERT_EQ(newest.Calls.size(), 4u);
    EXPECT_EQ(newest.Calls[0].Email, u"staff@example.org");
    EXPECT_TRUE(newest.Calls[0].IsGroup);
    EXPECT_EQ(newest.Calls[1].DisplayName, u"Dee");
    EXPECT_FALSE(newest.Calls[1].IsGroup);
    EXPECT_EQ(newest.Calls[2].Email, u"eve@example.org");
    EXPECT_FALSE(newest.Calls[2].IsGroup);
    EXPECT_TRUE(newest.Calls[3].Finished);
    EXPECT_EQ(newest.Calls[3].StopIndex, 7);
    EXPECT_EQ(newest.Calls[3].Count, 9);

    // Once connected, a request goes out at once.
    TOutlookRecorder later;
    auto laterRequest = FContactServer->GetOutlookAddressBooks(20, later.Delegate());
    ASSERT_TRUE(RunUntil([&] { return PeerLinesWith("0 GetOutlookAddressBooks 20") == 1; }, 15000));

    // The client says it leaves: requests wait in the queue again.
    std::unique_ptr<TvxPipeClient> other(TvxPipeClient::CreateUnowned());
    other->SetPipeName(cHXPipeName);
    ASSERT_TRUE(RunUntil([&] { return other->Connect(1000); }, 10000));
    // This goes out on a connection of its own while the peer's stays open. The server goes by the
    // message, not by who sent it, when it ends the Outlook state.
    const std::string bye = "<command name=\"OutlookDisconnected\"/>";
    other->Write(bye.data(), int32_t(bye.size()));
    ASSERT_TRUE(RunUntil([&] { return !FContactServer->GetConnectedToOutlookPipe(); }, 10000));
    auto queued = FContactServer->GetOutlookContacts(30, later.Delegate());
    // The earlier requests were all sent, so the new one is alone in the queue.
    EXPECT_EQ(FContactServer->GetOutlookQueueCount(), 1u);
    FPeer.Stop();
}

TEST_F(PipeEndpoints, MessagesThatAreNotWellFormedOrNotCommandsChangeNothing) {
    std::unique_ptr<TvxPipeClient> client(TvxPipeClient::CreateUnowned());
    client->SetPipeName(cHXPipeName);
    ASSERT_TRUE(RunUntil([&] { return client->Connect(1000); }, 10000));
    auto send = [&](const std::string& t) { client->Write(t.data(), int32_t(t.size())); };
    {
        // Only the two texts that cannot be parsed may be logged. The scope must stay open until
        // the last message has been taken, or the count could be checked too early.
        vxtest::ExpectLoggedExceptions logged(u"THXPipeDeserializer.Deserialize", 2);
        send("<command name=\"LQConnected\">");            // never closed
        send("<command name=\"LQConnected\"></commando>"); // closed by another name
        send("<other name=\"LQConnected\"/>");             // not a command: taken by no reader, not logged
        send("<command name=\"lqconnected\"/>");           // names are compared exactly
        send("<command name=\"Unknown\"/>");
        // The one valid message goes last on the same connection, so once it has taken effect the
        // five before it have been read.
        send("<command name=\"LQConnected\"/>");
        ASSERT_TRUE(WaitLQ(1));
    }
    EXPECT_EQ(FStates, std::vector<bool>{true});
}

TEST_F(PipeEndpoints, AMessageAboveTheLimitEndsItsConnectionAndIsLogged) {
    vxtest::ExpectLoggedExceptions logged(u"above the size limit", 1);
    int fd = ConnectPipe(cHXPipeName, 2000);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(RunUntil([&] { return FPipeServer->GetClientCount() == 1; }, 10000));
    // One byte above the limit is the smallest length to be refused. The header is the length in
    // four bytes, lowest first, and no body follows: the server has to decide on the header alone.
    const uint32_t length = cMaxPipeMessage + 1;
    const uint8_t header[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    // With MSG_NOSIGNAL a connection closed by the server gives an error here and not a signal
    // that would end the test program.
    ASSERT_EQ(send(fd, header, 4, MSG_NOSIGNAL), 4);
    ASSERT_TRUE(RunUntil([&] { return FPipeServer->GetClientCount() == 0; }, 10000));
    // Waited for separately, so the test does not depend on whether the log entry comes before or
    // after the client count falls.
    ASSERT_TRUE(RunUntil([&] { return logged.Count() == 1; }, 10000));
    // A connection by itself does not count as a contact-list program; that takes an LQConnected
    // message.
    EXPECT_TRUE(FStates.empty());
    ClosePipe(fd);
}

TEST_F(PipeEndpoints, AProcessOfAnotherUserIsRefusedAndLogged) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    vxtest::ExpectLoggedExceptions logged(u"PipeError", 1);
    const std::string path = PipeSocketPath(cHXPipeName);
    // Only the credential check stands in the way once the folders are open to the other user.
    const std::string dir = FRuntime.Path();
    for (const std::string& d : {dir, dir + "/vx", dir + "/vx/pipes"})
        chmod(d.c_str(), 0711);
    chmod(path.c_str(), 0666);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code alone: 3 when it cannot change user, 2 when it
    // cannot connect, 1 when no byte arrives, 0 when the server greets it. It leaves by _exit so
    // that no test cleanup runs twice.
    if (child == 0) {
        // The group has to change first, because after setuid the process no longer has the right
        // to change it.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // Copies one byte less than the array holds; the zero-initialised structure supplies the
        // terminator.
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(2);
        // Says it is the contact-list program; the server never reads it.
        const char msg[] = "\x1d\0\0\0<command name=\"LQConnected\"/>";
        send(fd, msg, sizeof msg - 1, MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        uint8_t b = 0;
        // poll also returns 1 when the server closes the connection, so recv must actually deliver
        // a byte before this counts as a greeting.
        _exit(poll(&p, 1, 5000) == 1 && recv(fd, &b, 1, 0) == 1 ? 0 : 1);
    }
    ASSERT_TRUE(RunUntil([&] { return logged.Count() == 1; }, 10000));
    int status = 0;
    // This wait blocks without running the servers, but the child gives up after five seconds at
    // the latest.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1); // connected, never greeted
    EXPECT_EQ(FPipeServer->GetClientCount(), 0);
    EXPECT_TRUE(FContactServer->GetConnectedLQInstances().empty());
    EXPECT_TRUE(FStates.empty());
    for (const std::string& d : {dir, dir + "/vx", dir + "/vx/pipes"})
        chmod(d.c_str(), 0700);
}

// ---------------------------------------------------------------- share-content messages

namespace {
// Stands in for the controller's side. Sizes holds those of the latest call only, while Documents
// and Files grow with each call.
struct TShareRecorder {
    std::vector<std::pair<String, String>> Documents;
    std::vector<std::vector<String>> Files;
    std::vector<int64_t> Sizes;
    bool Document(const String& lId, const String& lName) {
        Documents.emplace_back(lId, lName);
        return true;
    }
    bool FilesCall(const std::vector<String>& lIds, const std::vector<String>& lNames,
                   const std::vector<int64_t>& lSizes) {
        // Ids and names go into one list, ids first, so a single comparison checks both: f1 and
        // f2, then their two names.
        std::vector<String> all = lIds;
        all.insert(all.end(), lNames.begin(), lNames.end());
        Files.push_back(all);
        Sizes = lSizes;
        return true;
    }
};

// Reads the text as if it had come in on the given pipe. The stream lives only for this call, so
// the message has to be handled before it returns.
void Deliver(THXPipeDeserializer& lReader, const std::string& lXml, uintptr_t lPipe = 7) {
    TBytesStream s(TBytes(lXml.begin(), lXml.end()));
    lReader.Deserialize(s, lPipe);
}
} // namespace

TEST_F(PipeEndpoints, ShareContentMessagesReachTheControllersCallbacks) {
    TContents contents(FContentServer.get());
    TShareRecorder r;
    contents.FOnShareDocumentCallback = MakeMethod(&r, &TShareRecorder::Document);
    contents.FOnShareFilesCallback = MakeMethod(&r, &TShareRecorder::FilesCall);
    THXPipeDeserializer reader;
    reader.FContactDeserializer = FContactServer->GetDeserializer();
    reader.FContentDeserializer = FContentServer->GetDeserializer();

    Deliver(reader, "<command name=\"SCConnected\"/>", 7);
    // The same pipe reporting twice must still be listed once.
    Deliver(reader, "<command name=\"SCConnected\"/>", 7);
    EXPECT_EQ(FContentServer->GetConnectedSCInstances(), std::vector<uintptr_t>{7});
    // Only the first item is passed on: one callback with d1, none for the second item or for the
    // element of another name.
    Deliver(reader, "<command name=\"SetShareDocument\">"
                    "<item ContentId=\"d1\" ContentName=\"a.pdf\" ContentSize=\"10\"/>"
                    "<item ContentId=\"d2\" ContentName=\"b.pdf\" ContentSize=\"20\"/>"
                    "<x ContentId=\"d3\" ContentName=\"c.pdf\" ContentSize=\"30\"/></command>");
    EXPECT_EQ(r.Documents, (std::vector<std::pair<String, String>>{{u"d1", u"a.pdf"}}));
    // A message without files causes no callback, not one with empty lists.
    Deliver(reader, "<command name=\"SetFiles\"/>");
    EXPECT_TRUE(r.Files.empty());
    // 5000000000 does not fit in 32 bits and must arrive whole. A size that is no number becomes
    // 0, and its file is kept, so the three lists stay the same length.
    Deliver(reader, "<command name=\"SetFiles\">"
                    "<param ContentId=\"f1\" ContentName=\"one.txt\" ContentSize=\"5000000000\"/>"
                    "<param ContentId=\"f2\" ContentName=\"two &amp; more.txt\" ContentSize=\"x\"/></command>");
    ASSERT_EQ(r.Files.size(), 1u);
    EXPECT_EQ(r.Files[0], (std::vector<String>{u"f1", u"f2", u"one.txt", u"two & more.txt"}));
    EXPECT_EQ(r.Sizes, (std::vector<int64_t>{5000000000, 0}));
    Deliver(reader, "<command name=\"SCDisconnected\"/>", 7);
    EXPECT_TRUE(FContentServer->GetConnectedSCInstances().empty());
    EXPECT_EQ(r.Documents.size(), 1u);
}
