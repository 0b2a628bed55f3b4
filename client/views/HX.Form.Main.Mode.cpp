// The main window's meeting-mode chooser: the dialog lists the controller's custom modes beside the
// presets and hands the host's choice to the controller's mode object.
#include <memory>

#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.Mode.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/Shared.Form.ModeSelect.h"
#include "common/vxLog.h"

// Turns the host's pick in a modal chooser into one ChangeMode call on the controller's mode
// object. The chooser receives its callback when it is built, then the custom modes, then the
// selected mode type, and is updated before ShowModal blocks. A preset pick looks up its ID from
// the mode object at the moment of choosing, while a custom pick brings its own ID along.
void TFormMain::ButtonModeClick(TObject*) {
    Guarded(this, u"ButtonModeClick", [&] {
        TMode& modes = HXLogic().GetMode();
        TConferenceLogic& conference = *ConferenceLogic();
        const auto chosen = [&modes](TFormShareModeSelect*, TPresetModeType lType, bool, const TGUID& lModeID) {
            switch (lType) {
            case pmtMeeting:
                modes.ChangeMode(modes.GetMeetingID());
                break;
            case pmtCollaboration:
                modes.ChangeMode(modes.GetCollaborationID());
                break;
            case pmtPresentation:
                modes.ChangeMode(modes.GetPresentationID());
                break;
            case pmtBoardroom:
                modes.ChangeMode(modes.GetBoardroomID());
                break;
            case pmtCustom:
                modes.ChangeMode(lModeID);
                break;
            // A type outside these five leaves the current mode as it is.
            default:
                break;
            }
        };
        auto form = std::make_unique<TFormShareModeSelect>(this, chosen, conference.IsVerticalAECM() ? vmAECM : vmNone);
        for (const std::shared_ptr<THXMode>& mode : modes.GetCustomModes())
            form->Add(mode);
        form->Initialize(modes.GetSelectedModeType(), TGUID{},
                         conference.HasCustomMode() && !conference.IsModeCustomOnly());
        form->Update();
        form->ShowModal();
    });
}
