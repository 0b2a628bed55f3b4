/*
 * Lays out one list row and fills it from an account, both in the constructor. The picture takes
 * the left side and a client-aligned layout holds the four text rows. The controls are complete
 * before the guarded block reads the account.
 */
#include "contacts/views/LQ.Frame.AddContactConfirmationListItem.h"

#include <iterator>

#include "common/vxLog.h"
#include "contacts/views/LQ.Frame.ChatListContactItem.h"

// The middle name brings its own trailing space, so "Ann", "", "Lee" gives "Ann Lee" and "Ann",
// "B", "Lee" gives "Ann B Lee".
String AccountFullName(const TAccountData& a) {
    String full = a.GetFirstName() + u" ";
    if (!a.GetMiddleName().empty()) full += a.GetMiddleName() + u" ";
    return full + a.GetLastName();
}

TFrameAddContactConfirmationListItem::TFrameAddContactConfirmationListItem(TComponent* AOwner,
                                                                           const TAccountData& lAccount)
    : TvxMSCell(AOwner) {
    SetName(u"FrameAddContactConfirmationListItem");
    SetSize(cWidth, cHeight);
    SetHitTest(false); // the list takes the clicks and the selection
    ImageContact = new TChatRoundPicture(this);
    ImageContact->SetName(u"ImageContact");
    ImageContact->SetAlign(TAlignLayout::Left);
    ImageContact->SetWidth(58);
    // Margins of 12 above and below leave 82 - 24 = 58 for the height, equal to the width, so the
    // round picture gets a square box.
    ImageContact->GetMargins().SetRect({8, 12, 12, 12});
    ImageContact->SetHitTest(false);
    ImageContact->SetParent(this);
    auto* texts = new TvxLayout(this);
    texts->SetName(u"LayoutTexts");
    texts->SetAlign(TAlignLayout::Client);
    texts->GetMargins().SetRect({0, 6, 4, 6});
    texts->SetHitTest(false);
    texts->SetParent(this);
    // Pointers to the fields let one loop create and store the labels. Both arrays must keep the
    // same order, which is also the order on screen. Four rows of 17 take 68 of the 70 left
    // between the margins.
    TvxLabel** const labels[] = {&LabelName, &LabelFullName, &LabelDepartment, &LabelCity};
    const char16_t* const names[] = {u"LabelName", u"LabelFullName", u"LabelDepartment", u"LabelCity"};
    for (size_t i = 0; i < std::size(labels); ++i) {
        auto* label = *labels[i] = new TvxLabel(this);
        label->SetName(names[i]);
        label->SetAlign(TAlignLayout::Top);
        label->SetHeight(17);
        label->SetHitTest(false);
        // Top-aligned rows stack in the order they are placed.
        label->SetPosition({0, float(i) * 17});
        label->SetParent(texts);
    }
    TFont bold = LabelName->GetFont();
    bold.Style = TFontStyles{TFontStyle::fsBold};
    LabelName->SetFont(bold);
    Guarded(this, u"Create", [&] {
        LabelName->SetText(lAccount.GetCN());
        LabelFullName->SetText(AccountFullName(lAccount));
        LabelDepartment->SetText(lAccount.GetDepartment());
        LabelCity->SetText(lAccount.GetCity());
        // The name is passed too, as the source of the initials when the picture does not decode.
        ImageContact->SetPicture(lAccount.GetDisplayPicture(), lAccount.GetCN(), false);
    });
}
