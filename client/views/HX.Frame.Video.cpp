/*
 * Builds and runs the area that shows the users' video tiles, where a tile is docked in a drag
 * container or a tab, or floats in a window of its own. FViews holds the tiles by DN, FForms the
 * windows of the floating ones, and FTabItems with FTabWrappers the tabbed ones. Tiles enter
 * through CreateVideoView, change places by Float, Dock, dragging or a style change, and leave
 * through Remove; UpdateLayout then passes to ContainerRelayout or TabRelayout. Style and main
 * user live in VideoViewsLogic, which menus and clicks change and this area reads back. Tile
 * changes asked for through the interface run on the main thread by Synchronize.
 */
#include "client/views/HX.Frame.Video.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/views/HX.DragAndDropManager.h"
#include "client/views/HX.DragableContainer.h"
#include "client/views/HX.FloatedForm.h"
#include "client/views/HX.Form.ControlImage.h"
#include "client/views/HX.Frame.VideoView.h"
#include "client/views/HX.MovingAnimation.h"
#include "client/views/HX.VideoLayout.h"
#include "client/views/HX.VideoViews.Logic.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxClosableTabControl.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxFlowLayoutWithDrop.h"
#include "controls/FMX.vxMenus.h"
#include "controls/FMX.vxPictures.h"
#include "controls/FMX.vxTabControlSlider.h"
#include "controls/uControlWrapper.FrameEffectable.h"
#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.ListBox.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/rtl/Threads.h"

namespace {

constexpr TAlphaColor cAreaColor = 0xFF4D4D4D;
// Windows floated together start at the area's top-left and step down and right by this much.
constexpr int cCascadeStep = 20;
// Bounds this far off every screen ask for a minimised window.
constexpr int cMinimisedBound = -10000;
// The floating and docking signs fade in and out in this time (out after as long a wait).
constexpr float cSignFadeSeconds = 0.1f;
// The look of tiles in tabs: the frame under the mouse and the snapshot dragged inside and outside the tabs.
constexpr float cEffectFadeSeconds = 0.2f;
constexpr int32_t cMouseOverEffectBorderSize = 3;
constexpr TAlphaColor cMouseOverEffectColor = 0xFF3399FF;
constexpr float cDraggedOpacityInContainer = 0.3f;
constexpr float cDraggedOpacityOutContainer = 0.8f;
constexpr TAlphaColor cDraggedFocusBorderColor = 0xFF3399FF;
constexpr int32_t cDraggedFocusBorderSize = 3;
constexpr float cDraggedFocusOpacityInContainer = 0.8f;
constexpr float cDraggedFocusOpacityOutContainer = 1.f;
// Pixels the mouse moves before a tile leaves its place in a tab.
constexpr float cTabDragThreshold = 10;
const String cTabStyle = u"HxVideoTabStyle";
const String cMenuItemStyle = u"menuitemmrvstyle";

// The styles whose docked tiles sit in FDragableContainer. Conversation belongs here because
// GetEffectiveStyle turns it into best fit or picture in picture; vsTabs does not, as its tiles
// sit in tab items.
bool IsContainerStyle(TVideoStyle s) {
    return s == vsBestFit || s == vsPIP || s == vsComposition || s == vsConversation;
}

// Screen position of the mouse, or the zero point when the platform offers no mouse service.
TPointF MousePos() {
    const std::shared_ptr<IFMXMouseService> m = MouseService();
    return m ? m->GetMousePos() : TPointF{};
}

} // namespace

// The controls are built before the events are registered and before the logic learns of this
// area, because the handlers touch the menu, the labels and the size box. The closing
// VideoAddedDeleted call brings these to the present state, since a video added before the
// registration raised no event here.
TFrameVideo::TFrameVideo(TComponent* AOwner) : TFrame(AOwner) {
    FVideoLayout = std::make_unique<TVideoLayout>();
    FVideoLayout->SetPiPRatio(float(FPIPRatio));
    FDDManagerForTab = std::make_unique<TvxDragAndDropManager>();
    FDDManagerForTab->SetFrameSizeOnDrag(cDraggedFocusBorderSize);
    FDDManagerForTab->SetFrameColorOnDrag(cDraggedFocusBorderColor);
    FDDManagerForTab->SetThresholdOfStartingDrag(cTabDragThreshold);
    FDDManagerForTab->OnDragStart = MakeMethod(this, &TFrameVideo::TabDragStart);
    FDDManagerForTab->OnDrag = MakeMethod(this, &TFrameVideo::TabDrag);
    FDDManagerForTab->OnDragEnd = MakeMethod(this, &TFrameVideo::TabDragEnd);
    FDDManagerForTab->OnMouseEnter = MakeMethod(this, &TFrameVideo::TabMouseEnter);
    FDDManagerForTab->OnMouseLeave = MakeMethod(this, &TFrameVideo::TabMouseLeave);
    CreateControls();
    UILanguage().RegisterComponent(this, false);
    TEventDispatcher& d = *EventDispatcher();
    d.RegisterEvent(cEventVideoAdded, MakeMethod(this, &TFrameVideo::VideoAddedDeleted));
    d.RegisterEvent(cEventVideoRemoved, MakeMethod(this, &TFrameVideo::VideoAddedDeleted));
    d.RegisterEvent(cEventVideoDockChanged, MakeMethod(this, &TFrameVideo::VideoFloatingChanged));
    d.RegisterEvent(cEventVideoStyleChanged, MakeMethod(this, &TFrameVideo::VideoStyleEvent));
    if (auto* logic = dynamic_cast<TVideoViewsLogic*>(&VideoViewsLogic())) logic->SetArea(this);
    VideoAddedDeleted(nullptr, String());
}

// Undoes the constructor: language, events and logic let go first, so that no dispatcher event
// arrives while the tiles are being taken apart.
TFrameVideo::~TFrameVideo() {
    UILanguage().UnregisterComponent(this);
    TEventDispatcher& d = *EventDispatcher();
    d.UnRegisterEvent(cEventVideoAdded, MakeMethod(this, &TFrameVideo::VideoAddedDeleted));
    d.UnRegisterEvent(cEventVideoRemoved, MakeMethod(this, &TFrameVideo::VideoAddedDeleted));
    d.UnRegisterEvent(cEventVideoDockChanged, MakeMethod(this, &TFrameVideo::VideoFloatingChanged));
    d.UnRegisterEvent(cEventVideoStyleChanged, MakeMethod(this, &TFrameVideo::VideoStyleEvent));
    if (auto* logic = dynamic_cast<TVideoViewsLogic*>(&VideoViewsLogic())) logic->SetArea(nullptr);
    // The tiles leave the container, the tabs and their windows before the children go.
    FViews.Lock();
    // Copied out because Remove erases from FViews, and unlocked before the loop because Remove
    // enters the container.
    const std::vector<TVideoView*> views = FViews.GetValues();
    FViews.Unlock();
    for (TVideoView* v : views) {
        Remove(v);
        v->ClearContainer();
    }
    // For windows Remove did not take. Without OnClose a later close cannot run FormClose on a
    // frame that is going away, and ResetControl gives up the hosted control first.
    for (const auto& [dn, f] : FForms.ToArray()) {
        f->OnClose = nullptr;
        f->ResetControl();
    }
    FForms.Clear();
}

// ---------------------------------------------------------------- controls

void TFrameVideo::CreateControls() {
    SetWidth(640);
    SetHeight(480);
    PanelBase = new TRectangle(this);
    PanelBase->SetParent(this);
    PanelBase->SetAlign(TAlignLayout::Client);
    PanelBase->SetFillColor(cAreaColor);
    PanelBase->SetStrokeThickness(0);
    PanelBase->SetHitTest(false);

    PanelHeader = new TRectangle(this);
    PanelHeader->SetParent(this);
    PanelHeader->SetAlign(TAlignLayout::Top);
    PanelHeader->SetHeight(24);
    PanelHeader->SetFillColor(cAreaColor);
    PanelHeader->SetStrokeThickness(0);
    PanelHeader->SendToBack();
    LayoutFloated = new TvxLayout(this);
    LayoutFloated->SetName(u"LayoutFloated");
    LayoutFloated->SetParent(PanelHeader);
    LayoutFloated->SetAlign(TAlignLayout::Client);
    // Makes a header button under LayoutFloated. The text decides the width: 24 for an icon alone,
    // 70 with a caption. A caller can still move the button to another parent, as is done for
    // ButtonLayout.
    const auto button = [this](const String& lName, const String& lText, const String& lHint, TAlignLayout lAlign) {
        auto* b = new TvxButton(this);
        b->SetName(lName);
        b->SetParent(LayoutFloated);
        b->SetAlign(lAlign);
        b->SetText(lText);
        b->SetWidth(lText.empty() ? 24 : 70);
        b->GetHint().SetText(lHint);
        return b;
    };
    ButtonFloat = button(u"ButtonFloat", u"", u"Float entire video window", TAlignLayout::Right);
    ButtonDock = button(u"ButtonDock", u"", u"Dock entire video window", TAlignLayout::Right);
    ButtonDock->SetVisible(false);
    // Their icons, as the chat panel's float and dock buttons have them: light on the dark header, on a button
    // that shows only its hover and press, clear of the panel's edge.
    for (const auto& [b, icon] :
         {std::pair{ButtonFloat, u"window-new-symbolic"}, std::pair{ButtonDock, u"view-restore-symbolic"}}) {
        b->SetStyleLookup(u"ImageButtonWithoutTextStyle");
        b->GetMargins().SetRect({2, 1, 4, 1});
        SetStyleImagePicture(*b, {b->GetName().c_str(), icon, nullptr, 0xFFE8E8E8}, 16);
    }
    // What does not fit in the header's flow goes behind its drop button.
    ButtonFlowLayoutDrop = button(u"ButtonFlowLayoutDrop", u">>", u"", TAlignLayout::Right);
    ButtonFlowLayoutDrop->SetWidth(30);
    ButtonFlowLayoutDrop->SetVisible(false);
    FlowLayoutWithDropHeader = new TvxFlowLayoutWithDrop(this);
    FlowLayoutWithDropHeader->SetName(u"FlowLayoutWithDropHeader");
    FlowLayoutWithDropHeader->SetParent(LayoutFloated);
    FlowLayoutWithDropHeader->SetAlign(TAlignLayout::Client);
    ButtonLayout = button(u"ButtonLayout", u"Video", u"", TAlignLayout::None);
    ButtonLayout->SetParent(FlowLayoutWithDropHeader);
    ButtonLayout->SetHeight(24);
    ButtonLayout->SetStyleLookup(u"imagebuttonwithoutbackgroundwithtextstyle");
    ButtonLayout->OnMouseUp = MakeMethod(this, &TFrameVideo::ButtonLayoutMouseUp);
    ComboBoxSize = new TvxComboBox(this);
    ComboBoxSize->SetName(u"ComboBoxSize");
    ComboBoxSize->SetParent(FlowLayoutWithDropHeader);
    ComboBoxSize->SetAlign(TAlignLayout::None);
    ComboBoxSize->SetSize(70, 24);
    // The entries run 60, 55 and so on down to 10, so index i means 60 - 5 * i percent, and index
    // 4, picked below, means 40. ComboBoxSizeChange uses that formula while GetPIPSize and
    // SetPIPSize read the tags, so list and formula have to change together.
    for (int p = 60; p >= 10; p -= 5)
        ComboBoxSize->AddItem(IntToStr(p) + u" %")->SetTag(p);
    ComboBoxSize->SetItemIndex(4);
    ComboBoxSize->SetVisible(false);
    // Hooked after the first SetItemIndex, so the starting choice is not sent to the logic as if
    // the user had made it.
    ComboBoxSize->OnChange = MakeMethod(this, &TFrameVideo::ComboBoxSizeChange);
    FlowLayoutWithDropHeader->SetDropButton(ButtonFlowLayoutDrop);

    FTabControl = new TvxTabControlSlider(this);
    FTabControl->SetParent(PanelBase);
    FTabControl->SetAlign(TAlignLayout::Client);
    FTabControl->SetStyleLookup(u"TabControlVideoAreaStyle");
    // Outside the tabs style the tab control is no more than a page around the container: no
    // strip, and the margin of -4. EnterTabs and TabRelayout switch to a strip on top with margin
    // 0, and LeaveTabs comes back to these values.
    FTabControl->SetTabPosition(TTabPosition::None);
    FTabControl->GetMargins().SetTop(-4);
    FTabControl->OnChange = MakeMethod(this, &TFrameVideo::TabControlChange);
    // The page that carries the drag container. It is given no user's DN as tag string, and code
    // that walks the tabs relies on that to tell it from a user's tab.
    FTabItemForTiledLayout = new TvxClosableTabItem(this);
    FTabItemForTiledLayout->SetStyleLookup(cTabStyle);
    FTabItemForTiledLayout->SetCloseButtonVisible(false);
    FTabItemForTiledLayout->SetText(u"Tiled Layout");
    FTabItemForTiledLayout->SetParent(FTabControl);

    FDragableContainer = new TvxDragableContainer(this);
    FDragableContainer->SetName(u"DragableContainer");
    FDragableContainer->SetParent(FTabItemForTiledLayout);
    FDragableContainer->SetAlign(TAlignLayout::Client);
    FDragableContainer->SetFillColor(cAreaColor);
    FDragableContainer->SetStrokeThickness(0);
    FDragableContainer->SetHitTest(false);
    FDragableContainer->DraggedOpacityOutContainer = 0.8f;
    FDragableContainer->DraggedOpacityInContainer = 0.3f;
    FDragableContainer->DraggedOpacityOriginalObject = 0.3f;
    FDragableContainer->DraggedBorderOpacityOutContainer = 1;
    FDragableContainer->DraggedBorderOpacityInContainer = 0.8f;
    FDragableContainer->OnDropout = MakeMethod(this, &TFrameVideo::ContainerDropout);
    FDragableContainer->OnDragContainerStart = MakeMethod(this, &TFrameVideo::ContainerDragStart);
    FDragableContainer->OnControlExchange = MakeMethod(this, &TFrameVideo::ContainerExchange);
    FDragableContainer->OnChangeControlPosition = MakeMethod(this, &TFrameVideo::ContainerPositionChange);

    // Covers the whole area when no tile is docked; ApplyAllFloatedRule shows and hides it.
    ViewForFloateAll = new TLayout(this);
    ViewForFloateAll->SetParent(PanelBase);
    ViewForFloateAll->SetAlign(TAlignLayout::Contents);
    ViewForFloateAll->SetVisible(false);
    auto* background = new TRectangle(this);
    background->SetParent(ViewForFloateAll);
    background->SetAlign(TAlignLayout::Contents);
    background->SetFillColor(cAreaColor);
    background->SetStrokeThickness(0);
    LabelFloated = new TvxLabel(this);
    LabelFloated->SetName(u"LabelFloated");
    LabelFloated->SetParent(ViewForFloateAll);
    LabelFloated->SetAlign(TAlignLayout::VertCenter);
    LabelFloated->SetHeight(24);
    LabelFloated->SetText(u"All videos floated ");
    LabelFloated->SetFontColor(TAlphaColors::White);
    LabelFloated->SetTextAlign(TTextAlign::Center);
    ButtonDockAll = new TvxButton(this);
    ButtonDockAll->SetName(u"ButtonDockAll");
    ButtonDockAll->SetParent(ViewForFloateAll);
    ButtonDockAll->SetStyleLookup(u"ImageButtonWithFrameStyle");
    ButtonDockAll->SetText(u"Dock All ");
    ButtonDockAll->SetSize(90, 26);
    ButtonDockAll->OnClick = MakeMethod(this, &TFrameVideo::MenuDockAllClick);

    LabelEmpty = new TvxLabel(this);
    LabelEmpty->SetName(u"LabelEmpty");
    LabelEmpty->SetParent(PanelBase);
    LabelEmpty->SetAlign(TAlignLayout::Center);
    LabelEmpty->SetSize(300, 24);
    LabelEmpty->SetText(u"Video is turned off for all attendees.");
    LabelEmpty->SetFontColor(TAlphaColors::White);
    LabelEmpty->SetTextAlign(TTextAlign::Center);
    LabelEmpty->SetHitTest(false);
    // A hollow frame over the area. It starts at opacity 0 because FadeSign begins a fade in only
    // from there, and it takes no hits, so the tiles below still get the mouse.
    const auto sign = [this](TAlphaColor lColor) {
        auto* r = new TRectangle(this);
        r->SetParent(PanelBase);
        r->SetAlign(TAlignLayout::Contents);
        r->SetFill(TBrush(TBrushKind::None, 0));
        r->SetStrokeColor(lColor);
        r->SetStrokeThickness(3);
        r->SetOpacity(0);
        r->SetHitTest(false);
        return r;
    };
    RectangleFloatintSign = sign(0xFF3399FF);
    RectangleDockingSign = sign(0xFFFF5A39);
    CreateLayoutMenu();
}

// Besides building the item, this records it in FMenuItems, where GetMenuItem finds it by name.
// The tag carries the enum value that the click handlers cast back.
TvxMenuItem* TFrameVideo::AddMenuItem(TFmxObject* lParent, const String& lName, const String& lText, intptr_t lTag,
                                      const TNotifyEvent& lOnClick) {
    auto* m = new TvxMenuItem(this);
    m->SetName(lName);
    m->SetText(lText);
    m->SetStyleLookup(cMenuItemStyle);
    m->SetTag(lTag);
    m->OnClick = lOnClick;
    m->SetParent(lParent);
    FMenuItems.emplace_back(lName, m);
    return m;
}

// Builds the fixed part of the menu. The style and aspect items carry their enum value as tag,
// which both the click handlers and the ticking code read. The ticks set here hold until
// VideoStyleChanged and VideoAspectRatioChanged replace them.
void TFrameVideo::CreateLayoutMenu() {
    PopupMenuLayout = new TvxPopupMenu(this);
    PopupMenuLayout->OnPopup = MakeMethod(this, &TFrameVideo::PopupMenuLayoutPopup);
    const TNotifyEvent style = MakeMethod(this, &TFrameVideo::MenuStyleClick);
    AddMenuItem(PopupMenuLayout, u"MenuItemBestFit", u"Best Fit", vsBestFit, style)->SetIsChecked(true);
    AddMenuItem(PopupMenuLayout, u"MenuItemTabs", u"Tabs", vsTabs, style);
    // No click handler on this item or on Composition: both need a main user, so
    // PopupMenuLayoutPopup fills them with one child per user, and MenuUserClick handles those.
    MenuItemPictureInPicture =
        AddMenuItem(PopupMenuLayout, u"MenuItemPictureInPicture", u"Picture In Picture", vsPIP, nullptr);
    MenuItemComposition = AddMenuItem(PopupMenuLayout, u"MenuItemComposition", u"Composition", vsComposition, nullptr);
    AddMenuItem(PopupMenuLayout, u"MenuItemConversation", u"Conversation", vsConversation, style);
    AddMenuItem(PopupMenuLayout, u"MenuItemSeparator1", u"-", 0, nullptr);
    AddMenuItem(PopupMenuLayout, u"MenuItemFloatAll", u"Float All ", 0,
                MakeMethod(this, &TFrameVideo::MenuFloatAllClick));
    AddMenuItem(PopupMenuLayout, u"MenuItemDockAll", u"Dock All ", 0, MakeMethod(this, &TFrameVideo::MenuDockAllClick));
    AddMenuItem(PopupMenuLayout, u"MenuItemSeparator2", u"-", 0, nullptr);
    TvxMenuItem* aspect = AddMenuItem(PopupMenuLayout, u"MenuItemAspectRatio", u"Aspect Ratio", 0, nullptr);
    const TNotifyEvent aspectClick = MakeMethod(this, &TFrameVideo::MenuAspectClick);
    AddMenuItem(aspect, u"MenuItemAspectOriginal", u"Original", vaOriginal, aspectClick)->SetIsChecked(true);
    AddMenuItem(aspect, u"MenuItemAspectLetter4x3", u"4:3 LetterBox", va4x3Letterbox, aspectClick);
    AddMenuItem(aspect, u"MenuItemAspectLetter16x9", u"16:9 LetterBox", va16x9Letterbox, aspectClick);
    AddMenuItem(aspect, u"MenuItemAspectCropped4x3", u"4:3 Cropped", va4x3Cropped, aspectClick);
    AddMenuItem(aspect, u"MenuItemAspectCropped16x9", u"16:9 Cropped", va16x9Cropped, aspectClick);
    TvxMenuItem* names = AddMenuItem(PopupMenuLayout, u"MenuItemShowName", u"Show Name", 0,
                                     MakeMethod(this, &TFrameVideo::MenuShowNameClick));
    // With auto check the item flips its own tick, so MenuShowNameClick can pass on the tick as
    // the wanted state.
    names->SetAutoCheck(true);
    names->SetIsChecked(true);
}

// Looks an item up by name without regard to case; null when there is none. Callers here use the
// result unchecked, so a name changed in CreateLayoutMenu has to change in them as well.
TMenuItem* TFrameVideo::GetMenuItem(const String& lName) const {
    for (const auto& [n, m] : FMenuItems)
        if (SameText(n, lName)) return m;
    return nullptr;
}

// Climbs the parents to the nearest form; null while the frame is on no form.
TCommonCustomForm* TFrameVideo::GetParentForm() const {
    for (TFmxObject* p = GetParent(); p; p = p->GetParent())
        if (auto* f = dynamic_cast<TCommonCustomForm*>(p)) return f;
    return nullptr;
}

// ---------------------------------------------------------------- lookups

TVideoView* TFrameVideo::GetView(const String& lUserDN) const {
    // Null for a DN without a tile. Remove and DoVideoFloatAll get here with FViews already
    // locked, so that lock has to allow re-entry by the same thread.
    FViews.Lock();
    TVideoView* v = nullptr;
    FViews.TryGetValue(lUserDN, v);
    FViews.Unlock();
    return v;
}

// Accepts a control only if it is the very tile now registered under its DN. A null, a control of
// another type, a removed tile or one since replaced under the same DN gives null, and the callers
// then do nothing.
TVideoView* TFrameVideo::ViewOf(TControl* lControl) const {
    auto* v = dynamic_cast<TVideoView*>(lControl);
    return v && GetView(v->GetUserDN()) == v ? v : nullptr;
}

TvxSamplingFloatedForm* TFrameVideo::GetFloatingForm(const String& lUserDN) const {
    TvxSamplingFloatedForm* f = nullptr;
    FForms.TryGetValue(lUserDN, f);
    return f;
}

TvxClosableTabItem* TFrameVideo::GetTabItem(const String& lUserDN) const {
    TvxClosableTabItem* t = nullptr;
    FTabItems.TryGetValue(lUserDN, t);
    return t;
}

// A tile counts as docked when it has no window: 5 tiles with 2 windows give 3. This holds only
// while FForms contains nothing but registered tiles, which is why Remove takes a tile out of
// both.
int TFrameVideo::GetDockedCount() const {
    FViews.Lock();
    const int n = FViews.GetCount();
    FViews.Unlock();
    return n - FForms.GetCount();
}

// False when there are no tiles at all, since FForms is empty then. With 3 tiles, 3 windows give
// true and 2 windows give false.
bool TFrameVideo::IsAllFloated() const {
    return FForms.GetCount() > 0 && GetDockedCount() == 0;
}

// Reads the docked state of the user's own video from the logic, not from FForms, by asking
// whether it could be floated.
bool TFrameVideo::MyVideoDocked() {
    IVideoViewsLogic& logic = VideoViewsLogic();
    return logic.IsVideoFloatEnable(logic.GetMyDN());
}

// Conversation is not a layout of its own but picks one by the number of docked tiles: 3 or more
// use best fit, 2 use picture in picture if the user's own video is one of them and best fit
// otherwise, 1 or 0 use picture in picture. Other styles pass through.
TVideoStyle TFrameVideo::GetEffectiveStyle() {
    const TVideoStyle style = VideoViewsLogic().GetStyle();
    if (style != vsConversation) return style;
    const int docked = GetDockedCount();
    if (docked > 2) return vsBestFit;
    if (docked == 2) return MyVideoDocked() ? vsPIP : vsBestFit;
    return vsPIP;
}

// ---------------------------------------------------------------- IViewVideos

void TFrameVideo::SetPIPRatio(double lRatio) {
    Guarded(this, u"SetPIPRatio", [&] {
        // An unchanged ratio costs no relayout.
        if (lRatio == FPIPRatio) return;
        FPIPRatio = lRatio;
        FVideoLayout->SetPiPRatio(float(lRatio));
        UpdateLayout();
    });
}

void TFrameVideo::SetAspectRatio(TVideoAspectRatio lAspectRatio) {
    Guarded(this, u"SetAspectRatio", [&] {
        if (lAspectRatio == FAspectRatio) return;
        FAspectRatio = lAspectRatio;
        UpdateLayout();
    });
}

// Returns the tile of a DN, making and placing it on the first call. A later call for the same DN
// hands back the existing tile and just lays out again. An empty DN gives null.
IViewVideo* TFrameVideo::CreateVideoView(const String& lUserDN) {
    return Guarded(this, u"CreateVideoView", static_cast<IViewVideo*>(nullptr), [&]() -> IViewVideo* {
        if (lUserDN.empty()) return nullptr;
        TVideoView* view = nullptr;
        // Synchronize waits for its block, so the locals captured by reference stay valid and view
        // is set by the time it is returned.
        TThread::Synchronize(nullptr, [&] {
            bool created = false;
            FViews.Lock();
            try {
                if (!FViews.TryGetValue(lUserDN, view)) {
                    // All tiles take the name VideoView, and component names have to be unique
                    // under one owner, so each tile gets an owner of its own.
                    auto* holder = new TComponent(this);
                    view = new TVideoView(holder, this, lUserDN, GetParentForm());
                    view->SetName(u"VideoView");
                    FViews.Add(lUserDN, view);
                    created = true;
                }
            } catch (...) {
                // The lock is taken and released by hand, so a throw from the tile's constructor
                // has to release it here or other threads would wait for it forever.
                FViews.Unlock();
                throw;
            }
            FViews.Unlock();
            // The container takes its own lock and calls back into the tile lookup under it, so it is
            // never entered while FViews is held.
            if (created) PlaceByStyle(*view);
            UpdateLayout();
        });
        return view;
    });
}

void TFrameVideo::UpdateLayout() {
    Guarded(this, u"UpdateLayout", [&] {
        TThread::Synchronize(nullptr, [&] {
            // With no tile docked there is nothing to arrange, and the all-floated panel covers
            // the area. Code that docks a tile therefore has to take it out of FForms before
            // calling this.
            if (IsAllFloated()) return;
            if (VideoViewsLogic().GetStyle() == vsTabs)
                TabRelayout();
            else
                ContainerRelayout();
        });
    });
}

void TFrameVideo::SetToForeGound(const String& lUserDN) {
    Guarded(this, u"SetToForeGound", [&] {
        TThread::Synchronize(nullptr, [&] {
            // In tabs the user's tab is selected; in the other styles a floating window is raised.
            // A docked tile in the container is already in view and needs nothing.
            if (VideoViewsLogic().GetStyle() == vsTabs) {
                if (TvxClosableTabItem* t = GetTabItem(lUserDN)) FTabControl->SetActiveTab(t);
            } else if (TvxSamplingFloatedForm* f = GetFloatingForm(lUserDN)) {
                f->BringToFront();
            }
        });
    });
}

void TFrameVideo::UpdateShowNames() {
    Guarded(this, u"UpdateShowNames", [&] {
        FViews.Lock();
        // Copied so that the tiles are called without the lock held.
        const std::vector<TVideoView*> views = FViews.GetValues();
        FViews.Unlock();
        for (TVideoView* v : views)
            v->UpdateShowNames();
    });
}

// The argument is not needed, because ContainerRelayout reads the main user from the logic again.
void TFrameVideo::UpdateMainUserDN(const String&) {
    UpdateLayout();
}

// Tiles change their parent only when the tabs are entered or left. Between two container styles
// they stay where they are, and the relayout merely picks another calculator.
void TFrameVideo::UpdateVideoStyle(TVideoStyle lOldStyle, TVideoStyle lNewStyle) {
    Guarded(this, u"UpdateVideoStyle", [&] {
        TThread::Synchronize(nullptr, [&] {
            if (lOldStyle == vsTabs)
                LeaveTabs();
            else if (lNewStyle == vsTabs)
                EnterTabs();
        });
        UpdateLayout();
    });
}

void TFrameVideo::VideoShowNamesChanged(bool lShowNames) {
    Guarded(this, u"VideoShowNamesChanged", [&] { GetMenuItem(u"MenuItemShowName")->SetIsChecked(lShowNames); });
}

void TFrameVideo::VideoAspectRatioChanged(TVideoAspectRatio lAspectRatio) {
    Guarded(this, u"VideoAspectRatioChanged", [&] {
        for (const char16_t* n : {u"MenuItemAspectOriginal", u"MenuItemAspectLetter4x3", u"MenuItemAspectLetter16x9",
                                  u"MenuItemAspectCropped4x3", u"MenuItemAspectCropped16x9"}) {
            TMenuItem* m = GetMenuItem(n);
            // Compares each tag with the new value, so ticking one item clears the others in the
            // same pass.
            m->SetIsChecked(m->GetTag() == intptr_t(lAspectRatio));
        }
    });
}

void TFrameVideo::VideoStyleChanged(TVideoStyle lStyle) {
    Guarded(this, u"VideoStyleChanged", [&] {
        for (const char16_t* n : {u"MenuItemBestFit", u"MenuItemTabs", u"MenuItemPictureInPicture",
                                  u"MenuItemComposition", u"MenuItemConversation"}) {
            TMenuItem* m = GetMenuItem(n);
            m->SetIsChecked(m->GetTag() == intptr_t(lStyle));
        }
        // Whether the size box shows depends on the style, so it follows the style here.
        ApplySizeBoxRule();
        const String main = VideoViewsLogic().GetMainUserDN();
        // A user's item is ticked only when both its submenu's style and its DN match, so the main
        // user is not ticked in the submenu of the style not in use.
        for (TvxMenuItem* sub : {MenuItemPictureInPicture, MenuItemComposition})
            for (TFmxObject* c : sub->GetChildren())
                if (auto* item = dynamic_cast<TMenuItem*>(c))
                    item->SetIsChecked(sub->GetTag() == intptr_t(lStyle) && SameText(item->GetTagString(), main));
    });
}

// ---------------------------------------------------------------- placing tiles

void TFrameVideo::PlaceByStyle(TVideoView& lView) {
    // The first tab is activated on creation, and later ones leave the selection alone.
    const TVideoStyle style = VideoViewsLogic().GetStyle();
    if (style == vsTabs)
        AddToTab(lView, FTabItems.GetCount() == 0);
    else if (IsContainerStyle(style))
        AddToContainer(lView);
}

// Makes a tile ready for the container and hands it over under its DN. The align is cleared
// because the container sets the bounds itself. The size is taken from the video when both
// dimensions are known; a zero keeps the present size.
void TFrameVideo::AddToContainer(TVideoView& lView) {
    lView.SetAlign(TAlignLayout::None);
    const TSize s = VideoViewsLogic().GetUserVideoDimensions(lView.GetUserDN());
    if (s.cx != 0 && s.cy != 0) lView.SetSize(float(s.cx), float(s.cy));
    lView.OnDblClick = MakeMethod(this, &TFrameVideo::ViewDblClick);
    lView.OnMouseUp = MakeMethod(this, &TFrameVideo::ViewMouseUp);
    lView.SetVisible(true);
    FDragableContainer->AddControl(&lView, lView.GetUserDN());
}

// Builds three layers: a tab item, inside it an effect wrapper, and inside that the tile. The item
// and the wrapper go into separate maps under the same DN, and RemoveFromTab has to undo both.
void TFrameVideo::AddToTab(TVideoView& lView, bool lActivate) {
    const String dn = lView.GetUserDN();
    auto* item = new TvxClosableTabItem(this);
    item->SetStyleLookup(cTabStyle);
    item->SetCloseButtonVisible(false);
    item->SetText(u" " + lView.GetUserCN());
    item->SetTagString(dn);
    item->SetParent(FTabControl);
    const TSize s = VideoViewsLogic().GetUserVideoDimensions(dn);
    if (s.cx != 0 && s.cy != 0) lView.SetSize(float(s.cx), float(s.cy));
    // The double click that switches layouts belongs to the container, so its handlers come off
    // here; AddToContainer puts them back.
    lView.OnDblClick = nullptr;
    lView.OnMouseUp = nullptr;
    lView.SetParent(item);
    lView.SetAlign(TAlignLayout::Fit);
    lView.SetVisible(true);
    // The wrapper frames the tile under the mouse and lets it be dragged out of its tab.
    auto* w = new TFrameEffectableControlWrapper(this);
    w->SetKeepOriginalControlSize(true);
    w->SetFrameColor(cMouseOverEffectColor);
    w->SetFrameWidth(float(cMouseOverEffectBorderSize));
    w->SetFrameEffectDuration(cEffectFadeSeconds);
    w->AssignControl(&lView);
    w->SetAutoCapture(true);
    w->SetTagString(dn);
    FDDManagerForTab->AddControl(w);
    FTabWrappers.AddOrSetValue(dn, w);
    FTabItems.AddOrSetValue(dn, item);
    // A lone tab is selected even when the caller did not ask for it, so that the control does not
    // stay on the tiled page.
    if (lActivate || FTabItems.GetCount() == 1) FTabControl->SetActiveTab(item);
}

TFrameEffectableControlWrapper* TFrameVideo::GetTabWrapper(const String& lUserDN) const {
    TFrameEffectableControlWrapper* w = nullptr;
    FTabWrappers.TryGetValue(lUserDN, w);
    return w;
}

// Undoes AddToTab. A tile without a tab is left alone, so callers such as Float and Remove need
// not know where the tile was docked. Afterwards the tile has no parent and full opacity, and
// still belongs to FViews.
void TFrameVideo::RemoveFromTab(TVideoView& lView) {
    TvxClosableTabItem* item = GetTabItem(lView.GetUserDN());
    if (!item) return;
    if (TFrameEffectableControlWrapper* w = GetTabWrapper(lView.GetUserDN())) {
        FDDManagerForTab->RemoveControl(w);
        // Forgotten before the release, so that EndTabFrame does not work on a wrapper that is
        // being dismantled.
        if (FEffectedTabContentsWrapper.Get() == w) FEffectedTabContentsWrapper = nullptr;
        FTabWrappers.Remove(lView.GetUserDN());
        // The wrapper gives up the tile before it is released, so the tile does not go with it.
        w->UnAssignControl();
        w->SetParent(nullptr);
        w->Release();
    }
    FTabItems.Remove(lView.GetUserDN());
    // Noted before the item leaves, because taking a tab out can move the selection. It is
    // restored at the end unless the removed tab was itself the selected one.
    TTabItem* active = FTabControl->GetActiveTab();
    lView.SetParent(nullptr);
    lView.SetOpacity(1);
    item->SetParent(nullptr);
    item->Release();
    if (active != item && active) FTabControl->SetActiveTab(active);
}

// Without a scene the point cannot be converted, and it then counts as outside.
bool TFrameVideo::InsideTabArea(const TPointF& lScreenPoint) const {
    return FTabControl->GetScene() && FTabControl->GetLocalRect().Contains(FTabControl->ScreenToLocal(lScreenPoint));
}

// The hover frame goes at once, instead of fading for 0.2 seconds into the drag.
void TFrameVideo::TabDragStart(TObject*, TControl*, const TRectF&, const TPointF&) {
    Guarded(this, u"FDDManagerForTabDragStart", [&] { EndTabFrame(true); });
}

void TFrameVideo::TabDrag(TObject*, TControl*, const TRectF&, const TPointF& lPoint) {
    Guarded(this, u"FDDManagerForTabDrag", [&] {
        // Over the tabs the dragged picture is fainter, which hints that letting go there returns
        // it and letting go outside floats it.
        const bool inside = InsideTabArea(lPoint);
        const float alpha = inside ? cDraggedFocusOpacityInContainer : cDraggedFocusOpacityOutContainer;
        const int a = std::min(255, int(alpha * 255));
        FDDManagerForTab->SetOpacityOnDrag(inside ? cDraggedOpacityInContainer : cDraggedOpacityOutContainer);
        // Keeps the colour and replaces its alpha byte: inside, 0.8 * 255 gives 204, or 0xCC, so
        // the frame becomes 0xCC3399FF; outside it is 0xFF3399FF.
        FDDManagerForTab->SetFrameColorOnDrag((cDraggedFocusBorderColor & 0x00FFFFFF) | (TAlphaColor(a) << 24));
    });
}

void TFrameVideo::TabDragEnd(TObject*, TControl* lControl, const TRectF& lScreenRect, const TPointF& lPoint,
                             bool& lReturnAnimation) {
    // A release over the tab area sends the tile back to its tab with an animation. A release
    // anywhere else takes it out of the tab and opens a window at the place where the dragged
    // picture was dropped.
    Guarded(this, u"FDDManagerForTabDragEnd", [&] {
        auto* w = dynamic_cast<TFrameEffectableControlWrapper*>(lControl);
        TVideoView* v = w ? ViewOf(w->GetControl()) : nullptr;
        if (!v) return;
        if (InsideTabArea(lPoint)) {
            v->SetOpacity(1);
            lReturnAnimation = true;
            return;
        }
        FDDManagerForTab->RemoveControl(w);
        TvxClosableTabItem* item = GetTabItem(v->GetUserDN());
        const int count = FTabControl->GetTabCount();
        // If the dragged tab is selected and is the last one, the tab before it is selected first,
        // because no later tab could take its place. With 4 tabs, dragging index 3 selects index
        // 2.
        if (item && FTabControl->GetActiveTab() == item && count > 1 && FTabControl->GetTab(count - 1) == item)
            FTabControl->SetActiveTab(FTabControl->GetTab(count - 2));
        RemoveFromTab(*v);
        FloatAt(*v, TRect{int32_t(lScreenRect.Left), int32_t(lScreenRect.Top), int32_t(lScreenRect.Right),
                          int32_t(lScreenRect.Bottom)});
        // The tile is in FForms by now, so this arranges what remains, or does nothing if it was
        // the last docked one.
        UpdateLayout();
    });
}

// Switches off the frame of the wrapper last entered, if it still exists, and forgets it. lAtOnce
// sets the duration to 0; TabMouseEnter sets it back for the next hover.
void TFrameVideo::EndTabFrame(bool lAtOnce) {
    if (TFrameEffectableControlWrapper* w = FEffectedTabContentsWrapper.Get()) {
        w->SetFrameEffectDuration(lAtOnce ? 0 : cEffectFadeSeconds);
        w->SetEnableFrameEffect(false);
    }
    FEffectedTabContentsWrapper = nullptr;
}

void TFrameVideo::TabMouseEnter(TObject*, TControl* lControl) {
    Guarded(this, u"FDDManagerForTabMouseEnter", [&] {
        auto* w = dynamic_cast<TFrameEffectableControlWrapper*>(lControl);
        if (!w) return;
        // Entering one wrapper ends the frame of another, so that two are not lit even if the
        // leave event comes late or not at all.
        if (FEffectedTabContentsWrapper.Get() != w) EndTabFrame(false);
        w->SetFrameEffectDuration(cEffectFadeSeconds);
        w->SetEnableFrameEffect(true);
        FEffectedTabContentsWrapper = w;
    });
}

void TFrameVideo::TabMouseLeave(TObject*, TControl*) {
    Guarded(this, u"FDDManagerForTabMouseLeave", [&] { EndTabFrame(false); });
}

void TFrameVideo::EnterTabs() {
    TvxDragableContainer& c = *FDragableContainer;
    // Unhooked while the tiles move out. Otherwise a position change reported on the way would let
    // ContainerPositionChange make whichever tile is first at that moment the main user.
    c.OnDragContainerStart = nullptr;
    c.OnControlExchange = nullptr;
    c.OnChangeControlPosition = nullptr;
    // Takes entry 0 each time, so the tabs keep the container's order. The entry is removed even
    // when no tile matches its DN, since the loop ends only once the list is empty.
    while (c.GetBounds().GetCount() > 0) {
        const String dn = c.GetBounds().Get(0);
        TVideoView* v = GetView(dn);
        c.RemoveControl(dn);
        if (v) AddToTab(*v, false);
    }
    c.OnDragContainerStart = MakeMethod(this, &TFrameVideo::ContainerDragStart);
    c.OnControlExchange = MakeMethod(this, &TFrameVideo::ContainerExchange);
    c.OnChangeControlPosition = MakeMethod(this, &TFrameVideo::ContainerPositionChange);
    FTabItemForTiledLayout->SetVisible(false);
    FTabControl->SetTabPosition(TTabPosition::Top);
    FTabControl->GetMargins().SetTop(0);
}

void TFrameVideo::LeaveTabs() {
    // Walks a copy, because RemoveFromTab erases from FTabItems. The tile leaves its tab before it
    // joins the container, so it is not in both.
    for (const auto& [dn, item] : FTabItems.ToArray())
        if (TVideoView* v = GetView(dn)) {
            RemoveFromTab(*v);
            AddToContainer(*v);
        }
    // Drops entries whose DN no longer has a tile, which the loop passed over.
    FTabItems.Clear();
    FTabItemForTiledLayout->SetVisible(true);
    FTabControl->SetTabPosition(TTabPosition::None);
    FTabControl->SetActiveTab(FTabItemForTiledLayout);
    FTabControl->GetMargins().SetTop(-4);
}

// Gives the container the calculator for the present style. The style from the logic and the
// effective one are both kept: they differ in conversation, where the effective one picks the
// layout and the real one the rule for the main user.
void TFrameVideo::ContainerRelayout() {
    IVideoViewsLogic& logic = VideoViewsLogic();
    const TVideoStyle style = logic.GetStyle();
    const TVideoStyle effective = GetEffectiveStyle();
    TFittedLayoutCalculator* calculator = nullptr;
    TSplitterCalculator* splitter = nullptr;
    TLayoutOption* option = nullptr;
    FVideoLayout->GetCalculator(effective, calculator, splitter, option);
    const double ratio = TVideoLayout::GetVideosAspectRatio(FAspectRatio);
    const int32_t border = effective == vsPIP ? VideoBorderSizePIP : VideoBorderSize;
    if (effective == vsPIP || effective == vsComposition) {
        // These two layouts need the main user's tile as the first entry, so the order is put
        // right before the layout is worked out.
        String main = logic.GetMainUserDN();
        const String me = logic.GetMyDN();
        // In conversation the other side should be the large picture. If the main user is oneself,
        // the first other user whose video is docked takes over; if there is none, the main user
        // stays.
        if (style == vsConversation && SameText(main, me))
            for (const String& dn : logic.GetDNs())
                if (!SameText(dn, me) && logic.IsVideoFloatEnable(dn)) {
                    logic.ChangeVideoUserDN(dn);
                    // The local copy was read before the change, and the exchange below has to use
                    // the new DN.
                    main = dn;
                    break;
                }
        const IReadOnlyBoundsList& entries = FDragableContainer->GetBounds();
        // A main user who floats has no entry, and IndexOf then fails the test, so the order stays
        // as it is.
        if (entries.GetCount() > 0 && entries.Get(0) != main && entries.IndexOf(main) > 0)
            FDragableContainer->ExchangeForFirstControl(main);
    }
    // Remembers the last such layout chosen outright, which ViewMouseUp returns to after a double
    // click in best fit. Conversation is left out, since its picture in picture is only derived.
    if (style == vsPIP || style == vsComposition) FLastLayoutForDoubleClick = style;
    FDragableContainer->ChangeLayout(calculator, splitter, ratio, border, option);
}

// Sizes just the selected tab's tile; the others get their size when TabControlChange runs for
// them. When the tiled page is the selected one, it lays out the container instead.
void TFrameVideo::TabRelayout() {
    TTabItem* active = FTabControl->GetActiveTab();
    if (!active && FTabControl->GetTabCount() > 0) {
        active = FTabControl->GetTab(0);
        FTabControl->SetActiveTab(active);
    }
    if (active && active != FTabItemForTiledLayout) {
        FTabItemForTiledLayout->SetVisible(false);
        FTabControl->SetTabPosition(TTabPosition::Top);
        FTabControl->GetMargins().SetTop(0);
        const String dn = active->GetTagString();
        TFrameEffectableControlWrapper* w = GetTabWrapper(dn);
        // A tab without a wrapper has nothing to size.
        if (!w) return;
        double ratio = TVideoLayout::GetVideosAspectRatio(FAspectRatio);
        // For the original ratio each user's own video decides; the other settings give a fixed
        // ratio for all.
        if (FAspectRatio == vaOriginal) ratio = VideoViewsLogic().GetUserVideoAspectRatio(dn);
        // Without a ratio (no frame yet) the tile takes no room.
        const TRectF page = FTabControl->GetPageRect();
        const TSize s = TabFitSize(int32_t(page.Width()), int32_t(page.Height()), ratio);
        w->SetSize(float(s.cx), float(s.cy));
        return;
    }
    FTabItemForTiledLayout->SetVisible(true);
    ContainerRelayout();
}

// The largest size of ratio lRatio (width over height) that fits the given room. It tries the full
// height first: 640 by 480 at 16:9 would need a width of 853, so it takes 640 and a height of 360.
// 1280 by 480 at 4:3 fits at once, as 640 by 480.
TSize TFrameVideo::TabFitSize(int32_t lWidth, int32_t lHeight, double lRatio) {
    if (lRatio <= 0) return {0, 0};
    // Rounding to the nearest, ties to even.
    int32_t w = int32_t(std::nearbyint(lHeight * lRatio)), h = lHeight;
    if (w > lWidth) {
        w = lWidth;
        h = int32_t(std::nearbyint(lWidth / lRatio));
    }
    return {w, h};
}

// The size box is of use only when a small picture is shown: in picture in picture with at least
// two docked tiles, or in conversation when GetEffectiveStyle arrives at the same layout with two.
// Its conditions have to stay in step with that method.
void TFrameVideo::ApplySizeBoxRule() {
    const TVideoStyle style = VideoViewsLogic().GetStyle();
    const int docked = GetDockedCount();
    ComboBoxSize->SetVisible((style == vsPIP && docked > 1) ||
                             (style == vsConversation && docked == 2 && MyVideoDocked()));
}

// To be called after any change to FForms or FViews that can dock the first tile or float the
// last. The panel is raised because other children of the base panel may lie above it.
void TFrameVideo::ApplyAllFloatedRule() {
    const bool all = IsAllFloated();
    ViewForFloateAll->SetVisible(all);
    if (all) ViewForFloateAll->BringToFront();
}

// ---------------------------------------------------------------- IContainerOfFloatableVideo

void TFrameVideo::Remove(TControl* lControl) {
    // Takes a tile out of wherever it is, without deleting it. The lookup and the erasing happen
    // under one lock, so of two calls for the same tile only the first goes on.
    Guarded(this, u"Remove", [&] {
        TThread::Synchronize(nullptr, [&] {
            FViews.Lock();
            TVideoView* v = ViewOf(lControl);
            if (v) FViews.Remove(v->GetUserDN());
            // Released before the container is entered, since it calls back into the tile lookup
            // under a lock of its own.
            FViews.Unlock();
            if (!v) return;
            const String dn = v->GetUserDN();
            if (TvxSamplingFloatedForm* f = GetFloatingForm(dn)) {
                // The order matters: with the entry gone, FormClose no longer recognises the
                // window and does not dock the tile again, and with the control reset, the window
                // closes without the tile.
                FForms.Remove(dn);
                f->ResetControl();
                f->Close();
            }
            FDragableContainer->RemoveControl(dn);
            RemoveFromTab(*v);
            v->SetParent(nullptr);
        });
    });
}

bool TFrameVideo::IsFloat(TControl* lControl) {
    return Guarded(this, u"IsFloat", false, [&] {
        const TVideoView* v = ViewOf(lControl);
        return v && GetFloatingForm(v->GetUserDN()) != nullptr;
    });
}

bool TFrameVideo::IsVideoVisible(TControl* lControl) {
    return Guarded(this, u"IsVideoVisible", false, [&] {
        TVideoView* v = ViewOf(lControl);
        if (!v) return false;
        // Being hidden while docked does not apply to a tile in its own window. Among the tabs
        // only the selected one counts as visible, and a floating tile has no tab, so it falls
        // through to true.
        const bool floating = GetFloatingForm(v->GetUserDN()) != nullptr;
        if (!floating && VideoViewsLogic().IsDockedVideoHidden()) return false;
        if (TvxClosableTabItem* t = GetTabItem(v->GetUserDN())) return t->GetIsSelected();
        return true;
    });
}

void TFrameVideo::UpdateSourceSize(TControl* lControl, int32_t lSourceWidth, int32_t lSourceHeight) {
    Guarded(this, u"UpdateSourceSize", [&] {
        TThread::Synchronize(nullptr, [&] {
            TVideoView* v = ViewOf(lControl);
            if (!v) return;
            // In tabs the ratio is read from the logic again, so the new size itself is not passed
            // on; the container wants it for its own calculation.
            if (VideoViewsLogic().GetStyle() == vsTabs)
                TabRelayout();
            else
                FDragableContainer->UpdateControlSourceSize(v->GetUserDN(), lSourceWidth, lSourceHeight);
        });
    });
}

void TFrameVideo::UpdateUserCN(TControl* lControl, const String& lUserCN) {
    Guarded(this, u"UpdateUserCN", [&] {
        TThread::Synchronize(nullptr, [&] {
            TVideoView* v = ViewOf(lControl);
            // Only a tab's caption is kept up to date here, so the other styles have nothing to
            // do. The leading space matches the one AddToTab puts before the name.
            if (VideoViewsLogic().GetStyle() != vsTabs || !v) return;
            if (TvxClosableTabItem* t = GetTabItem(v->GetUserDN())) t->SetText(u" " + lUserCN);
        });
    });
}

int32_t TFrameVideo::GetVideoCanvasCount() {
    return Guarded(this, u"GetVideoCanvasCount", 0, [&] {
        // In tabs a single docked tile shows at a time, so the count is the windows plus one: 2
        // windows and 5 tabs give 3. In the other styles all tiles count.
        if (VideoViewsLogic().GetStyle() == vsTabs) return FForms.GetCount() + 1;
        FViews.Lock();
        const int n = FViews.GetCount();
        FViews.Unlock();
        return n;
    });
}

// ---------------------------------------------------------------- floating

TRect TFrameVideo::ClientRectToFormRect(const TRect& ClientRect, TCommonCustomForm& lForm) {
    // This layer's form bounds are its client area's, so the frame adds nothing unless the form says so.
    const int cw = lForm.GetClientWidth(), ch = lForm.GetClientHeight();
    const int fw = lForm.GetWidth(), fh = lForm.GetHeight();
    // The side border is half the extra width, and the bottom is taken to be as thick; the rest of
    // the extra height is the caption. For a 116 by 139 form with a 100 by 100 client area, b is 8
    // and the top moves up by 31, so a 400 by 300 client at (50, 60) gives a form from (42, 29) to
    // (458, 368).
    const int b = (fw - cw) / 2;
    const int left = ClientRect.Left - b, top = ClientRect.Top + ch + b - fh;
    return TRect{left, top, left + ClientRect.Width() + 2 * b, top + fh + ClientRect.Height() - ch};
}

// Two jobs: a docked tile is taken out of its place and gets a window, while for a tile that
// already floats the window is moved to the bounds.
void TFrameVideo::Float(TControl* lControl, bool, const TRect& lBounds) {
    Guarded(this, u"Float", [&] {
        TThread::Synchronize(nullptr, [&] {
            TVideoView* v = ViewOf(lControl);
            if (!v) return;
            const String dn = v->GetUserDN();
            TvxSamplingFloatedForm* f = GetFloatingForm(dn);
            if (!f) {
                FDragableContainer->RemoveControl(dn);
                RemoveFromTab(*v);
                FloatAt(*v, lBounds);
                return;
            }
            // A window marked as not following the layout keeps its place. ContainerDropout and
            // DoVideoFloatAll set the mark, and CloseFloatingForm clears it.
            if (VideoViewsLogic().IsExcludeFollowLayout(dn)) return;
            // Both edges have to be below the limit, so a window that is far off to one side only
            // is still placed normally.
            if (lBounds.Left < cMinimisedBound && lBounds.Top < cMinimisedBound) {
                f->SetWindowState(wsMinimized);
                return;
            }
            // Back to normal first, so the bounds apply to a window that had been minimised.
            f->SetWindowState(wsNormal);
            const TRect r = ClientRectToFormRect(lBounds, *f);
            f->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        });
    });
}

// Closing the window is enough: FormClose moves the tile back and updates the logic.
void TFrameVideo::Dock(TControl* lControl) {
    Guarded(this, u"Dock", [&] {
        TThread::Synchronize(nullptr, [&] {
            TVideoView* v = ViewOf(lControl);
            if (TvxSamplingFloatedForm* f = v ? GetFloatingForm(v->GetUserDN()) : nullptr) f->Close();
        });
    });
}

// Opens a window for a tile and enters it in FForms. The caller has already taken the tile out of
// the container and its tab, and must not call this for a DN that has a window.
void TFrameVideo::FloatAt(TVideoView& lView, const TRect& lBounds) {
    const String dn = lView.GetUserDN();
    auto* f = new TvxSamplingFloatedForm(this);
    f->SetFormStyle(TFormStyle::StayOnTop);
    f->SetPosition(TFormPosition::Designed);
    f->SetKeepOriginalSizeOnReset(true);
    f->SetCaption(lView.GetUserCN());
    f->SetTagString(dn);
    f->OnClose = MakeMethod(this, &TFrameVideo::FormClose);
    f->OnMoveStart = MakeMethod(this, &TFrameVideo::FormMoveStart);
    f->OnMove = MakeMethod(this, &TFrameVideo::FormMove);
    f->OnMoveEnd = MakeMethod(this, &TFrameVideo::FormMoveEnd);
    f->SetOnSample(MakeMethod(this, &TFrameVideo::FormSample));
    // Entered before the window is shown and before the logic is told, so that handlers called
    // from there already find the tile floating.
    FForms.Add(dn, f);
    lView.SetVisible(true);
    // The tile takes the client size before it goes into the window. Empty bounds leave its size
    // alone, and the window then gets at least 1 by 1 below.
    if (lBounds.Width() > 0 && lBounds.Height() > 0) lView.SetSize(float(lBounds.Width()), float(lBounds.Height()));
    f->SetControl(&lView);
    const TRect r = ClientRectToFormRect(lBounds, *f);
    f->SetBounds(r.Left, r.Top, std::max(1, r.Width()), std::max(1, r.Height()));
    f->Show();
    VideoViewsLogic().SetVideoFloat(dn, &lView);
    ApplyAllFloatedRule();
}

void TFrameVideo::DoVideoFloatAll() {
    Guarded(this, u"DoVideoFloatAll", [&] {
        IVideoViewsLogic& logic = VideoViewsLogic();
        // Marked before any window opens, so that Float does not move the new windows to bounds
        // from the shared layout.
        for (const String& dn : logic.GetDNs())
            logic.SetExcludeFollowLayout(dn, true);
        // The tiles in their order, gathered under FViews; floating them enters the container, which is
        // never done while FViews is held (the container calls back into the tile lookup under its lock).
        std::vector<String> dns;
        const IReadOnlyBoundsList& entries = FDragableContainer->GetBounds();
        for (int i = 0; i < entries.GetCount(); ++i)
            dns.push_back(entries.Get(i));
        // The container's tiles come first, then the tabs'. The tiled page is in this walk too but
        // names no user, so the lookup below drops it.
        for (int i = 0; i < FTabControl->GetTabCount(); ++i)
            dns.push_back(FTabControl->GetTab(i)->GetTagString());
        std::vector<TVideoView*> order;
        FViews.Lock();
        for (const String& dn : dns)
            if (TVideoView* v = GetView(dn)) order.push_back(v);
        FViews.Unlock();
        const TPointF origin = LocalToScreen({0, 0});
        int k = 0;
        for (TVideoView* v : order) {
            // Skipped before k is raised, so windows that were already open leave no gap in the
            // cascade. The third window opened here has k at 2 and lands 40 pixels right and down
            // from the origin.
            if (GetFloatingForm(v->GetUserDN())) continue;
            const int w = std::max(1, int(v->GetWidth())), h = std::max(1, int(v->GetHeight()));
            const int l = int(origin.X) + cCascadeStep * k, t = int(origin.Y) + cCascadeStep * k;
            ++k;
            FDragableContainer->RemoveControl(v->GetUserDN());
            RemoveFromTab(*v);
            FloatAt(*v, TRect{l, t, l + w, t + h});
        }
        ApplyAllFloatedRule();
    });
}

void TFrameVideo::DoVideoDockAll() {
    Guarded(this, u"DoVideoDockAll", [&] {
        while (FForms.GetCount() > 0) {
            // A copy of the entry, because closing changes FForms. After the close only the DN is
            // used, as the window may be gone.
            const auto first = FForms.ToArray().front();
            first.second->Close();
            // A window whose close did not let it go would come round again.
            FForms.Remove(first.first);
            VideoViewsLogic().SetVideoDock(first.first);
        }
        ApplyAllFloatedRule();
    });
}

// The shared part of docking from a window: the window is struck off, gives up the tile and loses
// its handlers, and the logic is told. Placing the tile is left to the caller, as is closing the
// window. The caller needs the tile's pointer beforehand, since the form no longer has it
// afterwards.
void TFrameVideo::CloseFloatingForm(TvxFloatedForm& lForm, bool lAnimate) {
    const String dn = lForm.GetTagString();
    auto* view = dynamic_cast<TVideoView*>(lForm.GetControl());
    IVideoViewsLogic& logic = VideoViewsLogic();
    logic.SetExcludeFollowLayout(dn, false);
    // Done before the tile is placed again; otherwise UpdateLayout could still find everything
    // floating and skip the layout.
    FForms.Remove(dn);
    if (lAnimate && view) {
        // The window keeps the tile's picture while it slides to the tile's slot.
        std::unique_ptr<TBitmap> b = MakeControlScreenshot(*view);
        auto* shot = new TImage(&lForm);
        shot->SetParent(&lForm);
        shot->SetAlign(TAlignLayout::Client);
        if (b) shot->GetBitmap().Assign(*b);
    }
    lForm.ResetControl();
    // The window may live on for its closing slide, and its movement then must not reach the
    // docking code.
    lForm.OnMoveStart = nullptr;
    lForm.OnMove = nullptr;
    lForm.OnMoveEnd = nullptr;
    if (auto* s = dynamic_cast<TvxSamplingFloatedForm*>(&lForm)) s->SetOnSample(nullptr);
    logic.SetVideoDock(dn);
}

// Docks the tile when its window closes, by the user or through Dock. The tile is put in its new
// place first, which gives the target, and then the emptied window slides there with a picture of
// it.
void TFrameVideo::FormClose(TObject* Sender, TCloseAction& Action) {
    // The plain outcome: each early return below leaves the window to be freed by the close.
    Action = caFree;
    Guarded(this, u"FormClose", [&] {
        auto* form = dynamic_cast<TvxSamplingFloatedForm*>(Sender);
        if (!form) return;
        const String dn = form->GetTagString();
        // A window already struck from FForms, as Remove does before closing, is not docked again.
        if (GetFloatingForm(dn) != form) return;
        auto* view = dynamic_cast<TVideoView*>(form->GetControl());
        if (!view) {
            FForms.Remove(dn);
            return;
        }
        CloseFloatingForm(*form, true);
        const TVideoStyle style = VideoViewsLogic().GetStyle();
        TPointF target;
        bool animate = false;
        if (IsContainerStyle(style)) {
            AddToContainer(*view);
            // Laid out before the bounds are read, so the target is the tile's new slot and not an
            // old place.
            UpdateLayout();
            TLayoutBounds* b = nullptr;
            if (FDragableContainer->GetBounds().TryGetBounds(dn, b)) {
                target = FDragableContainer->LocalToScreen(
                    {float(b->GetTargetBounds().Left), float(b->GetTargetBounds().Top)});
                animate = true;
            }
        } else if (style == vsTabs) {
            AddToTab(*view, true);
            target = view->LocalToScreen({0, 0});
            animate = true;
        }
        ApplyAllFloatedRule();
        // Without a target or a duration the tile simply appears in its place and the window goes
        // at once.
        if (!animate || EffectMovingDuration <= 0) return;
        // The window slides the tile's picture to its slot; the tile shows once it is there.
        view->SetVisible(false);
        form->SetBorderStyle(TFormBorderStyle::None);
        TvxMovingAnimation* a = TvxMovingAnimation::CreateAnimation(form);
        a->SetStartValue(RectF(form->GetBounds()));
        a->SetStopValue(TRectF(target, float(form->GetWidth()), float(form->GetHeight())));
        a->Duration = EffectMovingDuration;
        a->Interpolation = TInterpolationType::Sinusoidal;
        // The tile may be removed during the slide. The weak reference covers its deletion, and
        // the comparison with GetView covers a tile taken out of FViews or replaced under the same
        // DN.
        TWeak<TVideoView> weakView(view);
        a->OnFinish = [this, weakView, dn, form](TObject*) {
            if (TVideoView* v = weakView.Get(); v && GetView(dn) == v) v->SetVisible(true);
            form->Release();
        };
        a->Start();
        // Keeps the window alive for the slide; OnFinish releases it.
        Action = caNone;
    });
}

void TFrameVideo::FormMoveStart(TCommonCustomForm*, const TPointF&) {
    Guarded(this, u"FormMoveStart", [&] {
        // Without a callback the container is told of the position alone; a drop can come only
        // from FormMoveEnd.
        if (IsContainerStyle(VideoViewsLogic().GetStyle()))
            FDragableContainer->OuterControlMove(MousePos(), nullptr, nullptr);
    });
}

void TFrameVideo::FormMove(TCommonCustomForm*, const TPointF&) {
    Guarded(this, u"FormMove", [&] {
        const TPointF mouse = MousePos();
        const TVideoStyle style = VideoViewsLogic().GetStyle();
        bool sign = false;
        if (IsContainerStyle(style)) {
            FDragableContainer->OuterControlMove(mouse, nullptr, nullptr);
            // The docking sign is for an area with no docked tile, and only while the mouse is
            // over a spot where the window could go in.
            sign = IsAllFloated() && FDragableContainer->FindInsertPosForOuter(mouse) >= 0;
        } else if (style == vsTabs) {
            sign = IsAllFloated() && FTabControl->GetLocalRect().Contains(FTabControl->ScreenToLocal(mouse));
        }
        // Runs on every move, but FadeSign ignores the call while the sign is partly faded, so a
        // fade under way is not started over.
        FadeSign(*RectangleDockingSign, sign, false);
    });
}

void TFrameVideo::FormMoveEnd(TCommonCustomForm* Sender, const TPointF&) {
    Guarded(this, u"FormMoveEnd", [&] {
        const TPointF mouse = MousePos();
        const TVideoStyle style = VideoViewsLogic().GetStyle();
        auto* form = dynamic_cast<TvxSamplingFloatedForm*>(Sender);
        // A window whose release was not seen stays where it is: the mouse is on the next window by now.
        const bool unseen = form && form->GetEndedUnseen();
        // Ends the move for the container without a callback, so nothing is dropped in.
        if (IsContainerStyle(style) && unseen) {
            FDragableContainer->OuterControlMove(mouse, nullptr, nullptr);
        } else if (IsContainerStyle(style)) {
            FDragableContainer->OuterControlMove(
                mouse,
                [this](bool, TObject* lUserData, bool& DoDropIn, TControl*& DropedInControl, String& DropedInDN) {
                    // Refuses first, so that the early returns below leave the window as it is.
                    DoDropIn = false;
                    auto* f = dynamic_cast<TvxSamplingFloatedForm*>(lUserData);
                    if (!f || GetFloatingForm(f->GetTagString()) != f) return;
                    auto* view = dynamic_cast<TVideoView*>(f->GetControl());
                    if (!view) return;
                    const String dn = f->GetTagString();
                    CloseFloatingForm(*f, false);
                    // Cleared before the close, because FormClose would otherwise dock the tile by
                    // its own route. Here the container puts it in at the drop position.
                    f->OnClose = nullptr;
                    f->Close();
                    f->Release();
                    // The same preparation as in AddToContainer, but without AddControl: the
                    // container takes the tile from DropedInControl and DropedInDN.
                    view->SetAlign(TAlignLayout::None);
                    view->OnDblClick = MakeMethod(this, &TFrameVideo::ViewDblClick);
                    view->OnMouseUp = MakeMethod(this, &TFrameVideo::ViewMouseUp);
                    view->SetVisible(true);
                    // Lets the tile in only if it is still the registered one for its DN.
                    DoDropIn = GetView(dn) == view;
                    DropedInControl = view;
                    DropedInDN = dn;
                },
                form);
            // The callback may have released the window, so form is not to be used from here on.
            UpdateLayout();
        } else if (style == vsTabs && form && !unseen &&
                   FTabControl->GetLocalRect().Contains(FTabControl->ScreenToLocal(mouse))) {
            form->Close();
        }
        // Fades out from the present opacity, because the move can end while the sign is still
        // fading in.
        FadeSign(*RectangleDockingSign, false, true);
        ApplyAllFloatedRule();
    });
}

void TFrameVideo::FormSample(TObject* Sender) {
    Guarded(this, u"FormSample", [&] {
        auto* form = dynamic_cast<TvxSamplingFloatedForm*>(Sender);
        if (!form) return;
        // The lookup is done under the lock and the call to the logic after it, so the logic is
        // not entered with FViews held.
        FViews.Lock();
        TVideoView* v = nullptr;
        FViews.TryGetValue(form->GetTagString(), v);
        FViews.Unlock();
        if (v) VideoViewsLogic().SetVideoBounds(form->GetTagString(), v);
    });
}

// Fades a sign in or out. lFromCurrent chooses between starting at the present opacity, for events
// that must take effect, and starting only from a settled sign, for events that repeat.
void TFrameVideo::FadeSign(TRectangle& lSign, bool lShow, bool lFromCurrent) {
    const float opacity = lSign.GetOpacity();
    // Without lFromCurrent a fade starts only from a sign fully out (in) or fully in (out).
    if (!lFromCurrent && (lShow ? opacity > 0 : opacity < 1)) return;
    // Stops earlier fades where they are, so two animations do not pull at the same opacity.
    for (TFmxObject* child : lSign.GetChildren())
        if (auto* running = dynamic_cast<TFloatAnimation*>(child)) running->StopAtCurrent();
    auto* a = new TFloatAnimation(&lSign);
    a->SetParent(&lSign);
    a->PropertyName = u"Opacity";
    a->Duration = cSignFadeSeconds;
    a->Delay = lShow ? 0 : cSignFadeSeconds;
    // From a settled sign the start is already one step in, 0.1 or 0.9, so the repeated calls from
    // FormMove see a sign in motion and return.
    a->StartValue = lFromCurrent ? opacity : (lShow ? 0.1f : 0.9f);
    a->StopValue = lShow ? 1.f : 0.f;
    // Freed once finished, unless the sign went first and took it along.
    a->OnFinish = [a](TObject*) {
        // Put off because OnFinish is called by the animation itself, which must not be deleted
        // while still running. Deleting null does nothing, which covers a sign that went first.
        TThread::ForceQueue(nullptr, [weak = TWeak<TFloatAnimation>(a)] { delete weak.Get(); });
    };
    lSign.BringToFront();
    a->Start();
}

void TFrameVideo::FrameMouseEnter(TObject*) {
    Guarded(this, u"FrameMouseEnter", [&] { FadeSign(*RectangleFloatintSign, true, false); });
}

void TFrameVideo::FrameMouseLeave(TObject*) {
    Guarded(this, u"FrameMouseLeave", [&] { FadeSign(*RectangleFloatintSign, false, true); });
}

// ---------------------------------------------------------------- double click and the container

void TFrameVideo::ViewDblClick(TObject* Sender) {
    // Only notes the tile; ViewMouseUp acts on the release. If the press turns into a drag,
    // ContainerDragStart clears the note and the layout stays.
    if (TVideoView* v = ViewOf(dynamic_cast<TControl*>(Sender))) FDblClickUserDN = v->GetUserDN();
}

// Asks the logic only for a real change and keeps the main user.
void TFrameVideo::SwitchStyle(TVideoStyle lStyle) {
    IVideoViewsLogic& logic = VideoViewsLogic();
    if (logic.GetStyle() != lStyle) logic.ChangeVideoStyle(lStyle, logic.GetMainUserDN());
}

// Brings a tile to the front of the container and then makes its user the main one. lByExchange
// swaps it with the first tile; otherwise it moves to position 0. A user who is already main is
// left alone.
void TFrameVideo::MakeMainUser(const String& lUserDN, bool lByExchange) {
    IVideoViewsLogic& logic = VideoViewsLogic();
    if (SameText(logic.GetMainUserDN(), lUserDN)) return;
    if (lByExchange)
        FDragableContainer->ExchangeForFirstControl(lUserDN);
    else
        FDragableContainer->MoveControl(lUserDN, 0);
    logic.ChangeVideoUserDN(lUserDN);
}

void TFrameVideo::ViewMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
    Guarded(this, u"ViewMouseUp", [&] {
        if (FDblClickUserDN.empty()) return;
        // Copied and cleared before anything else, so one double click acts once, even if a step
        // below fails.
        const String dn = FDblClickUserDN;
        FDblClickUserDN.clear();
        IVideoViewsLogic& logic = VideoViewsLogic();
        // From best fit a double click enlarges the tile: back to the last large-picture layout,
        // with this user as the main one.
        const auto asBestFit = [&] {
            SwitchStyle(FLastLayoutForDoubleClick);
            MakeMainUser(dn, false);
        };
        switch (logic.GetStyle()) {
        case vsPIP:
        case vsComposition:
            // Double-clicking the large picture goes back to best fit; double-clicking a small one
            // makes it the large one.
            if (SameText(dn, logic.GetMainUserDN()))
                SwitchStyle(vsBestFit);
            else
                MakeMainUser(dn, true);
            break;
        case vsBestFit:
            asBestFit();
            break;
        case vsConversation: {
            // Follows the cases of GetEffectiveStyle. A single tile goes to best fit. Where
            // conversation looks like best fit, the tile is enlarged as there. With two tiles
            // including one's own, clicking one's own makes it large in real picture in picture,
            // since conversation would put the other side back, and clicking the other goes to
            // best fit.
            const int docked = GetDockedCount();
            if (docked <= 1)
                SwitchStyle(vsBestFit);
            else if (docked > 2 || !MyVideoDocked())
                asBestFit();
            else if (SameText(dn, logic.GetMyDN())) {
                SwitchStyle(vsPIP);
                MakeMainUser(dn, true);
            } else
                SwitchStyle(vsBestFit);
            break;
        }
        default:
            return;
        }
        UpdateLayout();
    });
}

void TFrameVideo::ContainerDropout(TObject*, TControl* lControl, const TRectF& lRect, const TPointF&) {
    Guarded(this, u"ContainerDropout", [&] {
        TVideoView* v = ViewOf(lControl);
        if (!v) return;
        // The user has placed this window by hand, so Float must not move it to the shared
        // layout's bounds.
        VideoViewsLogic().SetExcludeFollowLayout(v->GetUserDN(), true);
        FDragableContainer->RemoveControl(v->GetUserDN());
        FloatAt(*v, TRect{int32_t(lRect.Left), int32_t(lRect.Top), int32_t(lRect.Right), int32_t(lRect.Bottom)});
        UpdateLayout();
    });
}

void TFrameVideo::ContainerDragStart(TObject*) {
    FDblClickUserDN.clear();
}

void TFrameVideo::ContainerExchange(TObject*, const String&, const String&) {
    Guarded(this, u"ContainerExchange", [&] {
        // In conversation ContainerRelayout would make the other side the main user again and undo
        // an exchange made by hand, so the style becomes picture in picture, which keeps it.
        if (VideoViewsLogic().GetStyle() == vsConversation) SwitchStyle(vsPIP);
    });
}

void TFrameVideo::ContainerPositionChange(TObject*) {
    Guarded(this, u"ContainerPositionChange", [&] {
        const IReadOnlyBoundsList& entries = FDragableContainer->GetBounds();
        // An empty container says nothing about the main user. Otherwise the first tile decides,
        // and the logic hears of it only when it differs, which stops the change from echoing back
        // and forth.
        if (entries.GetCount() == 0) return;
        const String first = entries.Get(0);
        if (!SameText(first, VideoViewsLogic().GetMainUserDN()) && GetView(first))
            VideoViewsLogic().ChangeVideoUserDN(first);
    });
}

// ---------------------------------------------------------------- dispatcher events and menus

void TFrameVideo::VideoAddedDeleted(TObject*, const String&) {
    Guarded(this, u"VideoAddedDeleted", [&] {
        LabelEmpty->SetVisible(VideoViewsLogic().Count() <= 0);
        ApplySizeBoxRule();
        ApplyAllFloatedRule();
    });
}

void TFrameVideo::VideoFloatingChanged(TObject*, const String&) {
    Guarded(this, u"VideoFloatingChanged", [&] {
        ApplySizeBoxRule();
        // Floating or docking changes the docked count, and in conversation that can change the
        // layout itself: going from 3 docked to 2 can turn best fit into picture in picture.
        if (VideoViewsLogic().GetStyle() == vsConversation) ContainerRelayout();
        ApplyAllFloatedRule();
    });
}

void TFrameVideo::VideoStyleEvent(TObject*, const String&) {
    VideoStyleChanged(VideoViewsLogic().GetStyle());
}

void TFrameVideo::ButtonLayoutMouseUp(TObject*, TMouseButton Button, TShiftState, float, float) {
    Guarded(this, u"ButtonLayoutMouseUp", [&] {
        if (Button != mbLeft) return;
        // The button's lower left corner, so the menu opens just beneath it.
        const TPointF p = ButtonLayout->LocalToScreen({0, ButtonLayout->GetHeight()});
        PopupMenuLayout->Popup(p.X, p.Y);
    });
}

void TFrameVideo::PopupMenuLayoutPopup(TObject*) {
    Guarded(this, u"PopupMenuLayoutPopup", [&] {
        IVideoViewsLogic& logic = VideoViewsLogic();
        const String main = logic.GetMainUserDN();
        const TVideoStyle style = logic.GetStyle();
        // Builds the users' items anew at each opening, as users and their names may have changed
        // since. They are made directly and not through AddMenuItem, so FMenuItems does not fill
        // up with released items.
        for (TvxMenuItem* sub : {MenuItemPictureInPicture, MenuItemComposition}) {
            // Taken from the end, and detached before the release so that the child count falls
            // and the loop ends.
            while (sub->GetChildrenCount() > 0) {
                TFmxObject* c = sub->GetChild(sub->GetChildrenCount() - 1);
                c->SetParent(nullptr);
                c->Release();
            }
            for (const String& dn : logic.GetDNs()) {
                TVideoView* v = GetView(dn);
                auto* item = new TvxMenuItem(this);
                item->SetStyleLookup(cMenuItemStyle);
                // A user in the logic without a tile here is listed by the DN.
                item->SetText(v ? v->GetUserCN() : dn);
                item->SetTagString(dn);
                // The style goes with the DN on each item, so MenuUserClick needs nothing but its
                // sender.
                item->SetTag(sub->GetTag());
                item->OnClick = MakeMethod(this, &TFrameVideo::MenuUserClick);
                item->SetIsChecked(SameText(dn, main) && style == TVideoStyle(sub->GetTag()));
                item->SetParent(sub);
            }
        }
        const bool any = logic.IsLayoutMenuEnabled();
        for (const char16_t* n :
             {u"MenuItemAspectRatio", u"MenuItemBestFit", u"MenuItemComposition", u"MenuItemFloatAll",
              u"MenuItemPictureInPicture", u"MenuItemConversation", u"MenuItemTabs"})
            GetMenuItem(n)->SetEnabled(any);
        GetMenuItem(u"MenuItemDockAll")->SetEnabled(logic.IsDockAllEnabled());
    });
}

void TFrameVideo::MenuStyleClick(TObject* Sender) {
    Guarded(this, u"MenuStyleClick", [&] {
        // Changes the logic and not the area; the tick follows when the style event comes back.
        if (auto* m = dynamic_cast<TMenuItem*>(Sender))
            VideoViewsLogic().ChangeVideoStyle(TVideoStyle(m->GetTag()), VideoViewsLogic().GetMainUserDN());
    });
}

void TFrameVideo::MenuUserClick(TObject* Sender) {
    Guarded(this, u"MenuUserClick", [&] {
        auto* m = dynamic_cast<TMenuItem*>(Sender);
        if (!m) return;
        // The DN goes along with the style and is then set on its own as well, which covers
        // picking another user in the style already in use.
        VideoViewsLogic().ChangeVideoStyle(TVideoStyle(m->GetTag()), m->GetTagString());
        VideoViewsLogic().ChangeVideoUserDN(m->GetTagString());
    });
}

void TFrameVideo::MenuAspectClick(TObject* Sender) {
    Guarded(this, u"ButtonVideoAspectRatioClick", [&] {
        if (auto* m = dynamic_cast<TMenuItem*>(Sender))
            VideoViewsLogic().SetVideoAspectRatio(TVideoAspectRatio(m->GetTag()));
    });
}

void TFrameVideo::MenuShowNameClick(TObject* Sender) {
    Guarded(this, u"MenuItemShowNameClick", [&] {
        // Reads the tick after the item has flipped it, so it is the state the user wants.
        if (auto* m = dynamic_cast<TMenuItem*>(Sender)) VideoViewsLogic().SetVideoShowNames(m->GetIsChecked());
    });
}

void TFrameVideo::MenuFloatAllClick(TObject*) {
    DoVideoFloatAll();
}

void TFrameVideo::MenuDockAllClick(TObject*) {
    DoVideoDockAll();
}

void TFrameVideo::ComboBoxSizeChange(TObject*) {
    Guarded(this, u"ComboBoxSizeChange", [&] {
        const int i = ComboBoxSize->GetItemIndex();
        // With nothing selected the index is negative and there is no size to pass on. Index 4
        // gives 60 - 20, or 40 percent.
        if (i >= 0) VideoViewsLogic().SetVideoPIPSize(int32_t(60 - 5 * i));
    });
}

// The selected entry's percent from its tag, or 0 when nothing is selected.
int32_t TFrameVideo::GetPIPSize() const {
    const TListBoxItem* item = ComboBoxSize->GetSelected();
    return item ? int32_t(item->GetTag()) : 0;
}

void TFrameVideo::SetPIPSize(int32_t lPercent) {
    Guarded(this, u"SetPIPSize", [&] {
        // Selects the entry nearest to the percent asked for: 37 is 3 away from 40 and 2 from 35,
        // so 35 is chosen. Values above 60 end on the first entry.
        int best = 0, bestDistance = 100;
        for (int i = 0; i < ComboBoxSize->GetCount(); ++i) {
            const int distance = std::abs(int(ComboBoxSize->GetListItem(i)->GetTag()) - lPercent);
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        ComboBoxSize->SetItemIndex(best);
    });
}

void TFrameVideo::TabControlChange(TObject*) {
    Guarded(this, u"FTabControlChange", [&] {
        // The selection also changes while LeaveTabs puts the tiled page back, and that must not
        // count as a choice of user.
        if (VideoViewsLogic().GetStyle() != vsTabs) return;
        // The tiled page names no user and leaves the main user as it is.
        if (TTabItem* t = FTabControl->GetActiveTab(); t && !t->GetTagString().empty())
            VideoViewsLogic().ChangeVideoUserDN(t->GetTagString());
        TabRelayout();
    });
}

void TFrameVideo::Resize() {
    TFrame::Resize();
    // Goes through the logic and not straight to UpdateLayout, after the base class has taken in
    // the new size.
    Guarded(this, u"FrameResize", [&] { VideoViewsLogic().UpdateVideos(); });
}
