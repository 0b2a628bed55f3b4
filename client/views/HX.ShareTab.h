// What the two share windows (documents, whiteboards and live shares; media files) share: their content, which
// moves into a tab of the main window, with the share menus on top and a warning strip under them; the strip's
// height for its text; the question before a share is stopped; and taking the content out of its tab again.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "client/logic/HX.Logic.EventDispatcher.h"
#include "controls/FMX.vxClosableTabControl.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFrameShareMenus;

struct TShareTabContent {
    TvxLayout* LayoutMain = nullptr;
    TFrameShareMenus* FrameShareMenus = nullptr;
    TvxRectangle* RectangleWarning = nullptr;
    TvxLabel* LabelWarning = nullptr;
    TvxButton* ButtonCloseWarning = nullptr;
};
// The content's top: the menus, and the warning strip, hidden, that its button closes.
TShareTabContent MakeShareTabContent(TForm& lForm, bool lWrapWarning);

// Whether an attendee of the meeting runs on Android, whose client cannot show every share.
bool AnAttendeeIsOnAndroid();

// The strip shows the text, grown for a text of more than two lines; none hides it.
void ShowShareWarning(TvxRectangle& lStrip, TvxLabel& lLabel, const String& lText);

// Asks before the share named lCN stops, unless the settings say not to ask; false when the user keeps it.
// The box "Don't ask this again" is stored only with lStoreChoice.
bool ConfirmStopSharing(TForm* lMainForm, const String& lCN, bool lStoreChoice);

// Takes the content back from its tab and deletes the tab, the main window told first unless it closes itself.
void RemoveShareTab(TForm& lForm, TvxLayout& lContent, TvxClosableTabControl* lControl, TWeak<TvxClosableTabItem>& lTab,
                    const TDelegate<void(TvxClosableTabItem*)>& lOnTabDelete, bool lTellMainWindow);

// Registers or unregisters the window's handlers of the dispatcher's events.
void RegisterShareWindowEvents(bool lRegister, std::initializer_list<std::pair<int32_t, TDispatchedEvent>> lEvents);
