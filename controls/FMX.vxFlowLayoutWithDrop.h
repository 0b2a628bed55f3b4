// A flow layout for button rows that never cuts a button off: what does not fit inside the layout moves
// into a pop-up that opens from a drop button beside it, in as many columns as the screen's height needs;
// the drop button shows only while something is moved. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.Popup.h"
#include "platform/rtl/Threads.h"

class TvxFlowLayoutWithDrop : public TFlowLayout, private IFreeNotification {
  public:
    struct TControlData {
        // Where the control sat among the layout's children.
        int Index = 0;
        // Weak: the control's owner may free it while it sits in the pop-up.
        TWeak<TControl> Control;
    };

    explicit TvxFlowLayoutWithDrop(TComponent* AOwner = nullptr);
    ~TvxFlowLayoutWithDrop() override;

    // A button next to the layout (with the same parent); not owned.
    TControl* GetDropButton() const { return FDropButton; }
    void SetDropButton(TControl* v);
    bool GetBackgroundVisible() const { return FBackgroundVisible; }
    void SetBackgroundVisible(bool v) { FBackgroundVisible = v; }
    int32_t GetClearanceX() const { return FClearanceX; }
    void SetClearanceX(int32_t v) { FClearanceX = v; }
    int32_t GetClearanceY() const { return FClearanceY; }
    void SetClearanceY(int32_t v) { FClearanceY = v; }

    void CloseDrop();
    // The pop-up that holds what does not fit, and the records of what it holds.
    TPopup& GetOutsideParent() const { return *FOutsideParent; }
    const std::vector<TControlData>& GetOutsides() const { return FOutsides; }

  protected:
    void DoRealign() override;

  private:
    void FreeNotification(TObject* AObject) override;
    void DropButtonClick(TObject* Sender);
    void DropButtonExit(TObject* Sender);
    void RealignParentTimer(TObject* Sender);
    void EmptyOutsideParent();
    void RestoreOutsides();
    void CollectOutsides();
    void PlaceOutsides();

    std::vector<TControlData> FOutsides;
    TPopup* FOutsideParent = nullptr;
    bool FDisableAlign2 = false;
    TControl* FDropButton = nullptr;
    TControl* FBackgroundPanel = nullptr;
    bool FBackgroundVisible = true;
    int32_t FClearanceX = 4;
    int32_t FClearanceY = 4;
    std::unique_ptr<TTimer> FRealignParentTimer;
    // The holder layouts in the pop-up (which also holds its style and the background panel).
    std::vector<TControl*> FHolders;
};
