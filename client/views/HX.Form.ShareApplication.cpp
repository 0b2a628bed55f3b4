/*
 * Runs the modal dialog in which the user picks an application to share, either a running window
 * shown as a picture tile or an installed program shown as a list row. Half a second after
 * construction a timer fills the list from the conference, and the refresh button and the checkbox
 * fill it again, each time discarding the old application objects. Tiles and rows report clicks
 * through SelectApplication and ShareApplication, which keep one selection, enable the Share
 * button and close the dialog. Execute then turns the selection into the caller's values. The
 * objects own their tiles; the selection and the row table only point at them.
 */
#include "client/views/HX.Form.ShareApplication.h"

#include <algorithm>

#include "client/model/HX.ApplicationTiles.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/Shared.Frame.CommonIconCell.h"
#include "client/views/shared/Shared.Frame.TwoButtonsFooter.h"
#include "common/vxCommon.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxColoredListBox.h"
#include "controls/FMX.vxDialogKeys.h"
#include "platform/fmx/FMX.Graphics.h"
#include "platform/fmx/FMX.ShellIcons.h"
#include "platform/win/DesktopEntries.h"

namespace {

// Delay of the single first fill, counted from the end of the constructor, so the dialog can
// appear with its waiting text before the windows are captured.
constexpr uint32_t cStartMs = 500;
// The tile's background for normal, chosen and hovered tiles.
constexpr TAlphaColor cTileNormal = 0xFFFFFFFF, cTileChosen = 0xFFCCE4F7, cTileHover = 0xFFE5F1FB;

} // namespace

// ---------------------------------------------------------------- one application

TApplicationInfo::TApplicationInfo(TComponent* lOwner, int32_t lIndex, uintptr_t lHandle, const String& lPath,
                                   const String& lCaption, IViewApplication* lViewApplication)
    : FViewApplication(lViewApplication), FCaption(lCaption), FPath(lPath), FIndex(lIndex), FHandle(lHandle) {
    // Installed applications are made with handle 0 and get no paint box, so the methods that use
    // FPaintBox test it first.
    if (!FHandle || !FViewApplication) return;
    FPaintBox = new TPaintBox(lOwner);
    FPaintBox->SetName(u"PaintBoxApplication" + IntToStr(lIndex));
    FPaintBox->SetParent(dynamic_cast<TFmxObject*>(FViewApplication->GetRunningApplicationsBox()));
    FPaintBox->SetHitTest(true);
    // The handlers capture this, so the paint box must not outlive the object; the destructor
    // deletes it instead of leaving it to the owning form.
    FPaintBox->OnPaint = [this](TObject* Sender, TCanvas* Canvas, const TRectF& R) { Paint(Sender, Canvas, R); };
    FPaintBox->OnClick = [this](TObject*) { FViewApplication->SelectApplication(this); };
    FPaintBox->OnDblClick = [this](TObject*) { FViewApplication->ShareApplication(this); };
    FPaintBox->OnMouseEnter = [this](TObject*) {
        FOnMouse = true;
        FPaintBox->Repaint();
    };
    FPaintBox->OnMouseLeave = [this](TObject*) {
        FOnMouse = false;
        FPaintBox->Repaint();
    };
}

TApplicationInfo::~TApplicationInfo() {
    delete FPaintBox;
}

// The thumbnail's place is worked out from the paint box's position on the form, so the box has to
// be moved first.
void TApplicationInfo::SetBounds(float lX, float lY, float lWidth) {
    if (!FPaintBox) return;
    FPaintBox->SetBounds(lX, lY, lWidth, float(cApplicationTileHeight));
    EnableThumbnail();
}

void TApplicationInfo::EnableThumbnail() {
    // The window is captured once per object, at its first placing. The flag is set before the
    // attempt, so a failed capture leaves an empty picture and is not repeated at each paint; a
    // refresh makes new objects and so new pictures.
    if (!FCaptured) {
        FCaptured = true;
        if (!XCaptureWindow(uint32_t(FHandle), FThumbnail)) FThumbnail = TXWindowPicture{};
    }
    if (!GetThumbnail() || !FPaintBox) return;
    // FThumbBounds is kept in absolute coordinates, to be compared with the scroll box's band,
    // while the outline is in the paint box's own. With the tile at (100, 200) and the picture at
    // (110, 220), the outline starts at (10, 20) and, widened by 2, at (8, 18).
    const TPointF at = FPaintBox->LocalToAbsolute({0, 0});
    FThumbBounds =
        ApplicationThumbnailBounds(FThumbnail.Width, FThumbnail.Height, int32_t(FPaintBox->GetWidth()), at.X, at.Y);
    FThumbOutlineBounds = RectF(FThumbBounds).Offset(-at.X, -at.Y).Inflate(2, 2);
}

const TBitmap* TApplicationInfo::GetIcon() {
    // Looked up on first use and only once: after a failure FIcon stays null, and so does the
    // result of later calls.
    if (!FGotIcon) {
        FGotIcon = true;
        GuardedRoutine(u"TApplicationInfo.GetIcon", [&] {
            // An installed application's path is its menu entry, which names the icon.
            TDesktopEntry entry;
            const String icon = LoadDesktopEntry(FPath, entry) ? entry.Icon : String();
            auto bitmap = std::make_unique<TBitmap>();
            if (ShellIconForApplication(icon, TShellIconSize::Small, *bitmap)) FIcon = std::move(bitmap);
        });
    }
    return FIcon.get();
}

void TApplicationInfo::SetSelected(bool v) {
    // SelectApplication calls this for the whole list, so only the tiles whose state really
    // changes are repainted.
    if (FSelected == v) return;
    FSelected = v;
    if (FPaintBox) FPaintBox->Repaint();
}

void TApplicationInfo::Paint(TObject*, TCanvas* Canvas, const TRectF&) {
    if (!Canvas || !FPaintBox) return;
    const float w = FPaintBox->GetWidth(), h = FPaintBox->GetHeight();
    // Centres the 146 wide card and cuts to a whole pixel, which keeps its edges sharp: a width of
    // 181 gives 17.5, so 17.
    const float left = float(int32_t((w - 146) / 2));
    // The chosen colour wins over the hover colour, so the selection stays visible under the
    // mouse.
    Canvas->Fill = TBrush(TBrushKind::Solid, FSelected ? cTileChosen : FOnMouse ? cTileHover : cTileNormal);
    Canvas->FillRect({left, 10, left + 146, 155}, 4, 4, AllCorners, 1);
    if (GetThumbnail()) {
        EnableThumbnail(); // the tile may have scrolled since it was placed
        Canvas->Fill = TBrush(TBrushKind::Solid, 0xFFBDC5D2);
        // The outline is 2 larger than the picture on each side. Filling it grey and then again 1
        // smaller leaves a grey line, a light line inside it, and then the picture.
        Canvas->FillRect(FThumbOutlineBounds, 2, 2, AllCorners, 1);
        Canvas->Fill = TBrush(TBrushKind::Solid, 0xFFF9FAFB);
        Canvas->FillRect(FThumbOutlineBounds.Inflate(-1, -1), 1);
        PaintThumbnail(*Canvas);
    } else {
        // The window picture: a window outline in the picture band.
        const TRect pic = ApplicationThumbnailBounds(4, 3, int32_t(w), 0, 0);
        // These bounds were asked for with the origin at 0, 0, so they are already in the paint
        // box's coordinates and need no offset, unlike FThumbBounds.
        Canvas->Fill = TBrush(TBrushKind::Solid, 0xFFBDC5D2);
        Canvas->FillRect(TRectF(float(pic.Left), float(pic.Top), float(pic.Right), float(pic.Bottom)), 2, 2, AllCorners,
                         1);
        // Starting 12 below the top but only 1 in from the other edges leaves a thick grey strip
        // that reads as a title bar.
        Canvas->Fill = TBrush(TBrushKind::Solid, 0xFFF9FAFB);
        Canvas->FillRect(TRectF(float(pic.Left) + 1, float(pic.Top) + 12, float(pic.Right) - 1, float(pic.Bottom) - 1),
                         1);
    }
    Canvas->Font.Style = TFontStyles{fsBold};
    Canvas->Fill = TBrush(TBrushKind::Solid, TAlphaColors::Black);
    Canvas->FillText({8, 150, w - 8, h - 8}, FCaption, true, 1, {}, TTextAlign::Center, TTextAlign::Leading);
}

// Only the part of the picture inside the scroll box's visible band, with the matching rows of the window.
void TApplicationInfo::PaintThumbnail(TCanvas& lCanvas) {
    const auto* box = dynamic_cast<const TControl*>(FViewApplication->GetRunningApplicationsBox());
    if (!box) return;
    const TRectF band = box->GetAbsoluteRect();
    // Band and picture are both in absolute coordinates here. The band is narrowed by 1 at each
    // end, so a box from 120 to 520 lets rows 121 to 519 through and its edges stay unpainted.
    const TApplicationThumbnailClip clip =
        ClipApplicationThumbnail(FThumbBounds, FThumbnail.Width, FThumbnail.Height, int32_t(band.Top) + 1,
                                 int32_t(band.Top + band.Height()) - 1);
    if (!clip.Visible) return;
    const TPointF at = FPaintBox->LocalToAbsolute({0, 0});
    // Rows are packed at 4 bytes a pixel, hence the stride. The destination goes back to the paint
    // box's coordinates, as the canvas draws in those.
    lCanvas.DrawRawBitmap(reinterpret_cast<const uint8_t*>(FThumbnail.Pixels.data()), FThumbnail.Width,
                          FThumbnail.Height, FThumbnail.Width * 4, RectF(clip.Source),
                          RectF(clip.Destination).Offset(-at.X, -at.Y), 1);
}

// ---------------------------------------------------------------- the dialog

TFormShareApplication::TFormShareApplication(TComponent* AOwner, TvxConference* lConference)
    : TForm(AOwner), FConference(lConference) {
    UILanguage().RegisterComponent(this, false);
    CloseOnEscape(*this);
    SetCaption(Tr(u"Select the application you want to share"));
    SetFormStyle(TFormStyle::StayOnTop);
    SetPosition(TFormPosition::MainFormCenter);
    SetClientWidth(642);
    SetClientHeight(665);
    auto* back = Make<TvxRectangle>(this, this, u"RectangleForm", TAlignLayout::Client);
    back->SetFillColor(0xFFF8F8F8);
    back->SetStrokeColor(0x00000000);
    LabelShareApplication = Make<TvxLabel>(this, back, u"LabelShareApplication", TAlignLayout::Top, 44);
    LabelShareApplication->SetText(Tr(u"Share Application"));
    LabelShareApplication->GetMargins().SetRect({16, 8, 16, 0});
    FrameFooter = new TFrame2ButtonsFooter(this);
    FrameFooter->SetAlign(TAlignLayout::Bottom);
    FrameFooter->SetHeight(50);
    // The footer buttons end ShowModal through their modal results; Execute reads which one it
    // was.
    FrameFooter->GetButtonOK().ModalResult = mrOk;
    FrameFooter->GetButtonOK().SetText(Tr(u"Share"));
    FrameFooter->GetButtonCancel().ModalResult = mrCancel;
    FrameFooter->SetParent(back);
    ButtonRefresh = Make<TvxButton>(this, FrameFooter, u"ButtonRefresh", TAlignLayout::Left);
    ButtonRefresh->SetText(Tr(u"Refresh"));
    ButtonRefresh->SetWidth(90);
    ButtonRefresh->GetMargins().SetRect({16, 10, 0, 10});
    ButtonRefresh->OnClick = [this](TObject*) { Guarded(this, u"ButtonRefreshClick", [&] { ShowApplications(); }); };
    auto* client = Make<TvxRectangle>(this, back, u"PanelClient", TAlignLayout::Client);
    client->SetFillColor(0xFFFFFFFF);
    client->SetStrokeColor(0x00000000);
    client->GetMargins().SetRect({16, 0, 16, 0});
    LabelExplainTitle = Make<TvxLabel>(this, client, u"LabelExplainTitle", TAlignLayout::Top, 28);
    LabelExplainTitle->SetText(Tr(u"Select the application you want to share"));
    LabelExplainTitle->SetFontColor(0xFF0072D2);
    LabelExplainTitle->GetMargins().SetRect({12, 8, 12, 0});
    LabelExplainDetail = Make<TvxLabel>(this, client, u"LabelExplainDetail", TAlignLayout::Top, 52);
    LabelExplainDetail->SetWordWrap(true);
    LabelExplainDetail->SetText(Tr(u"Only applications that are currently running are shown.  Select the application "
                                   u"you want to share, and click 'Share'.  To share an application that is not "
                                   u"running yet, clear  the checkbox below."));
    LabelExplainDetail->GetMargins().SetRect({12, 4, 12, 4});
    CheckBoxRunningOnly = Make<TvxCheckBox>(this, client, u"CheckBoxRunningOnly", TAlignLayout::Top, 24);
    CheckBoxRunningOnly->SetText(Tr(u"Only show applications that are currently running"));
    // Checked before OnChange is attached: the handler refills the list and would reach for
    // controls that are not created yet.
    CheckBoxRunningOnly->SetIsChecked(true);
    CheckBoxRunningOnly->GetMargins().SetRect({12, 0, 12, 8});
    CheckBoxRunningOnly->OnChange = MakeMethod(this, &TFormShareApplication::CheckBoxRunningOnlyChange);
    PanelApplications = Make<TvxLayout>(this, client, u"PanelApplications", TAlignLayout::Client);
    // The label, the scroll box and the list box all fill the same panel, so the fill methods
    // choose between them by visibility.
    LabelContent = Make<TvxLabel>(this, PanelApplications, u"LabelContent", TAlignLayout::Client);
    LabelContent->SetText(Tr(u"The application list is being populated. Please wait..."));
    LabelContent->SetTextAlign(TTextAlign::Center);
    LabelContent->SetWordWrap(true);
    ScrollBoxRunningApplications =
        Make<TScrollBox>(this, PanelApplications, u"ScrollBoxRunningApplications", TAlignLayout::Client);
    ScrollBoxRunningApplications->SetVisible(false);
    // A new width can change the tile grid, so the tiles are placed again.
    ScrollBoxRunningApplications->OnResize = [this](TObject*) {
        Guarded(this, u"ScrollBoxResize", [&] { UpdateLayout(); });
    };
    ListBoxInstalledApplications =
        Make<TvxColoredListBox>(this, PanelApplications, u"ListBoxInstalledApplications", TAlignLayout::Client);
    ListBoxInstalledApplications->SetVisible(false);
    ListBoxInstalledApplications->OnChange = MakeMethod(this, &TFormShareApplication::ListBoxChange);
    ListBoxInstalledApplications->OnDblClick = MakeMethod(this, &TFormShareApplication::ListBoxDblClick);
    FrameFooter->GetButtonOK().SetEnabled(false);
    // Started last, when every control that the first fill touches exists.
    FTimerUpdate = std::make_unique<TvxTimer>();
    FTimerUpdate->SetInterval(cStartMs);
    FTimerUpdate->OnTimer = MakeMethod(this, &TFormShareApplication::TimerUpdateTimer);
    FTimerUpdate->SetEnabled(true);
}

TFormShareApplication::~TFormShareApplication() {
    Guarded(this, u"Destroy", [&] {
        // The timer goes first so that no fill can start during the teardown, and the row table
        // goes before the objects it points to.
        FTimerUpdate.reset();
        FRows.clear();
        FApplications.clear();
        UILanguage().UnregisterComponent(this);
    });
}

bool TFormShareApplication::Execute(String& lShareDN, String& lShareCN, int32_t& lAppIndex, bool& lIsRunningApp) {
    // The results are reset first, so a cancelled dialog leaves empty names, index -1 and the
    // running flag true.
    lShareDN.clear();
    lShareCN.clear();
    lAppIndex = -1;
    lIsRunningApp = true;
    if (ShowModal() != mrOk || !FSelectedApplication) return false;
    lShareDN = NewCompactGuidString();
    lShareCN = FSelectedApplication->GetCaption();
    // The index counts in the conference's running or installed list, and the flag below tells
    // which one. The two agree because switching the checkbox refills the list and drops the
    // selection.
    lAppIndex = FSelectedApplication->GetIndex();
    lIsRunningApp = CheckBoxRunningOnly->GetIsChecked();
    return true;
}

void TFormShareApplication::TimerUpdateTimer(TObject*) {
    Guarded(this, u"TimerUpdateTimer", [&] {
        // Makes the first fill happen once, even if another tick were already on its way.
        if (FInitialized) return;
        FInitialized = true;
        FTimerUpdate->SetEnabled(false);
        ShowApplications();
    });
}

void TFormShareApplication::ShowApplications() {
    // Must come while the old objects still exist: it walks them, and it clears the pointer to the
    // selected one before that object is destroyed.
    SelectApplication(nullptr);
    // Emptied before the list box, so a change event raised while rows are cleared finds no row
    // and selects nothing.
    FRows.clear();
    ListBoxInstalledApplications->Clear();
    FApplications.clear();
    FrameFooter->GetButtonOK().SetEnabled(false);
    ScrollBoxRunningApplications->SetVisible(false);
    ListBoxInstalledApplications->SetVisible(false);
    PanelApplications->SetVisible(true);
    if (CheckBoxRunningOnly->GetIsChecked())
        AddRunningApplications();
    else
        AddInstalledApplications();
}

void TFormShareApplication::AddRunningApplications() {
    // Without a conference the count is 0 and the list simply stays empty.
    const int32_t n = FConference ? FConference->GetRunningApplications() : 0;
    for (int32_t i = 0; i < n; ++i) {
        const String caption = FConference->GetRunningApplicationCaption(i);
        // Windows without a caption are skipped, but the others keep their conference index. With
        // captions "Editor", "" and "Browser", the second tile is Browser with index 2, so tile
        // position and index must not be mixed up.
        if (caption.empty()) continue;
        FApplications.push_back(std::make_unique<TApplicationInfo>(this, i, FConference->GetRunningApplicationHandle(i),
                                                                   String(), caption, this));
    }
    LabelContent->SetVisible(FApplications.empty());
    ScrollBoxRunningApplications->SetVisible(true);
    ListBoxInstalledApplications->SetVisible(false);
    // Places the new tiles, which also captures each window's picture.
    UpdateLayout();
}

void TFormShareApplication::AddInstalledApplications() {
    const int32_t n = FConference ? FConference->GetInstalledApplications() : 0;
    ListBoxInstalledApplications->BeginUpdate();
    for (int32_t i = 0; i < n; ++i) {
        // Handle 0 means no tile is built; the path serves to find the icon.
        FApplications.push_back(
            std::make_unique<TApplicationInfo>(this, i, 0, FConference->GetInstalledApplicationLnk(i),
                                               FConference->GetInstalledApplicationCaption(i), this));
        TApplicationInfo& app = *FApplications.back();
        const TBitmap* icon = app.GetIcon();
        // The row gets a copy, as the application object keeps its own icon. A missing icon is
        // passed as null and the row is still added.
        AddIconCellRow(this, *ListBoxInstalledApplications, icon ? new TBitmap(*icon) : nullptr, app.GetCaption());
        // Filled in step with the list box, so a row number is also the index here; ListBoxChange
        // relies on that.
        FRows.push_back(&app);
    }
    ListBoxInstalledApplications->EndUpdate();
    LabelContent->SetVisible(false);
    ListBoxInstalledApplications->SetVisible(true);
    ScrollBoxRunningApplications->SetVisible(false);
    // No row starts out chosen, so the Share button waits for the user's pick.
    ListBoxInstalledApplications->SetItemIndex(-1);
}

void TFormShareApplication::UpdateLayout() {
    // The scroll box can be resized while the installed list is showing, and those applications
    // have no tiles to place.
    if (FApplications.empty() || !CheckBoxRunningOnly->GetIsChecked()) return;
    const TApplicationTileGrid grid = ApplicationTileGrid(ScrollBoxRunningApplications->GetViewportSize().Width);
    for (size_t i = 0; i < FApplications.size(); ++i) {
        // Uses the position in FApplications, not the conference index, so skipped windows leave
        // no gaps in the grid.
        const TPoint at = ApplicationTilePosition(grid, int32_t(i));
        FApplications[i]->SetBounds(float(at.X), float(at.Y), float(grid.TileWidth));
    }
    // The scroll range has to follow the tiles' new positions.
    ScrollBoxRunningApplications->UpdateContent();
}

void TFormShareApplication::CheckBoxRunningOnlyChange(TObject*) {
    Guarded(this, u"CheckBoxRunningOnlyChange", [&] {
        const bool running = CheckBoxRunningOnly->GetIsChecked();
        // Refreshing is offered for the running list only.
        ButtonRefresh->SetEnabled(running);
        ShowApplications();
        LabelContent->SetText(running ? Tr(u"Only applications that are currently running are shown. To share an "
                                           u"application that is not running yet, clear the checkbox below.")
                                      : Tr(u"Currently, all applications installed on your system are shown. To share "
                                           u"an application that is already running, select the checkbox below."));
    });
}

void TFormShareApplication::ListBoxChange(TObject*) {
    Guarded(this, u"ListBoxChange", [&] {
        const int row = ListBoxInstalledApplications->GetItemIndex();
        // Row -1, or one beyond the table, clears the selection and so disables the Share button.
        SelectApplication(row >= 0 && size_t(row) < FRows.size() ? FRows[size_t(row)] : nullptr);
    });
}

void TFormShareApplication::ListBoxDblClick(TObject*) {
    // With nothing selected this passes null, and the dialog stays open.
    Guarded(this, u"ListBoxDblClick", [&] { ShareApplication(FSelectedApplication); });
}

void TFormShareApplication::SelectApplication(TApplicationInfo* lApplication) {
    Guarded(this, u"SelectApplication", [&] {
        FSelectedApplication = lApplication;
        // Comparing each object with the chosen one unmarks the previous tile in the same pass;
        // null unmarks them all.
        for (const auto& a : FApplications)
            a->SetSelected(a.get() == lApplication);
        FrameFooter->GetButtonOK().SetEnabled(lApplication != nullptr);
    });
}

void TFormShareApplication::ShareApplication(TApplicationInfo* lApplication) {
    Guarded(this, u"ShareApplication", [&] {
        SelectApplication(lApplication);
        // Ends ShowModal just as the Share button does, so a double click and the button take the
        // same way through Execute.
        if (FSelectedApplication) SetModalResult(mrOk);
    });
}

TObject* TFormShareApplication::GetRunningApplicationsBox() {
    // The tiles use this box as their parent and as the visible band to which they clip their
    // pictures.
    return ScrollBoxRunningApplications;
}
