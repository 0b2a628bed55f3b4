/*
 * Builds the tool-bar pop-ups for sharing, role change, layout, meeting information, raising a
 * hand, phone audio and connection security on top of the common header frame. Constructors create
 * the controls and tie clicks to the logic objects or to delegates the owner sets. State flows the
 * other way through the update methods, which read the logic objects and set visibility, enabling,
 * texts and frame height. The layout pop-up also listens to full-screen events and uses a flag to
 * tell its own changes from the user's.
 */
#include "client/views/HX.Frame.PopupTools.h"

#include <cmath>
#include <filesystem>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.PreferredApplication.h"
#include "client/model/HX.MainWindow.Media.h"
#include "client/views/HX.Form.CommonSelectMember.h"
#include "client/views/HX.Frame.Build.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/HX.View.Layout.h"
#include "platform/fmx/FMX.Forms.h"

namespace {

// Height of one group in the share pop-up. Hiding a group takes this much off the frame.
constexpr float cGroupHeight = 72;
constexpr float cMeetingInformationHeight = 195;
// Replaces the plain height of 195 while the address title is shown; the difference of 65 is the
// height given to that title's layout.
constexpr float cMeetingInformationWithAddresses = 260;
constexpr float cAddressRowHeight = 80;

// The short name stands in while there is no HX logic, so the texts can be formatted at any time.
String ProductName() {
    return HasHXLogic() ? HXLogic().GetProductName() : String(u"HX");
}

// The pictures of a layout box: a ring, filled while the box is checked.
TFixedMultiResBitmap BoxPicture(bool lChecked) {
    TFixedMultiResBitmap pictures;
    // One picture for normal and one for double resolution, 16 and 32 pixels wide.
    for (const int scale : {1, 2}) {
        const int size = 16 * scale;
        TBitmap b(size, size);
        b.Clear(0);
        // The radii are measured from the middle of the pixel grid. At scale 1 the centre is 7.5,
        // the ring runs from 6 to 7.5 and the dot reaches 3.5; at scale 2 the centre is 15.5, the
        // ring runs from 12.5 to 15.5 and the dot reaches 7.5. The space between dot and ring
        // stays transparent.
        const float c = (size - 1) / 2.0f, outer = size / 2.0f - 0.5f, ring = outer - 1.5f * scale,
                    dot = outer - 4.0f * scale;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const float d = std::hypot(x - c, y - c);
                if (d <= outer && d >= ring) b.SetPixel(x, y, 0xFF8C8C8C);
                if (lChecked && d <= dot) b.SetPixel(x, y, 0xFF00A8C1);
            }
        pictures.Add(float(scale), b);
    }
    return pictures;
}

void ActivateMainView() {
    if (Application && Application->GetMainForm()) Application->GetMainForm()->Activate();
}

} // namespace

// ---------------------------------------------------------------- share

TFramePopupShare::TFramePopupShare(TComponent* AOwner) : TFramePopupHeader(AOwner, u"Share ", 360, 0, mtShare) {
    SetName(u"FramePopupShare");
    SetVisible(false);
    LayoutContent->GetPadding().SetRect({10, 0, 10, 0});
    LayoutVertical = Group(u"LayoutVertical", u"Design Apps");
    // Child 0 of a group is the title strip, because Group creates it first. The icon sits there,
    // to the right of the title, and not among the buttons.
    InfoIconDesignApps =
        Make<TvxImage>(this, LayoutVertical->GetChildren()[0], u"InfoIconDesignApps", TAlignLayout::Right);
    InfoIconDesignApps->SetWidth(16);
    InfoIconDesignApps->GetHint().SetText(
        u"Design App sharing allows you and other attendees to share and edit files. Using Other Design App, you can "
        u"memorize an application and open it with one click.");
    auto* row = Make<TvxLayout>(this, LayoutVertical, nullptr, TAlignLayout::Client);
    ButtonSetting = AddButton(row, u"ButtonSetting", u"...", TAlignLayout::Right, 30);
    ButtonAutoCAD = AddButton(row, u"ButtonAutoCAD", u"AutoCAD\u00AE", TAlignLayout::Left, 130);
    ButtonAutoCAD->GetHint().SetText(u"Share AutoCAD\u00AE with the attendees. ");
    ButtonMyApps = AddButton(row, u"ButtonMyApps", u"Other Design Apps", TAlignLayout::Client, 0);

    LayoutShareTop = Group(u"LayoutShareTop", u"Screen");
    InfoIconScreen = Make<TvxImage>(this, LayoutShareTop->GetChildren()[0], u"InfoIconScreen", TAlignLayout::Right);
    InfoIconScreen->SetWidth(16);
    InfoIconScreen->GetHint().SetText(
        u"Screen Share allows you to edit files during sharing and also allows other attendees to edit the sharing "
        u"file. Sharing desktop is useful when you would like to share a number of different applications or "
        u"windows.");
    row = Make<TvxLayout>(this, LayoutShareTop, nullptr, TAlignLayout::Client);
    ButtonDesktop = AddButton(row, u"ButtonDesktop", u"Desktop", TAlignLayout::Left, 150);
    ButtonDesktop->GetHint().SetText(
        u"Share your desktop with the meeting. You can choose any or all monitors on your computer and anything "
        u"displayed on that monitor will be shown to other attendees.");
    ButtonApplication = AddButton(row, u"ButtonApplication", u"Application", TAlignLayout::Client, 0);
    ButtonApplication->GetHint().SetText(
        u"Share any application (or window) with the attendees. You can choose from a list of running applications "
        u"or start one that is installed on your computer.");

    LayoutShareOpenFile = Group(u"LayoutShareOpenFile", u"Open File from");
    InfoIconOpenFile =
        Make<TvxImage>(this, LayoutShareOpenFile->GetChildren()[0], u"InfoIconOpenFile", TAlignLayout::Right);
    InfoIconOpenFile->SetWidth(16);
    row = Make<TvxLayout>(this, LayoutShareOpenFile, nullptr, TAlignLayout::Client);
    ButtonOpenFile = AddButton(row, u"ButtonOpenFile", u"My Computer", TAlignLayout::Left, 150);
    ButtonOpenFile->GetHint().SetText(u"Share a document, PowerPoint\u00AE file or media file from your computer.");
    // Created without a text, as the product name belongs in it; UpdateMessages at the end of the
    // constructor fills it.
    ButtonCloud = AddButton(row, u"ButtonCloud", u"", TAlignLayout::Client, 0);

    LayoutWhiteBoard = Group(u"LayoutWhiteBoard", u"Other");
    row = Make<TvxLayout>(this, LayoutWhiteBoard, nullptr, TAlignLayout::Client);
    ButtonWhiteBoard = AddButton(row, u"ButtonWhiteBoard", u"Whiteboard", TAlignLayout::Left, 150);
    ButtonWhiteBoard->GetHint().SetText(u"Share a whiteboard during the meeting. A shared whiteboard lets you create "
                                        u"drawings and texts that the attendees can see on their screen.");
    ButtonCustomApp = AddButton(row, u"ButtonCustomApp", u"Custom App", TAlignLayout::Client, 0);
    ButtonCustomApp->GetHint().SetText(u"Share an application you usually use with the attendees.");

    ImageOtherDesignApp = Make<TvxImage>(this, this, u"ImageOtherDesignApp", TAlignLayout::None);
    ImageOtherDesignApp->SetVisible(false);
    PopupMenuScreen = new TPopupMenu(this);
    MenuItemRegion = new TMenuItem(this);
    MenuItemRegion->SetText(u"Region");
    MenuItemRegion->SetParent(PopupMenuScreen);
    MenuItemWebBrowser = new TMenuItem(this);
    MenuItemWebBrowser->SetText(u"Web Browser");
    MenuItemWebBrowser->SetParent(PopupMenuScreen);

    // The height with the four groups showing, header plus 288. UpdateControls subtracts from this
    // stored value, so it must stay the full height.
    FDefaultFrameHeight = LayoutHeader->GetHeight() + 4 * cGroupHeight;
    SetHeight(FDefaultFrameHeight);

    // The lambdas capture the frame and read the delegate at the moment of the click, so the owner
    // can assign it after construction.
    ButtonDesktop->OnClick = [this](TObject*) { Run(u"ButtonDesktopClick", OnShareDesktop, false); };
    ButtonApplication->OnClick = [this](TObject*) { Run(u"ButtonApplicationClick", OnShareApplication, false); };
    ButtonAutoCAD->OnClick = [this](TObject*) {
        Run(
            u"ButtonAutoCADClick",
            [this] {
                // Run tests the command it is given, and this lambda always counts as set, so the
                // delegate inside needs its own test.
                if (OnShareDesignApps) OnShareDesignApps(0);
            },
            false);
    };
    // Two buttons for one action: ButtonMyApps sits in the design group, and UpdateControls shows
    // ButtonCustomApp only while that group is hidden, so the user sees at most one of them. The
    // argument 1 is also the number SetPreferredAppIcon looks up.
    for (TvxButton* b : {ButtonMyApps, ButtonCustomApp})
        b->OnClick = [this](TObject*) {
            Run(
                u"ButtonMyAppsClick",
                [this] {
                    if (OnShareDesignApps) OnShareDesignApps(1);
                },
                false);
        };
    ButtonWhiteBoard->OnClick = [this](TObject*) { Run(u"ButtonWhiteBoardClick", OnShareWhiteBoard, true); };
    ButtonOpenFile->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, float, float) {
        Run(u"ButtonOpenFileMouseUp", OnShareFiles, true);
    };
    ButtonCloud->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, float, float) {
        Run(
            u"ButtonCloudMouseUp", [] { ShareLogic()->ShareDocumentFromCloud(); }, true);
    };
    ButtonSetting->OnClick = [this](TObject*) {
        Run(
            u"ButtonSettingClick", [] { HXLogic().Commands().ShowSharingSetting(); }, false);
    };
    MenuItemRegion->OnClick = [this](TObject*) {
        Run(
            u"MenuItemRegionClick", [] { ShareLogic()->ShareRegion(); }, false);
    };
    MenuItemWebBrowser->OnClick = [this](TObject*) {
        Run(
            u"MenuItemWebBrowserClick", [] { ShareLogic()->ShareWebBrowser(); }, false);
    };
    // The region and browser shares are offered on the screen group's context menu.
    LayoutShareTop->SetHitTest(true);
    LayoutShareTop->OnMouseUp = [this](TObject*, TMouseButton lButton, TShiftState, float lX, float lY) {
        if (lButton != mbRight) return;
        // The event gives coordinates within the layout, while the menu wants a place on the
        // screen.
        const TPointF at = LayoutShareTop->LocalToScreen({lX, lY});
        PopupMenuScreen->Popup(at.X, at.Y);
    };
    // Called from this constructor because a virtual call made in the base constructor would reach
    // the base's empty version. It needs the buttons and icons created above.
    UpdateMessages();
}

// Creates a titled group and returns it for the caller to add a row of buttons. The title strip
// takes 26 of the 72, which leaves 46 for that row. The strip has to remain the first child, since
// the constructor puts the information icons into it by index.
TvxLayout* TFramePopupShare::Group(const char16_t* lName, const char16_t* lTitle) {
    auto* group = Make<TvxLayout>(this, LayoutContent, lName, TAlignLayout::Top, cGroupHeight);
    // Below the groups already there.
    group->SetPosition({0, 10000});
    auto* title = Make<TvxLayout>(this, group, nullptr, TAlignLayout::Top, 26);
    Make<TvxLabel>(this, title, nullptr, TAlignLayout::Client)->SetText(lTitle);
    return group;
}

// Common path of the share commands. The command runs before the main form is activated, and an
// unset command is skipped without skipping the activation.
void TFramePopupShare::Run(const char16_t* lName, const std::function<void()>& lCommand, bool lActivateMainView) {
    Guarded(this, lName, [&] {
        if (lCommand) lCommand();
        if (lActivateMainView) ActivateMainView();
    });
}

// Holds the texts that contain the product name, which have to be translated first and formatted
// afterwards. The base class asks for them again on a language change.
void TFramePopupShare::UpdateMessages() {
    const String product = ProductName();
    ButtonCloud->SetText(Format(Tr(u"%s Cloud"), {product}));
    ButtonCloud->GetHint().SetText(
        Format(Tr(u"Share a document, PowerPoint\u00AE file or media file saved in your %s Cloud."), {product}));
    InfoIconOpenFile->GetHint().SetText(
        Format(Tr(u"Share PowerPoint\u00AE files, documents and media files from your computer or %s Cloud. These "
                  u"sharing features are ideal when you do not need to make changes to the files during the meeting. "
                  u"File Share is generally faster with lower bandwidth than Screen Share."),
               {product}));
}

void TFramePopupShare::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        TShareLogic& share = *ShareLogic();
        // The general permission is combined with each kind of sharing, so switching it off hides
        // all four groups.
        const bool enabled = share.IsShareEnable();
        const bool desktop = share.IsShareDesktopAvailable() && enabled;
        const bool application = share.IsShareApplicationAvailable() && enabled;
        // The screen group holds two buttons and goes away only when neither is offered.
        LayoutShareTop->SetVisible(desktop || application);
        ButtonDesktop->SetVisible(desktop);
        ButtonApplication->SetVisible(application);
        LayoutVertical->SetVisible(application && ConferenceLogic()->IsVerticalAECM());
        // Reads the visibility set one line above, so the order matters: the custom button
        // replaces the design group.
        ButtonCustomApp->SetVisible(application && !LayoutVertical->GetVisible());
        LayoutWhiteBoard->SetVisible(share.IsShareWhiteboardAvailable() && enabled);
        LayoutShareOpenFile->SetVisible(share.IsShareFilesAvailable() && enabled);
        // Starts from the full height and not from the current one, so repeated calls do not
        // shrink the frame further. With two groups hidden, 144 comes off and the header plus 144
        // remains.
        float height = FDefaultFrameHeight;
        for (TvxLayout* group : {LayoutVertical, LayoutShareTop, LayoutShareOpenFile, LayoutWhiteBoard})
            if (!group->GetVisible()) height -= std::trunc(group->GetHeight());
        SetHeight(height);
    });
}

// Sets the plain hint first and improves on it when application 1 is registered and its file
// exists. The early return after copying the icon is the one path that keeps a picture; the others
// reach the last line, which empties it. An application without a large icon therefore gets its
// name in the hint but no picture.
void TFramePopupShare::SetPreferredAppIcon() {
    Guarded(this, u"SetPreferredAppIcon", [&] {
        const String plain = Tr(u"Share an application you usually use with the attendees.");
        ButtonMyApps->GetHint().SetText(plain);
        TPreferredApplication app;
        if (PreferredApplications().TryGetRegistered(1, app, TIconTypes{TPAIconType::Large})) {
            if (std::filesystem::exists(UTF8Encode(app.FPath))) {
                ButtonMyApps->GetHint().SetText(plain + u"\r\n" +
                                                Format(Tr(u"The memorized application is %s."), {app.FCaption}));
                if (app.GetLargeIcon()) {
                    ImageOtherDesignApp->GetBitmap().Assign(*app.GetLargeIcon());
                    return;
                }
            } else {
                // The file is gone, so the registration is dropped too, and the hint stays the
                // plain one.
                PreferredApplications().UnregisterApp(1);
            }
        }
        ImageOtherDesignApp->GetBitmap().SetSize(0, 0);
    });
}

// ---------------------------------------------------------------- role change

TFramePopupMake::TFramePopupMake(TComponent* AOwner) : TFramePopupHeader(AOwner, u"Change Role", 240, 180, mtMake) {
    SetName(u"FramePopupMake");
    SetVisible(false);
    LabelExplanation = Make<TvxLabel>(this, LayoutContent, u"LabelExplanation", TAlignLayout::Top, 36);
    LabelExplanation->SetWordWrap(true);
    LabelExplanation->SetText(u"Choose a meeting role you want to assign");
    ButtonHost = AddButton(LayoutContent, u"ButtonHost", u"Host", TAlignLayout::Top, 0);
    ButtonPresenter = AddButton(LayoutContent, u"ButtonPresenter", u"Presenter", TAlignLayout::Top, 0);
    ButtonParticipant = AddButton(LayoutContent, u"ButtonParticipant", u"Participant", TAlignLayout::Top, 0);
    for (TvxButton* b : {ButtonHost, ButtonPresenter, ButtonParticipant})
        b->OnMouseUp = MakeMethod(this, &TFramePopupMake::RoleMouseUp);
    // Kept in a replaceable function, so the role change can run with another way of choosing. It
    // returns false on a cancel and writes lSelected only after OK. The target level's group and
    // the owner are hidden from the choice.
    SelectMembers = [this](TUserLevel lLevel, std::vector<String>& lSelected) {
        std::unique_ptr<TFormCommonSelectMember> form(TFormCommonSelectMember::Create(this, false));
        form->SetCaption(Tr(u"Make"));
        form->SetExplanation(Tr(u"Choose attendees you want to assign to a new role"));
        form->HideGroup(lLevel);
        form->HideOwner();
        form->SetIconMake(lLevel);
        if (form->ShowModal() != mrOk) return false;
        lSelected = form->GetSelectedUsers();
        return true;
    };
}

void TFramePopupMake::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        TAttendeeLogic& attendees = *AttendeeLogic();
        ButtonHost->SetEnabled(attendees.IsMakeHostEnabled());
        ButtonPresenter->SetEnabled(attendees.IsMakePresenterEnabled());
        ButtonParticipant->SetEnabled(attendees.IsMakeParticipantEnabled());
    });
}

void TFramePopupMake::RoleMouseUp(TObject* Sender, TMouseButton Button, TShiftState, float, float) {
    Guarded(this, u"RoleMouseUp", [&] {
        // Mouse-up comes for other mouse buttons too, and the enabled state is tested here so that
        // a disabled role cannot start the dialog.
        if (Button != mbLeft || !static_cast<TControl*>(Sender)->GetEnabled()) return;
        // One handler serves three buttons; a sender that is neither host nor presenter button
        // means participant.
        DoMakeSelectAttendees(Sender == ButtonHost ? ulHost : Sender == ButtonPresenter ? ulPresenter : ulParticipant);
    });
}

void TFramePopupMake::DoMakeSelectAttendees(TUserLevel lLevel) {
    Guarded(this, u"DoMakeSelectAttendees", [&] {
        std::vector<String> selected;
        // A cancel or a missing selector does not end the method: the logic is then called with an
        // empty list, whatever the selector had written.
        if (!SelectMembers || !SelectMembers(lLevel, selected)) selected.clear();
        const TStringDynArray users(selected.begin(), selected.end());
        TAttendeeLogic& attendees = *AttendeeLogic();
        switch (lLevel) {
        case ulHost:
            attendees.MakeHost(users);
            break;
        case ulPresenter:
            attendees.MakePresenter(users);
            break;
        default:
            attendees.MakeParticipant(users);
            break;
        }
    });
}

// ---------------------------------------------------------------- layout

TFramePopupLayout::TFramePopupLayout(TComponent* AOwner) : TFramePopupHeader(AOwner, u"Layout", 220, 280, mtLayout) {
    SetName(u"FramePopupLayout");
    SetVisible(false);
    ImageCheckboxLayout1 = Box(u"ImageCheckboxLayout1", u"Layout1");
    ImageCheckboxLayout2 = Box(u"ImageCheckboxLayout2", u"Layout2");
    ImageCheckboxLayout3 = Box(u"ImageCheckboxLayout3", u"Layout3");
    ImageCheckboxLayoutVideo = Box(u"ImageCheckboxLayoutVideo", u"Video Only");
    ImageCheckboxLayoutShare = Box(u"ImageCheckboxLayoutShare", u"Share Only");
    ImageCheckboxLayoutClassic = Box(u"ImageCheckboxLayoutClassic", u"Classic");
    ImageCheckboxLayoutFullScreen = Box(u"ImageCheckboxLayoutFullScreen", u"Full Screen");
    // These six exclude one another and share a handler that finds the box by its sender. Full
    // screen is independent of them and has its own.
    for (TvxImageCheckbox* box : {ImageCheckboxLayout1, ImageCheckboxLayout2, ImageCheckboxLayout3,
                                  ImageCheckboxLayoutVideo, ImageCheckboxLayoutShare, ImageCheckboxLayoutClassic})
        box->OnChange = MakeMethod(this, &TFramePopupLayout::LayoutBoxChange);
    ImageCheckboxLayoutFullScreen->OnChange = MakeMethod(this, &TFramePopupLayout::FullScreenChange);
    Guarded(this, u"Create", [&] {
        EventDispatcher()->RegisterEvent(cEventFullScreenOn, MakeMethod(this, &TFramePopupLayout::OnFullScreenOn),
                                         String());
        EventDispatcher()->RegisterEvent(cEventFullScreenOff, MakeMethod(this, &TFramePopupLayout::OnFullScreenOff),
                                         String());
        // Set after both registrations, so it stays false when one of them throws, and the
        // destructor then skips the removal.
        FRegistered = true;
    });
    // Makes the boxes agree with FCheckedStatus before the user first sees them.
    UpdateCheckedBox();
}

TFramePopupLayout::~TFramePopupLayout() {
    Guarded(this, u"Destroy", [&] {
        // The dispatcher can be gone before the frame; asking for it then must be avoided. While
        // it exists, the handlers have to be removed, or it would call into a destroyed frame.
        if (!FRegistered || !HasEventDispatcher()) return;
        EventDispatcher()->UnRegisterEvent(cEventFullScreenOn, MakeMethod(this, &TFramePopupLayout::OnFullScreenOn));
        EventDispatcher()->UnRegisterEvent(cEventFullScreenOff, MakeMethod(this, &TFramePopupLayout::OnFullScreenOff));
    });
}

TvxImageCheckbox* TFramePopupLayout::Box(const char16_t* lName, const char16_t* lText) {
    auto* box = Make<TvxImageCheckbox>(this, LayoutContent, lName, TAlignLayout::Top, 32);
    box->SetPosition({0, 10000});
    box->SetText(lText);
    // Drawn once, at the first box, and shared by the rest. The boxes are given addresses, so the
    // pictures must outlive them, which static storage provides.
    static const TFixedMultiResBitmap checked = BoxPicture(true), unchecked = BoxPicture(false);
    box->SetSelectedBitmaps(&checked);
    box->SetNotSelectedBitmaps(&unchecked);
    return box;
}

// Has to know every status from lsLayout1 to lsClassic, because UpdateCheckedBox dereferences the
// result for each of them without a test. A new status inside that range needs a case here and an
// entry in the table of LayoutBoxChange.
TvxImageCheckbox* TFramePopupLayout::BoxOf(TLayoutCheckedStatus lStatus) const {
    switch (lStatus) {
    case lsLayout1:
        return ImageCheckboxLayout1;
    case lsLayout2:
        return ImageCheckboxLayout2;
    case lsLayout3:
        return ImageCheckboxLayout3;
    case lsShare:
        return ImageCheckboxLayoutShare;
    case lsVideo:
        return ImageCheckboxLayoutVideo;
    case lsClassic:
        return ImageCheckboxLayoutClassic;
    }
    return nullptr;
}

// Brings the six boxes in line with FCheckedStatus. Setting a box can raise its change event, so
// FUpdating is held during the loop and LayoutBoxChange ignores what arrives meanwhile.
void TFramePopupLayout::UpdateCheckedBox() {
    Guarded(this, u"UpdateCheckedBox", [&] {
        // The former value is put back at the end instead of false, so a call made during another
        // update does not lift the outer guard.
        const bool was = FUpdating;
        FUpdating = true;
        // The delegate, when set, decides alone; otherwise the layout manager is asked, and
        // without one the video counts as not floating.
        const bool floating =
            IsVideoAreaFloating ? IsVideoAreaFloating() : HasLayoutManager() && LayoutManager()->IsVideoPanelFloating();
        for (int s = lsLayout1; s <= lsClassic; ++s) {
            TvxImageCheckbox* box = BoxOf(TLayoutCheckedStatus(s));
            const bool checked = s == FCheckedStatus;
            box->SetIsChecked(checked);
            // The checked box cannot be cleared by a click.
            box->SetHitTest(!checked);
            // While the video floats, the share layout is the one choice left enabled.
            box->SetEnabled(s == lsShare || !floating);
        }
        FUpdating = was;
    });
}

void TFramePopupLayout::LayoutBoxChange(TObject* Sender) {
    Guarded(this, u"LayoutBoxChange", [&] {
        if (FUpdating) return;
        auto* box = static_cast<TvxImageCheckbox*>(Sender);
        // A box being cleared is no choice of a layout.
        if (!box->GetIsChecked()) return;
        // Indexed by the checked status, so the entries must keep the order of that enumeration
        // and lsLayout1 must be 0. The share box, for example, has to have status 3 to arrive at
        // loShare.
        static constexpr TScreenLayout cLayouts[] = {loStyle1, loStyle2, loStyle3, loShare, loVideo, loClassic};
        for (int s = lsLayout1; s <= lsClassic; ++s) {
            if (BoxOf(TLayoutCheckedStatus(s)) != box) continue;
            // The new status is stored before the update, which then clears the previous box and
            // locks this one against a second click.
            FCheckedStatus = TLayoutCheckedStatus(s);
            UpdateCheckedBox();
            // A layout that is already active is not applied again, and the main form is not
            // brought forward for it.
            if (HasLayoutManager() && LayoutManager()->GetLayout() != cLayouts[s]) {
                LayoutManager()->SetLayout(cLayouts[s]);
                ActivateMainView();
            }
            return;
        }
    });
}

void TFramePopupLayout::FullScreenChange(TObject*) {
    Guarded(this, u"FullScreenChange", [&] {
        if (FUpdating) return;
        // Only checking the box sends a request to the layout manager; clearing it goes straight
        // to the activation below. The events for full screen on and off also set the box.
        if (ImageCheckboxLayoutFullScreen->GetIsChecked() && HasLayoutManager()) LayoutManager()->SetFullScreen(true);
        ActivateMainView();
    });
}

// The box follows a state that has already changed. Without the flag, setting it would run
// FullScreenChange and request full screen once more.
void TFramePopupLayout::OnFullScreenOn(TObject*, const String&) {
    FUpdating = true;
    ImageCheckboxLayoutFullScreen->SetIsChecked(true);
    FUpdating = false;
}

void TFramePopupLayout::OnFullScreenOff(TObject*, const String&) {
    FUpdating = true;
    ImageCheckboxLayoutFullScreen->SetIsChecked(false);
    FUpdating = false;
}

// ---------------------------------------------------------------- meeting information

TFrameMeetingInformation::TFrameMeetingInformation(TComponent* AOwner)
    : TFramePopupHeader(AOwner, u"Meeting Info", 360, cMeetingInformationHeight, std::nullopt) {
    SetName(u"FrameMeetingInformation");
    SetVisible(false);
    // Rows are aligned to the top and ordered by position, so the large value places a new row
    // below the earlier ones.
    const auto row = [&](const char16_t* lName) {
        auto* r = Make<TvxLayout>(this, LayoutContent, lName, TAlignLayout::Top, 30);
        r->SetPosition({0, 10000});
        return r;
    };
    TvxLayout* id = row(u"LayoutMeetingID");
    LabelMeetingIDTitle = Make<TvxLabel>(this, id, u"LabelMeetingIDTitle", TAlignLayout::Left);
    LabelMeetingIDTitle->SetWidth(100);
    ButtonCopyID = AddButton(id, u"ButtonCopyID", u"Copy", TAlignLayout::Right, 70);
    LabelMeetingID = Make<TvxLabel>(this, id, u"LabelMeetingID", TAlignLayout::Client);
    TvxLayout* url = row(u"LayoutMeetingURL");
    // Of the 90, the title strip takes 30, which leaves 60 for an address wrapped over several
    // lines.
    url->SetHeight(90);
    auto* urlTitle = Make<TvxLayout>(this, url, nullptr, TAlignLayout::Top, 30);
    ButtonCopyURL = AddButton(urlTitle, u"ButtonCopyURL", u"Copy", TAlignLayout::Right, 70);
    LabelMeetingURLTitle = Make<TvxLabel>(this, urlTitle, u"LabelMeetingURLTitle", TAlignLayout::Client);
    LabelMeetingURL = Make<TvxLabel>(this, url, u"LabelMeetingURL", TAlignLayout::Client);
    LabelMeetingURL->SetWordWrap(true);
    ButtonCopyID->OnClick = MakeMethod(this, &TFrameMeetingInformation::ButtonCopyIDClick);
    ButtonCopyURL->OnClick = MakeMethod(this, &TFrameMeetingInformation::ButtonCopyURLClick);
    // Fills the two titles, which were created without text. In this constructor the call reaches
    // this class's version, even when a derived frame is being built.
    UpdateMessages();
}

void TFrameMeetingInformation::UpdateMessages() {
    LabelMeetingIDTitle->SetText(Tr(u"Meeting ID:"));
    LabelMeetingURLTitle->SetText(Tr(u"Meeting URL:"));
}

void TFrameMeetingInformation::ButtonCopyIDClick(TObject* Sender) {
    Guarded(this, u"ButtonCopyIDClick", [&] {
        // The clipboard is filled before the delegate runs, so the owner can report the copy as
        // done.
        SetClipboardText(LabelMeetingID->GetText());
        if (OnCopyIDClick) OnCopyIDClick(Sender);
    });
}

void TFrameMeetingInformation::ButtonCopyURLClick(TObject* Sender) {
    Guarded(this, u"ButtonCopyURLClick", [&] {
        // The label's text can carry escapes meant for display, which do not belong in a copied
        // address.
        SetClipboardText(RemoveLabelEscapes(LabelMeetingURL->GetText()));
        if (OnCopyURLClick) OnCopyURLClick(Sender);
    });
}

// Adds the room-system part below the rows of the base class: a title with a details button and
// two address rows. They start hidden, and UpdateForRoomSystem decides what is shown.
TFrameMeetingInformationHX::TFrameMeetingInformationHX(TComponent* AOwner) : TFrameMeetingInformation(AOwner) {
    LayoutDialInAddresses = Make<TvxLayout>(this, LayoutContent, u"LayoutDialInAddresses", TAlignLayout::Top,
                                            cMeetingInformationWithAddresses - cMeetingInformationHeight);
    LayoutDialInAddresses->SetPosition({0, 10000});
    LayoutDialInAddresses->SetVisible(false);
    auto* title = Make<TvxLayout>(this, LayoutDialInAddresses, nullptr, TAlignLayout::Top, 30);
    ButtonDetail = AddButton(title, u"ButtonDetail", u"Details", TAlignLayout::Right, 70);
    ButtonDetail->GetHint().SetText(u"Displays \u201CReceive Call from Room System\u201D window.");
    Make<TvxLabel>(this, title, nullptr, TAlignLayout::Client)->SetText(u"Receive Call Address:");
    // Returns the row and hands the label back through the reference, so one call sets both
    // members.
    const auto address = [&](const char16_t* lRow, const char16_t* lLabel, TvxLabel*& lText) {
        auto* r = Make<TvxLayout>(this, LayoutContent, lRow, TAlignLayout::Top, cAddressRowHeight);
        r->SetPosition({0, 10000});
        r->SetVisible(false);
        lText = Make<TvxLabel>(this, r, lLabel, TAlignLayout::Top, 44);
        lText->SetWordWrap(true);
        return r;
    };
    LayoutDialInAddress1 = address(u"LayoutDialInAddress1", u"LabelAddress1", LabelAddress1);
    LayoutDialInAddress2 = address(u"LayoutDialInAddress2", u"LabelAddress2", LabelAddress2);
    ButtonDetail->OnClick = [this](TObject* Sender) {
        Guarded(this, u"ButtonDetailClick", [&] {
            if (OnDetailButtonClick) OnDetailButtonClick(Sender, 0);
        });
    };
}

// Shows up to two dial-in addresses, and only to a host; further entries are ignored. The height
// follows what is shown: 195 for a non-host or an empty list, 260 + 80 = 340 for one address and
// 260 + 160 = 420 for two.
void TFrameMeetingInformationHX::UpdateForRoomSystem() {
    Guarded(this, u"UpdateForRoomSystem", [&] {
        // An aligned frame would get its size from its parent, so the alignment is removed before
        // the height is set.
        SetAlign(TAlignLayout::None);
        const TRSDialInInfosArray entries = ConferenceLogic()->GetRoomSystemDialInInfos();
        const bool host = AttendeeLogic()->IsMyUserLevelHost();
        float height = cMeetingInformationHeight;
        LayoutDialInAddresses->SetVisible(host && !entries.empty());
        if (LayoutDialInAddresses->GetVisible()) height = cMeetingInformationWithAddresses;
        const std::pair<TvxLayout*, TvxLabel*> rows[] = {{LayoutDialInAddress1, LabelAddress1},
                                                         {LayoutDialInAddress2, LabelAddress2}};
        for (size_t i = 0; i < 2; ++i) {
            const bool shown = host && entries.size() > i;
            rows[i].first->SetVisible(shown);
            // Leaves before entries[i] is read, as the index may lie past the end of the list. The
            // hidden row keeps its old text.
            if (!shown) continue;
            rows[i].second->SetText(entries[i].GetAddressText());
            height += cAddressRowHeight;
        }
        SetHeight(height);
    });
}

// ---------------------------------------------------------------- raise hand

TFramePopupRaiseHand::TFramePopupRaiseHand(TComponent* AOwner)
    : TFramePopupHeader(AOwner, u"Raise Hand", 260, 150, mtRaiseHand) {
    SetName(u"FramePopupRaiseHand");
    SetVisible(false);
    LabelExplanation = Make<TvxLabel>(this, LayoutContent, u"LabelExplanation", TAlignLayout::Top, 70);
    LabelExplanation->SetWordWrap(true);
    LabelExplanation->SetText(u"Get the attention of the meeting host or contribute your opinion by using the Raise "
                              u"Hand feature. Only the host will see this.");
    ButtonRaiseHand = AddButton(LayoutContent, u"ButtonRaiseHand", u"Raise Hand to Host", TAlignLayout::Top, 0);
    ButtonRaiseHand->OnMouseUp = [this](TObject* Sender, TMouseButton, TShiftState, float, float) {
        Guarded(this, u"ButtonRaiseHandMouseUp", [&] {
            // The request goes to the attendee logic first; the owner's delegate is told
            // afterwards and may be unset.
            AttendeeLogic()->RaiseHand();
            if (OnclickRaiseHand) OnclickRaiseHand(Sender);
        });
    };
}

// ---------------------------------------------------------------- phone client

TFramePopupMyQVPC::TFramePopupMyQVPC(TComponent* AOwner)
    : TFramePopupHeader(AOwner, u"My Audio", 240, 130, std::nullopt) {
    SetName(u"FramePopupMyQVPC");
    SetVisible(false);
    LabelDialMe = Make<TvxLabel>(this, LayoutContent, u"LabelDialMe", TAlignLayout::Top, 26);
    LabelDialMe->SetText(u"Dial me now");
    auto* row = Make<TvxLayout>(this, LayoutContent, u"LayoutButtons", TAlignLayout::Top, 36);
    ButtonHangUp = AddButton(row, u"ButtonHangUp", u"Hang Up", TAlignLayout::Right, 100);
    ButtonMute = AddButton(row, u"ButtonMute", u"Mute", TAlignLayout::Left, 100);
    ButtonUnmute = AddButton(row, u"ButtonUnmute", u"Unmute", TAlignLayout::Left, 100);
    // Mute and unmute share the same place on the left, so one of them starts hidden.
    ButtonUnmute->SetVisible(false);
    // The click only passes the request on. The buttons change places in UpdateControls, once the
    // audio logic reports the new state.
    ButtonMute->OnClick = [this](TObject*) { Guarded(this, u"ButtonMuteClick", [] { AudioLogic()->MuteMyAudio(); }); };
    ButtonUnmute->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonUnmuteClick", [] { AudioLogic()->UnmuteMyAudio(); });
    };
    ButtonHangUp->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonHangUpClick", [] { AudioLogic()->HangUpMyCall(); });
    };
}

void TFramePopupMyQVPC::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        // Called without the attendee or conference logic, this leaves the buttons as they are and
        // does not ask the audio logic.
        if (!HasAttendeeLogic() || !HasConferenceLogic()) return;
        TAudioLogic& audio = *AudioLogic();
        const bool enabled = audio.IsMyAudioControlEnabled();
        ButtonMute->SetEnabled(enabled);
        ButtonUnmute->SetEnabled(enabled);
        // Muted and unmuted are two separate questions, not opposites of one value: when neither
        // holds, both buttons disappear.
        ButtonMute->SetVisible(audio.IsMyAudioUnmuted());
        ButtonUnmute->SetVisible(audio.IsMyAudioMuted());
        ButtonHangUp->SetEnabled(audio.IsMyAudioHangupEnabled());
    });
}

// ---------------------------------------------------------------- security

TFrameSecureInformation::TFrameSecureInformation(TComponent* AOwner)
    : TFramePopupHeader(AOwner, u"Secure", 320, 110, std::nullopt) {
    SetName(u"FrameSecureInformation");
    LabelDetail1 = Make<TvxLabel>(this, LayoutContent, u"LabelDetail1", TAlignLayout::Top, 34);
    LabelDetail1->SetWordWrap(true);
    LabelDetail2 = Make<TvxLabel>(this, LayoutContent, u"LabelDetail2", TAlignLayout::Top, 34);
    // Both labels are aligned to the top; the large position keeps this one below the first.
    LabelDetail2->SetPosition({0, 10000});
    LabelDetail2->SetWordWrap(true);
    UpdateMessages();
}

// Runs at construction and again on a language change. Without a conference logic or a secured
// connection it returns early and both labels keep what they had, which is nothing right after
// construction. The cipher text is read anew at each call.
void TFrameSecureInformation::UpdateMessages() {
    if (!HasConferenceLogic() || !ConferenceLogic()->IsSecureConnectEnable()) return;
    LabelDetail1->SetText(Format(Tr(u"Your %s connection is secured using TLS encryption"), {ProductName()}));
    LabelDetail2->SetText(
        Format(Tr(u"The security protocol is %s encryption."), {ConferenceLogic()->GetSSLCipherString()}));
}
