// Messages with attachments and files sent through the local presence server: the uploads' order, a failed
// upload, the recipients' checks, file names and download links.
#include "contacts/logic/LQ.Logic.Message.h"

#include <gtest/gtest.h>

#include <fstream>

#include "contacts/logic/LQ.NodeData.h"
#include "contacts/logic/LQ.TestSession.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

using lqtest::Param;
using TRequest = TvxPresenceServer::TLoggedRequest;

// Uses a TMessageLogic of its own instead of the shared MessageLogic(), so the callbacks set here
// end with the test. They collect the history's records, the dialog titles and the number of
// communication errors for the tests to compare.
struct MessageLogicTest : lqtest::SessionTest {
    TMessageLogic Logic;
    vxtest::TempDir Dir;
    std::vector<std::unique_ptr<TPopupInfo>> History;
    std::vector<String> Dialogs;
    int CommunicationErrors = 0;

    void SetUp() override {
        lqtest::SessionTest::SetUp();
        // Far above the size of the messages sent here, so the size limit does not stop a send.
        GetActiveSettingsDao()->SetMessageMaxSize(5000000);
        Logic.FOnLogPopupSendMessage = [this](std::unique_ptr<TPopupInfo> p) { History.push_back(std::move(p)); };
        Logic.FOnShowInformation = [this](const String& lTitle, const String&, const String&) {
            Dialogs.push_back(lTitle);
        };
        Logic.FOnShowCommunicationError = [this] { ++CommunicationErrors; };
    }
    String File(const std::string& lName, size_t lBytes) {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before its path is used. Different sizes let a test tell uploads apart by
        // their byte count.
        std::ofstream(Dir.File(lName), std::ios::binary) << std::string(lBytes, 'x');
        return UTF8Decode(Dir.File(lName));
    }
    // Keeps the order of the server's request log, so the index shows which file was uploaded
    // first.
    std::vector<TRequest> Uploads() const {
        std::vector<TRequest> out;
        for (auto& r : Server.Requests())
            if (r.Path.find("/upload") != std::string::npos) out.push_back(r);
        return out;
    }
    // A message to bob with these attachments.
    TPopupSend Source(std::vector<String> lAttachments) {
        TPopupSend source;
        // The attachments are captured by value, because the parameter is gone by the time
        // SendMessage calls this function.
        source.OnGetPopupData = [this, lAttachments](TObject*, TPopupInfo& p) {
            p.FSendToList = std::make_unique<TOidList>();
            TBaseOid* to = p.FSendToList->Add();
            to->FOid = Oid("bob");
            to->FCN = u"Bob";
            p.FText = u"see attached";
            p.FAttachmentList = lAttachments;
            return 0;
        };
        return source;
    }
};

TEST_F(MessageLogicTest, AttachmentsAreUploadedLastToFirstAndSentAsLinks) {
    TPopupSend source = Source({File("first.txt", 11), File("second report.txt", 22)});
    ASSERT_TRUE(Logic.SendMessage(source));
    const std::vector<TRequest> uploads = Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    // The sizes show the order: the second file with 22 bytes goes first, then the first file with
    // 11.
    EXPECT_EQ(Param(uploads[0], "bytes"), "22");
    EXPECT_EQ(Param(uploads[1], "bytes"), "11");
    const std::vector<TRequest> sent = Sent("setmessage");
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::string> links;
    for (const auto& [k, v] : sent[0].Params)
        if (k == "attachmentURL") links.push_back(v);
    ASSERT_EQ(links.size(), 2u);
    const std::string base = lqtest::S(APSAddress) + "u/download/";
    // rfind with position 0 can match only at the start, which makes this a prefix check. The
    // links come in list order although the uploads ran backwards, because each link replaces its
    // own entry.
    EXPECT_EQ(links[0].rfind(base, 0), 0u) << links[0];
    EXPECT_EQ(links[0].substr(links[0].size() - 10), "/first.txt");
    EXPECT_EQ(links[1].substr(links[1].size() - 20), "/second%20report.txt");
    ASSERT_EQ(History.size(), 1u);
    EXPECT_EQ(History[0]->FAttachmentList.size(), 2u);
}

TEST_F(MessageLogicTest, ASecondFailingUploadSendsNothingAndDropsItsEntry) {
    // The fault strikes the second upload request. As the list is worked from its end, second.txt
    // gets through and first.txt fails.
    Server.AddFault({"upload", TvxPresenceServer::TFaultKind::Status, 500, 1});
    TPopupSend source = Source({File("first.txt", 11), File("second.txt", 22)});
    EXPECT_FALSE(Logic.SendMessage(source));
    // The failed request is logged too, hence two uploads but no message.
    EXPECT_EQ(Uploads().size(), 2u);
    EXPECT_TRUE(Sent("setmessage").empty());
    EXPECT_TRUE(History.empty());

    // The record as the uploads leave it: the failed first entry is gone, the other is a link.
    Server.ClearRequests();
    Server.AddFault({"upload", TvxPresenceServer::TFaultKind::Status, 500, 1});
    TPopupInfo popup;
    popup.FAttachmentList = {File("first.txt", 11), File("second.txt", 22)};
    // Called directly because SendMessage destroys its record on failure, while here the remaining
    // list can be looked at.
    EXPECT_FALSE(Logic.UploadAttachments(popup));
    ASSERT_EQ(popup.FAttachmentList.size(), 1u);
    EXPECT_EQ(lqtest::S(popup.FAttachmentList[0]).substr(popup.FAttachmentList[0].size() - 11), "/second.txt");
}

TEST_F(MessageLogicTest, GroupsAreRefusedForMessagesWithoutGroupCommunicationAndAlwaysForFiles) {
    TMemberOID* bob = AddContact("bob");
    TMemberOID* carol = AddContact("carol");
    TLQContact bobC(std::make_unique<TNodeDataOids>(bob));
    const TGUID groupId = TGUID::NewGuid();
    TLQContactGroup group(std::make_unique<TNodeDataOids>(Oids.AddGroupOID(groupId)));
    group.AddContact(new TLQContact(std::make_unique<TNodeDataOids>(bob)));
    group.AddContact(new TLQContact(std::make_unique<TNodeDataOids>(carol)));
    // Bob is selected twice, by himself and through the group, as two contact objects with the
    // same OID. Two contacts after the expansion therefore mean that he was matched by identity
    // and not by object.
    const std::vector<TSharedBaseContact*> selection{&bobC, &group};
    const std::vector<TSharedBaseContact*> contactsOnly{&bobC};

    std::vector<TSharedContact*> send;
    bool hasGroup = false;
    EXPECT_TRUE(Logic.ValidateAndFill(selection, send, hasGroup));
    EXPECT_TRUE(hasGroup);
    EXPECT_TRUE(Logic.IsShowConfirm(hasGroup));
    EXPECT_EQ(send.size(), 2u); // bob once

    Settings.GetActiveSettings()->GetAllowGroupCommunications().SetValue(false);
    ASSERT_FALSE(GetActiveSettingsDao()->GetAllowGroupCommunications());
    // Emptied before the call so that the size checked below comes from this call alone.
    send.clear();
    EXPECT_FALSE(Logic.ValidateAndFill(selection, send, hasGroup));
    EXPECT_EQ(send.size(), 2u); // still expanded
    send.clear();
    // hasGroup is still true from the refused call. It is reset on entry, so a selection without
    // groups passes even while group communication is off.
    EXPECT_TRUE(Logic.ValidateAndFill(contactsOnly, send, hasGroup));

    // Allowed again, so the refusal that follows comes from the file transfer's own rule and not
    // from this setting.
    Settings.GetActiveSettings()->GetAllowGroupCommunications().SetValue(true);
    send.clear();
    EXPECT_FALSE(Logic.ValidateAndFillFileTransfer(&selection, send, hasGroup));
    EXPECT_TRUE(Logic.IsShowContactConfirmOfFileTransfer(hasGroup));
    EXPECT_EQ(send.size(), 2u);
    send.clear();
    EXPECT_TRUE(Logic.ValidateAndFillFileTransfer(&contactsOnly, send, hasGroup));
    EXPECT_FALSE(Logic.ValidateAndFillFileTransfer(nullptr, send, hasGroup));
}

TEST_F(MessageLogicTest, AFileWithoutRecipientsIsUploadedAndAnnouncedToNobody) {
    const String file = File("notes.txt", 5);
    EXPECT_TRUE(Logic.StartFileTransfer(nullptr, file));
    EXPECT_EQ(Uploads().size(), 1u);
    // The upload alone counts as success: without recipients there is neither a message nor the
    // completion dialog.
    EXPECT_TRUE(Sent("setmessage").empty());
    EXPECT_TRUE(Dialogs.empty());
    // The folder is remembered with its closing slash, the form that Dir.UPath() has as well.
    EXPECT_EQ(GetActiveSettingsDao()->GetLoadFromFolder(), Dir.UPath());
}

TEST_F(MessageLogicTest, AFileIsAnnouncedByItsDownloadLink) {
    const String file = File("a b.txt", 5);
    const std::vector<TGUID> to{Oid("bob")};
    EXPECT_TRUE(Logic.StartFileTransfer(&to, file));
    const std::vector<TRequest> sent = Sent("setmessage");
    ASSERT_EQ(sent.size(), 1u);
    // The number sent for mtDownloadFile.
    EXPECT_EQ(Param(sent[0], "messagetype"), "5");
    const std::string text = Param(sent[0], "text");
    const std::string base = lqtest::S(APSAddress) + "u/download/";
    ASSERT_EQ(text.rfind(base, 0), 0u) << text;
    // The id is a GUID in its 36-character form with dashes. It follows the base directly, so the
    // escaped name starts 36 characters later.
    const std::string id = text.substr(base.size(), 36);
    EXPECT_EQ(text.substr(base.size() + 36), "/a%20b.txt");
    // Looking the id up on the server proves that the announced link names the file just stored,
    // with its 5 bytes.
    EXPECT_EQ(Server.Uploaded(id).size(), 5u);
    EXPECT_EQ(Dialogs, std::vector<String>{u"File upload complete"});
}

TEST_F(MessageLogicTest, AFailedUploadTellsOfTheServer) {
    Server.AddFault({"upload", TvxPresenceServer::TFaultKind::Status, 500});
    const std::vector<TGUID> to{Oid("bob")};
    // Recipients are given, so the missing setmessage request shows that the transfer stopped at
    // the upload and not for want of somebody to tell.
    EXPECT_FALSE(Logic.StartFileTransfer(&to, File("x.txt", 3)));
    EXPECT_EQ(CommunicationErrors, 1);
    EXPECT_TRUE(Sent("setmessage").empty());
}

TEST(MessageLogic, FileNamesAndDownloadTargets) {
    EXPECT_TRUE(IsValidFileName(u"report 2026.pdf"));
    // The tab stands for the control characters, which are refused along with the listed signs.
    for (const String bad : {u"what?.txt", u"a\tb.txt", u"a/b", u"c:d", u"x|y", u"q\"", u"a*", u"<", u">", u"\\"})
        EXPECT_FALSE(IsValidFileName(bad)) << lqtest::S(bad);
    EXPECT_EQ(FileDownloadLink(u"https://h/aps/u/", u"id-1", u"/tmp/x/my file.txt"),
              u"https://h/aps/u/download/id-1/my%20file.txt");
    // Covers both kinds of slash, a name that is nothing but "..", which gives no target, and a
    // line feed dropped from the middle of a name.
    const struct {
        const char16_t *Remote, *Local;
    } cases[] = {{u"plain.txt", u"/in/plain.txt"},
                 {u"../../etc/passwd", u"/in/passwd"},
                 {u"/abs/path.txt", u"/in/path.txt"},
                 {u"..\\win\\name.doc", u"/in/name.doc"},
                 {u"..", u""},
                 {u"a\nb", u"/in/ab"}};
    for (const auto& c : cases)
        EXPECT_EQ(DownloadTargetFile(u"/in", c.Remote), c.Local) << lqtest::S(c.Remote);
}

} // namespace

namespace {

TEST_F(MessageLogicTest, ADownloadLandsUnderItsPlainNameInTheChosenFolder) {
    const std::string path = Server.AddDownload("report.txt", {'o', 'k'});
    const String url = UTF8Decode("https://127.0.0.1:" + std::to_string(Server.TLSPort()) + path);
    EXPECT_TRUE(Logic.DownloadAttachmentFile(url));
    // One more character makes an address the server has no file for, so the check has to ask
    // about the exact URL.
    EXPECT_FALSE(Logic.DownloadAttachmentFile(url + u"x"));
    ASSERT_TRUE(Logic.DownloadFileToFolder(url, Dir.UPath()));
    const String target = Dir.UPath() + u"report.txt";
    // True from the call above means that the download was started, not that the file is complete,
    // so its size is read after the session's list has emptied.
    ASSERT_TRUE(RunUntil([&] { return Session->GetCurrentDownloadFiles().empty(); }, 10000));
    EXPECT_EQ(FileSizeOf(target), 2);
    // The last part of this address is "..", which gives an empty target, so the call is refused
    // before a download starts.
    EXPECT_FALSE(Logic.DownloadFileToFolder(u"https://127.0.0.1/u/download/x/..", Dir.UPath()));
}

} // namespace

namespace {

TEST_F(MessageLogicTest, DeletingAnAccountsMessagesEmptiesItsStoreAndReloadsTheView) {
    const String file = UTF8Decode(Dir.File("alice_popups.xml"));
    {
        // Lives in a block of its own so that this list is gone before DeleteMessages opens the
        // same file.
        TPopupList store(u"alice", file);
        for (const char16_t* text : {u"one", u"two"}) {
            auto p = std::make_unique<TPopupInfo>();
            p->FText = text;
            p->FSendToList = std::make_unique<TOidList>();
            store.Add(std::move(p));
        }
        ASSERT_EQ(store.Count(), 2);
    }
    std::vector<String> reloaded;
    // Names the emptied file as the history's current one. An empty name here would skip the
    // reload.
    Logic.FOnGetHistoryFileName = [&] { return file; };
    Logic.FOnLoadMessages = [&](const String& lFile) { reloaded.push_back(lFile); };
    EXPECT_TRUE(Logic.DeleteMessages(u"alice", file));
    // One reload for the whole deletion, not one for each of the two messages.
    EXPECT_EQ(reloaded, std::vector<String>{file});
    // A new list on the same file shows that the deletion reached the store and not just the list
    // that made it.
    TPopupList again(u"alice", file);
    EXPECT_EQ(again.Count(), 0);
}

} // namespace
