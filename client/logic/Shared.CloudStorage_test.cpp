// The storage client, the tree handler with its uploader and the storage logic against the test storage
// on 127.0.0.1, which checks paths, credentials, entity tags and If-Match as the real one does.
#include "client/logic/Shared.CloudStorage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "client/logic/Shared.ContentStorage.h"
#include "client/logic/Shared.Logic.CloudStorage.h"
#include "net/vxHTTP.Requests.h"
#include "net/vxHTTP.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Threads.h"
#include "testing/LocalHttpServer.h"
#include "testing/StoragePeer.h"
#include "testing/TestSupport.h"

namespace {

using vxtest::THttpAnswer;
using vxtest::THttpRequest;

// The peer and the expectations work with UTF-8 std::string, while the code under test takes the
// RTL's String; these two helpers convert at that border.
String U(const std::string& s) {
    return UTF8Decode(s);
}
std::string S(const String& s) {
    return UTF8Encode(s);
}

constexpr char cAuthorization[] = "Basic YWxpY2U6czNjcmV0"; // alice / s3cret

using vxtest::TStoragePeer;

// Each test gets a new fixture, and so its own peer, handler and temporary folder. Members are
// destroyed in reverse order, so the handler goes before the peer it talks to.
class CloudStorage : public ::testing::Test {
  protected:
    void SetUp() override {
        Handler = std::make_shared<TCSHandler>();
        Handler->SetZRTHostName(U(Peer.Address()));
    }
    void TearDown() override {
        // The credentials and the credentials host are process-wide and outlive the fixture.
        // Without this reset the next test would start with the ones this test left behind.
        SetStorageAccountCredentials({}, {}, {});
        GlobalHTTP().SetUsername({});
        GlobalHTTP().SetPassword({});
        GlobalHTTP().SetServerCredentialsHost({});
        // The shared client's request threads end here, not after the leak check at the program's exit.
        GlobalHTTP().GetRequests().Clear();
    }
    // Returns the bytes written, for comparison with what the peer put together. The pattern
    // repeats after 8192 bytes, which does not divide the part size of 100000: the parts starting
    // at 0, 100000 and 200000 begin with the bytes 0, 31 and 62. A swapped, repeated or shifted
    // part therefore changes the content.
    std::string WriteFile(size_t lSize) {
        const std::string path = FDir.File("upload.bin");
        std::string data(lSize, '\0');
        for (size_t i = 0; i < lSize; ++i)
            data[i] = char((i * 131) >> 5);
        // The unnamed stream closes at the end of this statement, so the file is complete on disk
        // before an upload opens it. Binary mode keeps bytes of value 10 from being expanded to
        // line ends on Windows.
        std::ofstream(path, std::ios::binary) << data;
        return data;
    }
    // Uploads the file into My Files; the result the handler reported.
    bool Upload(TCloudStorageItem& lFile, TCloudStorageItem& lFolder) {
        bool done = false, result = false;
        // The outcome comes through the callback, not through the return value, and the callback
        // has to hand back the same two nodes that were passed in. It writes to locals of this
        // function, so the wait below has to follow before they go.
        Handler->InitiateUpload(U(FDir.File("upload.bin")), &lFile, &lFolder,
                                [&](TObject*, TObject* lUpload, TObject* lTarget, bool lRet) {
                                    EXPECT_EQ(lUpload, &lFile);
                                    EXPECT_EQ(lTarget, &lFolder);
                                    done = true;
                                    result = lRet;
                                });
        EXPECT_TRUE(RunUntil([&] { return done; }, 20000));
        return result;
    }

    TStoragePeer Peer;
    std::shared_ptr<TCSHandler> Handler;
    vxtest::TempDir FDir;
};

TEST(ContentStorageText, LocationsDispositionsAddressesAndHeaders) {
    // The index counts the pieces between slashes from zero, with the empty piece before the
    // leading slash as number 0: "/content/c17" splits into "", "content" and "c17", so the id is
    // piece 2. The folder address has one level more, hence 3.
    EXPECT_EQ(StorageLocationPiece(u"/content/c17", 2), u"c17");
    EXPECT_EQ(StorageLocationPiece(u"/csutils/folders/f9", 3), u"f9");
    EXPECT_EQ(StorageLocationPiece(u"c17", 2), u""); // no "/": the caller keeps its id

    // Each row pairs a header value with the file name to be taken from it. The rows with
    // directories show that the percent signs are decoded before the path is cut off:
    // "..%2F..%2Fx.txt" becomes "../../x.txt" and then "x.txt". In the other order the decoded
    // slashes would stay in the name. A value that leaves no usable name, such as "..", gives an
    // empty string.
    const struct {
        const char16_t* Value;
        const char16_t* Name;
    } dispositions[] = {
        {u"attachment; filename=report.pdf; size=3", u"report.pdf"},
        {u"attachment; filename*=UTF-8''r%C3%A9sum%C3%A9%20final.pdf", u"résumé final.pdf"},
        {u"attachment; filename=../../etc/passwd", u"passwd"},
        {u"attachment; filename*=UTF-8''..%2F..%2Fx.txt", u"x.txt"},
        {u"attachment; filename=..", u""},
        {u"inline", u""},
    };
    for (const auto& d : dispositions)
        EXPECT_EQ(StorageDispositionFilename(d.Value), d.Name) << S(d.Value);

    // An address with a scheme keeps it, and the port stays part of the host name. A bare host
    // name gets https.
    TContentStorage plain(u"http://127.0.0.1:8080");
    EXPECT_EQ(plain.GetZrtScheme(), u"http");
    EXPECT_EQ(plain.GetZrtHostName(), u"127.0.0.1:8080");
    TContentStorage bare(u"storage.example");
    EXPECT_EQ(bare.GetZrtScheme(), u"https");
    EXPECT_EQ(bare.GetZrtHostName(), u"storage.example");
    EXPECT_EQ(bare.GetTimeout(), 30);

    // The text put in beforehand shows that InitHeader replaces the string instead of appending to
    // it, and that an empty conference id leaves no header at all.
    String header = u"x";
    bare.InitHeader(TGUID{}, header);
    EXPECT_EQ(header, u"");
    // The id is written as 32 lower-case hex digits without dashes. D1 gives the first eight,
    // "0123abcd", the last byte of D4 gives the closing "ef", and the zero-initialised rest fills
    // the middle with zeros.
    TGUID g{};
    g.D1 = 0x0123ABCD;
    g.D4[7] = 0xEF;
    bare.InitHeader(g, header);
    EXPECT_EQ(header, u"Host: storage.example\r\nAuthorization: X-QV-VCS cid=0123abcd0000000000000000000000ef, "
                      u"sign=00000000000000000000000000000000\r\n");
    // This test runs without the fixture, so no TearDown resets the shared client; the credentials
    // host is cleared here to keep it from reaching later tests.
    GlobalHTTP().SetServerCredentialsHost({});
}

TEST(ContentStorageText, RecordsWriteTheirXmlAndReadItBack) {
    TPublication p;
    p.FContentId = u"c1";
    p.FAlias = u"";
    p.FPassword = u"pw";
    p.FSendEmail = true;
    const TBytes publication = p.ToXml();
    // The text is compared byte for byte: line ends are CR LF, the indent is two spaces, an empty
    // alias is still written as an element of its own, and the flag is spelled "True".
    EXPECT_EQ(std::string(publication.begin(), publication.end()),
              "<publication>\r\n  <contentId>c1</contentId>\r\n  <alias/>\r\n  <password>pw</password>\r\n"
              "  <sendEmail>True</sendEmail>\r\n</publication>");
    TStorageEntry e;
    e.FFilename = u"a&b.txt";
    e.FFolderId = u"MyFiles";
    e.FSharedCount = 4;
    // The metadata carries the file name, the content type and the folder. The shared count set
    // above does not go into it, the empty content type still gets its element, and the "&" of the
    // name is escaped.
    const TBytes xml = e.ToXml_Metadata();
    EXPECT_EQ(std::string(xml.begin(), xml.end()),
              "<metadata>\r\n  <filename>a&amp;b.txt</filename>\r\n  <contentType/>\r\n"
              "  <folderId>MyFiles</folderId>\r\n</metadata>");
    e.Clear();
    EXPECT_EQ(e.FSharedCount, 4); // the dates and the shared count survive a clear
    EXPECT_TRUE(e.FFilename.empty());
}

TEST_F(CloudStorage, UploadsInPartsWithTagsAndEndsWithTheMetadata) {
    ASSERT_EQ(Handler->Authorize(u"alice", u"s3cret"), 200);
    TCloudStorageItem myFiles(u"My Files", u"MyFiles", ikMyFiles, true);
    TCloudStorageItem file(u"upload.bin", u"", TDateTime(), 250000, u"");

    // With parts of 100000 bytes, 250000 bytes make three: a create with 100000, a modify with
    // 100000 and a modify with the remaining 50000. The metadata request makes four.
    const std::string data = WriteFile(250000);
    ASSERT_TRUE(Upload(file, myFiles));
    // Authorize checks the credentials with a usage request; it is filtered out so that the
    // indexes below count the upload's own requests.
    std::vector<THttpRequest> sent;
    for (const auto& r : Peer.Requests())
        if (r.Path != "/csutils/usage2") sent.push_back(r);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].Method, "POST");
    EXPECT_EQ(sent[0].Body.size(), 100000u);
    EXPECT_EQ(sent[0].Header("cache-control"), "x-zrt-no-flush");
    EXPECT_EQ(sent[0].Header("content-disposition"), "attachment;filename*= UTF-8''upload.bin");
    EXPECT_EQ(sent[0].Header("content-type"), "application/octet-stream");
    EXPECT_EQ(sent[1].Method, "PATCH");
    EXPECT_EQ(sent[1].Path, "/content/c1");
    // The body of a modify is two bytes longer than the part it carries: 100002 for 100000 here,
    // and 50002 for the last 50000.
    EXPECT_EQ(sent[1].Body.size(), 100002u);
    // Each modify names the entity tag that the answer before it brought: "t1" from the create,
    // then "t2" from the first modify. With a stale tag the If-Match condition fails, so the tag
    // has to be taken over after every part.
    EXPECT_EQ(sent[1].Header("if-match"), "\"t1\"");
    EXPECT_EQ(sent[1].Header("cache-control"), "x-zrt-no-flush");
    EXPECT_EQ(sent[1].Header("content-type"), "application/x-zrt-diff");
    EXPECT_EQ(sent[2].Body.size(), 50002u);
    EXPECT_EQ(sent[2].Header("if-match"), "\"t2\"");
    EXPECT_FALSE(sent[2].HasHeader("cache-control")); // the last part flushes
    EXPECT_EQ(sent[3].Method, "PUT");
    EXPECT_EQ(sent[3].Path, "/csutils/meta/c1");
    EXPECT_NE(sent[3].Body.find("<folderId>MyFiles</folderId>"), std::string::npos);
    EXPECT_NE(sent[3].Body.find("<contentType>application/x-zrt-diff</contentType>"), std::string::npos);
    EXPECT_EQ(Peer.Content["c1"], data);
    // The progress is a fraction, so 1.0 stands for the whole file.
    EXPECT_FLOAT_EQ(file.FProgress, 1.0f);
    EXPECT_FALSE(file.FActiveUpload);

    // Exactly one part: a single create without the multi-step header, then the metadata.
    WriteFile(100000);
    // No Authorize comes in between, so the unfiltered count can be used: the two requests added
    // are the create and the metadata.
    const size_t before = Peer.Requests().size();
    ASSERT_TRUE(Upload(file, myFiles));
    const auto all = Peer.Requests();
    ASSERT_EQ(all.size(), before + 2);
    EXPECT_EQ(all[before].Method, "POST");
    EXPECT_FALSE(all[before].HasHeader("cache-control"));
    EXPECT_EQ(all[before + 1].Path, "/csutils/meta/c2");

    // An empty file uploads nothing and reports false.
    WriteFile(0);
    EXPECT_FALSE(Upload(file, myFiles));
    EXPECT_EQ(Peer.Requests().size(), before + 2);
}

TEST_F(CloudStorage, AnUploadRefusedOnTheWayNeverReportsSuccess) {
    ASSERT_EQ(Handler->Authorize(u"alice", u"s3cret"), 200);
    TCloudStorageItem myFiles(u"My Files", u"MyFiles", ikMyFiles, true);
    // 350000 bytes would take a create and three modifies. The peer refuses the second modify,
    // which carries the bytes from 200000 on, so the last 50000 bytes and the metadata must stay
    // unsent.
    TCloudStorageItem file(u"upload.bin", u"", TDateTime(), 350000, u"");
    WriteFile(350000);
    Peer.FailPatch = 2;
    EXPECT_FALSE(Upload(file, myFiles));
    for (const auto& r : Peer.Requests())
        EXPECT_NE(r.Method, "PUT") << "no metadata for a broken upload";
    EXPECT_EQ(Peer.Requests().size(), 1u + 3u); // usage, create, two modifies; the third part is not sent

    // Refused credentials: the first part is refused, nothing more is sent.
    ASSERT_EQ(Handler->Authorize(u"alice", u"wrong"), 401);
    EXPECT_EQ(Handler->GetLastError(), 401);
    // Taken after the credentials check, so the one request added is the refused create. It is
    // refused because Authorize leaves the credentials in use even when the answer is 401.
    const size_t before = Peer.Requests().size();
    EXPECT_FALSE(Upload(file, myFiles));
    EXPECT_EQ(Peer.Requests().size(), before + 1);
}

TEST_F(CloudStorage, ADownloadSavesTheFileAndAFetchedNameStaysInItsFolder) {
    ASSERT_EQ(Handler->Authorize(u"alice", u"s3cret"), 200);
    Peer.Content["c5"] = "%PDF";
    Peer.ETags["c5"] = "\"t9\"";

    TContentStorage storage(U(Peer.Address()));
    TStorageEntry entry;
    entry.FContentId = u"c5";
    ASSERT_EQ(storage.GetStorageEntry(TGUID{}, entry, {}, {}, {}), 200);
    EXPECT_EQ(entry.FFilename, u"résumé.pdf");
    EXPECT_EQ(entry.FContentType, u"application/pdf");
    EXPECT_EQ(entry.FETag, u"\"t9\"");
    EXPECT_EQ(DateTimeToUnix(entry.FModified), 784111777);

    TCloudStorageItem file(u"report.pdf", u"c5", TDateTime(), 4, u"application/pdf");
    const String target = U(FDir.File("saved.pdf"));
    bool initiated = false, downloaded = false;
    // Save does not fetch anything itself: it raises this event, and the receiver passes the node
    // on to the handler. The sender is the node, which is what makes the cast valid.
    file.FOnInitiateDownload = [&](TObject* s) {
        initiated = true;
        Handler->InitiateDownload(static_cast<TCloudStorageItem*>(s), [&](TObject*, const TBytes& lData) {
            EXPECT_EQ(std::string(lData.begin(), lData.end()), "%PDF");
            downloaded = true;
        });
    };
    file.Save(target);
    // The event is raised inside Save, so the flag is set as soon as the call returns. The data
    // arrives later, while RunUntil serves the main thread, and until then the node counts as
    // downloading.
    EXPECT_TRUE(initiated);
    EXPECT_TRUE(file.FActiveDownload);
    ASSERT_TRUE(RunUntil([&] { return downloaded; }, 20000));
    EXPECT_FALSE(file.FActiveDownload);
    // By the time the data callback has run, the file is already written to the target given to
    // Save.
    EXPECT_EQ(vxtest::ReadFileBytes(S(target)), "%PDF");
}

TEST_F(CloudStorage, CredentialsGoOnlyToTheStorageHost) {
    vxtest::TLocalHttpServer other([](const THttpRequest&) { return THttpAnswer{200, {}, "ok"}; });
    ASSERT_EQ(Handler->Authorize(u"alice", u"s3cret"), 200);
    THTTPResponse r;
    // This goes through the same shared client that now holds alice's credentials, so leaving them
    // out has to be decided by the host of the request.
    GlobalHTTP().Get(U("http://" + other.HostPort() + "/page"), 10, r);
    EXPECT_EQ(r.GetStatusCode(), 200);
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_FALSE(other.Requests()[0].HasHeader("authorization"));
    EXPECT_EQ(Peer.Requests().back().Header("authorization"), cAuthorization);
    // A call of the conference form sends its own Authorization line instead.
    TContentStorage storage(U(Peer.Address()));
    // A conference id that is not empty makes the storage client write an Authorization line of
    // its own, which has to take the place of the Basic one. The comparison covers the 13
    // characters up to "cid=", not the id or what follows it.
    TGUID conference{};
    conference.D1 = 0x0123ABCD;
    TBytes metadata;
    storage.GetConferenceStorageMetadata(conference, metadata);
    EXPECT_EQ(Peer.Requests().back().Header("authorization").substr(0, 13), "X-QV-VCS cid=");
    // Nor does a storage client on another host send them.
    TContentStorage elsewhere(U("http://" + other.HostPort()));
    TBytes xml;
    // With an empty conference id the client adds no line of its own, so an Authorization header
    // could come from nowhere but the shared credentials. The status is all that counts; the body
    // "ok" is no usage answer.
    EXPECT_EQ(elsewhere.GetStorageUsage(TGUID{}, xml), 200);
    ASSERT_EQ(other.Requests().size(), 2u);
    EXPECT_FALSE(other.Requests()[1].HasHeader("authorization"));
}

class CloudStorageLogic : public CloudStorage {
  protected:
    void SetUp() override {
        CloudStorage::SetUp();
        // The first two entries have the same DN in different case and belong in one folder. The
        // third shares the meeting name but not the DN, so the name alone cannot serve as the key.
        Peer.Listings["/csutils/dir/conferences/"] =
            "<dir><files>"
            "<entry><contentId>d1</contentId><filename>agenda.pdf</filename><conferenceId>k1</conferenceId>"
            "<conferenceDn>weekly</conferenceDn><conferenceCn>Weekly</conferenceCn><size>10</size></entry>"
            "<entry><contentId>d2</contentId><filename>notes.pdf</filename><conferenceId>k1</conferenceId>"
            "<conferenceDn>WEEKLY</conferenceDn><conferenceCn>Weekly</conferenceCn></entry>"
            "<entry><contentId>d3</contentId><filename>plan.pdf</filename><conferenceId>k2</conferenceId>"
            "<conferenceDn>weekly-2</conferenceDn><conferenceCn>Weekly</conferenceCn></entry>"
            "</files></dir>";
        Peer.Listings["/csutils/dir/MyFiles/"] =
            "<dir><folders><folder><id>f1</id><name>Slides</name><hasSubfolders>True</hasSubfolders></folder>"
            "</folders><files><file><id>e1</id><filename>a.txt</filename><size>3</size>"
            "<sharedCount>2</sharedCount></file></files></dir>";
        Logic = std::make_unique<TSCLogic>(Handler);
    }
    void TearDown() override {
        // The logic goes first, while the handler, the credentials and the shared client's request
        // threads it works with are still there; the base class then clears them.
        Logic.reset();
        CloudStorage::TearDown();
    }
    // Lists the children's stored names, not their display names, in tree order. A node without a
    // child list counts as having none, so the result is then empty.
    static std::vector<std::string> Names(const TCloudStorageItem& lItem) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < lItem.GetChildCount(); ++i)
            names.push_back(S(lItem.GetChild(i)->FName));
        return names;
    }
    std::unique_ptr<TSCLogic> Logic;
};

TEST_F(CloudStorageLogic, EnumeratesTheTreeFromTheRootDown) {
    TCloudStorageItem root(u"", u"", ikRoot, true);
    ASSERT_EQ(Logic->Enumerate(&root, u"alice", u"s3cret"), 200);
    EXPECT_EQ(Names(root), (std::vector<std::string>{"My Folder", "Shared with me"}));
    // An enumeration fills one level, so the test goes down call by call. The pointers belong to
    // the parent's child list: enumerating a parent again frees them, which is why no node here is
    // listed twice.
    TCloudStorageItem* mine = root.GetChild(0);
    ASSERT_EQ(Logic->Enumerate(mine, u"alice", u"s3cret"), 200);
    EXPECT_EQ(Names(*mine), (std::vector<std::string>{"Meetings", "My Files"}));

    TCloudStorageItem* meetings = mine->GetChild(0);
    // The root's own name is left out, so the path starts at "My Folder".
    EXPECT_EQ(meetings->GetFullyQualifiedPath(false), u"My Folder\\Meetings");
    ASSERT_EQ(Logic->Enumerate(meetings, u"alice", u"s3cret"), 200);
    // One folder per meeting DN, ignoring case; a second meeting of the same name gets its own.
    EXPECT_EQ(Names(*meetings), (std::vector<std::string>{"Weekly (weekly)", "Weekly (weekly-2)"}));
    TCloudStorageItem* weekly = meetings->GetChild(0);
    EXPECT_FALSE(weekly->CanDelete());
    ASSERT_EQ(Logic->Enumerate(weekly, u"alice", u"s3cret"), 200);
    EXPECT_EQ(Names(*weekly), (std::vector<std::string>{"agenda.pdf", "notes.pdf"}));
    EXPECT_EQ(weekly->GetChild(0)->FId, u"d1");

    TCloudStorageItem* files = mine->GetChild(1);
    ASSERT_EQ(Logic->Enumerate(files, u"alice", u"s3cret"), 200);
    EXPECT_EQ(Names(*files), (std::vector<std::string>{"Slides", "a.txt"}));
    EXPECT_EQ(files->GetChild(0)->FKind, ikFolder);
    EXPECT_TRUE(files->GetChild(0)->FHasSubFolders);
    EXPECT_EQ(files->GetChild(1)->FSharedCount, 2);
    EXPECT_TRUE(files->GetChild(1)->CanDelete());
    EXPECT_TRUE(TSCLogic::IsFolder(files->GetChild(0)));
    // "Shared with me" has a place in the tree but does not count as a folder here, so IsFolder
    // must not be read as "can have children".
    EXPECT_FALSE(TSCLogic::IsFolder(root.GetChild(1)));

    // The ordered insertion puts a folder before the files whatever the names.
    files->AddChild(std::make_unique<TCloudStorageItem>(u"Zeta", u"f2", ikFolder, false), true);
    // By name alone "0.txt" would come first; as a file it goes behind both folders, and then by
    // name ahead of "a.txt".
    files->AddChild(std::make_unique<TCloudStorageItem>(u"0.txt", u"e2", TDateTime(), 1, u""), true);
    EXPECT_EQ(Names(*files), (std::vector<std::string>{"Slides", "Zeta", "0.txt", "a.txt"}));
}

TEST_F(CloudStorageLogic, RefusalsAndBadListingsLeaveTheChildrenAsTheyWere) {
    TCloudStorageItem files(u"My Files", u"MyFiles", ikMyFiles, true);
    ASSERT_EQ(Logic->Enumerate(&files, u"alice", u"s3cret"), 200);
    ASSERT_EQ(files.GetChildCount(), 2);

    // -1 is no HTTP status: an empty password is answered differently from one the storage
    // refuses, which gives 401 on the next line.
    EXPECT_EQ(Logic->Authorize(u"alice", u""), -1);
    EXPECT_EQ(Logic->Enumerate(&files, u"alice", u"nope"), 401);
    EXPECT_EQ(files.GetChildCount(), 2);

    // The three cases fail at different points: XML that breaks off, text that is no XML, and
    // well-formed XML whose root is not a listing.
    const struct { const char* Body; } bad[] = {{"<dir><files><file><id>e1</id>"}, {"not xml at all"}, {"<other/>"}};
    for (const auto& b : bad) {
        {
            // The peer answers on other threads, so its listings are changed under its lock. The
            // inner block releases the lock before Enumerate; held any longer, it could keep the
            // peer from giving the answer this thread waits for.
            std::lock_guard<std::mutex> g(Peer.Lock);
            Peer.Listings["/csutils/dir/MyFiles/"] = b.Body;
        }
        EXPECT_EQ(Logic->Enumerate(&files, u"alice", u"s3cret"), -1) << b.Body;
        EXPECT_EQ(Names(files), (std::vector<std::string>{"Slides", "a.txt"})) << b.Body;
    }
}

TEST_F(CloudStorageLogic, AsyncEnumerationsReportOnTheMainThreadOneListingAtATime) {
    TCloudStorageItem files(u"My Files", u"MyFiles", ikMyFiles, true);
    TCloudStorageItem meetings(u"Meetings", u"Meetings", ikMeetingsFolder, true);
    const std::thread::id main = std::this_thread::get_id();
    // Plain integers are enough because the events run on the main thread, the same one that reads
    // the counters in RunUntil.
    int started = 0, finished = 0, refused = 0;
    const TNotifyEvent onStart = [&](TObject*) {
        EXPECT_EQ(std::this_thread::get_id(), main);
        ++started;
    };
    const TNotifyEvent onFinish = [&](TObject* s) {
        EXPECT_EQ(std::this_thread::get_id(), main);
        // The node must already be off the list of running enumerations when its finish event
        // comes, so a receiver that asks at that moment gets the final state.
        EXPECT_FALSE(Logic->IsEnumerating(static_cast<TCloudStorageItem*>(s)->FId));
        ++finished;
    };
    // The expectations fit the refused listing at the end alone, so an error event from one of the
    // first two listings would fail here as well.
    const TEnumerateErrorEvent onError = [&](TCloudStorageItem* lItem, const String& lUser, const String& lPassword,
                                             int32_t lStatus) {
        EXPECT_EQ(std::this_thread::get_id(), main);
        EXPECT_EQ(lItem, &files);
        EXPECT_EQ(lUser, u"alice");
        EXPECT_EQ(lPassword, u"bad");
        EXPECT_EQ(lStatus, 401);
        EXPECT_EQ(files.GetChildCount(), 2);
        ++refused;
    };
    Logic->EnumerateAsync(&files, u"alice", u"s3cret", onStart, onFinish, onError);
    Logic->EnumerateAsync(&meetings, u"alice", u"s3cret", onStart, onFinish, onError);
    ASSERT_TRUE(RunUntil([&] { return finished == 2; }, 20000));
    EXPECT_EQ(started, 2);
    EXPECT_EQ(Peer.MostListingsRunning.load(), 1); // the two listings never overlapped
    EXPECT_EQ(files.GetChildCount(), 2);
    EXPECT_EQ(meetings.GetChildCount(), 2);

    // A refusal reaches the error event with the credentials used, and the children stay.
    Logic->EnumerateAsync(&files, u"alice", u"bad", onStart, onFinish, onError);
    ASSERT_TRUE(RunUntil([&] { return refused == 1; }, 20000)) << "no error event";
    // The refused listing raised the error event in place of the finish event, so the count stays
    // at two.
    EXPECT_EQ(finished, 2);
}

// The handler sends the credentials last checked with every request: a listing started with other
// credentials while one is being answered must not make that one's listing go out with them.
TEST_F(CloudStorageLogic, AListingIsAnsweredForItsOwnCredentialsWhileAnotherBegins) {
    TCloudStorageItem files(u"My Files", u"MyFiles", ikMyFiles, true);
    TCloudStorageItem meetings(u"Meetings", u"Meetings", ikMeetingsFolder, true);
    std::vector<String> finished, refused;
    const TNotifyEvent onFinish = [&](TObject* s) { finished.push_back(static_cast<TCloudStorageItem*>(s)->FId); };
    const TEnumerateErrorEvent onError = [&](TCloudStorageItem* lItem, const String&, const String& lPassword,
                                             int32_t lStatus) {
        refused.push_back(lItem->FId + u" " + lPassword + u" " + IntToStr(lStatus));
    };
    // Both settings have to be in place before the listing starts. They hold back its credentials
    // check for 1.5 seconds and leave later answers undelayed, which opens the gap in which the
    // second listing begins.
    Peer.DelayMs = 1500;
    Peer.DelayedAnswers = 1; // the first listing's credentials check
    Logic->EnumerateAsync(&files, u"alice", u"s3cret", {}, onFinish, onError);
    ASSERT_TRUE(RunUntil([&] { return Peer.Requests().size() == 1; }, 20000));
    // While its check is on its way, a listing with refused credentials begins.
    Logic->EnumerateAsync(&meetings, u"alice", u"bad", {}, onFinish, onError);
    // One listing finishes and the other is refused, so the wait is for the running count and not
    // for either event.
    ASSERT_TRUE(RunUntil([&] { return Logic->GetRunningCount() == 0; }, 20000));
    EXPECT_EQ(finished, std::vector<String>{u"MyFiles"});
    EXPECT_EQ(refused, std::vector<String>{u"Meetings bad 401"});
    EXPECT_EQ(files.GetChildCount(), 2);
}

// A node counts as being listed from the asynchronous call on: a window that asks before the listing's
// thread has begun (its start event still waits for the main thread) is told so, not only once the thread runs.
TEST_F(CloudStorageLogic, ANodeCountsAsListedFromTheCallThatStartsItsListing) {
    TCloudStorageItem files(u"My Files", u"MyFiles", ikMyFiles, true);
    bool started = false, finished = false;
    Logic->EnumerateAsync(
        &files, u"alice", u"s3cret", [&](TObject*) { started = true; }, [&](TObject*) { finished = true; }, {});
    // The main thread has not served its queue since the call, so the start event cannot have run
    // yet. The node must count as listed all the same.
    EXPECT_TRUE(Logic->IsEnumerating(u"MyFiles"));
    EXPECT_FALSE(started);
    ASSERT_TRUE(RunUntil([&] { return finished; }, 20000));
    EXPECT_FALSE(Logic->IsEnumerating(u"MyFiles"));
    // The listing works on locals of this test, so the test waits until none is running before
    // they go out of scope.
    ASSERT_TRUE(RunUntil([&] { return Logic->GetRunningCount() == 0; }, 20000));
}

// A listing's requests carry the credentials it was started with, whatever the window checks meanwhile:
// the publications of its file, asked for after the held listing, go out with them.
TEST_F(CloudStorageLogic, AListingKeepsItsCredentialsWhileTheWindowChecksOthers) {
    TCloudStorageItem files(u"My Files", u"MyFiles", ikMyFiles, true);
    bool finished = false;
    // Set before the listing starts, so that its answer is kept back until Release, however fast
    // the thread gets there.
    Peer.Hold("/csutils/dir/MyFiles/");
    Logic->EnumerateAsync(&files, u"alice", u"s3cret", {}, [&](TObject*) { finished = true; }, {});
    ASSERT_TRUE(RunUntil([&] { return Peer.IsHeld("/csutils/dir/MyFiles/"); }, 20000));
    // This check must come back while the listing is still held. If it waited for the listing to
    // end, the test would hang, since Release comes after it.
    EXPECT_EQ(Logic->Authorize(u"alice", u"wrong"), 401);
    Peer.Release();
    ASSERT_TRUE(RunUntil([&] { return Logic->GetRunningCount() == 0; }, 20000));
    EXPECT_TRUE(finished);
    EXPECT_EQ(files.GetChildCount(), 2);
    std::vector<std::string> published;
    for (const THttpRequest& r : Peer.Requests())
        if (r.Path == "/csutils/meta/e1/") published.push_back(r.Header("authorization"));
    // Exactly one request for the file's publications is expected, with the credentials the
    // listing began with and not the "wrong" ones checked in between.
    EXPECT_EQ(published, std::vector<std::string>{cAuthorization});
}

// The window's check of what the user typed is answered for those credentials while listings started with
// older ones store and check theirs on other threads; before, a listing's store could slip in between and
// the right password was refused (a second prompt nobody expected).
TEST_F(CloudStorageLogic, TheWindowsCheckIsAnsweredForItsOwnCredentialsWhileListingsCheckOlderOnes) {
    // From here on "s3cret" is the outdated password: the listings below are refused with 401,
    // while the window's "n3w" is the right one.
    Peer.SetPassword("n3w");
    std::atomic<bool> stop{false};
    std::atomic<int> refusals{0};
    std::vector<std::thread> listings;
    for (int k = 0; k < 2; ++k)
        listings.emplace_back([&] {
            // Each thread lists into a node of its own, so the two share the logic but not a child
            // list.
            TCloudStorageItem meetings(u"Meetings", u"Meetings", ikMeetingsFolder, true);
            while (!stop)
                if (Logic->Enumerate(&meetings, u"alice", u"s3cret") == 401) ++refusals;
        });
    // Four refusals show that the listing threads are well under way before the checks begin;
    // otherwise the checks might run without any competition.
    ASSERT_TRUE(RunUntil([&] { return refusals >= 4; }, 20000));
    int refused = 0;
    // Each check that does not give 200 adds one. A single answer meant for a listing's "s3cret"
    // would be enough to fail the test.
    for (int i = 0; i < 300; ++i)
        refused += Logic->Authorize(u"alice", u"n3w") != 200;
    // Has to be set before the joins, since the threads loop until they see it.
    stop = true;
    for (auto& t : listings)
        t.join();
    EXPECT_EQ(refused, 0) << "of 300 checks";
}

TEST_F(CloudStorageLogic, ASlowServerDoesNotHoldUpTheMainThread) {
    TCloudStorageItem files(u"My Files", u"MyFiles", ikMyFiles, true);
    Peer.DelayMs = 5000;
    Peer.DelayedAnswers = 1; // the credentials check
    bool finished = false;
    Logic->EnumerateAsync(&files, u"alice", u"s3cret", {}, [&](TObject*) { finished = true; }, {});
    ASSERT_TRUE(RunUntil([&] { return Logic->IsEnumerating(u"MyFiles"); }, 5000));
    // The main thread goes on serving its queue while the answer is on its way.
    bool posted = false;
    const auto t0 = std::chrono::steady_clock::now();
    // ForceQueue puts the call in the queue even when it comes from the main thread, so it runs
    // when RunUntil serves that queue and not at once.
    TThread::ForceQueue(nullptr, [&] { posted = true; });
    ASSERT_TRUE(RunUntil([&] { return posted; }, 1000));
    // The check is answered after five seconds. A main thread waiting for it would exceed the two
    // seconds allowed here, and the next line confirms that the listing was still open when the
    // queued call ran.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_FALSE(finished);
    ASSERT_TRUE(RunUntil([&] { return finished; }, 30000));
    EXPECT_FALSE(Logic->IsEnumerating(u"MyFiles"));
}

} // namespace
