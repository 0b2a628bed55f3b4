// One contact's row of the shared contact list: presence icon and picture, name, department and status
// message, and the favourite buttons. The row shows the regular (28 high) or the picture view (64 high)
// as its list says.
#pragma once

#include <functional>

#include "client/logic/pipes/Shared.ContactList.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiSelectableCell.h"
#include "platform/fmx/FMX.Objects.h"

class TCircleTransitionEffect;

// ctSimple is the regular view, ctImage the picture view.
enum TContactListDisplayType : uint8_t { ctSimple, ctImage };

using TContactDataEvent = TDelegate<void(TSharedContact* lData)>;
using TGetDisplayTypeFunc = std::function<TContactListDisplayType()>;

// The contact must outlive the row, which keeps a bare pointer to it and reads it again on each
// UpdateContent. The row does not follow changes by itself: new data needs a call of
// UpdateContent, while the view comes from the function given to SetGetDisplayType.
class TFrameSharedContactListItem : public TvxMSCell, public IvxGetText {
  public:
    static constexpr float cSimpleHeight = 28, cImageHeight = 64;

    TFrameSharedContactListItem(TComponent* AOwner, TSharedContact* lSharedContactData, bool lChangeFavoriteAvailable,
                                bool lSelectWithCheckBoxAvailable);
    ~TFrameSharedContactListItem() override;
    TFrameSharedContactListItem(const TFrameSharedContactListItem&) = delete;
    TFrameSharedContactListItem& operator=(const TFrameSharedContactListItem&) = delete;

    float GetNewCellHeight() override;
    // Does nothing until SetGetDisplayType has supplied a function, or while that function returns
    // the view already shown.
    void UpdateDisplayType();
    void UpdateContent();
    String GetDisplayMessage() const;
    void ResetScale();
    void SetGetDisplayType(TGetDisplayTypeFunc lSource);
    TSharedContact* GetSharedContactData() const { return FSharedContactData; }
    bool GetChangeFavoriteAvailable() const { return FChangeFavoriteAvailable; }
    bool GetSelectWithCheckBoxAvailable() const { return FSelectWithCheckBoxAvailable; }
    TContactListDisplayType GetCurrentDisplayType() const { return FCurrentDisplayType; }
    TPointF GetCircleCenter() const { return FCircleCenter; }

    void OnChangeLanguage(TObject* Sender) override;

    // Both events hand over the row's own contact pointer, which is null if the row was built
    // without a contact; an unset event is skipped.
    TContactDataEvent OnAddFavorite;
    TContactDataEvent OnDeleteFavorite;

    TRectangle* RectangleBackground = nullptr;
    TvxLayout* LayoutImage = nullptr;
    TImage* ImageContact = nullptr;
    TCircleTransitionEffect* CircleTransitionEffect = nullptr;
    TImage* ImageStatus = nullptr;
    TvxLayout* LayoutText = nullptr;
    TvxLabel* LabelName = nullptr;
    TvxLabel* LabelDepartment = nullptr;
    TvxLabel* LabelMessage = nullptr;
    TvxLayout* LayoutFavorite = nullptr;
    TvxButton* ButtonAddFavorite = nullptr;
    TvxButton* ButtonRemoveFavorite = nullptr;

  protected:
    void PrepareForPaint() override;

  private:
    void ButtonAddFavoriteClick(TObject* Sender);
    void ButtonRemoveFavoriteClick(TObject* Sender);
    void ApplyDisplayType();

    TSharedContact* FSharedContactData; // not owned
    TGetDisplayTypeFunc FGetDisplayType;
    bool FChangeFavoriteAvailable;
    // The row only stores this flag for its readers; its own layout does not depend on it.
    bool FSelectWithCheckBoxAvailable;
    // In scaled units; 0, 0 stands for not computed yet and makes the next PrepareForPaint compute
    // it.
    TPointF FCircleCenter{0, 0};
    float FCircleScale = 0; // the scene scale FCircleCenter was computed for
    // Starts as the picture view, matching the height the constructor sets first, and holds until
    // a source function says otherwise.
    TContactListDisplayType FCurrentDisplayType = ctImage;
    // Source texts for translation; they stay untranslated, and OnChangeLanguage reads them each
    // time.
    String ButtonAddFavouriteHint = u"Add to Favorites";
    String ButtonRemoveFavouriteHint = u"Remove from Favorites";
};

// A group's row: its name.
class TFrameSharedGroupListItem : public TvxMSCell {
  public:
    TFrameSharedGroupListItem(TComponent* AOwner, const String& lName);
    const String& GetLabelGroupNameText() const { return LabelGroupName->GetText(); }
    void SetLabelGroupNameText(const String& v) { LabelGroupName->SetText(v); }
    TvxLabel* LabelGroupName = nullptr;
};

// The outer cell knows the group and the inner one shows the text, so a new name goes through
// SetGroupName to the inner label.
class TFrameSharedContactGroupListItem : public TvxMSCell {
  public:
    static constexpr float cHeight = 25;
    // The label shows lName, or the group's display name when lName is empty.
    TFrameSharedContactGroupListItem(TComponent* AOwner, TSharedContactGroup* lSharedContactGroup,
                                     const String& lName = String());
    void SetGroupName(const String& lGroupName);
    TSharedContactGroup* GetSharedContactGroup() const { return FGroup; }
    TFrameSharedGroupListItem* FrameGroupListItem = nullptr;

  private:
    // Not owned. May be null, in which case only a name passed in gives the label its text.
    TSharedContactGroup* FGroup;
};
