// Task dialogs as the logic asks them: an icon, a title (the main instruction), a text, custom buttons
// (their results are 100 + index) and common buttons. Annotation input over a share is suspended while
// a dialog is open.
#pragma once

#include <cstdint>
#include <vector>

#include "common/vxTaskDialogTypes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TSet.h"

// Common buttons answer the class library's modal results (1 OK, 2 Cancel, 6 Yes, 7 No, 8 Close); custom
// button i answers cCustomButtonResult + i.
inline constexpr int32_t cCustomButtonResult = 100;

// Dialog positions: the logic passes cDialogScreenCenter.
inline constexpr int32_t cDialogScreenCenter = 4;
inline constexpr int32_t cDialogOwnerCenter = 7;

class IViewDialog {
  public:
    // lOwner: the logic passes none; lReserved is ignored (the logic passes 2). Answers the modal result.
    virtual int32_t TaskMessageDlg(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                                   const std::vector<String>& lCustomButtons, TvxTaskButtons lCommonButtons,
                                   int32_t lPosition, TObject* lOwner, int32_t lReserved) = 0;
    // The same with an extra text that the dialog does not show.
    virtual int32_t TaskMessageDlg(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                                   const std::vector<String>& lCustomButtons, const String& lExtraText,
                                   TvxTaskButtons lCommonButtons, int32_t lPosition, TObject* lOwner,
                                   int32_t lReserved) = 0;
    // lChecked holds the verification box's state before and after; the dialog gets no owner.
    virtual int32_t TaskMessageDlgWithVerification(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                                                   const String& lVerificationText, bool& lChecked,
                                                   const std::vector<String>& lCustomButtons,
                                                   TvxTaskButtons lCommonButtons, int32_t lPosition,
                                                   int32_t lReserved) = 0;
    virtual void CloseAllTaskDlg() = 0;

  protected:
    virtual ~IViewDialog() = default;
};
