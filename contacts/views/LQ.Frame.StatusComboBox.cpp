/*
 * Fills a combo box from one fixed table of presence states and translates between a row's
 * position and its status value. FillItem builds a row per table entry and ends in UpdateIndex,
 * which picks the row from the account's settings before sign-in or from the current own state
 * after it. GetStatus and SetStatus convert in opposite directions, so the rows must stay in table
 * order. FIsBeforeLogin decides both the number of rows and the source of the choice, so it has to
 * be set before FillItem runs.
 */
#include "contacts/views/LQ.Frame.StatusComboBox.h"

#include "client/views/shared/Shared.Frame.ImageList.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Presence.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLSettings.h"

namespace {

struct TStatusItem {
    const char16_t* Caption;
    int32_t PictureType;
    int32_t Status;
};
// Position and status differ in the last row: index 4 carries status 5. Picture type 0 there means
// the row has no picture.
constexpr TStatusItem cItems[] = {{u"Online", 1, 0},
                                  {u"Busy", 2, 1},
                                  {u"Away", 3, 2},
                                  {u"Appear offline", 4, 3},
                                  {u"Appear as Last Login Status", 0, 5}};
// Cuts the table after its first four rows, so the entry offered only before sign-in must stay
// last.
constexpr int32_t cItemsAfterLogin = 4;
constexpr float cStatusPictureSize = 16, cStatusPictureGap = 6;

// An item whose content frame draws it: its own text serves only the list's face.
class TStatusListItem : public TListBoxItem {
  public:
    using TListBoxItem::TListBoxItem;

  protected:
    // The text object is looked up after the inherited call, which applies the style it belongs
    // to. Left visible, it would be drawn together with the content frame's own label.
    void ApplyStyle() override {
        TListBoxItem::ApplyStyle();
        if (TText* text = GetTextObject()) text->SetVisible(false);
    }
};

// The face shows the chosen state's picture before its text, as the list's items do.
class TStatusComboBox : public TvxComboBox {
  public:
    using TvxComboBox::TvxComboBox;

  protected:
    // While the list is open the face follows the row highlighted in it, otherwise the chosen one.
    // With no row, or one without a picture such as index 4, the inherited painting gets the whole
    // face.
    void PaintContent(TCanvas& ACanvas, const TRectF& AFace) override {
        const int32_t index =
            GetDroppedDown() && GetItemIndexInDropDown() >= 0 ? GetItemIndexInDropDown() : GetItemIndex();
        const TBitmap* picture = index >= 0 && index < int32_t(std::size(cItems))
                                     ? StatusPicture(cItems[size_t(index)].PictureType)
                                     : nullptr;
        if (!picture) {
            TvxComboBox::PaintContent(ACanvas, AFace);
            return;
        }
        // Centres the picture vertically: a face 24 high leaves (24 - 16) / 2 = 4 above it.
        const float top = AFace.Top + (AFace.Height() - cStatusPictureSize) / 2;
        ACanvas.DrawBitmap(*picture, TRectF(0, 0, float(picture->GetWidth()), float(picture->GetHeight())),
                           TRectF(AFace.Left, top, AFace.Left + cStatusPictureSize, top + cStatusPictureSize), 1,
                           false);
        // The text starts 16 + 6 = 22 further right, clear of the picture.
        TRectF rest = AFace;
        rest.Left += cStatusPictureSize + cStatusPictureGap;
        TvxComboBox::PaintContent(ACanvas, rest);
    }
};

} // namespace

// The bitmap still belongs to the shared image list, so callers must not free it.
const TBitmap* StatusPicture(int32_t lType) {
    const TFrameSharedImageList* images = GetFrameSharedImageList();
    switch (lType) {
    case 1:
        return &images->ImageOnline->GetBitmap();
    case 2:
        return &images->ImageBusy->GetBitmap();
    case 3:
        return &images->ImageAway->GetBitmap();
    case 4:
        return &images->ImageOffline->GetBitmap();
    default:
        return nullptr;
    }
}

TFrameStatusComboBoxItem::TFrameStatusComboBoxItem(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameStatusComboBoxItem");
    SetHitTest(false); // the item takes the clicks
    ImageStatus = new TImage(this);
    ImageStatus->SetName(u"ImageStatus");
    ImageStatus->SetAlign(TAlignLayout::Left);
    ImageStatus->SetWidth(cStatusPictureSize);
    ImageStatus->GetMargins().SetRect({8, 0, 0, 0});
    ImageStatus->SetHitTest(false);
    ImageStatus->SetParent(this);
    LabelStatus = new TText(this);
    LabelStatus->SetName(u"LabelStatus");
    LabelStatus->SetAlign(TAlignLayout::Client);
    LabelStatus->GetMargins().SetRect({cStatusPictureGap, 0, 8, 0});
    LabelStatus->HorzTextAlign = TTextAlign::Leading;
    LabelStatus->SetColor(0xFF1F2328); // as the other lists' items
    LabelStatus->SetHitTest(false);
    LabelStatus->SetParent(this);
}

// A type without a picture empties the bitmap, so none from an earlier call remains. The image
// keeps its width, so the text still starts at 8 + 16 + 6 = 30, in line with the other rows.
void TFrameStatusComboBoxItem::SetStatusInfo(const String& lText, int32_t lType) {
    LabelStatus->SetText(lText);
    if (const TBitmap* picture = StatusPicture(lType))
        ImageStatus->GetBitmap().Assign(*picture);
    else
        ImageStatus->GetBitmap().SetSize(0, 0);
    ImageStatus->Repaint();
}

TFrameStatusComboBox::TFrameStatusComboBox(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameStatusComboBox");
    ComboBoxStatus = new TStatusComboBox(this);
    ComboBoxStatus->SetName(u"ComboBoxStatus");
    ComboBoxStatus->SetAlign(TAlignLayout::Client);
    ComboBoxStatus->SetStyleLookup(u"comboboxstyle");
    ComboBoxStatus->SetParent(this);
    ComboBoxStatus->OnDropDown = [this](TObject*) { FPreviousIndex = ComboBoxStatus->GetItemIndex(); };
    UILanguage().RegisterComponent(this, false);
}

// Pairs with the registration in the constructor, so that no language change is sent to a
// destroyed frame.
TFrameStatusComboBox::~TFrameStatusComboBox() {
    UILanguage().UnregisterComponent(this);
}

void TFrameStatusComboBox::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        // Read before FillItem, which clears the rows and then selects by account or own state;
        // setting it again afterwards keeps a choice the user has not yet applied.
        const int32_t status = GetStatus();
        FillItem();
        SetStatus(status);
    });
}

void TFrameStatusComboBox::FillItem() {
    Guarded(this, u"FillItem", [&] {
        ComboBoxStatus->Clear();
        const int32_t count = FIsBeforeLogin ? int32_t(std::size(cItems)) : cItemsAfterLogin;
        for (int32_t i = 0; i < count; ++i) {
            const String text = UILanguage().Translate(cItems[i].Caption);
            auto* item = new TStatusListItem(ComboBoxStatus->GetListBox());
            // Hidden in the row itself, but still needed as the text for the list's face.
            item->SetText(text);
            // Owned by the item, so the content is freed together with its row.
            auto* content = new TFrameStatusComboBoxItem(item);
            content->SetAlign(TAlignLayout::Client);
            content->SetStatusInfo(text, cItems[i].PictureType);
            content->SetParent(item);
            item->SetParent(ComboBoxStatus);
        }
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
        // An index past the last row leaves the selection as it was, for example index 4 when only
        // the four rows after sign-in exist.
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
