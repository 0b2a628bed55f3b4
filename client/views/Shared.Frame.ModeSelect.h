// The pages of the meeting mode dialog: the presets of the meeting's vertical market as blocks with a check
// box each, and the room's custom modes as a list; two tab buttons switch between them.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "client/logic/Shared.Mode.h"
#include "client/model/Shared.ModeSelect.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxColoredListBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxImageCheckbox.h"
#include "platform/fmx/FMX.Forms.h"

using TOnPresetModeSelectEvent = TDelegate<void(TObject* Sender, TPresetModeType lModeType)>;
using TOnCustomModeSelectEvent = TDelegate<void(TObject* Sender, const TGUID& lModeID)>;

// The owner drives this frame: it sets the vertical market, the page and the checked preset, and
// fills the mode list before it calls UpdateControls. The frame answers with the two events and
// does not store the chosen mode itself.
class TFrameShareModeSelect : public TFrame, public IvxGetText {
  public:
    explicit TFrameShareModeSelect(TComponent* AOwner = nullptr);
    ~TFrameShareModeSelect() override;
    TFrameShareModeSelect(const TFrameShareModeSelect&) = delete;
    TFrameShareModeSelect& operator=(const TFrameShareModeSelect&) = delete;

    void SetCurrentPageState(TCurrentPageState lState);
    TCurrentPageState GetCurrentPageState() const { return FCurrentPageState; }
    // Opens the page that PageStateOf gives for the mode type; it does not change the check marks.
    void SetPageState(TPresetModeType lModeType);
    void SetVerticalType(TVerticalMarket lValue);
    void UpdateCheckBox(TPresetModeType lSelectedPresetMode);
    // Lists the custom modes of ModeList.
    void UpdateControls();
    // The frame's own list, open to changes by the caller. A change is not seen in the list box
    // until UpdateControls runs.
    std::vector<std::shared_ptr<ISharedMode>>& GetModeList() { return FModeList; }
    void OnChangeLanguage(TObject*) override {}

    // Either event may be left unset; the choice is then ignored.
    TOnPresetModeSelectEvent OnPresetModeSelect;
    TOnCustomModeSelectEvent OnCustomModeSelect;

    TvxLayout* LayoutTab = nullptr;
    TvxButton* ButtonPresets = nullptr;
    TvxButton* ButtonCustomized = nullptr;
    TImage* ImageCustomMeetingMode = nullptr;
    TvxLayout* LayoutPresets = nullptr;
    TvxLabel* LabelPresetsMessage = nullptr;
    TvxLayout* FlowLayoutPresetContents = nullptr;
    // Both arrays run parallel to cPresetBlocks and are full once the constructor is done, with
    // the blocks of other markets hidden but present.
    std::array<TvxLayout*, cPresetBlockCount> PresetLayouts{};
    std::array<TvxImageCheckbox*, cPresetBlockCount> PresetCheckBoxes{};
    TvxLayout* LayoutCustomized = nullptr;
    TvxRectangle* RectangleListBox = nullptr;
    TvxColoredListBox* ColoredCustomizedListBox = nullptr;

  private:
    void PresetCheckBoxChange(TObject* Sender);
    void ColoredCustomizedListBoxClick(TObject* Sender);
    void RefreshMeetingModeList();

    std::vector<std::shared_ptr<ISharedMode>> FModeList;
    // Starts as unknown so that the constructor's first page change is not skipped as a repeat.
    TCurrentPageState FCurrentPageState = cpsUnknown;
    TVerticalMarket FVerticalType = vmNone;
    // True while UpdateCheckBox sets the boxes, to tell its changes from the user's.
    bool FUpdating = false;
};
