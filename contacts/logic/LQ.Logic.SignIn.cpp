// The controller's sign-in paths at the start: the command line's user, the stored account's automatic
// sign-in and, on a dedicated server, the integrated sign-in with the directory's token.
#include "common/vxLog.h"
#include "contacts/logic/LQ.HTTPAuthenticate.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/protocol/LQ.XMLSettings.h"

// A user name from the command line wins and signs in at once; its password replaces the held one
// only when it is not empty. Otherwise the sign-in starts by itself only if the stored account has
// automatic login on and a non-empty password, and the settings have a current index. In any other
// case nothing starts and the user has to act.
void TLQLogic::ClassicStart() {
    if (!FCmdLineUserName.empty()) {
        FLoginID = FCmdLineUserName;
        if (!FCmdLinePassword.empty()) FPassword = FCmdLinePassword;
        DoLogin();
        return;
    }
    TXMLAccountInfo* account = FAccountData ? FAccountData->GetActiveAccount() : nullptr;
    TXMLLQSettings* settings = FLQSettingsData ? FLQSettingsData->GetActiveSettings() : nullptr;
    if (account && settings && account->GetAutoLogin().GetValue() && !account->GetPassword().GetValue().empty() &&
        !FLQSettingsData->GetCurrentIndex().empty())
        DoLogin();
}

void TLQLogic::SetupClassicLogin() {
    Guarded(this, u"SetupClassicLogin", [&] {
        if (FViewMain) FViewMain->ShowLoginForm();
        ClassicStart();
    });
}

// Always HTTPS: the page answers with a token that signs the user in.
String TLQLogic::WindowsLoginURL() const {
    return u"https://" + FAccessPointServerAddress + cWindowsLoginPath;
}

// The directory is tried first only for an account of authentication type 0, with a directory
// available and single sign-on switched on. Without a stored account, or when
// LoginWithDirectoryCredentials returns false, control falls through to LoginWithUsername, so a
// refused directory attempt still leads to a user name sign-in.
void TLQLogic::DoLogin() {
    Guarded(this, u"DoLogin", [&] {
        TXMLAccountInfo* account = FAccountData ? FAccountData->GetActiveAccount() : nullptr;
        if (account && account->GetAuthenticationType().GetValue() == 0 && FConnectionInfo.FActiveDirectoryAvailable &&
            GetActiveSettingsDao()->GetSingleSignOn() && LoginWithDirectoryCredentials())
            return;
        LoginWithUsername();
    });
}

// The last step of both directory paths. The callers fill FSAMLToken and the FConnectionInfo
// fields first, because the Login call at the end is made from here.
void TLQLogic::TrySSOTokenLogin() {
    Guarded(this, u"TrySSOTokenLogin;", [&] {
        if (FViewLogin) FViewLogin->HideError();
        FConnectionStatus = csInitialConnecting;
        FConnectionInfo.FUseActiveDirectory = true;
        FConnectFailures = 0;
        Login(0);
    });
}

bool TLQLogic::LoginWithDirectoryCredentials() {
    return Guarded(this, u"LoginWithDirectoryCredentials", false, [&] {
        // Drops the token of an earlier attempt, so a failed query leaves none behind.
        FSAMLToken.clear();
        TWindowsLoginAnswer answer;
        bool ok = QueryWindowsLoginWithCredentials(FLoginID, FPassword, WindowsLoginURL(), answer);
        // A 401 gets one more identical try; any other failure is final.
        if (!ok && answer.StatusCode == 401)
            ok = QueryWindowsLoginWithCredentials(FLoginID, FPassword, WindowsLoginURL(), answer);
        if (!ok || answer.ValidationResult != 0) return false;
        FSAMLToken = answer.SAMLToken;
        FConnectionInfo.FDeploymentID = answer.DeploymentID;
        FConnectionInfo.FDirectoryServer = answer.DirectoryServer;
        FConnectionInfo.FAuthorizationGroup = answer.AuthorizationGroup;
        // The name the credentials were given for; SetupDedicatedLogin takes the Windows user's
        // name instead.
        FConnectionInfo.FSSOUserName = FLoginID;
        TrySSOTokenLogin();
        return true;
    });
}

void TLQLogic::SetupDedicatedLogin() {
    Guarded(this, u"SetupDedicatedLogin", [&] {
        FSAMLToken.clear();
        TWindowsLoginAnswer answer;
        // The query goes out only when the first two conditions let it. If one of the three fails,
        // the classic start takes over and the answer is not looked at.
        if (!FConnectionInfo.FActiveDirectoryAvailable || !GetActiveSettingsDao()->GetSingleSignOn() ||
            !QueryWindowsLogin(WindowsLoginURL(), answer)) {
            ClassicStart();
            return;
        }
        // Shows the reason first and then quits, so the user sees why the program ends.
        const auto refuse = [&](const String& lText) {
            if (FViewMain) {
                FViewMain->ShowMessageDialog(u"Error", lText, u"OK");
                FViewMain->QuitApplication();
            }
        };
        switch (answer.ValidationResult) {
        case 0:
            FLoginWasSSOPassThrough = true;
            FSAMLToken = answer.SAMLToken;
            FConnectionInfo.FDeploymentID = answer.DeploymentID;
            FConnectionInfo.FDirectoryServer = answer.DirectoryServer;
            FConnectionInfo.FAuthorizationGroup = answer.AuthorizationGroup;
            FConnectionInfo.FSSOUserName = GetWindowsUserName();
            TrySSOTokenLogin();
            break;
        case 1:
            refuse(u"Invalid Credentials. A correct user name and password is required. Please try again.");
            break;
        case 2:
        case 3:
            refuse(u"Login failed. Check your account details and try again, or contact your system administrator.");
            break;
        default:
            break;
        }
    });
}
