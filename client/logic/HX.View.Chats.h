// The chat panel and its chat tabs, as the chat logic drives them.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

class IViewChat {
  public:
    // Fire the tab's close and activate events.
    virtual void CloseChat(const String& lChatDN) = 0;
    virtual void ActivateChat(const String& lChatDN) = 0;
    // Its tab is selected while the chat side menu is open or the chats float.
    virtual bool IsChatVisible() = 0;
    // -1 when none.
    virtual int32_t GetTabIndex() = 0;
    virtual void FloatStateChanged(bool lFloating) = 0;
    // A message row with the current time, marked as own for the own DN; lRTF may give its font size and colour.
    virtual void AddText(const String& lUserDN, const String& lUserName, const TBytes& lRTF, const String& lText) = 0;

  protected:
    virtual ~IViewChat() = default;
};

class IViewChats {
  public:
    // Makes a chat tab; also raises the dispatcher's chat-view event (201).
    virtual void CreateChatView(const String& lChatDN, IViewChat*& lView) = 0;
    // Draws attention to a tab that is not visible (lTabIndex as IViewChat.GetTabIndex gives it).
    virtual void Flash(int32_t lTabIndex) = 0;
    virtual void UpdateControls() = 0;

  protected:
    virtual ~IViewChats() = default;
};
