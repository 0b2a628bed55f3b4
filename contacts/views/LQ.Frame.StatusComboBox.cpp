#include "contacts/views/LQ.Frame.StatusComboBox.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Presence.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLSettings.h"

namespace {

struct TStatusItem {
    const char16_t* Caption;
    int32_t Status;
};
constexpr TStatusItem cItems[] = {
    {u"Online", 0}, {u"Busy", 1}, {u"Away", 2}, {u"Appear offline", 3}, {u"Appear as Last Login Status", 5}};
constexpr int32_t cItemsAfterLogin = 4;

} // namespace

TFrameStatusComboBox::TFrameStatusComboBox(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameStatusComboBox");
    ComboBoxStatus = new TvxComboBox(this);
    ComboBoxStatus->SetName(u"ComboBoxStatus");
    ComboBoxStatus->SetAlign(TAlignLayout::Client);
    ComboBoxStatus->SetStyleLookup(u"comboboxstyle");
    ComboBoxStatus->SetParent(this);
    ComboBoxStatus->OnDropDown = [this](TObject*) { FPreviousIndex = ComboBoxStatus->GetItemIndex(); };
    UILanguage().RegisterComponent(this, false);
}

TFrameStatusComboBox::~TFrameStatusComboBox() {
    UILanguage().UnregisterComponent(this);
}

void TFrameStatusComboBox::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        const int32_t status = GetStatus();
        FillItem();
        SetStatus(status);
    });
}

void TFrameStatusComboBox::FillItem() {
    Guarded(this, u"FillItem", [&] {
        ComboBoxStatus->Clear();
        const int32_t count = FIsBeforeLogin ? int32_t(std::size(cItems)) : cItemsAfterLogin;
        for (int32_t i = 0; i < count; ++i)
            ComboBoxStatus->AddItem(UILanguage().Translate(cItems[i].Caption));
        UpdateIndex(false);
    });
}

int32_t TFrameStatusComboBox::GetStatus() const {
    return Guarded(this, u"GetStatus", 0, [&] {
        const int32_t i = ComboBoxStatus->GetItemIndex();
        return i >= 0 && i < ComboBoxStatus->GetCount() ? cItems[i].Status : 0;
    });
}

void TFrameStatusComboBox::SetStatus(int32_t lStatus) {
    Guarded(this, u"SetStatus", [&] {
        const int32_t index = TLQPresenceLogic::ConvertStatusTypeToIndex(lStatus);
        if (index < ComboBoxStatus->GetCount()) ComboBoxStatus->SetItemIndex(index);
    });
}

void TFrameStatusComboBox::UpdateIndex(bool lReset) {
    Guarded(this, u"UpdateIndex", [&] {
        if (lReset) {
            ComboBoxStatus->SetItemIndex(0);
        } else if (FIsBeforeLogin) {
            TXMLAccountData* accounts = GetLQSettingsFiles().Accounts;
            TXMLAccountInfo* account = accounts ? accounts->GetActiveAccount() : nullptr;
            if (!account)
                ComboBoxStatus->SetItemIndex(0);
            else if (account->GetUseDefaultStatus().GetValue())
                ComboBoxStatus->SetItemIndex(4);
            else
                SetStatus(account->GetLoginStatus().GetValue());
        } else {
            SetStatus(int32_t(MyAccountLogic().GetSelfState()));
        }
    });
}
