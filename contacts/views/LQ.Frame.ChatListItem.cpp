/*
 * Shows one chat as a list row that can unfold to a taller form with its details. The member list
 * is the base: adding a member extends the title and puts a picture cell in the details, and
 * removing one rebuilds the title and deletes that cell. SetChatData replaces the title, so it has
 * to come before the members are added. The row does not open or delete chats itself; it passes
 * clicks to callbacks that its owner sets, and reports when the details fold or unfold.
 */
#include "contacts/views/LQ.Frame.ChatListItem.h"

#include <algorithm>

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/views/LQ.Frame.ChatListContactItem.h"
#include "platform/fmx/FMX.Build.h"

namespace {

// Gives an empty string when there is no directory or no record; RemoveMember relies on that to
// leave such members out of the title.
String MemberCN(const TGUID& lMember) {
    TOIDs* oids = GetOIDs();
    TMemberOID* record = oids ? oids->GetMemberTOid(lMember) : nullptr;
    return record ? record->GetCN() : String();
}

} // namespace

TFrameChatListItem::TFrameChatListItem(TComponent* AOwner) : TvxMSCell(AOwner) {
    SetName(u"FrameChatListItem");
    SetSize(360, cHeight);
    SetHitTest(false); // the list takes the clicks on the row; its buttons take their own
    // The top part has the folded height of its own, so it stays in place when the row grows and
    // the details take the space below it.
    auto* top = Make<TvxLayout>(this, this, u"LayoutTop", TAlignLayout::Top);
    top->SetHeight(cHeight);
    ImageChat = Make<TvxLayout>(this, top, u"ImageChat", TAlignLayout::Left);
    ImageChat->SetWidth(48);
    ImageChat->GetMargins().SetRect({6, 8, 6, 8});
    auto* square = Make<TvxRectangle>(this, ImageChat, u"RectangleChat", TAlignLayout::Client);
    square->SetFillColor(0xFF00A8C1);
    square->SetHitTest(false);
    // Not aligned, because it overlaps the square: it starts 6 above the layout, inside the 8 of
    // its top margin, and its right edge is 28 + 20 = 48, the layout's width.
    Badge = Make<TvxTMSBadge>(this, ImageChat, u"Badge", TAlignLayout::None);
    Badge->SetBounds(28, -6, 20, 20);
    Badge->SetHitTest(false);
    Badge->SetVisible(false);
    auto* buttons = Make<TvxLayout>(this, top, u"LayoutButtons", TAlignLayout::Right);
    buttons->SetWidth(96);
    ButtonOpen = Make<TvxButton>(this, buttons, u"ButtonOpen", TAlignLayout::Top);
    ButtonOpen->SetHeight(24);
    ButtonOpen->GetMargins().SetRect({4, 6, 6, 2});
    ButtonOpen->SetText(u"Open");
    ButtonOpen->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonOpenClick", [&] {
            if (FOnOpen) FOnOpen(this);
        });
    };
    ButtonShowDetail = Make<TvxButton>(this, buttons, u"ButtonShowDetail", TAlignLayout::Top);
    ButtonShowDetail->SetHeight(24);
    ButtonShowDetail->GetMargins().SetRect({4, 2, 6, 2});
    ButtonShowDetail->OnClick = [this](TObject*) {
        // The layout's own visibility is the record of whether the row is unfolded, so there is no
        // separate flag to keep in step.
        Guarded(this, u"ButtonShowDetailClick", [&] { SetDetailVisible(!LayoutDetail->GetVisible()); });
    };
    LabelChatTitle = Make<TvxLabel>(this, top, u"LabelChatTitle", TAlignLayout::Top);
    LabelChatTitle->SetHeight(26);
    LabelChatTitle->GetMargins().SetTop(6);
    TFont bold;
    bold.Style = TFontStyles{fsBold};
    LabelChatTitle->SetFont(bold);
    LabelChatStartDate = Make<TvxLabel>(this, top, u"LabelChatStartDate", TAlignLayout::Top);
    LabelChatStartDate->SetHeight(22);

    // Unfolded, 161 - 64 = 97 is left, less the bottom margin of 6 makes 91. The contents need
    // exactly that: 17 for the caption, 44 for the pictures and 6 + 24 for Delete. Change
    // cDetailHeight together with these heights.
    LayoutDetail = Make<TvxLayout>(this, this, u"LayoutDetail", TAlignLayout::Client);
    LayoutDetail->GetMargins().SetRect({60, 0, 6, 6});
    auto* member = Make<TvxLabel>(this, LayoutDetail, u"LabelMember", TAlignLayout::Top);
    member->SetHeight(17); // the details fit the detail height
    member->SetText(u"Member:");
    LayoutMemberImage = Make<TvxLayout>(this, LayoutDetail, u"LayoutMemberImage", TAlignLayout::Top);
    LayoutMemberImage->SetHeight(44);
    ButtonDelete = Make<TvxButton>(this, LayoutDetail, u"ButtonDelete", TAlignLayout::Top);
    ButtonDelete->SetHeight(24);
    ButtonDelete->GetMargins().SetRect({0, 6, 200, 0});
    ButtonDelete->SetText(u"Delete");
    ButtonDelete->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonDeleteClick", [&] {
            if (FOnDelete) FOnDelete(this);
        });
    };
    // Has to be hidden before OnChangeLanguage runs, which picks the button's caption from this
    // visibility.
    LayoutDetail->SetVisible(false);
    OnChangeLanguage(this);
    UILanguage().RegisterComponent(this, true);
}

TFrameChatListItem::~TFrameChatListItem() {
    // Takes the row off the language's list before it goes, so a later language change does not
    // call a destroyed object.
    UILanguage().UnregisterComponent(this);
}

// Serves as the language callback and as the caption update for the constructor and
// SetDetailVisible, so the choice between the two captions is made in one place.
void TFrameChatListItem::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage",
            [&] { ButtonShowDetail->SetText(Tr(LayoutDetail->GetVisible() ? u"Hide Detail" : u"Show Detail")); });
}

void TFrameChatListItem::SetChatData(const TGUID& lChatID, const String& lTitle) {
    Guarded(this, u"SetChatData", [&] {
        FChatID = lChatID;
        FTitle = lTitle;
        // The start shown is the moment of this call, not a time taken from the chat.
        FStartDateTime = Now();
        ShowTitle();
    });
}

void TFrameChatListItem::ShowTitle() {
    LabelChatTitle->SetText(FTitle);
    LabelChatStartDate->SetText(FormatDateTime(u"dddd, mmmm d, yyyy h:nn am/pm", FStartDateTime));
}

void TFrameChatListItem::SetMembers(const std::vector<TGUID>& lMembers) {
    for (const TGUID& m : lMembers)
        SetMember(m);
}

void TFrameChatListItem::SetMember(const TGUID& lMember) {
    Guarded(this, u"SetChatDetail", [&] {
        TOIDs* oids = GetOIDs();
        // A member already listed or unknown to the directory is not added, which keeps FMembers,
        // the title and the picture cells in step. The title is shown again in either case.
        if (std::find(FMembers.begin(), FMembers.end(), lMember) == FMembers.end() && oids &&
            oids->GetMemberTOid(lMember)) {
            FMembers.push_back(lMember);
            // The comma goes in front of a name when the title has text: "Ann" and then "Bob"
            // gives "Ann,Bob".
            if (!FTitle.empty()) FTitle += u",";
            FTitle += MemberCN(lMember);
            auto* picture = new TFrameChatListContactItem(this);
            // The counter is not lowered on removal, so names stay distinct: after cells 0 and 1,
            // removing 0 makes the next one 2, not a second 1.
            picture->SetName(u"TFrameChatListContactItem" + IntToStr(FMemberTotalCount++));
            picture->SetAlign(TAlignLayout::Left);
            picture->GetMargins().SetRight(4);
            picture->SetPosition({-1, 0}); // at the left of the row
            picture->SetParent(LayoutMemberImage);
            picture->SetMember(lMember);
        }
        ShowTitle();
    });
}

void TFrameChatListItem::RemoveMember(const TGUID& lMember) {
    Guarded(this, u"RemoveMember", [&] {
        const auto at = std::find(FMembers.begin(), FMembers.end(), lMember);
        if (at == FMembers.end()) return;
        // Erasing shifts the later elements and lMember is compared again below, so callers must
        // not pass a reference into FMembers.
        FMembers.erase(at);
        // Rebuilt from the remaining members rather than cut, as a name may also occur inside
        // another one. Names are looked up afresh, and any title given to SetChatData is dropped.
        FTitle.clear();
        for (const TGUID& m : FMembers) {
            const String cn = MemberCN(m);
            if (cn.empty()) continue;
            if (!FTitle.empty()) FTitle += u",";
            FTitle += cn;
        }
        LabelChatTitle->SetText(FTitle);
        for (int i = 0; i < LayoutMemberImage->GetChildrenCount(); ++i)
            if (auto* cell = dynamic_cast<TFrameChatListContactItem*>(LayoutMemberImage->GetChild(i));
                cell && cell->GetMember() == lMember) {
                // The deletion changes the child list being walked, so the loop must stop here.
                // One cell is enough, since SetMember refuses duplicates.
                delete cell;
                break;
            }
    });
}

void TFrameChatListItem::ShowMessageCount(int32_t lCount) {
    Guarded(this, u"ShowMessageCount", [&] {
        Badge->SetText(IntToStr(lCount));
        Badge->SetVisible(lCount != 0);
    });
}

void TFrameChatListItem::SetDetailVisible(bool lVisible) {
    Guarded(this, u"SetDetailVisible", [&] {
        // Visibility comes first because the caption is chosen from it, and the callback last, so
        // that its receiver finds the new height in place.
        LayoutDetail->SetVisible(lVisible);
        OnChangeLanguage(this);
        SetCellHeight(lVisible ? cDetailHeight : cHeight);
        SetHeight(lVisible ? cDetailHeight : cHeight);
        if (FOnChangeDetailVisible) FOnChangeDetailVisible(FChatID);
    });
}
