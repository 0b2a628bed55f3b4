// For the logic's tests: the local presence server with alice (signed in through the global session),
// bob, carol and dave, a contact model of alice's, and the settings files of alice's account, all set
// back when the fixture ends.
#pragma once

#include <gtest/gtest.h>

#include "common/vxCommon.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.ConferenceData.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "testing/presence_server/vxPresencePeer.h"

namespace lqtest {

inline std::string S(const String& s) {
    return UTF8Encode(s);
}

// The main window as the logic reaches it: it exists, and notes the dialogs it is asked to show.
struct TRecordingMainView : IViewMain {
    std::vector<String> Dialogs; // "title: text"
    void ShowConnected(bool) override {}
    void ShowReConnecting(bool) override {}
    void Disconnect(bool, bool) override {}
    void BringToFrontOrHide() override {}
    bool IsKeyDown(uint16_t) override { return false; }
    void ExecuteProcessMessages() override {}
    void InitializeMeetingInformation() override {}
    void ShowMessageDialog(const String& lTitle, const String& lText, const String&) override {
        Dialogs.push_back(lTitle + u": " + lText);
    }
    void Close() override {}
    void QuitApplication() override {}
    void ShowLoginForm() override {}
};

// The dialogs as the controller reaches them: each one noted in Asked, the questions answered as set.
struct TRecordingDialogs : IViewDialog {
    bool Yes = false;
    TCloseAnswer CloseAnswer = TCloseAnswer::Cancel;
    bool Tick = false;
    std::vector<String> Asked;
    bool AskConfirmation(const String& lInstruction, const String& lText) override {
        Asked.push_back(lInstruction + u" | " + lText);
        return Yes;
    }
    void ShowErrorDialog(const String& lInstruction, const String& lText) override {
        Asked.push_back(u"error: " + lInstruction + u" | " + lText);
    }
    void ShowInformationDialog(const String& lInstruction, const String& lText) override {
        Asked.push_back(u"info: " + lInstruction + u" | " + lText);
    }
    TCloseAnswer AskTwoButtons(const String& lTitle, const String& lText, const String& lFirst, const String& lSecond,
                               const String& lCheckBox, bool& lChecked) override {
        Asked.push_back(lTitle + u" | " + lText + u" | " + lFirst + u" | " + lSecond + u" | " + lCheckBox);
        lChecked = Tick;
        return CloseAnswer;
    }
};

struct SessionTest : ::testing::Test {
    vxtest::PresencePeer Peer;
    TvxPresenceServer& Server = Peer.Server;
    TAPSSession* Session = nullptr;
    TOIDs Oids;
    TvxXmlDocumentEx AccountsDoc, SettingsDoc;
    TXMLAccountData Accounts{&AccountsDoc};
    TXMLLQSettingsData Settings{&SettingsDoc};

    TGUID Oid(const char* lLogin) const { return TextToGuid(UTF8Decode(Server.AccountOid(lLogin))); }

    void SetUp() override {
        for (const char* login : {"alice", "bob", "carol", "dave"})
            Server.AddAccount({login, "pw", std::string(1, char(login[0] - 32)) + (login + 1), {}, true});
        ASSERT_TRUE(Peer.Start());
        CreateAPSSession({}, {}, {}, {}, {});
        Session = GetAPSSession();
        APSAddress = Peer.Base();
        Session->SetURL(APSAddress + u"u/requestresponse");
        TAPSConnectAnswer answer;
        ASSERT_EQ(Session->Connect(u"alice", u"pw", 1, csOnline, answer), 0);
        APSSessionID = answer.SessionID;
        for (TvxXMLFileEx* f : {static_cast<TvxXMLFileEx*>(&Accounts), static_cast<TvxXMLFileEx*>(&Settings)}) {
            f->SetSaveOnFree(false);
            f->SetCurrentIndex(u"alice");
        }
        SetLQSettingsFiles({&Accounts, &Settings, nullptr});
        ASSERT_TRUE(Oids.Connect(Oid("alice")));
        SetOIDs(&Oids);
        Server.ClearRequests();
    }
    void TearDown() override {
        EXPECT_EQ(Server.ShapeFaults(), std::vector<std::string>{});
        SetOIDs(nullptr);
        SetLQSettingsFiles({});
        GetLQAccountData().Clear();
        SetAPSSession(nullptr);
        APSAddress.clear();
        APSSessionID.clear();
        while (GlobalHTTP().GetResponses().Read()) {
        }
    }
    // alice's contact of that login, subscribed, in that state.
    TMemberOID* AddContact(const char* lLogin, TPresenceState lState = csOnline, bool lSubscribed = true) {
        TMemberOID* m = Oids.AddMemberOID(Oid(lLogin));
        m->FCN = UTF8Decode(lLogin);
        m->FState = lState;
        m->FAccountSubscribed = lSubscribed;
        return m;
    }
    // The requests of that command word since the fixture signed in.
    std::vector<TvxPresenceServer::TLoggedRequest> Sent(const std::string& lCommand) const {
        std::vector<TvxPresenceServer::TLoggedRequest> out;
        for (auto& r : Server.Requests())
            if (r.Command == lCommand) out.push_back(r);
        return out;
    }
};

inline std::string Param(const TvxPresenceServer::TLoggedRequest& lRequest, const std::string& lName) {
    for (const auto& [k, v] : lRequest.Params)
        if (k == lName) return v;
    return "<absent>";
}

} // namespace lqtest

namespace lqtest {

inline std::string WireGuid(const TGUID& lGuid) {
    return UTF8Encode(APSGuidText(lGuid));
}

inline std::string Root(const TvxPresenceServer::TLoggedRequest& lRequest, const std::string& lName) {
    for (const auto& [k, v] : lRequest.RootAttributes)
        if (k == lName) return v;
    return "<absent>";
}

} // namespace lqtest
