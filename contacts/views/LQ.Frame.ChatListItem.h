// One chat in the chats page's list: the members' names as its title, when it started, a badge with its
// unseen lines, Open, and the details with the members' pictures and Delete.
#pragma once

#include <functional>
#include <vector>

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiSelectableCell.h"
#include "controls/FMX.vxTMSBadge.h"
#include "platform/rtl/DateUtils.h"

class TFrameChatListItem : public TvxMSCell, public IvxGetText {
  public:
    static constexpr float cHeight = 64, cDetailHeight = 161;

    explicit TFrameChatListItem(TComponent* AOwner);
    ~TFrameChatListItem() override;
    TFrameChatListItem(const TFrameChatListItem&) = delete;
    TFrameChatListItem& operator=(const TFrameChatListItem&) = delete;

    void SetChatData(const TGUID& lChatID, const String& lTitle);
    void SetMembers(const std::vector<TGUID>& lMembers);
    void SetMember(const TGUID& lMember);
    void RemoveMember(const TGUID& lMember);
    void ShowMessageCount(int32_t lCount);
    void SetDetailVisible(bool lVisible);
    void OnChangeLanguage(TObject* Sender) override;

    const TGUID& GetChatID() const { return FChatID; }
    const String& GetTitle() const { return FTitle; }
    const std::vector<TGUID>& GetMembers() const { return FMembers; }

    // The cell's buttons: open the chat, delete it (after the frame's confirmation), details shown.
    std::function<void(TFrameChatListItem*lItem)> FOnOpen, FOnDelete;
    std::function<void(const TGUID& lChatID)> FOnChangeDetailVisible;

    TvxLayout* ImageChat = nullptr;
    TvxTMSBadge* Badge = nullptr;
    TvxLabel* LabelChatTitle = nullptr;
    TvxButton* ButtonOpen = nullptr;
    TvxLabel* LabelChatStartDate = nullptr;
    TvxButton* ButtonShowDetail = nullptr;
    TvxLayout* LayoutDetail = nullptr;
    TvxLayout* LayoutMemberImage = nullptr;
    TvxButton* ButtonDelete = nullptr;

  private:
    void ShowTitle();
    std::vector<TGUID> FMembers;
    String FTitle;
    TDateTime FStartDateTime;
    TGUID FChatID;
    int32_t FMemberTotalCount = 0;
};
