/*
 * Fills the frame with a page list and separates the user's choices from changes made by the
 * program. FAllowChange carries that difference: a program change clears it before setting the
 * index, and the change handler sets it again instead of announcing anything.
 */
#include "client/views/HX.Frame.PopupPageSetting.h"

#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/views/HX.Frame.PopupZoomSetting.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

TFramePopupPageSetting::TFramePopupPageSetting(TComponent* AOwner) : TFrame(AOwner) {
    Guarded(this, u"Create", [&] {
        SetName(u"FramePopupPageSetting");
        ComboBoxPage = BuildSharePopupSetting(*this, UILanguage().Translate(u"Page"), 194, 4, LabelHeader);
        ComboBoxPage->SetName(u"ComboBoxPage");
        ComboBoxPage->OnChange = MakeMethod(this, &TFramePopupPageSetting::ComboBoxPageChange);
        UILanguage().RegisterComponent(this, true);
    });
}

TFramePopupPageSetting::~TFramePopupPageSetting() {
    Guarded(this, u"Destroy", [&] { UILanguage().UnregisterComponent(this); });
}

void TFramePopupPageSetting::InitializePage(int lPageNum) {
    Guarded(this, u"InitializePage", [&] {
        // With the index already right, the flag must not stay cleared, or the user's next choice
        // would be swallowed.
        if (ComboBoxPage->GetItemIndex() == lPageNum) {
            FAllowChange = true;
            return;
        }
        FAllowChange = false;
        ComboBoxPage->SetItemIndex(lPageNum);
    });
}

void TFramePopupPageSetting::RefreshPage(int lPageNum) {
    Guarded(this, u"RefreshPage", [&] {
        // Pages count from 1 and list entries from 0, so page 3 is index 2.
        if (ComboBoxPage->GetItemIndex() == lPageNum - 1) return;
        FAllowChange = false;
        ComboBoxPage->SetItemIndex(lPageNum - 1);
    });
}

void TFramePopupPageSetting::ComboBoxPageChange(TObject*) {
    Guarded(this, u"ComboBoxPageChange", [&] {
        if (!FAllowChange) {
            FAllowChange = true;
            return;
        }
        // Stored before the event goes out, since a receiver can read it through GetSelectedIndex.
        FSelectedIndex = ComboBoxPage->GetItemIndex();
        EventDispatcher()->NotifyEvent(this, cEventSharePageChanged);
    });
}
