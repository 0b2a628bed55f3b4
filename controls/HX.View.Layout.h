// View helpers: printing lines of text, the clipboard's text, coordinates between controls and the
// screen, and pairs of a control and its tag object.
#pragma once

#include "common/vxConferenceTypes.Data.h"
#include "platform/fmx/FMX.Controls.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Memo.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/rtl/Classes.h"

// Prints the lines on the program's printer, wrapped to the page and broken into pages; false when
// there is no printer.
bool PrintStrings(const TStrings& lStrings);

void SetControlAndTagEnabled(TControl* lControl, bool lValue);
void SetControlAndTagVisible(TControl* lControl, bool lValue);
// A menu item gets IsChecked, a button that stays pressed IsPressed: the control first, then its tag object.
void SetControlAndTagChecked(TControl* lControl, bool lValue);
// Copies a menu item's check to its tag button, or a button's pressed state to its tag menu item; answers the
// value copied (false for other controls and nil).
bool SyncMenuItemButtonCheck(TControl* lControl);

// Realigns the box's content and keeps its viewport inside it.
void RealignScrollBox(TScrollBox* lScrollBox);
// A text template (not a rich one) becomes the memo's text, the caret at its start.
void ApplyMessageTemplateToMemo(TCustomMemo* lMemo, const TMessageTemplate* lTemplate);
// Places a badge on the picture of the multi-image check box it sits on, lX and lY moving it from the
// picture's top right corner; any other badge stays where it is.
void SetBadgePositionWithMultiImageButton(TControl* lBadge, float lX, float lY);
// Asks for the user's attention to a form's window through its urgency hint until called with false.
void FlashWindow(bool lFlag, const TCommonCustomForm* lForm);
// Whether the form's window is the one the user works in: shown, not minimised and the active window.
bool IsForeground(const TCommonCustomForm* lForm);
// Opens a file or address with the desktop's default program; answers the shell's result.
int32_t OpenDocument(const String& lText);

// False for an empty text or without a clipboard.
bool SetClipboardText(const String& lText);
String GetClipboardText();

// Between screen pixels and a control's local coordinates; unchanged for a control on no form.
TPointF ScreenToControlPoint(const TControl* lControl, float lX, float lY);
TPointF ControlToScreenPoint(const TControl* lControl, float lX, float lY);
// Bounds included on every side.
bool PointInSplitter(const TControl* lSplitter, const TPointF& lPoint);
// An empty rectangle for nil.
TRectF GetControlScreenBounds(const TControl* lControl);
TRectF GetRectangleScreenBounds(const TRectangle* lRectangle);
TPointF GetMousePos();
TRectF FormBoundsRect(const TCommonCustomForm* lForm);
TFormPosition NoticeFormPosition();
