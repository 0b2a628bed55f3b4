/*
 * Tests the contact list's rules on duplicates and ownership, the presence and name filter of
 * shared contact groups, and the enumerator that collects contacts over the pipe. For the last, a
 * fixture runs the real pipe and contact servers with a client in the same process that gives each
 * request the same four-entry answer. Its counters for requests and finish calls show which
 * answers reached an enumerator and which were dropped. The final test checks availability through
 * the lock file alone, without a pipe.
 */
#include "client/logic/pipes/Shared.Contacts.h"

#include <gtest/gtest.h>

#include "client/logic/pipes/HX.HXPipeServer.h"
#include "client/logic/pipes/Shared.ContactsTobrel.h"
#include "common/vxTestScopes.h"
#include "platform/rtl/Threads.h"
#include "platform/win/FileLock.h"
#include "platform/win/UserFolder.h"
#include "testing/TestSupport.h"

namespace {

TContact* Mail(const String& lAddress) {
    return new TContact(lAddress, lAddress, cmEmail, cssManual);
}

// Has an empty id, as groups do when they arrive over the pipe, so two of them are duplicates
// unless the list accepts these.
TContact* Group(const String& lName) {
    auto* c = new TContact(u"", lName, cmTobrel, cssTobrel);
    c->FIsGroup = true;
    return c;
}

} // namespace

TEST(ContactList, DuplicatesFollowTheListsRule) {
    // Both rules must act alike: the second address differs only in case and is refused without an
    // exception.
    for (TDuplicates dup : {dupIgnore, dupError}) {
        TContactList list(dup, false);
        EXPECT_TRUE(list.Add(Mail(u"ann@example.org")));
        EXPECT_FALSE(list.Add(Mail(u"ANN@example.ORG"))); // freed (the leak check would see it otherwise)
        EXPECT_EQ(list.Count(), 1);
        EXPECT_FALSE(list.Add(nullptr));
    }
    TContactList accept(dupAccept, false);
    // With dupAccept the answer is false although the entry was added, so only Count shows that it
    // went in.
    EXPECT_FALSE(accept.Add(Group(u"One")));
    EXPECT_FALSE(accept.Add(Group(u"Two")));
    EXPECT_EQ(accept.Count(), 2);
    EXPECT_EQ(accept.GetContact(1)->FDisplayName, u"Two");

    TContactList list(dupIgnore, true);
    list.Add(Mail(u"b@example.org"));
    list.Add(Mail(u"a@example.org"));
    EXPECT_EQ(list.GetContact(0)->FEmailOrID, u"a@example.org"); // sorted
    // Lives on the stack and is never given to the list: Remove only reads its address. After
    // sorting, a is at 0 and b at 1, so the first call returns 1 and the second finds nothing.
    TContact probe(u"B@EXAMPLE.ORG", u"", cmEmail, cssManual);
    EXPECT_EQ(list.Remove(&probe), 1);
    EXPECT_EQ(list.Remove(&probe), -1);
    EXPECT_EQ(list.Count(), 1);
}

TEST(ContactList, AContactFreesTheObjectsOfItsMailList) {
    // There is nothing to compare here. The mail list is made without owning its objects, and the
    // contact's destructor must free the inner contact all the same, which a leak check would
    // show.
    TContact c(u"a@example.org", u"A", cmEmail, cssOutlookEMail);
    c.FEMailList = std::make_unique<TStringList>(false);
    c.FEMailList->AddObject(u"x", new TContact(u"x", u"x", cmEmail, cssOutlookEMail));
}

// ---------------------------------------------------------------- shared contact model

namespace {
// Only the name and the state can be set, as these are what counting and filtering are tested on;
// the rest returns empty values.
class TTestContact : public TSharedContact {
  public:
    TTestContact(String lName, TSharedContactState lState) : FName(std::move(lName)), FState(lState) {}
    TGUID GetID() override { return {}; }
    String GetDisplayName() override { return FName; }
    String GetDepartment() override { return {}; }
    String GetMessage() override { return {}; }
    TSharedContactState GetState() override { return FState; }
    bool IsSelf() override { return false; }
    TBytes GetPictureBitmap() override { return {}; }
    String FName;
    TSharedContactState FState;
};

class TTestGroup : public TSharedContactGroup {
  public:
    TGUID GetID() override { return {}; }
    String GetDisplayName() override { return u"G"; }
    TvxLockableObjectList<TSharedContact>& GetContacts() override { return FContacts; }
    void AddContact(TSharedContact* lContact) override { FContacts.Add(lContact); }
    void RemoveContact(TSharedContact* lContact) override { FContacts.Remove(lContact); }
    TSharedContactGroupPriority GetPriority() override { return scgpNormal; }
    TvxLockableObjectList<TSharedContact> FContacts;
};
} // namespace

TEST(SharedContacts, ActiveCountAndFilterFollowThePresence) {
    TTestGroup g;
    g.AddContact(new TTestContact(u"Anna Berg", scsOnline));
    g.AddContact(new TTestContact(u"Bert Anders", scsBusy));
    g.AddContact(new TTestContact(u"Carla", scsAway));
    g.AddContact(new TTestContact(u"Dana Bergen", scsOffline));
    g.AddContact(new TTestContact(u"Erik Berg", scsUnknown));
    // Online, busy and away count as active; offline and unknown do not, which leaves three of the
    // five.
    EXPECT_EQ(g.GetActiveContactCount(), 3);
    // An empty filter finds nobody, not everybody. Matching ignores case and also reaches the
    // second word, so "and" finds Bert Anders. Erik Berg fits "BERG" by name but is left out for
    // his unknown state.
    struct {
        const char16_t* Filter;
        std::vector<String> Names;
    } cases[] = {
        {u"", {}},
        {u"BERG", {u"Anna Berg", u"Dana Bergen"}}, // not the unknown one, offline matches
        {u"and", {u"Bert Anders"}},
        {u"zzz", {}},
    };
    for (const auto& c : cases) {
        auto found = g.GetFilteredContacts(c.Filter);
        std::vector<String> names;
        for (TSharedContact* contact : *found)
            names.push_back(contact->GetDisplayName());
        EXPECT_EQ(names, c.Names) << UTF8Encode(c.Filter);
    }
}

// ---------------------------------------------------------------- the service's contacts over the pipe

namespace {
// The conference client's pipe with one in-process client that answers every contact request with the
// given children, and counts the requests.
class TobrelEnumerator : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before the server is made active, so the pipe lies in this test's own folder.
        FEnv.Set("XDG_RUNTIME_DIR", FRuntime.Path().c_str());
        FPipeServer = std::make_unique<THXPipeServer>(nullptr);
        FPipeServer->SetActive(true);
        FServer = std::make_unique<TContactServer>(FPipeServer.get());
        FPipeServer->SetContactDeserializer(FServer->GetDeserializer());
        FClient.reset(TvxPipeClient::CreateUnowned());
        FClient->SetPipeName(cHXPipeName);
        FClient->OnPipeMessage = MakeMethod(this, &TobrelEnumerator::Request);
        ASSERT_TRUE(RunUntil([&] { return FClient->Connect(1000); }, 10000));
        // A finished Connect on the client's side is not enough: the server must know the client
        // too, or a request sent straight away might reach nobody.
        ASSERT_TRUE(RunUntil([&] { return FPipeServer->GetClientCount() == 1; }, 10000));
    }
    void TearDown() override {
        // The client goes first because its message handler points at this fixture; the pipe
        // server follows before the contact server whose deserializer it uses.
        FClient.reset();
        FPipeServer.reset();
        FServer.reset();
    }
    // Plays the contact-list program: reads the request and answers on the same connection. The
    // AsyncResult value is copied back unchanged, since by it the server finds the request that
    // the answer belongs to.
    void Request(TObject*, uintptr_t, TStream& s) {
        TvxDeserializer d;
        d.Deserialize(s);
        ++FRequests;
        // Two contacts and two groups, with gaps on purpose: Solo has no department or picture,
        // and the last group has neither id nor priority.
        const std::string answer =
            "<command name=\"SetTobrelContacts\" AsyncResult=\"" +
            UTF8Encode(d.GetRoot()->GetAttributeAsString(u"AsyncResult")) +
            "\"><param name=\"Contact\" DisplayName=\"Solo\" DN=\"0a1b2c3d-0000-4000-8000-000000000001\" State=\"1\"/>"
            "<param name=\"ContactGroup\" DisplayName=\"Team\" "
            "Priority=\"2\">0a1b2c3d-0000-4000-8000-0000000000f0</param>"
            "<param name=\"Contact\" DisplayName=\"Member\" DN=\"0a1b2c3d-0000-4000-8000-000000000002\" "
            "Department=\"Ops\" Message=\"away\" State=\"2\">iVBORw==</param>"
            "<param name=\"ContactGroup\" DisplayName=\"Empty\"/></command>";
        FClient->Write(answer.data(), int32_t(answer.size()));
    }
    // The finish must come with 0 and 0, since this source reports no progress.
    void Finished(TContactEnumerator*, int32_t lStopIndex, int32_t lCount) {
        ++FFinished;
        EXPECT_EQ(lStopIndex, 0);
        EXPECT_EQ(lCount, 0);
    }
    TEnumeratorFinishedEvent OnFinish() { return MakeMethod(this, &TobrelEnumerator::Finished); }
    vxtest::TempDir FRuntime;
    vxtest::EnvScope FEnv;
    std::unique_ptr<THXPipeServer> FPipeServer;
    std::unique_ptr<TContactServer> FServer;
    std::unique_ptr<TvxPipeClient> FClient;
    int FRequests = 0;
    int FFinished = 0;
};
} // namespace

TEST_F(TobrelEnumerator, CollectsTheAnswerInArrivalOrderAndPagesAppend) {
    // As the main window makes it: every group kept, in the order of arrival.
    TTobrelContactEnumerator e(FServer.get(), dupAccept, false);
    EXPECT_FALSE(e.ShowEmailOrID());
    EXPECT_EQ(e.ContactMethod(), cmTobrel);
    EXPECT_EQ(e.Description(), u"Quorvane Contacts");
    ASSERT_TRUE(e.StartEnumeration(0, OnFinish()));
    // Relies on the answer being handled no sooner than in RunUntil below.
    EXPECT_FALSE(e.GetEnumerationFinished());
    ASSERT_TRUE(RunUntil([&] { return e.GetEnumerationFinished(); }, 10000));
    EXPECT_EQ(FFinished, 1);
    TContactList& list = e.GetContacts();
    ASSERT_EQ(list.Count(), 4);
    // The id travels without braces and is stored with them.
    EXPECT_EQ(list.GetContact(0)->FEmailOrID, u"{0a1b2c3d-0000-4000-8000-000000000001}");
    // State 1 in the message becomes scsBusy, and below it the team's priority 2 becomes scgpLow.
    EXPECT_EQ(list.GetContact(0)->FState, scsBusy);
    EXPECT_TRUE(list.GetContact(1)->FIsGroup);
    EXPECT_EQ(list.GetContact(1)->FPriority, scgpLow);
    const TContact& member = *list.GetContact(2);
    EXPECT_EQ(member.FDisplayName, u"Member");
    EXPECT_EQ(member.FDepartment, u"Ops");
    EXPECT_EQ(member.FDescription, u"away");
    // The picture travels as base64 text: the eight characters iVBORw== give these four bytes.
    EXPECT_EQ(member.FPicture, (TBytes{0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(member.FContactMethod, cmTobrel);
    EXPECT_EQ(member.FContactsSource, cssTobrel);
    EXPECT_EQ(list.GetContact(3)->FDisplayName, u"Empty");

    // The same four entries come again and are all kept, as this list accepts duplicates: 4 + 4 =
    // 8. The empty handler also shows that finishing works without one.
    ASSERT_TRUE(e.StartEnumeration(1, {})); // a later page appends
    ASSERT_TRUE(RunUntil([&] { return e.GetEnumerationFinished(); }, 10000));
    EXPECT_EQ(list.Count(), 8);
    ASSERT_TRUE(e.StartEnumeration(0, {})); // a new start empties the list at once
    EXPECT_EQ(list.Count(), 0);
    ASSERT_TRUE(RunUntil([&] { return e.GetEnumerationFinished(); }, 10000));
    EXPECT_EQ(list.Count(), 4);
}

TEST_F(TobrelEnumerator, AnEnumeratorFreedOrLeftWithoutServerIgnoresLateAnswers) {
    {
        auto e = std::make_unique<TTobrelContactEnumerator>(FServer.get(), dupIgnore, false);
        ASSERT_TRUE(e->StartEnumeration(0, OnFinish()));
    } // freed before its answer arrives
    TTobrelContactEnumerator kept(FServer.get(), dupIgnore, false);
    ASSERT_TRUE(kept.StartEnumeration(0, {}));
    ASSERT_TRUE(RunUntil([&] { return kept.GetEnumerationFinished(); }, 10000));
    // Both requests reached the client, so the freed enumerator's one was really sent and
    // answered. FFinished stays 0 because its handler never ran and the second enumerator has
    // none.
    EXPECT_EQ(FRequests, 2);
    EXPECT_EQ(FFinished, 0);
    EXPECT_EQ(kept.GetContacts().Count(), 3); // the second group's empty id is a duplicate of the first's

    // The server goes away while a request is pending: the enumerator forgets it and asks nobody.
    TTobrelContactEnumerator orphan(FServer.get(), dupIgnore, false);
    ASSERT_TRUE(orphan.StartEnumeration(0, {}));
    // Has to come before the server is freed, so that neither the enumerator nor its pending
    // request is left pointing at it.
    orphan.SetServer(nullptr);
    FServer.reset();
    ASSERT_TRUE(orphan.StartEnumeration(0, {}));
    // Starting succeeds without a server, but no answer can come, so a caller waiting for the
    // finish would wait forever.
    EXPECT_FALSE(orphan.GetEnumerationFinished());
    EXPECT_EQ(orphan.GetServer(), nullptr);
}

TEST(TobrelAvailability, TheContactListProgramRunsWhileItsLockIsHeld) {
    vxtest::TempDir runtime;
    // Puts the lock file into a folder of the test's own, so a contact-list program running on the
    // machine does not affect the result.
    vxtest::EnvScope env{{"XDG_RUNTIME_DIR", runtime.Path().c_str()}};
    EXPECT_FALSE(TTobrelContactEnumerator::IsAvailable());
    TFileLock lock(FromNativePath(PrivateUserFolder() + "/" + cLQInstanceLockName));
    ASSERT_TRUE(lock.Acquire(1000));
    // The probe fails although this same process holds the lock: two TFileLock objects on one file
    // exclude each other.
    EXPECT_TRUE(TTobrelContactEnumerator::IsAvailable());
    lock.Release();
    EXPECT_FALSE(TTobrelContactEnumerator::IsAvailable()); // the file stays; nobody holds it
}
