// The controller's sign-in paths at the start: the command line's user, the stored account's automatic
// sign-in and, on a dedicated server, the integrated sign-in with the directory's token.
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/protocol/LQ.XMLSettings.h"

void TLQLogic::SetupClassicLogin() {
    Guarded(this, u"SetupClassicLogin", [&] {
        if (FViewMain) FViewMain->ShowLoginForm();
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
    });
}
