// The connection race, the per-session handshake (commands 100, 103, 104, 105, 108, 109), the move to a
// redirect port (202, 203) and what happens when a session is lost.
#include <algorithm>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxCommonZLib.h"
#include "common/vxLog.h"
#include "common/vxRecordFields.h"
#include "conference/vxConference.h"
#include "conference/vxConferenceRace.h"
#include "net/vxProxySettings.h"
#include "net/vxSocketCommon.Win.h"
#include "platform/gettext/Gettext.h"

namespace {

// Turns a field array into a span with its length deduced, so a row added to the array needs no
// count changed elsewhere.
template <class R, size_t N> std::span<const TvxRecordField<R>> Table(const TvxRecordField<R> (&lFields)[N]) {
    return lFields;
}

// Commands of the handshake.
constexpr uint16_t cHandshakeConnect = 100;
constexpr uint16_t cHandshakeSettings = 103;
constexpr uint16_t cHandshakeConnected = 104;
constexpr uint16_t cHandshakeConnection = 108;
constexpr uint16_t cHandshakeStartTLS = 109;
constexpr uint16_t cSessionReplaced = 202;

// Payload keys.
constexpr int32_t cKeySessionType = 111;
constexpr int32_t cKeyUID = 102;
constexpr int32_t cKeyGUID = 103;
constexpr int32_t cKeyStartTLS = 115;
constexpr int32_t cKeyDN = 101;
constexpr int32_t cKeyCN = 100;
constexpr int32_t cKeyCulture = 107;
constexpr int32_t cKeyUserKinds = 106;
constexpr int32_t cKeyIP = 105;
constexpr int32_t cKeyDeviceDatabaseVersion = 109;
constexpr int32_t cKeySystemInformation = 160;
constexpr int32_t cKeyMeetingDN = 112;
constexpr int32_t cKeyQos = 108;
constexpr int32_t cKeyConnection = 161;
constexpr int32_t cKeyRedirectPort = 300;

constexpr int32_t cStepConnected = 1000;
constexpr int32_t cPlainPort = 80;
constexpr int32_t cDataReceiveBuffer = 65535;
constexpr uint32_t cReplacementSuspendMs = 10000;
// These two delays differ by occasion: a session that has just finished its handshake waits 3000
// before it moves to the redirect port, while a redirect notice from the server starts the move
// after 500.
constexpr int32_t cRedirectAfterConnectMs = 3000;
constexpr int32_t cRedirectNoticeMs = 500;
constexpr int32_t cReconnectMs = 3000;
// The mouse-button commands of remote control get dispatch threads of their own.
constexpr uint16_t cOwnDispatchers[] = {1311, 1312};
constexpr uint16_t cKeepAlive = 150;

// What a data session tells the server about this participant (client 103).
struct TDataSettings {
    // The fields are filled in OutHandshakeSettings and written through cDataSettingsFields, so a
    // new field needs a row there as well or it is never sent.
    String FDN, FCN, FCulture, FIP;
    int32_t FUserKinds = 0;
    int32_t FDeviceDatabaseVersion = 0;
    TBytes FSystemInformation;
};
const TvxRecordField<TDataSettings> cDataSettingsFields[] = {
    VxField<fkText, &TDataSettings::FDN>(cKeyDN),
    VxField<fkText, &TDataSettings::FCN>(cKeyCN),
    VxField<fkText, &TDataSettings::FCulture>(cKeyCulture),
    VxField<fkInteger, &TDataSettings::FUserKinds>(cKeyUserKinds),
    VxField<fkText, &TDataSettings::FIP>(cKeyIP),
    VxField<fkInteger, &TDataSettings::FDeviceDatabaseVersion>(cKeyDeviceDatabaseVersion),
    VxField<fkBytes, &TDataSettings::FSystemInformation>(cKeySystemInformation),
};

// The server facts of server 103: each key optional, a missing one leaves the engine's value.
struct TServerFact {
    // Kind decides which of the three member pointers is used, and the other two are null. Text
    // serves both fText and fAnsi, which differ only in how the payload is decoded.
    int32_t Key;
    enum { fText, fAnsi, fBytes, fInteger } Kind;
    String TvxConference::*Text;
    TBytes TvxConference::*Bytes;
    int32_t TvxConference::*Integer;
};
// InHandshakeSettings follows the pointer chosen by Kind without testing it, so each row must fill
// the pointer that matches its kind.
const TServerFact cServerFacts[] = {
    {104, TServerFact::fAnsi, &TvxConference::FServerVersion, nullptr, nullptr},
    {150, TServerFact::fText, &TvxConference::FProduct, nullptr, nullptr},
    {151, TServerFact::fText, &TvxConference::FCompany, nullptr, nullptr},
    {152, TServerFact::fText, &TvxConference::FCompanyUrl, nullptr, nullptr},
    {153, TServerFact::fText, &TvxConference::FCopyright, nullptr, nullptr},
    {154, TServerFact::fText, &TvxConference::FTrademark, nullptr, nullptr},
    {155, TServerFact::fBytes, nullptr, &TvxConference::FProductLogo, nullptr},
    {113, TServerFact::fInteger, nullptr, nullptr, &TvxConference::FMinVersion},
    {114, TServerFact::fInteger, nullptr, nullptr, &TvxConference::FCurrentVersion},
    {116, TServerFact::fText, &TvxConference::FInstallerVersion, nullptr, nullptr},
    {117, TServerFact::fText, &TvxConference::FInstallerName, nullptr, nullptr},
    {162, TServerFact::fText, &TvxConference::FZrtHostName, nullptr, nullptr},
};

// The position in this array is the cipher number, so entries must not be reordered or removed.
// For example, 0 gives "No encryption" and 13 gives "RSA AES256 w/SHA"; the last valid number is
// 43.
const char16_t* const cCipherTexts[] = {u"No encryption",
                                        u"RSA w/MD5",
                                        u"RSA w/SHA",
                                        u"RSA RC4 w/MD5",
                                        u"RSA RC4 w/SHA",
                                        u"RSA RC2 w/MD5",
                                        u"RSA IDEA w/MD5",
                                        u"RSA IDEA w/SHA",
                                        u"RSA DES w/MD5",
                                        u"RSA DES w/SHA",
                                        u"RSA 3DES w/MD5",
                                        u"RSA 3DES w/SHA",
                                        u"RSA AES128 w/SHA",
                                        u"RSA AES256 w/SHA",
                                        u"DH DSS DES w/SHA",
                                        u"DH DSS 3DES w/SHA",
                                        u"DH DSS AES128 w/SHA",
                                        u"DH DSS AES256 w/SHA",
                                        u"DH RSA DES w/SHA",
                                        u"DH RSA 3DES w/SHA",
                                        u"DH RSA AES128 w/SHA",
                                        u"DH RSA AES256 w/SHA",
                                        u"DHE DSS DES w/SHA",
                                        u"DHE DSS 3DES w/SHA",
                                        u"DHE DSS AES128 w/SHA",
                                        u"DHE DSS AES256 w/SHA",
                                        u"DHE RSA DES w/SHA",
                                        u"DHE RSA 3DES w/SHA",
                                        u"DHE RSA AES128 w/SHA",
                                        u"DHE RSA AES256 w/SHA",
                                        u"DH ANON RC4 w/MD5",
                                        u"DH ANON DES w/SHA",
                                        u"DH ANON 3DES w/SHA",
                                        u"DH ANON AES128 w/SHA",
                                        u"DH ANON AES256 w/SHA",
                                        u"RSA RC2 w/MD5 EXPORT",
                                        u"RSA RC4 w/MD5 EXPORT",
                                        u"RSA DES w/SHA EXPORT",
                                        u"DH DSS DES w/SHA EXPORT",
                                        u"DH RSA DES w/SHA EXPORT",
                                        u"DHE DSS DES w/SHA EXPORT",
                                        u"DHE RSA DES w/SHA EXPORT",
                                        u"DH ANON RC4 w/MD5 EXPORT",
                                        u"DH ANON DES w/SHA EXPORT"};

} // namespace

// A number outside the table, such as -1 or 44, gives an empty string instead of reading past the
// array.
String vxGetCipherStringSSL(int32_t lCipher) {
    if (lCipher < 0 || lCipher >= int32_t(std::size(cCipherTexts))) return String();
    return cCipherTexts[lCipher];
}

// The const_cast is needed to call WithActive from a const method. The result is 0 when there is
// no connected data session, which is also the number whose text is "No encryption".
int32_t TvxConference::GetSSLCipher() const {
    auto& self = const_cast<TvxConference&>(*this);
    int32_t cipher = 0;
    self.WithActive(tcpData, [&](TvxTCPSession& s) {
        if (s.GetConnected()) cipher = s.GetSSLCipher();
    });
    return cipher;
}

// The argument is ignored; the text describes the active data session. Unlike GetSSLCipher, which
// falls back to 0, this returns an empty string when nothing is connected, so "no session" and "no
// encryption" can be told apart.
String TvxConference::GetSSLCipherString(int32_t) {
    String text;
    WithActive(tcpData, [&](TvxTCPSession& s) {
        if (s.GetConnected()) text = vxGetCipherStringSSL(s.GetSSLCipher());
    });
    return text;
}

// ---------------------------------------------------------------- the race

TvxTCPSession* TvxConference::NewRaceSession(int32_t lPort) {
    // Builds a data session with defaults taken from the port: port 80 starts plain and may
    // upgrade by StartTLS, while another port, say 443, starts with SSL and no StartTLS. Both
    // Connect overloads overwrite these two flags afterwards.
    TvxTCPSession* s = NewSession(tcpData);
    s->SetSSL(lPort != cPlainPort);
    s->SetStartTLSAvailable(lPort == cPlainPort);
    s->SetSSLCipher(FSSLCipher);
    s->SetProxyUser(FProxyUser);
    s->SetProxyPassword(FProxyPassword);
    s->SetProxyCredentialsHost(FProxyCredentialsHost);
    // Both callers already hold this lock, so it must allow the same thread to enter twice. The
    // session has to be in the list before it connects, because OnTCPConnect ignores unlisted
    // sessions.
    TLockGuard g(FTCPClientsLock);
    FTCPClients.push_back(s);
    return s;
}

// Starts one data session for each planned attempt and leaves the choice between them to
// InHandshakeSettings, where the first to get the server's settings takes the slot. An empty port
// list starts nothing, but the earlier conference has been cleared by then.
void TvxConference::Connect() {
    Guarded(this, u"Connect", [&] {
        ClearConference();
        const std::vector<int> ports = ParsePortList(FRemotePorts);
        if (ports.empty()) return;
        // Held while the attempts are made: a winner answering early closes its losers only after all exist.
        TLockGuard g(FTCPClientsLock);
        FProxyUnauthorized = false;
        // Attempts through a proxy connect directly while the session finds no proxy of its own.
        for (const TRaceAttempt& a : PlanConnectionRace(ports, FAutoProxy, !FProxyAutoConfigUrl.empty())) {
            // NewRaceSession guesses the encryption from the port; the plan's own SSL and StartTLS
            // values replace that guess straight away.
            TvxTCPSession* s = NewRaceSession(a.Port);
            s->SetSSL(a.SSL);
            s->SetStartTLSAvailable(a.StartTLSAvailable);
            if (a.Kind == rkManual) {
                s->SetAutoProxy(false);
                s->SetProxyType(FProxyType);
                s->SetProxyAddress(FProxyAddress);
                s->SetProxyPort(FProxyPort);
                s->SetProxyAutoConfigUrl(FProxyAutoConfigUrl);
            } else if (a.Kind == rkDirect) {
                // Both settings are needed for a direct attempt: with detection left on, the
                // session could still pick up a proxy.
                s->SetAutoProxy(false);
                s->SetProxyType(ptNone);
            } else {
                s->SetAutoProxy(true);
                if (a.Kind == rkPAC) s->SetProxyAutoConfigUrl(FProxyAutoConfigUrl);
                // Named kinds have no effect while the session detects its proxy itself.
                s->SetProxyType(a.Kind == rkTunnel ? ptTunnel : a.Kind == rkSOCKS4 ? ptSOCKS4 : ptSOCKS5);
            }
            // The delay comes from the plan, so attempts can be staggered although they are all
            // created in this one loop.
            s->SetConnectDelay(a.DelayMs);
            s->Connect(FRemoteHost, a.Port);
        }
    });
}

// Makes a single attempt with the caller's encryption flags in place of a race. It still joins
// FTCPClients and wins its slot in InHandshakeSettings like a race session, so the rest of the
// handshake is the same.
void TvxConference::Connect(const String& lRemoteHost, int32_t lRemotePort, bool lIsSSL, bool lStartTLSAvailable) {
    Guarded(this, u"Connect", [&] {
        ClearConference();
        TLockGuard g(FTCPClientsLock);
        FProxyUnauthorized = false;
        TvxTCPSession* s = NewRaceSession(lRemotePort);
        s->SetSSL(lIsSSL);
        s->SetStartTLSAvailable(lStartTLSAvailable);
        s->SetAutoProxy(FAutoProxy);
        s->SetProxyType(FProxyType);
        s->SetProxyUser(FProxyUser);
        s->SetProxyPassword(FProxyPassword);
        s->SetProxyAddress(FProxyAddress);
        s->SetProxyPort(FProxyPort);
        s->SetProxyAutoConfigUrl(FProxyAutoConfigUrl);
        s->Connect(lRemoteHost, lRemotePort);
    });
}

// Disconnects the active data, audio and video sessions. With lAbort it also closes the rest: race
// attempts still under way and sessions waiting in, or leaving, a slot.
void TvxConference::Disconnect(bool lAbort) {
    Guarded(this, u"Disconnect", [&] {
        for (TSessionType t : {tcpData, tcpAudio, tcpVideo})
            WithActive(t, [](TvxTCPSession& s) { s.Disconnect(); });
        FProxyUnauthorized = false;
        if (!lAbort) return;
        std::vector<TvxTCPSession*> rest;
        {
            // The sessions are collected under the lock and closed after it is released, so the
            // loop never walks FTCPClients while closing is going on.
            TLockGuard g(FTCPClientsLock);
            for (TvxTCPSession* s : FTCPClients)
                if (GetTCPSession(s->GetSessionType()) != s) rest.push_back(s);
        }
        CloseSessions(rest);
    });
}

// Copies encryption and proxy settings, but not host and port, which the callers pass to Connect
// themselves. A source that used SSL from the start has StartTLS unavailable, so its copy keeps
// SSL on; only an upgraded one is set back to plain.
void TvxConference::CopySessionSettings(TvxTCPSession& lTarget, TvxTCPSession& lSource) {
    lTarget.SetSSL(lSource.GetSSL());
    lTarget.SetStartTLSAvailable(lSource.GetStartTLSAvailable());
    // A session that upgraded by StartTLS starts plain again and upgrades the same way.
    if (lTarget.GetStartTLSAvailable() && lTarget.GetSSL()) lTarget.SetSSL(false);
    lTarget.SetSSLCipher(lSource.GetSSLCipher());
    lTarget.SetAutoProxy(lSource.GetAutoProxy());
    lTarget.SetProxyType(lSource.GetProxyType());
    lTarget.SetProxyAddress(lSource.GetProxyAddress());
    lTarget.SetProxyPort(lSource.GetProxyPort());
    lTarget.SetProxyUser(lSource.GetProxyUser());
    lTarget.SetProxyPassword(lSource.GetProxyPassword());
    lTarget.SetProxyCredentialsHost(lSource.GetProxyCredentialsHost());
    lTarget.SetProxyAutoConfigUrl(lSource.GetProxyAutoConfigUrl());
}

// Opens a session of the given type to the host and port of the active data session, with the same
// encryption and proxy settings. There is no race here: the session is made Active before it
// connects, so InHandshakeSettings accepts it at once.
void TvxConference::ConnectTCPSession(TSessionType lSessionType, int32_t lDelay) {
    Guarded(this, u"ConnectTCPSession", [&] {
        // The slot holds one session of its type: the ones it held (a server that asks again to enter)
        // are closed, or they would stay open beside the new one for as long as the engine lives.
        std::vector<TvxTCPSession*> held;
        {
            // The slot lock covers only the collecting, and CloseSessions runs once it is
            // released.
            TSessionSlot& slot = FSlots[lSessionType];
            TLockGuard sg(slot.Lock);
            for (TvxTCPSession* t : {slot.Active, slot.Pending, slot.Previous})
                if (t) held.push_back(t);
        }
        CloseSessions(held);
        TvxTCPSession* s = NewSession(lSessionType);
        String host;
        int32_t port = 0;
        WithActive(tcpData, [&](TvxTCPSession& data) {
            CopySessionSettings(*s, data);
            host = data.GetRemoteHost();
            port = data.GetRemotePort();
        });
        {
            // The list lock is taken before the slot lock, as in RedirectTCPSession and
            // InHandshakeSettings. Taking them in the opposite order somewhere could deadlock two
            // threads.
            TLockGuard g(FTCPClientsLock);
            FTCPClients.push_back(s);
            TSessionSlot& slot = FSlots[lSessionType];
            TLockGuard sg(slot.Lock);
            // The slot is filled but does not count as handshaken until the server's answer
            // reaches InHandshakeConnectedSync.
            slot.Handshaken = false;
            slot.Active = s;
        }
        s->SetConnectDelay(lDelay);
        s->Connect(host, port);
    });
}

// Opens a second session on the redirect port while the current one goes on working. The new one
// waits as Pending, and InHandshakeSettings swaps the two once the server has answered it. Nothing
// happens when redirects are disabled, when the port is 0 or negative, or when there is no active
// session.
void TvxConference::RedirectTCPSession(TSessionType lSessionType, int32_t lDelay) {
    Guarded(this, u"RedirectTCPSession", [&] {
        const int32_t port = FRedirectPort;
        if (!FEnabledRedirect || port <= 0) return;
        TvxTCPSession* s = nullptr;
        String host;
        const bool active = WithActive(lSessionType, [&](TvxTCPSession& a) {
            // This leaves only the lambda. As s stays null, the check below then ends the method,
            // so a session already on the redirect port is not moved again.
            if (a.GetRemotePort() == port) return;
            s = NewSession(lSessionType);
            CopySessionSettings(*s, a);
            host = a.GetRemoteHost();
        });
        if (!active || !s) return;
        // The copied settings may be those of a plain port 80 session. On another port the new
        // session must use SSL from the start, so a move from 80 to 443 turns SSL on and StartTLS
        // off, while a move to port 80 keeps what was copied.
        if (!s->GetSSL() && port != cPlainPort) {
            s->SetSSL(true);
            s->SetStartTLSAvailable(false);
        }
        {
            TLockGuard g(FTCPClientsLock);
            FTCPClients.push_back(s);
            TSessionSlot& slot = FSlots[lSessionType];
            TLockGuard sg(slot.Lock);
            // Pending must be set before Connect. InHandshakeSettings knows a replacement only by
            // this pointer, and would otherwise close the session as a loser of the race.
            slot.Pending = s;
        }
        s->SetConnectDelay(lDelay);
        s->Connect(host, port);
    });
}

// ---------------------------------------------------------------- the handshake

void TvxConference::OnTCPConnect(TObject* Sender) {
    Guarded(this, u"OnTCPConnect", [&] {
        TvxTCPSession* session = AsSession(Sender);
        if (!session || !Listed(session)) return;
        // Turns off the delay that collects small packets, so that short commands go out at once.
        SetSocketNoDelay(session->GetSocket());
        // Quality of service is set for each session type and switched on before the first command
        // is sent. The client speaks first, with command 100.
        const TQosEntry qos = FQos[session->GetSessionType()];
        if (qos.Enabled) session->EnableQos(qos.TrafficType);
        OutHandshakeConnect(*session);
    });
}

// Introduces the session by its type. The UID and GUID are added only when known: -1 and an empty
// GUID mean that the server has not assigned them yet. InHandshakeConnectedSync stores them, so
// later sessions carry the identity that the data session received.
void TvxConference::OutHandshakeConnect(TvxTCPSession& lSession) {
    Guarded(this, u"OutHandshakeConnect", [&] {
        TvxExtensibleStringSetter w;
        w.SetInteger(cKeySessionType, int32_t(lSession.GetSessionType()));
        if (FSelfUID != -1) w.SetInteger(cKeyUID, FSelfUID);
        const TGUID guid = GetSelfGUID();
        if (!guid.IsEmpty()) w.SetGUID(cKeyGUID, guid);
        OutData(&lSession, w.ToByteArray(), cHandshakeConnect, lSession.GetSessionType());
    });
}

// Chooses the next step. The upgrade needs three things: the server offers it, the session allows
// it, and the session is still plain. A race session on port 80 can meet all three, while one that
// began with SSL goes straight to its settings.
void TvxConference::InHandshakeStart(TvxTCPSession& lSession, const TBytes& lData) {
    const TvxExtensibleStringGetter r(lData);
    if (r.GetBoolean(cKeyStartTLS) && lSession.GetStartTLSAvailable() && !lSession.GetSSL())
        OutHandshakeStartTLS(lSession);
    else
        OutHandshakeSettings(lSession);
}

// Sends an empty request and nothing more. The settings are held back until InHandshakeStartTLS
// has upgraded the session.
void TvxConference::OutHandshakeStartTLS(TvxTCPSession& lSession) {
    Guarded(this, u"OutHandshakeStartTLS",
            [&] { OutData(&lSession, TBytes{}, cHandshakeStartTLS, lSession.GetSessionType()); });
}

void TvxConference::InHandshakeStartTLS(TvxTCPSession& lSession) {
    Guarded(this, u"InHandshakeStartTLS", [&] {
        // The order matters: the settings hold the user's names and system information, and
        // sending them before the upgrade would put them on the wire unencrypted.
        lSession.StartTLS();
        OutHandshakeSettings(lSession);
    });
}

// Made by the first data session's handshake, on its dispatch thread, rather than with the engine on the main
// thread: gathering measures the processor for most of a second, which the window must not wait for. The
// report's command line leaves out every query, where a join link holds the meeting password.
const TBytes& TvxConference::SystemInformationXml() {
    // Threads that arrive during the gathering wait here for the first one, and later calls reuse
    // the stored text. The returned reference points into the engine and is valid only as long as
    // it lives.
    std::call_once(FSysInfoXmlOnce, [this] {
        Guarded(this, u"InitSystemInformation", [&] {
            TvxSystemInformation info;
            info.LoadFromSystem();
            FSysInfoXml = info.SaveToXml(false);
        });
    });
    return FSysInfoXml;
}

// A data session sends the whole description of the participant. Audio and video sessions send
// just the DN and the meeting, enough to tie them to a participant the server already knows from
// the data session.
void TvxConference::OutHandshakeSettings(TvxTCPSession& lSession) {
    Guarded(this, u"OutHandshakeSettings", [&] {
        const TSessionType type = lSession.GetSessionType();
        TvxExtensibleStringSetter w;
        const String meeting = PublishedMeetingDN();
        if (type == tcpData) {
            TDataSettings d;
            d.FDN = GetDN();
            d.FCN = GetCN();
            d.FCulture = FSelfCulture;
            d.FUserKinds = int32_t(FSelfUserKinds.Mask());
            d.FIP = FIP;
            d.FDeviceDatabaseVersion = GetDeviceDatabaseVersion();
            d.FSystemInformation = CompressBytes(SystemInformationXml());
            w.Append(RecordToData(Table(cDataSettingsFields), d));
            // On a fresh connect the data slot is still empty at this point, since
            // InHandshakeSettings fills it later, so no meeting is sent. A replacement finds the
            // old session in the slot and names the meeting that it continues.
            if (GetTCPSession(tcpData) && !meeting.empty()) w.SetUnicodeString(cKeyMeetingDN, meeting);
        } else {
            w.SetUnicodeString(cKeyDN, GetDN());
            w.SetUnicodeString(cKeyMeetingDN, meeting);
        }
        const TQosEntry qos = FQos[type];
        // The key is always written, with -1 for disabled, so the server gets an explicit answer
        // in both cases.
        w.SetInteger(cKeyQos, qos.Enabled ? qos.TrafficType : -1);
        OutData(&lSession, w.ToByteArray(), cHandshakeSettings, type);
    });
}

// Decides what becomes of a session when the server's settings arrive. It takes an empty slot,
// replaces the active session if it was the pending one, or is closed as a loser. Only an accepted
// session goes on to send command 104.
void TvxConference::InHandshakeSettings(TvxTCPSession& lSession, const TBytes& lData) {
    Guarded(this, u"InHandshakeSettings", [&] {
        const TvxExtensibleStringGetter r(lData);
        const TSessionType type = lSession.GetSessionType();
        int32_t uid;
        // Kept on the session because InHandshakeConnectedSync falls back to it when the server's
        // next answer carries no UID.
        if (r.TryGetInteger(cKeyUID, uid)) lSession.SetUID(uid);

        TSessionSlot& slot = FSlots[type];
        bool accepted = false;
        TvxTCPSession* previous = nullptr;
        {
            // Testing and filling the slot under one lock lets only one session win. If A arrives
            // first, it becomes Active; B then finds A there and is not Pending, so accepted stays
            // false and B is closed below.
            TLockGuard g(slot.Lock);
            if (!slot.Active) slot.Active = &lSession; // the first of its type to get here wins the race
            if (slot.Active == &lSession) {
                accepted = true;
            } else if (slot.Pending == &lSession) {
                // The replacement waits until the old session's stream has ended (its 202).
                lSession.SuspendDispatcher(cReplacementSuspendMs);
                accepted = true;
                previous = slot.Active;
                // With A active and B pending, the slot afterwards holds B as Active, nothing as
                // Pending and A as Previous. A must stay known, because InSessionReplaced and
                // OnTCPDisconnect use that pointer to find out when B may go on.
                slot.Previous = slot.Active;
                slot.Active = &lSession;
                slot.Pending = nullptr;
                slot.Handshaken = false;
            }
        }
        // Only the session that won describes the server: the losers of the race answer on dispatch threads of
        // their own and must not write over the winner's facts.
        if (accepted && type == tcpData)
            for (const TServerFact& f : cServerFacts) {
                switch (f.Kind) {
                case TServerFact::fText:
                    r.TryGetUnicodeString(f.Key, this->*f.Text);
                    break;
                case TServerFact::fAnsi: {
                    // This text arrives as raw bytes rather than Unicode, so it is read as a byte
                    // array and decoded with its explicit length, without relying on a terminating
                    // zero.
                    TBytes b;
                    if (r.TryGetByteArray(f.Key, b))
                        this->*f.Text = AnsiDecode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
                    break;
                }
                case TServerFact::fBytes:
                    r.TryGetByteArray(f.Key, this->*f.Bytes);
                    break;
                case TServerFact::fInteger:
                    r.TryGetInteger(f.Key, this->*f.Integer);
                    break;
                }
            }
        if (accepted) OutHandshakeConnected(lSession);
        // Sent on the old session, after the new one has been confirmed. The server's own 202 on
        // that session then marks the end of its stream and leads to InSessionReplaced.
        if (previous) OutData(previous, TBytes{}, cSessionReplaced, type);

        // Losers are the listed sessions of this type that hold no place in the slot. Previous is
        // spared because its remaining commands must still be handled. A late loser running this
        // code finds itself in the list and is closed too.
        std::vector<TvxTCPSession*> losers;
        {
            TLockGuard g(FTCPClientsLock);
            TLockGuard sg(slot.Lock);
            for (TvxTCPSession* s : FTCPClients)
                if (s->GetSessionType() == type && s != slot.Active && s != slot.Pending && s != slot.Previous)
                    losers.push_back(s);
        }
        CloseSessions(losers);
    });
}

void TvxConference::OutHandshakeConnected(TvxTCPSession& lSession) {
    Guarded(this, u"OutHandshakeConnected",
            [&] { OutData(&lSession, TBytes{}, cHandshakeConnected, lSession.GetSessionType()); });
}

// Completes the handshake for one session. For a data session it also takes over the identity the
// server assigned, records how the connection was made, and sets up command dispatching.
void TvxConference::InHandshakeConnectedSync(TvxTCPSession& lSession, const TBytes& lData) {
    Guarded(this, u"InHandshakeConnectedSync", [&] {
        const TSessionType type = lSession.GetSessionType();
        TSessionSlot& slot = FSlots[type];
        bool raiseConnected = false;
        {
            TLockGuard g(slot.Lock);
            // The slot may have passed to another session in the meantime; a session that is no
            // longer active must not change the engine's identity or raise events.
            if (slot.Active != &lSession) return;
            slot.Handshaken = true;
            if (type == tcpData) {
                const TvxExtensibleStringGetter r(lData);
                int32_t uid;
                {
                    TLockGuard sg(FSelfLock);
                    // Cleared first, so that a GUID from an earlier connection does not survive
                    // beside a new UID. A UID in this answer brings its GUID along; without one,
                    // the UID from the settings step is used and the GUID stays empty.
                    FSelfGUID = TGUID{};
                    if (r.TryGetInteger(cKeyUID, uid)) {
                        FSelfUID = uid;
                        FSelfGUID = r.GetGUID(cKeyGUID);
                    } else {
                        FSelfUID = lSession.GetUID();
                    }
                }
                SetSocketReceiveBufferSize(lSession.GetSocket(), cDataReceiveBuffer);
                FRemotePort = lSession.GetRemotePort();
                // The text must be built before the next call, because OutHandshakeConnection
                // sends FConnection to the server.
                FConnection = BuildConnectionText(lSession);
                OutHandshakeConnection();
                // Dispatchers and priorities belong to the session, not to the engine, so they are
                // set again for each data session that completes its handshake, replacements
                // included.
                for (uint16_t id : cOwnDispatchers)
                    lSession.AddDispatcher(id);
                lSession.AddPriority(cKeepAlive);
                OutStep(cStepConnected, FConnection, TBytes{});
                // Once a redirect port is known, a finished handshake no longer raises
                // OnConnected, so moving to that port does not look like a second connect to the
                // application.
                raiseConnected = FRedirectPort == 0;
            }
        }
        // Called after the slot lock is released, because RedirectTCPSession takes the list lock
        // before the slot lock. With no redirect port, or when the session is already on it, the
        // call does nothing. The event is raised outside the lock as well.
        RedirectTCPSession(type, cRedirectAfterConnectMs);
        if (raiseConnected && OnConnected) OnConnected(this);
    });
}

// Describes the route in fixed English phrases, for example "Direct TCP using port 443 " or "HTTPS
// tunnel proxy using proxy:8080 [Auto] ". TranslateConnectionText looks for these exact phrases
// and marks, so wording changed here must be changed there too.
String TvxConference::BuildConnectionText(TvxTCPSession& lSession) {
    bool proxyDetected, pacDetected;
    {
        // The proxy settings are shared by all sessions, so the two flags are copied under their
        // lock and used after it is released.
        TLockGuard g(TvxTCPSession::ProxySettingsLock());
        TProxySettings& settings = TvxTCPSession::GetProxySettings();
        proxyDetected = settings.GetProxyDetected();
        pacDetected = settings.GetAutoConfigUrlDetected();
    }
    TProxyTypes proxy;
    String address;
    int port;
    lSession.GetUsedProxy(proxy, address, port);
    String text;
    if (proxy == ptNone) {
        text = u"Direct TCP using port " + IntToStr(lSession.GetRemotePort()) + u" ";
    } else {
        // Indexed by the value of TProxyTypes, so the order must follow that enumeration. An SSL
        // tunnel is the one case with a lead of its own.
        static const char16_t* const cLeads[] = {u"", u"HTTP tunnel proxy using ", u"SOCKS4 proxy using ",
                                                 u"SOCKS5 proxy using "};
        text = proxy == ptTunnel && lSession.GetSSL() ? String(u"HTTPS tunnel proxy using ") : String(cLeads[proxy]);
        text += address + u":" + IntToStr(port) + u" ";
        if (!lSession.GetAutoProxy())
            text += u"[Manual] ";
        else if (proxyDetected)
            text += u"[Auto] ";
    }
    // Added whenever a configuration URL was detected, even when the session connected directly.
    if (pacDetected) text += u"[PAC] ";
    return text;
}

// Translates the opening phrase and the bracketed marks and copies everything else unchanged, so
// ports and proxy names survive. A text with none of these phrases comes back as it was.
String TranslateConnectionText(const String& text) {
    static const char16_t* const cLeads[] = {u"Direct TCP using port", u"HTTPS tunnel proxy using",
                                             u"HTTP tunnel proxy using", u"SOCKS4 proxy using", u"SOCKS5 proxy using"};
    static const char16_t* const cMarks[] = {u"[Auto]", u"[Manual]", u"[PAC]"};
    TGnuGettextInstance& texts = DefaultGettextInstance();
    String result;
    size_t pos = 0;
    for (const char16_t* lead : cLeads) {
        // The translation key has no trailing space, so the space is part of the comparison and is
        // put back after the translated phrase.
        const String phrase = String(lead) + u" ";
        if (text.rfind(phrase, 0) == 0) {
            result = texts.GetText(lead) + u" ";
            pos = phrase.size();
            break;
        }
    }
    // For "Direct TCP using port 443 [PAC] " the lead takes 22 characters, "443 " is copied one
    // character at a time, "[PAC]" is translated as a whole and the last space is copied. Each
    // pass moves pos forward, so the loop ends.
    while (pos < text.size()) {
        bool marked = false;
        for (const char16_t* mark : cMarks) {
            const String m = mark;
            if (text.compare(pos, m.size(), m) == 0) {
                result += texts.GetText(m);
                pos += m.size();
                marked = true;
                break;
            }
        }
        if (!marked) result += text[pos++];
    }
    return result;
}

// Translates on each call and leaves FConnection in English, which is the form that the server
// receives.
String TvxConference::GetConnection() {
    return Guarded(this, u"GetConnection", String(), [&] { return TranslateConnectionText(FConnection); });
}

void TvxConference::OutHandshakeConnection() {
    Guarded(this, u"OutHandshakeConnection", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cKeyConnection, FConnection);
        OutData(w.ToByteArray(), cHandshakeConnection, tcpData);
    });
}

// Handles the 202 that ends the old session's stream. The new session's dispatcher, suspended in
// InHandshakeSettings, resumes only now, so commands from the old session are not overtaken by
// later ones from the new. A 202 on a session that is not Previous is ignored.
void TvxConference::InSessionReplaced(TvxTCPSession& lSession) {
    Guarded(this, u"InSessionReplaced", [&] {
        TSessionSlot& slot = FSlots[lSession.GetSessionType()];
        TvxTCPSession* old = nullptr;
        {
            TLockGuard g(slot.Lock);
            if (slot.Previous != &lSession) return;
            if (slot.Active) slot.Active->ResumeDispatcher();
            old = slot.Previous;
        }
        CloseSession(old);
    });
}

void TvxConference::InRedirect(const TBytes& lData) {
    const TvxExtensibleStringGetter r(lData);
    // The port is stored even when no move follows at once: sessions that finish their handshake
    // later read it through RedirectTCPSession. Only the data session is moved from here.
    FRedirectPort = r.GetInteger(cKeyRedirectPort);
    if (FRedirectPort != 0) RedirectTCPSession(tcpData, cRedirectNoticeMs);
}

void TvxConference::InHandshakeDisconnectedSync() {
    Guarded(this, u"InHandshakeDisconnectedSync", [&] {
        // The state is reset before the event, so a handler that connects again starts from a
        // clean engine.
        Reset();
        if (OnDisconnected) OnDisconnected(this);
    });
}

// ---------------------------------------------------------------- losing a session

void TvxConference::OnTCPDisconnect(TObject* Sender) {
    Guarded(this, u"OnTCPDisconnect", [&] {
        TvxTCPSession* session = AsSession(Sender);
        // Sessions that have already been taken off the list are ignored.
        if (!session || !Listed(session)) return;
        const TSessionType type = session->GetSessionType();
        TSessionSlot& slot = FSlots[type];
        // The role is read under the lock but acted on after its release, as the steps below close
        // sessions and take slot locks themselves.
        enum { lostOther, lostActive, lostPending, lostPrevious } role = lostOther;
        {
            TLockGuard g(slot.Lock);
            if (slot.Active == session)
                role = lostActive;
            else if (slot.Pending == session)
                role = lostPending;
            else if (slot.Previous == session)
                role = lostPrevious;
        }
        switch (role) {
        case lostActive:
            if (type == tcpData) {
                // Without its data session the conference is over, so the sessions of every slot
                // are closed, then the state is reset and the application told. Each slot is
                // locked in turn, never two at once.
                std::vector<TvxTCPSession*> held;
                for (TSessionSlot& s : FSlots) {
                    TLockGuard g(s.Lock);
                    for (TvxTCPSession* t : {s.Active, s.Pending, s.Previous})
                        if (t) held.push_back(t);
                }
                CloseSessions(held);
                Reset();
                if (OnDisconnected) OnDisconnected(this);
            } else {
                CloseSession(session);
                // A lost audio or video session is opened again after a pause of 3000, but only
                // while the data session is connected, since the new one takes its host, port and
                // settings from there.
                if (Connected(tcpData)) ConnectTCPSession(type, cReconnectMs);
            }
            break;
        case lostPending:
            // The move to the redirect port has failed, but the active session was never
            // interrupted and carries on.
            CloseSession(session);
            break;
        case lostPrevious: {
            CloseSession(session);
            TLockGuard g(slot.Lock);
            // The old session ended without its 202, so nothing more can come from it. The new
            // session is released here in place of InSessionReplaced, or it would go on waiting.
            if (slot.Active) slot.Active->ResumeDispatcher();
            break;
        }
        // A failed race attempt lands here when it never held a slot. It is not reported as a
        // disconnect, because another attempt may still win.
        case lostOther:
            break;
        }
    });
}
