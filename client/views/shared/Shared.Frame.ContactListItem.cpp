/*
 * Builds the rows of the contact list in code: one kind for contacts, and a nested pair of cells
 * for groups. A contact row pulls its state: UpdateContent reads the contact afresh into the
 * controls, while UpdateDisplayType asks a function set from outside for the view and lays the row
 * out again when it changed. Both paths set the department label's visibility, so they must test
 * the same two conditions. The circle around the picture depends on the scene's scale and is
 * settled just before painting.
 */
#include "client/views/shared/Shared.Frame.ContactListItem.h"

#include "client/views/shared/Shared.ContactListRules.h"
#include "client/views/shared/Shared.Frame.ImageList.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Effects.h"
#include "platform/rtl/Classes.h"

namespace {

// The row takes every click; its parts show only, but for the buttons that turn hit testing back on.
template <class T> T* Part(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, TAlignLayout lAlign) {
    auto* c = Make<T>(lOwner, lParent, lName, lAlign);
    c->SetHitTest(false);
    return c;
}

const char16_t* PresenceImage(TSharedContactState lState) {
    switch (lState) {
    case scsOnline:
        return u"ImageOnline";
    case scsBusy:
        return u"ImageBusy";
    case scsAway:
        return u"ImageAway";
    case scsOffline:
        return u"ImageOffline";
    default:
        return u"ImageUnknown";
    }
}

constexpr float cPicture = 40, cIcon = 16;

} // namespace

TFrameSharedContactListItem::TFrameSharedContactListItem(TComponent* AOwner, TSharedContact* lSharedContactData,
                                                         bool lChangeFavoriteAvailable,
                                                         bool lSelectWithCheckBoxAvailable)
    : TvxMSCell(AOwner), FSharedContactData(lSharedContactData), FChangeFavoriteAvailable(lChangeFavoriteAvailable),
      FSelectWithCheckBoxAvailable(lSelectWithCheckBoxAvailable) {
    SetName(u"FrameSharedContactListItem");
    SetSize(380, cImageHeight);
    SetHitTest(false);
    RectangleBackground = Part<TRectangle>(this, this, u"RectangleBackground", TAlignLayout::Client);
    RectangleBackground->SetFill(TBrush(TBrushKind::None, TAlphaColors::White));
    RectangleBackground->SetStroke(TStrokeBrush(TBrushKind::None, TAlphaColors::White));
    // In the picture view 64 - 8 - 7 leaves 49 for the content, enough for the 40 high picture and
    // for the labels, 18 + 15 + 15 = 48. ApplyDisplayType overwrites the top and bottom values, so
    // change them there too.
    RectangleBackground->GetPadding().SetRect({8, 8, 6, 7});
    LayoutImage = Part<TvxLayout>(this, RectangleBackground, u"LayoutImage", TAlignLayout::Left);
    LayoutImage->SetWidth(cPicture);
    ImageContact = Part<TImage>(this, LayoutImage, u"ImageContact", TAlignLayout::None);
    ImageContact->SetBounds(0, 0, cPicture, cPicture);
    // The image paints nothing of its own: its effect draws the picture inside the inscribed circle.
    CircleTransitionEffect = new TCircleTransitionEffect(this);
    CircleTransitionEffect->SetProgress(50);
    CircleTransitionEffect->SetCircleSize(1);
    CircleTransitionEffect->SetFuzzyAmount(0.01f);
    CircleTransitionEffect->SetParent(ImageContact);
    ImageStatus = Part<TImage>(this, LayoutImage, u"ImageStatus", TAlignLayout::None);
    ImageStatus->SetSize(cIcon, cIcon);
    LayoutFavorite = Part<TvxLayout>(this, RectangleBackground, u"LayoutFavorite", TAlignLayout::Right);
    LayoutFavorite->SetWidth(24);
    LayoutFavorite->SetHitTest(false);
    auto favourite = [&](const char16_t* lName, const char16_t* lText) {
        auto* b = Part<TvxButton>(this, LayoutFavorite, lName, TAlignLayout::Center);
        b->SetSize(22, 22);
        b->SetText(lText);
        b->SetHitTest(true);
        return b;
    };
    ButtonAddFavorite = favourite(u"ButtonAddFavorite", u"+");
    ButtonAddFavorite->OnClick = MakeMethod(this, &TFrameSharedContactListItem::ButtonAddFavoriteClick);
    ButtonRemoveFavorite = favourite(u"ButtonRemoveFavorite", u"-");
    ButtonRemoveFavorite->OnClick = MakeMethod(this, &TFrameSharedContactListItem::ButtonRemoveFavoriteClick);
    LayoutText = Part<TvxLayout>(this, RectangleBackground, u"LayoutText", TAlignLayout::Client);
    LayoutText->GetMargins().SetLeft(8);
    LabelName = Part<TvxLabel>(this, LayoutText, u"LabelName", TAlignLayout::Top);
    LabelName->SetHeight(18);
    LabelName->SetWordWrap(false);
    LabelDepartment = Part<TvxLabel>(this, LayoutText, u"LabelDepartment", TAlignLayout::Top);
    LabelDepartment->SetHeight(15);
    TFont small = LabelDepartment->GetFont();
    small.Size = 10;
    LabelDepartment->SetFont(small);
    LabelMessage = Part<TvxLabel>(this, LayoutText, u"LabelMessage", TAlignLayout::Top);
    LabelMessage->SetHeight(15);
    TFont italic = LabelMessage->GetFont();
    italic.Style = TFontStyles{TFontStyle::fsItalic};
    LabelMessage->SetFont(italic);
    // The order counts: the hints need the buttons, ApplyDisplayType reads the department text
    // that UpdateContent sets, and registering for language changes comes last, when everything
    // OnChangeLanguage touches exists.
    OnChangeLanguage(this);
    UpdateContent();
    ApplyDisplayType();
    UILanguage().RegisterComponent(this, false);
}

TFrameSharedContactListItem::~TFrameSharedContactListItem() {
    UILanguage().UnregisterComponent(this);
}

// Translates from the untranslated texts kept in the two hint fields, not from the hint on show,
// so repeated language changes do not build on an earlier translation.
void TFrameSharedContactListItem::OnChangeLanguage(TObject*) {
    ButtonAddFavorite->GetHint().SetText(TLanguage::TranslateText(ButtonAddFavouriteHint.c_str()));
    ButtonRemoveFavorite->GetHint().SetText(TLanguage::TranslateText(ButtonRemoveFavouriteHint.c_str()));
}

void TFrameSharedContactListItem::SetGetDisplayType(TGetDisplayTypeFunc lSource) {
    FGetDisplayType = std::move(lSource);
    UpdateDisplayType();
}

// Asks for the view first, so the height returned and the row's layout agree even if the view was
// switched without telling the row.
float TFrameSharedContactListItem::GetNewCellHeight() {
    UpdateDisplayType();
    return FCurrentDisplayType == ctSimple ? cSimpleHeight : cImageHeight;
}

void TFrameSharedContactListItem::UpdateDisplayType() {
    Guarded(this, u"UpdateDisplayType", [&] {
        if (!FGetDisplayType) return;
        const TContactListDisplayType type = FGetDisplayType();
        if (type == FCurrentDisplayType) return;
        FCurrentDisplayType = type;
        ApplyDisplayType();
    });
}

// Lays the row out for FCurrentDisplayType, which must be set before the call. The constructor
// calls it directly, since no source function is set then and UpdateDisplayType would do nothing.
void TFrameSharedContactListItem::ApplyDisplayType() {
    const bool simple = FCurrentDisplayType == ctSimple;
    RectangleBackground->GetPadding().SetTop(simple ? 6 : 8);
    RectangleBackground->GetPadding().SetBottom(simple ? 6 : 7);
    // The regular view keeps 28 - 6 - 6 = 16 inside the padding, just the icon's height but too
    // little for the 22 high buttons. The layout therefore reaches 4 into the padding above and
    // below: 16 + 4 + 4 = 24.
    LayoutFavorite->GetMargins().SetTop(simple ? -4 : 0);
    LayoutFavorite->GetMargins().SetBottom(simple ? -4 : 0);
    ImageContact->SetVisible(!simple);
    LabelDepartment->SetVisible(!simple && !LabelDepartment->GetText().empty());
    LabelMessage->SetVisible(!simple);
    if (simple) {
        ImageStatus->SetPosition({0, 0});
        LayoutImage->SetWidth(cIcon);
    } else {
        // Puts the icon at 27, 26, over the picture's lower right corner. Its far edges lie at 43
        // and 42, so it sticks out by 3 and 2; the text's left margin of 8 leaves room for that.
        ImageStatus->SetPosition({cPicture - cIcon + 3, cPicture - cIcon + 2});
        LayoutImage->SetWidth(cPicture);
    }
    SetHeight(simple ? cSimpleHeight : cImageHeight);
}

// Has to be called again after the contact changes, as the row does not watch it. Without a
// contact the controls stay as they are.
void TFrameSharedContactListItem::UpdateContent() {
    Guarded(this, u"UpdateContent", [&] {
        if (!FSharedContactData) return;
        TSharedContact& c = *FSharedContactData;
        TFrameSharedImageList& images = *GetFrameSharedImageList();
        const TBytes picture = c.GetPictureBitmap();
        TBitmap bitmap;
        bool pictured = false;
        // Missing bytes, bytes that do not decode and a decoded but empty bitmap all lead to the
        // placeholder picture.
        if (!picture.empty()) {
            TBytesStream stream(picture);
            pictured = bitmap.LoadFromStream(stream) && !bitmap.IsEmpty();
        }
        if (!pictured)
            if (const TBitmap* none = images.GetBitmap(u"ImageNoPicture")) bitmap = *none;
        CircleTransitionEffect->SetTarget(bitmap);
        images.AssignTo(PresenceImage(c.GetState()), *ImageStatus);
        LabelName->SetText(c.GetDisplayName());
        const String department = c.GetDepartment();
        LabelDepartment->SetText(department);
        LabelDepartment->SetVisible(!department.empty() && FCurrentDisplayType == ctImage);
        LabelMessage->SetText(GetDisplayMessage());
        const TFavoriteButtons buttons = FavoriteButtonsOf(c, FChangeFavoriteAvailable);
        LayoutFavorite->SetVisible(buttons.Layout);
        ButtonAddFavorite->SetVisible(buttons.Add);
        ButtonRemoveFavorite->SetVisible(buttons.Remove);
        Repaint();
    });
}

String TFrameSharedContactListItem::GetDisplayMessage() const {
    return FSharedContactData ? ContactDisplayMessage(FSharedContactData->GetMessage()) : String();
}

// The effect is given its centre in scaled units: for the 40 wide picture, scale 1 gives 20, 20
// and scale 1.5 gives 30, 30. Outside a scene the scale counts as 1. The scale is remembered so
// that PrepareForPaint can tell when the centre is out of date.
void TFrameSharedContactListItem::ResetScale() {
    const float scale = GetScene() ? GetScene()->GetSceneScale() : 1;
    FCircleCenter = {ImageContact->GetWidth() / 2 * scale, ImageContact->GetHeight() / 2 * scale};
    FCircleScale = scale;
    CircleTransitionEffect->SetCenter(FCircleCenter);
}

void TFrameSharedContactListItem::PrepareForPaint() {
    TvxMSCell::PrepareForPaint();
    // A scene painted at another scale (a window moved to another screen) counts as a scale change too.
    const float scale = GetScene() ? GetScene()->GetSceneScale() : 1;
    // A centre of 0, 0 means none was computed yet, which is so until the first paint or
    // ResetScale call. Afterwards only a differing scale costs a new computation.
    if ((FCircleCenter.X == 0 && FCircleCenter.Y == 0) || scale != FCircleScale) ResetScale();
}

// Reports the contact first and then calls SelectOwnerItem, since the button takes this click
// itself. The handler must leave the row alive, because the row is still used after it returns.
void TFrameSharedContactListItem::ButtonAddFavoriteClick(TObject*) {
    Guarded(this, u"ButtonAddFavoriteClick", [&] {
        if (OnAddFavorite) OnAddFavorite(FSharedContactData);
        SelectOwnerItem();
    });
}

// Same order as in ButtonAddFavoriteClick, and the same condition: a handler that drops the
// favourite must not destroy this row before it returns.
void TFrameSharedContactListItem::ButtonRemoveFavoriteClick(TObject*) {
    Guarded(this, u"ButtonRemoveFavoriteClick", [&] {
        if (OnDeleteFavorite) OnDeleteFavorite(FSharedContactData);
        SelectOwnerItem();
    });
}

// ---------------------------------------------------------------- group rows

TFrameSharedGroupListItem::TFrameSharedGroupListItem(TComponent* AOwner, const String& lName) : TvxMSCell(AOwner) {
    SetName(u"FrameSharedGroupListItem");
    SetSize(380, TFrameSharedContactGroupListItem::cHeight);
    SetHitTest(false);
    LabelGroupName = Part<TvxLabel>(this, this, u"LabelGroupName", TAlignLayout::Client);
    LabelGroupName->GetMargins().SetLeft(4);
    TFont bold = LabelGroupName->GetFont();
    bold.Style = TFontStyles{TFontStyle::fsBold};
    LabelGroupName->SetFont(bold);
    LabelGroupName->SetText(lName);
}

TFrameSharedContactGroupListItem::TFrameSharedContactGroupListItem(TComponent* AOwner,
                                                                   TSharedContactGroup* lSharedContactGroup,
                                                                   const String& lName)
    : TvxMSCell(AOwner), FGroup(lSharedContactGroup) {
    SetName(u"FrameSharedContactGroupListItem");
    SetSize(380, cHeight);
    SetHitTest(false);
    // A given name wins, and the group is asked only when the name is empty. With neither, the
    // empty lName itself is taken, so a null group is not dereferenced.
    const String name = !lName.empty() || !lSharedContactGroup ? lName : lSharedContactGroup->GetDisplayName();
    FrameGroupListItem = new TFrameSharedGroupListItem(this, name);
    FrameGroupListItem->SetAlign(TAlignLayout::Client);
    FrameGroupListItem->SetParent(this);
}

// Changes only the label; the group object keeps its name, and the row does not read that name
// again after the constructor.
void TFrameSharedContactGroupListItem::SetGroupName(const String& lGroupName) {
    FrameGroupListItem->SetLabelGroupNameText(lGroupName);
}
