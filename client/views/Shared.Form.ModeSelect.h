// The dialog in which a host chooses the meeting mode of the room: a preset or a custom mode. OK hands the
// choice to the closure it was made with; Cancel hands nothing.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "client/logic/Shared.Mode.h"
#include "common/vxConferenceTypes.h"
#include "platform/fmx/FMX.Forms.h"

// Declared only by name: code that uses what GetFrame or GetFooter returns must include the header
// of that frame itself.
class TFrameShareModeSelect;
class TFrame2ButtonsWithCheckBoxFooter;
class TvxLabel;
class TvxLayout;

class TFormShareModeSelect : public TForm {
  public:
    using TOnModeSelected =
        std::function<void(TFormShareModeSelect* lForm, TPresetModeType lType, bool lDoNotShow, const TGUID& lModeID)>;

    // lOnModeSelectedClosure may be empty, since OK tests it before the call.
    TFormShareModeSelect(TComponent* AOwner, TOnModeSelected lOnModeSelectedClosure, TVerticalMarket lVertical);

    // Does not refresh the frame; call Update after the last one.
    void Add(const std::shared_ptr<ISharedMode>& lMode);
    void SetModeList(const std::vector<std::shared_ptr<ISharedMode>>& lModes);
    void Update();
    void Initialize(TPresetModeType lInitialType, const TGUID& lModeID, bool lShowTab);

    // The getters follow each pick at once and not only OK, so after Cancel they still hold the
    // last pick. The modal result tells whether it counts.
    TPresetModeType GetSelectedPresetMode() const { return FSelectedPresetMode; }
    const TGUID& GetSelectedCustomMode() const { return FSelectedCustomMode; }
    TFrameShareModeSelect& GetFrame() { return *FrameShareModeSelect; }
    TFrame2ButtonsWithCheckBoxFooter& GetFooter() { return *Frame2ButtonsWithCheckBoxFooter; }

    TvxLayout* LayoutHeader = nullptr;
    TvxLabel* LabelTitle = nullptr;

  private:
    void PresetModeSelected(TObject* Sender, TPresetModeType lModeType);
    void CustomModeSelected(TObject* Sender, const TGUID& lModeID);
    void Frame2ButtonsWithCheckBoxFooterButtonOKClick(TObject* Sender);

    // Both frames are created in the constructor with this form as their owner, which frees them;
    // GetFrame and GetFooter rely on the pointers being set from then on.
    TFrameShareModeSelect* FrameShareModeSelect = nullptr;
    TFrame2ButtonsWithCheckBoxFooter* Frame2ButtonsWithCheckBoxFooter = nullptr;
    TPresetModeType FSelectedPresetMode = pmtUnknown;
    TGUID FSelectedCustomMode{};
    TOnModeSelected FOnModeSelectedClosure;
};
