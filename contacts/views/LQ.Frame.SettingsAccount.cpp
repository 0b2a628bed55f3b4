/*
 * Lets the user edit the own account record and replace the own picture. The account page fills
 * its fields from the shared record, and its Save writes differences back to that record without
 * sending them. The picture dialog holds two pages in the same area and steers them by one kind
 * value, which its OK button reads to go on to the camera or to save. Both pages shrink their
 * source to a small square and store it through the same function, after which the account page
 * reads the picture back from the my-account logic. The camera capture belongs to the first page
 * and is lent to the second.
 */
#include "contacts/views/LQ.Frame.SettingsAccount.h"

#include "common/vxLog.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/views/LQ.Frame.ImageList.h"
#include "contacts/views/LQ.Settings.Layout.h"
#include "controls/FMX.vxTaskForms.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "platform/fmx/FMX.Effects.h"

using namespace lqsettingsui;

namespace {

// Side of the stored picture in pixels, and of both previews in layout units.
constexpr int cPictureSize = 100;
// The camera area before the first frame.
constexpr TAlphaColor cNoVideoColor = 0xFF1E1E1E;

// A preview that paints nothing itself: the effect shows its target in the inscribed circle.
TCircleTransitionEffect* MakeRound(TComponent* lOwner, TvxImage& lImage) {
    // The effect belongs to lOwner and is only parented to the image. It still lacks a target and
    // a centre here: ShowOwnPicture sets the first, CentreRound the second before painting.
    auto* effect = new TCircleTransitionEffect(lOwner);
    effect->SetName(u"CircleTransitionEffect");
    effect->SetProgress(50);
    effect->SetCircleSize(1);
    effect->SetFuzzyAmount(0.01f);
    effect->SetParent(&lImage);
    return effect;
}

// The circle's centre in device pixels: the preview's size at the scene's scale, halved.
void CentreRound(const TControl& lFrame, const TvxImage& lImage, TCircleTransitionEffect& lEffect, TPointF& lCentre,
                 float& lScale) {
    // A frame that is not yet in a scene counts as scale 1. A 100 x 100 preview at scale 1.5 gets
    // the centre (75, 75). Centre and scale go back to the caller, whose PrepareForPaint compares
    // them later.
    lScale = lFrame.GetScene() ? lFrame.GetScene()->GetSceneScale() : 1;
    lCentre = {lImage.GetWidth() * lScale / 2, lImage.GetHeight() * lScale / 2};
    lEffect.SetCenter(lCentre);
}

// The own picture (11 bytes or more that decode), else the no-picture image.
void ShowOwnPicture(TCircleTransitionEffect& lEffect) {
    // This is the logic's own stream and not a copy, so its position is put back to the start
    // after reading as well as before.
    TMemoryStream& own = MyAccountLogic().GetSelfPicture();
    TBitmap picture;
    bool shown = false;
    if (own.GetSize() >= 11) {
        own.SetPosition(0);
        shown = picture.LoadFromStream(own) && !picture.IsEmpty();
        own.SetPosition(0);
    }
    lEffect.SetTarget(shown ? picture : GetFrameImageList()->ImageNoPicture->GetBitmap());
}

// Builds one caption and edit row; lName is the common ending of the names, so "City" gives
// LayoutCity, LabelCity and EditCity. With lShown false the row stays visible but both controls
// are disabled. The caller still fills such a field, and Save still compares it.
TvxEdit* Field(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lCaption, int lLimit,
               bool lShown) {
    auto* row = Make<TvxLayout>(lOwner, lParent, (String(u"Layout") + lName).c_str(), TAlignLayout::Top, 26);
    row->GetMargins().SetRect({cIndent, 4, 8, 0});
    auto* label = Make<TvxLabel>(lOwner, row, (String(u"Label") + lName).c_str(), TAlignLayout::Left);
    label->SetWidth(110);
    label->SetText(lCaption);
    auto* edit = Make<TvxEdit>(lOwner, row, (String(u"Edit") + lName).c_str(), TAlignLayout::Left);
    edit->SetWidth(260);
    edit->SetMaxLength(lLimit);
    label->SetEnabled(lShown);
    edit->SetEnabled(lShown);
    return edit;
}

} // namespace

std::unique_ptr<TBitmap> MakeMyPicture(const TBitmap& lImage) {
    const int w = lImage.GetWidth(), h = lImage.GetHeight();
    // Refused before any drawing; OpenImageFile relies on this exception to reach its error
    // message with the earlier picture still in place.
    if (w == 0 || h == 0) throw Exception(u"Image cannot be empty");
    // For 640 x 480 the side is 480 and the left edge (640 - 480) / 2 = 80, so columns 80 to 560
    // are taken. A square or taller image goes in whole.
    const TRectF from =
        w > h ? TRectF(float(w - h) / 2, 0, float(w - h) / 2 + float(h), float(h)) : TRectF(0, 0, float(w), float(h));
    auto picture = std::make_unique<TBitmap>(cPictureSize, cPictureSize);
    // Starts out transparent, so when the canvas cannot open a scene the caller still gets a valid
    // but blank picture and not null.
    picture->Clear(0);
    TCanvas& canvas = picture->Canvas();
    if (canvas.BeginScene()) {
        canvas.DrawBitmap(lImage, from, TRectF(0, 0, cPictureSize, cPictureSize), 1, false);
        canvas.EndScene();
    }
    return picture;
}

// The picture goes to two places, which must agree: the own contact entry, as bytes, and the
// my-account logic, as a stream. With null nothing is written to the stream, so both receive empty
// data, which is how a picture is cleared.
void SaveMyPicture(const TBitmap* lPicture) {
    TMemoryStream stream;
    if (lPicture) lPicture->SaveToStream(stream);
    TBytes bytes(stream.Memory(), stream.Memory() + stream.GetSize());
    // Without a contact list or an own entry in it, this half is skipped and the logic below still
    // gets the picture.
    if (TOIDs* oids = GetOIDs())
        if (TMemberOID* self = oids->GetSelfTOID()) self->SetPicture(bytes);
    MyAccountLogic().SetSelfPicture(stream);
}

// ---------------------------------------------------------------- the page

TFrameSettingsAccount::TFrameSettingsAccount(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameSettingsAccount");
    // The controls must exist before the block below fills them.
    BuildControls();
    Guarded(this, u"Create", [&] {
        // The record as the service holds it now.
        TAccountData& account = GetLQAccountData();
        // Refreshes the shared record in place, and only with a session and a session ID.
        // Otherwise the fields show what the record already held.
        if (TAPSSession* session = GetAPSSession(); session && !APSSessionID.empty()) session->GetAccount(u"", account);
        CheckBoxListInGlobalDirectory->SetIsChecked(account.GetListed());
        EditFirstName->SetText(account.GetFirstName());
        EditLastName->SetText(account.GetLastName());
        EditDepartment->SetText(account.GetDepartment());
        EditCity->SetText(account.GetCity());
        ShowPicture();
    });
    UILanguage().RegisterComponent(this, true);
}

TFrameSettingsAccount::~TFrameSettingsAccount() {
    // Pairs with the registration that ends the constructor, so the language service is not left
    // with a page that is gone.
    UILanguage().UnregisterComponent(this);
}

void TFrameSettingsAccount::BuildControls() {
    TVertScrollBox* p = Content(this, u"ScrollBoxContent");
    Title(this, p, u"LabelTitle", Tr(u"Account settings"));
    Section(this, p, u"LabelAccountInformation", Tr(u"Account Information"));
    // The row's height and the image's width are both cPictureSize, which makes the preview square
    // and its inscribed circle touch all four sides.
    auto* picture = Make<TvxLayout>(this, p, u"LayoutPicture", TAlignLayout::Top, cPictureSize);
    picture->GetMargins().SetRect({cIndent, 6, 8, 0});
    PreviewImage = Make<TvxImage>(this, picture, u"PreviewImage", TAlignLayout::Left);
    PreviewImage->SetWidth(cPictureSize);
    CircleTransitionEffect = MakeRound(this, *PreviewImage);
    auto* buttonRow = Make<TvxLayout>(this, picture, u"LayoutEditImage", TAlignLayout::Client);
    buttonRow->GetMargins().SetLeft(16);
    ButtonEditImage = Make<TvxButton>(this, buttonRow, u"ButtonEditImage", TAlignLayout::Left);
    ButtonEditImage->SetWidth(160);
    // The row is 100 high, so 36 above and below leave a button 28 high, centred beside the
    // picture.
    ButtonEditImage->GetMargins().SetRect({0, 36, 0, 36});
    ButtonEditImage->SetText(Tr(u"Change my picture"));
    ButtonEditImage->OnClick = MakeMethod(this, &TFrameSettingsAccount::ButtonEditImageClick);
    CheckBoxListInGlobalDirectory = Choice<TvxCheckBox>(
        this, p, u"CheckBoxListInGlobalDirectory", Tr(u"List me in global directory"),
        Tr(u"When your account is listed, others can search for you using the Add Contact helper."));
    CheckBoxListInGlobalDirectory->GetMargins().SetTop(10);
    // The active settings decide for each of the four fields whether it can be edited.
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    EditFirstName = Field(this, p, u"FirstName", Tr(u"First Name"), cNameLimit, dao->GetShowFirstName());
    EditLastName = Field(this, p, u"LastName", Tr(u"Last Name"), cNameLimit, dao->GetShowLastName());
    EditDepartment = Field(this, p, u"Department", Tr(u"Department"), cNameLimit, dao->GetShowDepartment());
    EditCity = Field(this, p, u"City", Tr(u"City"), cCityLimit, dao->GetShowCity());
}

void TFrameSettingsAccount::ShowPicture() {
    Guarded(this, u"ShowPicture", [&] {
        ShowOwnPicture(*CircleTransitionEffect);
        // The new target belongs to the effect, so the image is told to draw again.
        PreviewImage->Repaint();
    });
}

// Recomputes the centre and remembers the scale it was computed for; PrepareForPaint uses both to
// tell whether they are out of date.
void TFrameSettingsAccount::ResetScale() {
    Guarded(this, u"ResetScale",
            [&] { CentreRound(*this, *PreviewImage, *CircleTransitionEffect, FCircleCenter, FCircleScale); });
}

void TFrameSettingsAccount::PrepareForPaint() {
    TFrame::PrepareForPaint();
    const float scale = GetScene() ? GetScene()->GetSceneScale() : 1;
    // A centre of (0, 0) stands for "not computed yet". After that the work is repeated only when
    // the scale differs, for example when it goes from 1 to 1.5, and not at each paint.
    if ((FCircleCenter.X == 0 && FCircleCenter.Y == 0) || scale != FCircleScale) ResetScale();
}

// Compares with the record as it is at this moment, not with the texts first loaded. Only the
// local record changes here; the result tells the caller whether there is something to pass on.
bool TFrameSettingsAccount::Save() {
    return Guarded(this, u"Save", false, [&] {
        TAccountData& account = GetLQAccountData();
        bool changed = false;
        // Takes the getter and setter as member pointers, so that the four text fields share one
        // comparison. An equal text returns before the setter and leaves the changed flag alone.
        const auto copy = [&](const String& lShown, String (TAccountData::*lGet)() const,
                              void (TAccountData::*lSet)(const String&)) {
            if (lShown == (account.*lGet)()) return;
            (account.*lSet)(lShown);
            changed = true;
        };
        copy(EditFirstName->GetText(), &TAccountData::GetFirstName, &TAccountData::SetFirstName);
        copy(EditLastName->GetText(), &TAccountData::GetLastName, &TAccountData::SetLastName);
        copy(EditDepartment->GetText(), &TAccountData::GetDepartment, &TAccountData::SetDepartment);
        copy(EditCity->GetText(), &TAccountData::GetCity, &TAccountData::SetCity);
        if (CheckBoxListInGlobalDirectory->GetIsChecked() != account.GetListed()) {
            account.SetListed(CheckBoxListInGlobalDirectory->GetIsChecked());
            changed = true;
        }
        return changed;
    });
}

void TFrameSettingsAccount::ButtonEditImageClick(TObject*) {
    Guarded(this, u"ButtonEditImageClick", [&] {
        {
            // The inner block destroys the dialog before the preview is refreshed. Its result is
            // not needed: after Cancel nothing was stored, and ShowPicture just shows the same
            // picture again.
            TFormSettingsMyPicture dialog(this);
            dialog.ShowModal();
        }
        ShowPicture();
    });
}

// ---------------------------------------------------------------- the picture dialog's choice page

TFrameSettingsMyPicturePage1::TFrameSettingsMyPicturePage1(TComponent* AOwner)
    : TFrame(AOwner), FCapture(std::make_unique<TStillImageCapture>()) {
    SetName(u"FrameSettingsMyPicturePage1");
    BuildControls();
    Guarded(this, u"Create", [&] {
        ShowOwnPicture(*CircleTransitionEffect);
        // Clearing is offered only while there is a picture to clear.
        RadioButtonClear->SetEnabled(MyAccountLogic().GetSelfPicture().GetSize() > 0);
    });
}

// Defined here and not in the header, where TStillImageCapture is only declared: the unique_ptr
// needs the complete type to delete it.
TFrameSettingsMyPicturePage1::~TFrameSettingsMyPicturePage1() = default;

void TFrameSettingsMyPicturePage1::ResetScale() {
    Guarded(this, u"ResetScale",
            [&] { CentreRound(*this, *ImageMyPicture, *CircleTransitionEffect, FCircleCenter, FCircleScale); });
}

void TFrameSettingsMyPicturePage1::PrepareForPaint() {
    TFrame::PrepareForPaint();
    const float scale = GetScene() ? GetScene()->GetSceneScale() : 1;
    // Same rule as on the account page: compute at the first paint, then again only after a change
    // of scale.
    if ((FCircleCenter.X == 0 && FCircleCenter.Y == 0) || scale != FCircleScale) ResetScale();
}

void TFrameSettingsMyPicturePage1::BuildControls() {
    auto* text = Make<TvxLabel>(this, this, u"LabelText", TAlignLayout::Top, 40);
    text->SetWordWrap(true);
    text->GetMargins().SetRect({16, 8, 16, 0});
    text->SetText(Tr(u"With this assistant you can take a new picture, open an existing picture or modify your "
                     u"current picture.     "));
    // A square column, so that the preview's circle is round.
    auto* column = Make<TvxLayout>(this, this, u"LayoutMyPicture", TAlignLayout::Right);
    column->SetWidth(cPictureSize);
    column->GetMargins().SetRect({8, 40, 16, 0});
    ImageMyPicture = Make<TvxImage>(this, column, u"ImageMyPicture", TAlignLayout::Top, cPictureSize);
    CircleTransitionEffect = MakeRound(this, *ImageMyPicture);
    auto* choices = Make<TvxLayout>(this, this, u"LayoutChoices", TAlignLayout::Client);
    choices->GetMargins().SetLeft(16);
    // All three buttons share a group name, so checking one unchecks the others. Their handler
    // does not look at the sender; ReportContent reads the state of the whole group, so it does
    // not matter which button raised the change.
    const auto radio = [&](const char16_t* lName, const String& lText) {
        auto* r = Make<TvxRadioButton>(this, choices, lName, TAlignLayout::Top, 26);
        r->GroupName = u"RadioChoices";
        r->GetMargins().SetTop(8);
        r->SetText(lText);
        r->OnChange = [this](TObject*) { Guarded(this, u"RadioButtonChange", [&] { ReportContent(); }); };
        return r;
    };
    RadioButtonTakePicture = radio(u"RadioButtonTakePicture", Tr(u"Take a picture with my web cam"));
    ComboBoxCamera = Make<TvxComboBox>(this, choices, u"ComboBoxCamera", TAlignLayout::Top, 26);
    ComboBoxCamera->GetMargins().SetRect({24, 2, 40, 0});
    ComboBoxCamera->OnChange = MakeMethod(this, &TFrameSettingsMyPicturePage1::ComboBoxCameraChange);
    RadioButtonOpenFile = radio(u"RadioButtonOpenFile", Tr(u"Open an image from a file"));
    auto* open = Make<TvxLayout>(this, choices, u"LayoutOpenFile", TAlignLayout::Top, 28);
    open->GetMargins().SetRect({24, 2, 0, 0});
    ButtonOpenFile = Make<TvxButton>(this, open, u"ButtonOpenFile", TAlignLayout::Left);
    ButtonOpenFile->SetWidth(130);
    ButtonOpenFile->SetText(Tr(u"Open image file"));
    ButtonOpenFile->OnClick = MakeMethod(this, &TFrameSettingsMyPicturePage1::ButtonOpenFileClick);
    LabelFilePath = Make<TvxLabel>(this, choices, u"LabelFilePath", TAlignLayout::Top, 22);
    LabelFilePath->GetMargins().SetLeft(24);
    RadioButtonClear = radio(u"RadioButtonClear", Tr(u"Clear my existing picture"));
    // The default choice. FOnChangeContent is not set yet during construction, so a change raised
    // here reports nothing.
    RadioButtonTakePicture->SetIsChecked(true);
}

// Call it after FOnChangeContent is set, because it ends with the first report, from which the
// dialog takes its kind and the state of OK.
void TFrameSettingsMyPicturePage1::Initialize() {
    Guarded(this, u"Initialize", [&] {
        const auto& devices = FCapture->GetVideoDevices();
        ComboBoxCamera->Clear();
        for (const auto& device : devices)
            ComboBoxCamera->AddItem(device.Name);
        if (!devices.empty()) {
            // The combo box's change handler is what passes a camera name to the capture.
            ComboBoxCamera->SetItemIndex(0);
        } else {
            // Without a camera the choice moves to the file option, and the camera controls are
            // disabled. The disabled radio button also makes ComboBoxCameraChange return early.
            RadioButtonOpenFile->SetIsChecked(true);
            RadioButtonTakePicture->SetEnabled(false);
            ComboBoxCamera->SetEnabled(false);
        }
        // Reported explicitly, since with a camera present the checked button is still the one
        // from construction and no radio change need occur.
        ReportContent();
    });
}

// Turns the checked button into a kind and whether OK may be pressed: 0 camera, 2 file, 3 clear.
// Kind 1 does not come from here; the dialog sets it when it enters the camera page. Choosing the
// file option before any image is loaded gives (2, false), so OK stays disabled until a file has
// been read and still exists.
void TFrameSettingsMyPicturePage1::ReportContent() {
    if (!FOnChangeContent) return;
    if (RadioButtonTakePicture->GetIsChecked())
        FOnChangeContent(0, RadioButtonTakePicture->GetEnabled());
    else if (RadioButtonOpenFile->GetIsChecked())
        FOnChangeContent(2, !FFileName.empty() && FileExists(FFileName) && FNewPicture);
    else if (RadioButtonClear->GetIsChecked())
        FOnChangeContent(3, true);
}

void TFrameSettingsMyPicturePage1::ComboBoxCameraChange(TObject*) {
    Guarded(this, u"ComboBoxCameraChange", [&] {
        if (!RadioButtonTakePicture->GetEnabled()) return;
        // Picking a camera implies the camera option, even if the file or clear option was checked
        // before.
        RadioButtonTakePicture->SetIsChecked(true);
        if (const TListBoxItem* chosen = ComboBoxCamera->GetSelected()) FCapture->SetCameraName(chosen->GetText());
        ReportContent();
    });
}

void TFrameSettingsMyPicturePage1::ButtonOpenFileClick(TObject*) {
    Guarded(this, u"ButtonOpenFileClick", [&] {
        TOpenDialog dialog(this);
        dialog.Filter = Tr(u"Image(*.bmp;*.jpeg;*.png)|*.bmp;*.jpg;*.jpeg;*.png");
        dialog.Options.Include(ofFileMustExist);
        // Cancelling leaves the earlier choice, picture and path as they were.
        if (dialog.Execute()) OpenImageFile(dialog.FileName);
    });
}

void TFrameSettingsMyPicturePage1::OpenImageFile(const String& lFileName) {
    try {
        TBitmap image;
        // A file that cannot be decoded takes the same way out as an empty image: the catch below
        // logs it and shows the message.
        if (!image.LoadFromFile(lFileName)) throw Exception(u"Image cannot be empty");
        // If this throws, the assignment does not happen and the previous new picture survives,
        // along with its path and preview.
        FNewPicture = MakeMyPicture(image);
        CircleTransitionEffect->SetTarget(*FNewPicture);
        ImageMyPicture->Repaint();
        FFileName = lFileName;
        LabelFilePath->SetText(lFileName);
        // Picture and file name are set before this, because checking the button can call
        // ReportContent, which tests both.
        RadioButtonOpenFile->SetIsChecked(true);
        // Needed when the file option was already checked, since checking it again need not raise
        // a change.
        ReportContent();
    } catch (const std::exception& e) {
        LogMethodException(this, e, u"ButtonOpenFileClick");
        TaskMessageDlg(itError, Tr(u"Unable to load image"), u"", {}, {tbOK}, int(TFormPosition::MainFormCenter), this);
    }
}

void TFrameSettingsMyPicturePage1::ClearPicture() {
    // Only drops the new picture; the stored one goes when Save then passes null to SaveMyPicture.
    Guarded(this, u"ClearPicture", [&] { FNewPicture.reset(); });
}

void TFrameSettingsMyPicturePage1::Save() {
    Guarded(this, u"Save", [&] { SaveMyPicture(FNewPicture.get()); });
}

// ---------------------------------------------------------------- the camera page

TFrameSettingsMyPicturePage2::TFrameSettingsMyPicturePage2(TComponent* AOwner)
    : TFrame(AOwner), TimerCameraCapture(std::make_unique<TTimer>()) {
    SetName(u"FrameSettingsMyPicturePage2");
    auto* text = Make<TvxLabel>(this, this, u"LabelText", TAlignLayout::Top, 30);
    text->GetMargins().SetRect({16, 8, 16, 0});
    text->SetText(Tr(u"To take a picture from your web cam, simply click the Take Picture button."));
    auto* buttons = Make<TvxLayout>(this, this, u"LayoutTakePicture", TAlignLayout::Bottom, 34);
    buttons->GetMargins().SetRect({16, 4, 16, 4});
    ButtonTakePicture = Make<TvxButton>(this, buttons, u"ButtonTakePicture", TAlignLayout::Left);
    ButtonTakePicture->SetWidth(130);
    ButtonTakePicture->SetText(Tr(u"Take Picture"));
    ButtonTakePicture->OnClick = MakeMethod(this, &TFrameSettingsMyPicturePage2::ButtonTakePictureClick);
    PaintBoxWebCamera = Make<TPaintBox>(this, this, u"PaintBoxWebCamera", TAlignLayout::Client);
    PaintBoxWebCamera->GetMargins().SetRect({16, 4, 16, 4});
    PaintBoxWebCamera->OnPaint = MakeMethod(this, &TFrameSettingsMyPicturePage2::PaintBoxWebCameraPaint);
    // The label is a child of the paint box, so it lies centred over the camera area while the
    // camera starts.
    LabelMessage = Make<TvxLabel>(this, PaintBoxWebCamera, u"LabelMessage", TAlignLayout::Center);
    LabelMessage->SetWidth(300);
    LabelMessage->SetWordWrap(true);
    LabelMessage->SetTextAlign(TTextAlign::Center);
    LabelMessage->SetFontColor(TAlphaColors::White); // on the dark camera area
    // Asks for a repaint every 100 ms, about ten pictures a second at most. It stays off until
    // Initialize finds the camera running.
    TimerCameraCapture->SetInterval(100);
    TimerCameraCapture->SetEnabled(false);
    TimerCameraCapture->OnTimer = MakeMethod(this, &TFrameSettingsMyPicturePage2::TimerCameraCaptureTimer);
}

TFrameSettingsMyPicturePage2::~TFrameSettingsMyPicturePage2() {
    // Stopped first, so that no tick reaches a page being taken down.
    TimerCameraCapture->SetEnabled(false);
}

bool TFrameSettingsMyPicturePage2::Initialize(TStillImageCapture& lCapture) {
    return Guarded(this, u"Initialize", false, [&] {
        // Borrowed: the first page owns the capture, so it must outlive the use made of it here.
        FCapture = &lCapture;
        ButtonTakePicture->SetEnabled(false);
        LabelMessage->SetText(Tr(u"Initializing web cam.\r\nThis may take a few moments."));
        LabelMessage->SetVisible(true);
        ButtonTakePicture->SetText(Tr(u"Take Picture"));
        // The tag is the button's state: 0 while the camera runs and a click takes a picture, 1
        // while a still is held and a click goes back to the camera.
        ButtonTakePicture->SetTag(0);
        FCapture->SetPaused(false);
        // The two waits block the main thread for at least 400 ms in total, giving the device time
        // before its state is read back.
        Sleep(200);
        FCapture->SetEnabled(true);
        Sleep(200);
        const bool on = FCapture->GetEnabled();
        // Without the timer the message stays up and the button disabled, so a failed start leaves
        // nothing to click.
        if (on) TimerCameraCapture->SetEnabled(true);
        return on;
    });
}

// The first tick ends the starting state by hiding the message and enabling the button; later
// ticks matter only for the repaint. It does not check that a frame has arrived, so the button's
// handler has to cope with none.
void TFrameSettingsMyPicturePage2::TimerCameraCaptureTimer(TObject*) {
    Guarded(this, u"TimerCameraCaptureTimer", [&] {
        LabelMessage->SetVisible(false);
        ButtonTakePicture->SetEnabled(true);
        PaintBoxWebCamera->Repaint();
    });
}

void TFrameSettingsMyPicturePage2::PaintBoxWebCameraPaint(TObject*, TCanvas* Canvas, const TRectF& ARect) {
    Guarded(this, u"PaintBoxWebCameraPaint", [&] {
        // The camera's thread may hold the frame: then there is nothing to draw this time (no waiting).
        const TBitmap* frame = FCapture ? FCapture->GetVideoBitmap() : nullptr;
        if (frame && frame->GetWidth() > 0 && frame->GetHeight() > 0) {
            // The whole frame is stretched to the area without keeping its proportions. The stored
            // picture is unaffected, as it is cut from the frame itself.
            Canvas->DrawBitmap(*frame, TRectF(0, 0, float(frame->GetWidth()), float(frame->GetHeight())), ARect, 1,
                               false);
            return;
        }
        Canvas->Fill = TBrush(TBrushKind::Solid, cNoVideoColor);
        Canvas->FillRect(ARect, 1);
    });
}

void TFrameSettingsMyPicturePage2::ButtonTakePictureClick(TObject*) {
    Guarded(this, u"ButtonTakePictureClick", [&] {
        if (!FCapture) return;
        if (ButtonTakePicture->GetTag() == 0) {
            // Paused before copying, so that the view stays on a still while it is held.
            FCapture->SetPaused(true);
            TBitmap* frame = nullptr;
            FCapture->CreateCopyVideoBitmap(frame);
            // Takes ownership of the bitmap that the call above returned through its pointer, and
            // frees the still taken before.
            FVideoBitmap.reset(frame);
            if (!FVideoBitmap) {
                // No frame yet: nothing is held, so the camera runs on and the button stays "Take Picture".
                FCapture->SetPaused(false);
                return;
            }
            FNewPicture = MakeMyPicture(*FVideoBitmap);
            ButtonTakePicture->SetText(Tr(u"Try Again"));
            // A still now exists, so the dialog can enable OK.
            if (FOnChangeContent) FOnChangeContent(true);
        } else {
            ButtonTakePicture->SetText(Tr(u"Take Picture"));
            FCapture->SetPaused(false);
        }
        // Reached only when the state really changed; the way out without a frame skips it, so the
        // next click tries to take a picture again.
        ButtonTakePicture->SetTag(ButtonTakePicture->GetTag() == 0 ? 1 : 0);
        PaintBoxWebCamera->Repaint();
    });
}

void TFrameSettingsMyPicturePage2::Save() {
    // The dialog enables OK on this page only once a still has been taken, so there is normally a
    // picture to store.
    Guarded(this, u"Save", [&] { SaveMyPicture(FNewPicture.get()); });
}

// ---------------------------------------------------------------- the picture dialog

TFormSettingsMyPicture::TFormSettingsMyPicture(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormSettingsMyPicture");
    SetCaption(Tr(u"My Picture"));
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetClientWidth(502);
    SetClientHeight(414);
    Title(this, this, u"LabelHeader", Tr(u"Change my picture"))->GetMargins().SetRect({16, 8, 16, 0});
    auto* footer = Make<TvxLayout>(this, this, u"Frame2ButtonsFooter", TAlignLayout::Bottom, 48);
    footer->GetPadding().SetRect({16, 10, 16, 10});
    ButtonCancel = Make<TvxButton>(this, footer, u"ButtonCancel", TAlignLayout::Right);
    ButtonCancel->SetWidth(100);
    ButtonCancel->SetText(Tr(u"Cancel"));
    ButtonCancel->OnClick = MakeMethod(this, &TFormSettingsMyPicture::Frame2ButtonsFooterButtonCancelClick);
    ButtonOK = Make<TvxButton>(this, footer, u"ButtonOK", TAlignLayout::Right);
    ButtonOK->SetWidth(100);
    ButtonOK->GetMargins().SetRight(8);
    ButtonOK->SetText(Tr(u"OK"));
    ButtonOK->OnClick = MakeMethod(this, &TFormSettingsMyPicture::Frame2ButtonsFooterButtonOKClick);
    FrameSettingsMyPicturePage1 = new TFrameSettingsMyPicturePage1(this);
    FrameSettingsMyPicturePage1->SetAlign(TAlignLayout::Client);
    FrameSettingsMyPicturePage1->SetParent(this);
    // Both pages fill the same client area and exist from the start; only their visibility is
    // switched.
    FrameSettingsMyPicturePage2 = new TFrameSettingsMyPicturePage2(this);
    FrameSettingsMyPicturePage2->SetAlign(TAlignLayout::Client);
    FrameSettingsMyPicturePage2->SetParent(this);
    FrameSettingsMyPicturePage2->SetVisible(false);
    Guarded(this, u"Create", [&] {
        // Must be set before Initialize below, which reports the starting choice through it. Kind
        // 0 shows "Next >" because OK then leads to the camera page; the other choices finish the
        // dialog.
        FrameSettingsMyPicturePage1->FOnChangeContent = [this](uint8_t lKind, bool lEnabled) {
            FChangeKind = lKind;
            ButtonOK->SetText(lKind == 0 ? Tr(u"Next >") : Tr(u"OK"));
            ButtonOK->SetEnabled(lEnabled);
        };
        FrameSettingsMyPicturePage1->Initialize();
    });
    UILanguage().RegisterComponent(this, true);
}

TFormSettingsMyPicture::~TFormSettingsMyPicture() {
    UILanguage().UnregisterComponent(this);
}

// Kind 0 moves on to the camera page, while 1, 2 and 3 store the result and close. Through the
// camera OK is therefore pressed twice: 0 becomes 1 at the first press, and the second one saves.
void TFormSettingsMyPicture::Frame2ButtonsFooterButtonOKClick(TObject*) {
    Guarded(this, u"Frame2ButtonsFooterButtonOKClick", [&] {
        switch (FChangeKind) {
        case 0:
            FrameSettingsMyPicturePage2->SetVisible(true);
            FrameSettingsMyPicturePage1->SetVisible(false);
            if (FrameSettingsMyPicturePage2->Initialize(FrameSettingsMyPicturePage1->GetCapture())) {
                FrameSettingsMyPicturePage2->FOnChangeContent = [this](bool lEnabled) {
                    ButtonOK->SetEnabled(lEnabled);
                };
                // From now on OK means "save the camera's still". It is disabled until the camera
                // page reports one.
                FChangeKind = 1;
                ButtonOK->SetText(Tr(u"OK"));
                ButtonOK->SetEnabled(false);
            } else {
                // The kind is still 0 and the caption still "Next >", so after the message the
                // user can try again or choose another option.
                FrameSettingsMyPicturePage2->SetVisible(false);
                FrameSettingsMyPicturePage1->SetVisible(true);
                TaskMessageDlg(itError, Tr(u"Error"),
                               Tr(u"Selected video device may be in use by another application.  Please close that "
                                  u"application and try again."),
                               {Tr(u"Close")}, {}, int(TFormPosition::MainFormCenter), this);
            }
            // Returns past the modal result, so the dialog stays open whether or not the camera
            // started.
            return;
        case 1:
            FrameSettingsMyPicturePage2->Save();
            break;
        case 2:
            FrameSettingsMyPicturePage1->Save();
            break;
        case 3:
            // A file may have been loaded before the clear option was chosen; without this step
            // Save would store that picture.
            FrameSettingsMyPicturePage1->ClearPicture();
            FrameSettingsMyPicturePage1->Save();
            break;
        default:
            break;
        }
        SetModalResult(mrOk);
    });
}

void TFormSettingsMyPicture::Frame2ButtonsFooterButtonCancelClick(TObject*) {
    // Nothing has to be undone, because pictures are stored only from the OK handler.
    SetModalResult(mrCancel);
}
