// For the tests and benchmarks of the conference window's panels: the local meeting server (TLS, the test
// certificates) with one meeting, "m1" named "Weekly" whose host is "ada", and Ada's window of the client
// joined to it over private settings. The other attendees and the meeting's events arrive as the server's
// commands on Ada's data session; what her window sends is read from the server's log.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.Form.Main.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "net/vxSocketTCP.h"
#include "platform/rtl/Threads.h"
#include "testing/TestPki.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace vxtest {

class TMeetingWindow {
  public:
    using TFill = std::function<void(TvxExtensibleStringSetter&)>;
    static constexpr uint16_t cParticipantRecord = 1007;

    TMeetingWindow() = default;
    TMeetingWindow(const TMeetingWindow&) = delete;
    TMeetingWindow& operator=(const TMeetingWindow&) = delete;
    ~TMeetingWindow() { Close(); }

    // The server and its meeting; lConfigure may change the meeting first. False without certificates.
    bool Serve(const std::function<void(TvxMeetingState::TMeetingConfig&)>& lConfigure = {}) {
        const TTestPki& pki = TestPki();
        if (!pki.Ok || !Server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")))
            return false;
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        meeting.Hosts = {u"ada"};
        if (lConfigure) lConfigure(meeting);
        Server.Meetings().AddMeeting(meeting);
        Port = Server.AddPort(TvxMeetingServer::pmTLS);
        return Port > 0;
    }
    // The argument a client joins the meeting by as a user.
    std::string Link(const std::string& lUser, const std::string& lName) const {
        return "/URL=http://127.0.0.1/join?dn=m1&ports=" + std::to_string(Port) + "&userid=" + lUser +
               "&usercn=" + lName;
    }
    // Ada's window (on the application already set up), shown at once with lShow; true once her meeting
    // is open, and with lAsHost once she is its host. Connection is then her data session at the server.
    bool Open(uint32_t lWaitMs, bool lAsHost = true, bool lShow = false) {
        Arguments = std::make_unique<ProgramArgumentsScope>(std::vector<std::string>{"hx", Link("ada", "Ada")});
        Main = std::make_unique<TFormMain>(nullptr);
        if (lShow) Main->Show();
        if (!RunUntil(
                [&] {
                    return HasHXLogic() && HXLogic().GetConferenceHasOpened() &&
                           (!lAsHost || AttendeeLogic()->IsMyUserLevelHost());
                },
                lWaitMs))
            return false;
        for (const auto& c : Server.Connections())
            if (c.SessionType == 0 && !c.Closed) Connection = c.Id;
        return Connection >= 0;
    }
    bool Join(uint32_t lWaitMs, const std::function<void(TvxMeetingState::TMeetingConfig&)>& lConfigure = {}) {
        return Serve(lConfigure) && Open(lWaitMs);
    }
    // Closes the window; true once no session thread is left.
    bool Close(uint32_t lWaitMs = 30000) {
        if (!Main) return true;
        Main->CloseMainForm(true);
        Main.reset();
        return RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, lWaitMs);
    }

    TvxConference& Engine() { return DataModuleConference()->GetConference(); }
    void Send(uint16_t lCommand, const TFill& lFill) {
        TvxExtensibleStringSetter w;
        lFill(w);
        Server.Send(Connection, lCommand, w.ToByteArray());
    }
    // The server's participant record of an attendee; lFill adds keys.
    void SendParticipant(const String& lDN, const String& lCN, TUserLevel lLevel, TUserKinds lKinds,
                         const TFill& lFill = {}) {
        Send(cParticipantRecord, [&](TvxExtensibleStringSetter& w) {
            w.SetUnicodeString(1000, lDN);
            w.SetUnicodeString(1001, lCN);
            w.SetInteger(1007, int32_t(lKinds.Mask()));
            if (lFill) lFill(w);
            w.SetInteger(1003, lLevel);
        });
    }
    // Payloads of the commands of an id Ada's window sent.
    std::vector<TvxExtensibleStringGetter> Sent(uint16_t lCommand) {
        std::vector<TvxExtensibleStringGetter> found;
        for (const auto& l : Server.Log(Connection))
            if (l.Incoming && l.Command == lCommand) found.emplace_back(l.Data);
        return found;
    }

    TempDir Home;
    DataFolderScope Data{Home.Path()};
    TvxMeetingServer Server; // outlives the window's engine
    std::unique_ptr<ProgramArgumentsScope> Arguments;
    std::unique_ptr<TFormMain> Main;
    int Port = -1;
    int Connection = -1;
};

} // namespace vxtest
