// The shared invitation logic: distinct contacts of a selection, and the hand-off of an invitation to a
// mail program that is a script of the test's own, first on the path, recording the arguments it got.
#include "client/views/shared/Shared.Logic.Invite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/vxConferenceTypes.Data.h"
#include "common/vxTestScopes.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

// A contact that differs from others by its identifier alone; the rest of the interface gets fixed
// answers.
class TFakeContact : public TSharedContact {
  public:
    explicit TFakeContact(const TGUID& lID) : FID(lID) {}
    TGUID GetID() override { return FID; }
    String GetDisplayName() override { return u"c"; }
    String GetDepartment() override { return {}; }
    String GetMessage() override { return {}; }
    TSharedContactState GetState() override { return scsOnline; }
    bool IsSelf() override { return false; }
    TBytes GetPictureBitmap() override { return {}; }
    TGUID FID;
};

class TFakeGroup : public TSharedContactGroup {
  public:
    // A new identifier for each call, so a group cannot be recognised by it. UniqueContact sorts
    // groups out by type before it asks for an identifier.
    TGUID GetID() override { return TGUID::NewGuid(); }
    String GetDisplayName() override { return u"g"; }
    TvxLockableObjectList<TSharedContact>& GetContacts() override { return FContacts; }
    void AddContact(TSharedContact*) override {}
    void RemoveContact(TSharedContact*) override {}
    TSharedContactGroupPriority GetPriority() override { return scgpNormal; }
    TvxLockableObjectList<TSharedContact> FContacts;
};

// Two objects with one identifier stand for a person listed twice, say among the favourites and in
// a group.
TEST(SharedInviteLogic, UniqueContactKeepsTheFirstOfOneIdentifierAndOnlyNotesGroups) {
    const TGUID id = TGUID::NewGuid();
    TFakeContact favourite(id), inGroup(id), other(TGUID::NewGuid());
    TFakeGroup group;
    // Starts as true to show that the call clears it when the selection has no group.
    bool hasGroup = true;
    auto result = GetSharedInviteLogic().UniqueContact({&favourite, &inGroup, &other}, hasGroup);
    EXPECT_FALSE(hasGroup);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0], &favourite);
    EXPECT_EQ(result[1], &other);

    // The flag is false from the call before, so the true below comes from this selection.
    result = GetSharedInviteLogic().UniqueContact({&group, &group}, hasGroup);
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(hasGroup);
}

// A mail program on the path that appends each call's arguments, NUL-separated, and a line end.
struct TFakeMailer {
    vxtest::TempDir Dir;
    vxtest::EnvScope Env;
    // Built from Dir, which therefore has to be declared before it.
    std::string Log = Dir.File("calls");
    explicit TFakeMailer(bool lInstalled) {
        const std::string bin = Dir.File("bin");
        std::filesystem::create_directories(bin);
        if (lInstalled) {
            std::ofstream script(bin + "/xdg-email");
            // A call with the arguments "--subject" and "s" is recorded as "--subject", NUL, "s",
            // NUL, line end. Appending keeps the earlier calls.
            script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '" << Log << "'\nprintf '\\n' >> '"
                   << Log << "'\n";
            // Closed at once, so that the whole text is written out before anything can start the
            // script.
            script.close();
            // A file made by ofstream has no execute permission, and the search along the path
            // needs one.
            std::filesystem::permissions(bin + "/xdg-email", std::filesystem::perms::owner_all);
        }
        // The script's folder comes first, so it wins over a mail program of the system. In the
        // other case the empty folder is the whole path, and an installed one is not found either.
        Env.Set("PATH", (bin + (lInstalled ? ":/usr/bin:/bin" : "")).c_str());
    }
    // The calls recorded so far, once lCount of them have arrived.
    std::vector<std::vector<std::string>> Calls(size_t lCount) {
        std::vector<std::vector<std::string>> calls;
        RunUntil(
            [&] {
                // Each round parses the log from its start, as the round before may have read a
                // call that was half written.
                calls.clear();
                std::vector<std::string> call;
                std::string arg;
                for (const char c : vxtest::ReadFileBytes(Log)) {
                    if (c == '\0') {
                        call.push_back(arg);
                        arg.clear();
                    } else if (c == '\n' && arg.empty()) {
                        // A line end closes a call only between arguments. Within one, as after
                        // "Hello," in the body below, arg is not empty and the line end is kept as
                        // text. An argument that begins with a line end would be taken for the end
                        // of a call.
                        calls.push_back(call);
                        call.clear();
                    } else {
                        arg += c;
                    }
                }
                return calls.size() >= lCount;
            },
            30000);
        // After the time limit this returns what has arrived, so the tests check the count before
        // they index.
        return calls;
    }
};

TEST(SharedInviteLogic, InviteByEmailHandsSubjectAndBodyToTheMailProgram) {
    TFakeMailer mailer(true);
    TMessageTemplate invite;
    invite.SetSubject(u"Weekly \u2013 join us");
    invite.SetMessage(u"Hello,\nthe link: https://meet.example/j?dn=m1&pw=a b");
    // Text from an earlier attempt, which a successful call must clear.
    String error = u"stale";
    EXPECT_TRUE(GetSharedInviteLogic().InviteByEmail(&invite, error));
    EXPECT_EQ(error, u"");
    const auto calls = mailer.Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 5u);
    EXPECT_EQ(calls[0][0], "--utf8");
    EXPECT_EQ(calls[0][1], "--subject");
    // The dash U+2013 arrives as its three UTF-8 bytes, E2 80 93.
    EXPECT_EQ(calls[0][2], "Weekly \xE2\x80\x93 join us");
    EXPECT_EQ(calls[0][3], "--body");
    // The line end, the "&" and the space arrive unchanged: the body is one argument and is not
    // encoded as part of an address.
    EXPECT_EQ(calls[0][4], "Hello,\nthe link: https://meet.example/j?dn=m1&pw=a b");
}

TEST(SharedInviteLogic, WithoutATemplateTheMailProgramStillGetsAnEmptyMessage) {
    TFakeMailer mailer(true);
    String error;
    EXPECT_FALSE(GetSharedInviteLogic().InviteByEmail(nullptr, error));
    const auto calls = mailer.Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::vector<std::string>{"--utf8"}) << "no subject and no body";
}

TEST(SharedInviteLogic, WithoutAMailProgramTheInvitationFailsWithTheHandOffsText) {
    TFakeMailer mailer(false);
    TMessageTemplate invite;
    invite.SetSubject(u"s");
    String error;
    // The attempt with the empty message fails as well, but its text goes to a variable of its
    // own, so error holds what the first attempt reported.
    EXPECT_FALSE(GetSharedInviteLogic().InviteByEmail(&invite, error));
    EXPECT_EQ(error, u"Cannot launch email client");
}

} // namespace
