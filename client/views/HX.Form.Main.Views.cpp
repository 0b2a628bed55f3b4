// Members of the main window's views whose features come later (shares, media, recording, guidance):
// they answer neutrally. The side menu's panels and the chat entry points.
#include "client/views/HX.Form.Main.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/views/HX.Frame.Chat.h"
#include "client/views/HX.Frame.Chats.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/HX.Frame.PopupNewChat.h"
#include "client/views/HX.Frame.Video.h"
#include "client/views/HX.Placeholders.h"
#include "common/vxLog.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Ani.h"
#include "platform/rtl/Threads.h"

namespace {

// The narrowest the side menu's panels open to, and the splitter beside them while they are open.
constexpr float cSideMenuMinWidth = 230;
constexpr float cSideMenuSplitterWidth = 5;
constexpr float cSideMenuAnimationSeconds = 0.2f;

} // namespace

// Opened or closed at once, or animated in 0.2 s when the layout manager asks for it (the side-menu button):
// the button takes no click meanwhile, and the video container follows the side menu's width.
void TFormMain::OpenSideMenu(bool lAnimate, float lWidth) {
    Guarded(this, u"OpenSideMenu", [&] {
        const float width = std::max(lWidth, cSideMenuMinWidth);
        SplitterSideMenu->SetVisible(true);
        if (lAnimate) {
            AnimateSideMenu(width, cSideMenuSplitterWidth);
            return;
        }
        StopSideMenuAnimations();
        LayoutSideMenu->SetWidth(width);
        SplitterSideMenu->SetWidth(cSideMenuSplitterWidth);
        ClearActiveChatUnread();
        if (FSideMenuActiveType == smtFile) FFrameFiles->ClearUnreadFileNum();
    });
}
void TFormMain::CloseSideMenu(bool lAnimate) {
    Guarded(this, u"CloseSideMenu", [&] {
        if (LayoutSideMenu->GetWidth() > 0 && !FSideMenuAnimating) FSideMenuOpenWidth = LayoutSideMenu->GetWidth();
        if (lAnimate) {
            AnimateSideMenu(0, 0);
            return;
        }
        StopSideMenuAnimations();
        LayoutSideMenu->SetWidth(0);
        SplitterSideMenu->SetWidth(0);
        SplitterSideMenu->SetVisible(false);
    });
}

void TFormMain::ClearActiveChatUnread() {
    if (FSideMenuActiveType == smtChat && FFrameChats)
        if (TFrameChat* chat = FFrameChats->GetActiveChat())
            if (ChatLogic()->IsActivated(chat->GetChatDN())) ChatLogic()->ClearUnreadCount(chat->GetChatDN());
}

void TFormMain::StopSideMenuAnimations() {
    for (TControl* c : {static_cast<TControl*>(LayoutSideMenu), static_cast<TControl*>(SplitterSideMenu)})
        for (TFmxObject* child : std::vector<TFmxObject*>(c->GetChildren()))
            if (auto* a = dynamic_cast<TFloatAnimation*>(child)) {
                a->OnFinish = nullptr;
                a->OnProcess = nullptr;
                a->StopAtCurrent();
                delete a;
            }
    FSideMenuAnimating = false;
    ButtonSideMenu->SetHitTest(true);
}

void TFormMain::AnimateSideMenu(float lWidth, float lSplitterWidth) {
    StopSideMenuAnimations();
    FSideMenuAnimating = true;
    ButtonSideMenu->SetHitTest(false);
    const bool opening = lWidth > 0;
    const auto animation = [](TControl* lParent, float lStop) {
        auto* a = new TFloatAnimation(lParent);
        a->SetParent(lParent);
        a->PropertyName = u"Width";
        a->Duration = cSideMenuAnimationSeconds;
        a->Interpolation = TInterpolationType::Linear;
        a->StartFromCurrent = true;
        a->StopValue = lStop;
        return a;
    };
    // Freed from the main loop once finished, unless its control went first and took it along.
    const auto freeLater = [](TFloatAnimation* a) {
        TThread::ForceQueue(nullptr, [weak = TWeak<TFloatAnimation>(a)] { delete weak.Get(); });
    };
    TFloatAnimation* splitter = animation(SplitterSideMenu, lSplitterWidth);
    splitter->OnFinish = [this, splitter, freeLater, opening](TObject*) {
        if (!opening) SplitterSideMenu->SetVisible(false);
        freeLater(splitter);
    };
    TFloatAnimation* menu = animation(LayoutSideMenu, lWidth);
    menu->OnProcess = [this](TObject*) {
        if ((FCurrentLayout == loStyle1 || FCurrentLayout == loStyle2) && HasLayoutManager())
            LayoutVideoContainer->SetWidth(float(LayoutManager()->CalcVideoArea(FCurrentLayout).cx));
    };
    menu->OnFinish = [this, menu, freeLater, opening](TObject*) {
        Guarded(this, u"SideMenuAnimationFinish", [&] {
            FSideMenuAnimating = false;
            ButtonSideMenu->SetHitTest(true);
            if (HasLayoutManager()) LayoutManager()->SplitterMoved();
            if (opening) ClearActiveChatUnread();
            if (opening && FSideMenuActiveType == smtFile) FFrameFiles->ClearUnreadFileNum();
        });
        freeLater(menu);
    };
    splitter->Start();
    menu->Start();
}
// The active panel's button stays checked: a click on it checks it again and opens a closed side menu.
void TFormMain::ChangedSideMenuActiveType() {
    Guarded(this, u"ChangedSideMenuActiveType", [&] {
        const bool was = FSideMenuUpdating;
        FSideMenuUpdating = true;
        const std::pair<TvxImageCheckbox*, TControl*> panels[] = {
            {ButtonViewAttendees, FFrameAttendees}, {ButtonViewChat, FFrameChats}, {ButtonViewFiles, FFrameFiles}};
        for (size_t i = 0; i < std::size(panels); ++i) {
            const bool active = FSideMenuActiveType == TSideMenuType(i + 1);
            panels[i].second->SetVisible(active);
            panels[i].first->SetIsChecked(active);
        }
        FSideMenuUpdating = was;
        // While the chats float, their panel's place shows the notice with its Dock button.
        RectangleChatFloating->SetVisible(IsChatFloating() && FSideMenuActiveType == smtChat);
        // Handouts shown on their page have been seen.
        if (FSideMenuActiveType == smtFile) FFrameFiles->UpdateControls();
        if (FSideMenuActiveType == smtFile && ButtonSideMenu->GetIsChecked()) FFrameFiles->ClearUnreadFileNum();
        if (FSideMenuActiveType == smtChat && GetSideMenuWidth() > 0)
            if (TFrameChat* chat = FFrameChats->GetActiveChat())
                if (ChatLogic()->IsActivated(chat->GetChatDN())) ChatLogic()->ClearUnreadCount(chat->GetChatDN());
    });
}

void TFormMain::ConnectSideMenuHandlers() {
    Guarded(this, u"ConnectSideMenuHandlers", [&] {
        // The toggle shows what a click does: a closed side menu expands, an open one collapses.
        const auto picture = [](const char16_t* lName) {
            TFixedMultiResBitmap pictures;
            if (TImage* image = GetFrameImageList()->FindImage(lName)) pictures = image->GetMultiResBitmap();
            return pictures;
        };
        const TFixedMultiResBitmap expand = picture(u"ImageExpand"), collapse = picture(u"ImageCollapse");
        ButtonSideMenu->SetNotSelectedBitmaps(&expand);
        ButtonSideMenu->SetSelectedBitmaps(&collapse);
        ButtonSideMenu->GetHint().SetText(u"Show/Hide the side menu. (Attendees list/Chat/Handouts)");
        ButtonSideMenu->OnChange = MakeMethod(this, &TFormMain::ButtonSideMenuChange);
        for (TvxImageCheckbox* button : {ButtonViewAttendees, ButtonViewChat, ButtonViewFiles})
            button->OnChange = MakeMethod(this, &TFormMain::ButtonViewPanelChange);
        ButtonNewChat->OnClick = MakeMethod(this, &TFormMain::ButtonNewChatClick);
        MenuItemNewChatAllUsers->OnClick = MakeMethod(this, &TFormMain::MenuItemNewChatAllUsersClick);
        MenuItemNewChatSpecificUsers->OnClick = MakeMethod(this, &TFormMain::MenuItemNewChatSpecificUsersClick);
    });
}

void TFormMain::ButtonSideMenuChange(TObject*) {
    Guarded(this, u"ButtonSideMenuChange", [&] {
        MenuItemOpenSideMenu->SetEnabled(!ButtonSideMenu->GetIsChecked());
        MenuItemCloseSideMenu->SetEnabled(ButtonSideMenu->GetIsChecked());
        // The layout manager opens and closes it animated, at the width it keeps; without one, at once.
        if (HasLayoutManager() && LayoutManager()->GetViewLayout() == this)
            LayoutManager()->ChangeSideMenuOpened(ButtonSideMenu->GetIsChecked(), true);
        else if (ButtonSideMenu->GetIsChecked())
            OpenSideMenu(false, FSideMenuOpenWidth);
        else
            CloseSideMenu(false);
    });
}

// The view buttons stand beside the panels even while the side menu is closed: choosing one opens it.
void TFormMain::ButtonViewPanelChange(TObject* Sender) {
    Guarded(this, u"ButtonViewPanelChange", [&] {
        if (FSideMenuUpdating) return;
        if (Sender == ButtonViewAttendees)
            SetSideMenuActiveType(smtAttendee);
        else if (Sender == ButtonViewChat)
            SetSideMenuActiveType(smtChat);
        else if (Sender == ButtonViewFiles)
            SetSideMenuActiveType(smtFile);
        ButtonSideMenu->SetIsChecked(true);
    });
}

void TFormMain::SetSideMenuActiveType(TSideMenuType lType) {
    FSideMenuActiveType = lType;
    ChangedSideMenuActiveType();
}

TFramePopupNewChat* TFormMain::GetFrameNewChat() const {
    return FFormNewChat && FFormNewChat->GetVisible() ? FFrameNewChat : nullptr;
}

void TFormMain::ButtonNewChatClick(TObject*) {
    Guarded(this, u"ButtonNewChatClick", [&] {
        // One pop-up at a time: a new click replaces the one before.
        if (FFormNewChat) {
            FFormNewChat->Release();
            FFormNewChat = nullptr;
            FFrameNewChat = nullptr;
        }
        FFormNewChat = new TFormBalloonFrame(this);
        FFrameNewChat = new TFramePopupNewChat(FFormNewChat);
        FFrameNewChat->UpdateControls();
        FFormNewChat->Show(ButtonNewChat, FFrameNewChat, true);
    });
}

void TFormMain::MenuItemNewChatAllUsersClick(TObject*) {
    Guarded(this, u"MenuItemNewChatAllUsersClick", [&] { ChatLogic()->StartChatToAllUsers(); });
}

TFramePopupNewChat& TFormMain::NewChatFrame() {
    if (!FFrameNewChatSpecific) FFrameNewChatSpecific = std::make_unique<TFramePopupNewChat>(nullptr);
    return *FFrameNewChatSpecific;
}

void TFormMain::MenuItemNewChatSpecificUsersClick(TObject*) {
    Guarded(this, u"MenuItemNewChatSpecificUsersClick", [&] { NewChatFrame().DoChatSpecificUsers(); });
}

// ---- IViewMain members of later features
// A new chat opens the side menu on the chat panel.
void TFormMain::ShowChat(bool lActivate) {
    Guarded(this, u"ShowChat", [&] {
        if (!lActivate) return;
        ButtonSideMenu->SetIsChecked(true);
        ButtonViewChat->SetIsChecked(true);
    });
}
