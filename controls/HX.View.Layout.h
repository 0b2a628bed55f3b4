// View helpers: printing lines of text, the clipboard's text, coordinates between controls and the
// screen, and pairs of a control and its tag object.
#pragma once

#include "platform/fmx/FMX.Controls.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/Classes.h"

// Prints the lines on the program's printer, wrapped to the page and broken into pages; false when
// there is no printer.
bool PrintStrings(const TStrings& lStrings);

void SetControlAndTagEnabled(TControl* lControl, bool lValue);
void SetControlAndTagVisible(TControl* lControl, bool lValue);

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
TPointF GetMousePos();
TRectF FormBoundsRect(const TCommonCustomForm* lForm);
TFormPosition NoticeFormPosition();
