// The platform object's rules (monitor lists, the majority rule, full-screen records, cursor numbers) and
// the display rules of TvxScreen; the desktop itself is asked by the implementation of the system.
#include "controls/FMX.vxPlatform.h"

#include <algorithm>
#include <cmath>

#include "common/vxLanguage.h"
#include "controls/FMX.vxPlatform.Linux.h"
#include "controls/FMX.vxWindowSystem.h"
#include "controls/vxCommonWindowServices.h"
#include "platform/screen/Input.h"

namespace {

// Right and bottom edges are excluded, so monitors side by side never both hold a point: x 1920
// belongs to the one that starts there, not to the one that ends there.
bool Holds(const TRect& r, const TPoint& p) {
    return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

int64_t IntersectionArea(const TRect& a, const TRect& b) {
    const int64_t w = int64_t(std::min(a.Right, b.Right)) - std::max(a.Left, b.Left);
    // Width and height are widened to 64 bits before subtracting, so large coordinates cannot
    // overflow. Both must be positive, since two negative extents would multiply to a positive
    // area.
    const int64_t h = int64_t(std::min(a.Bottom, b.Bottom)) - std::max(a.Top, b.Top);
    return w > 0 && h > 0 ? w * h : 0;
}

std::unique_ptr<TvxPlatform> gPlatform;

// The language layer names shortcuts through the menu service while the platform object lives.
class TMenuKeyTexts : public IvxKeyTextService {
  public:
    // The service is used without a check, so it must not be null; the TvxPlatform constructor
    // makes this object only when there is a menu service.
    explicit TMenuKeyTexts(std::shared_ptr<IFMXMenuService> lService) : FService(std::move(lService)) {}
    String ShortCutToText(THotKeyShortCut lShortCut) override { return FService->ShortCutToText(lShortCut); }
    THotKeyShortCut TextToShortCut(const String& lText) override { return FService->TextToShortCut(lText); }
    int32_t KeyOfCharacter(char16_t lChar) override {
        const uint16_t scan = XVirtualKeyScan(lChar);
        // 0xFFFF is the "no key" answer and must become -1, otherwise callers would take it for
        // key 65535.
        return scan == 0xFFFF ? -1 : scan;
    }

  private:
    std::shared_ptr<IFMXMenuService> FService;
};

} // namespace

// ---------------------------------------------------------------- form state

void TvxFormState::SaveState() {
    if (FForm) FBorderStyle = FForm->GetBorderStyle();
}

void TvxFormState::RestoreState() {
    // Without an earlier SaveState this sets the initial value, Sizeable, whatever style the form
    // had.
    if (FForm) FForm->SetBorderStyle(FBorderStyle);
}

// ---------------------------------------------------------------- the platform object

TvxPlatform::TvxPlatform() {
    // This may be null; the shortcut methods then answer an empty text or 0.
    FMenuService = MenuService();
    if (FMenuService) SetKeyTextService(std::make_shared<TMenuKeyTexts>(FMenuService));
    // Every cursor change of every control passes through the platform from now on.
    FOldCursorService = CursorService();
    // The old service has to be fetched before it is removed, because the destructor puts it back.
    // The replacement is registered later, in Initialize, when the object is complete and its
    // virtual methods reach the derived class.
    TPlatformServices::Current().RemovePlatformService(TPlatformServiceKind::Cursor);
}

void TvxPlatform::Initialize() {
    // The shared pointer has an empty owner, so the service registry never deletes the platform
    // object; gPlatform owns it. The cast to IFMXCursorService comes before the cast to void
    // because the class has several bases and a reader of the entry needs the address of that one.
    TPlatformServices::Current().AddPlatformService(
        TPlatformServiceKind::Cursor,
        std::static_pointer_cast<void>(std::shared_ptr<IFMXCursorService>(std::shared_ptr<void>(), this)));
    FIcon32 = LoadIcon32();
    if (!FIcon32) FIcon32 = std::make_unique<TBitmap>(32, 32);
}

TvxPlatform::~TvxPlatform() {
    // Forms may outlive the platform object. Without this, a form freed later would notify an
    // object that is gone.
    if (FFormStates)
        for (const auto& [form, state] : *FFormStates)
            form->RemoveFreeNotify(this);
    SetKeyTextService(nullptr);
    TPlatformServices::Current().AddPlatformService(TPlatformServiceKind::Cursor,
                                                    std::static_pointer_cast<void>(FOldCursorService));
}

void TvxPlatform::UpdateMonitors() {
    if (FMonitorsRetrieved) return;
    // Set before the enumeration, so a monitor query made from inside EnumMonitors gets the old
    // list instead of recursing.
    FMonitorsRetrieved = true;
    TvxMonitorArray fresh;
    EnumMonitors(fresh);
    // Callers may still hold monitors of the old list: they are shared, so they live while held.
    FMonitors = std::move(fresh);
}

int TvxPlatform::GetMonitorCount() {
    UpdateMonitors();
    return int(FMonitors.size());
}

TvxMonitorArray TvxPlatform::GetMonitorArray() {
    UpdateMonitors();
    // The copy shares ownership, so a caller holding it keeps its monitors alive through later
    // enumerations.
    return FMonitors;
}

// The pointer is borrowed, as with the GetMonitor methods: it can end with the first query after
// ResetMonitor unless the caller holds a copy from GetMonitorArray. If no monitor is marked
// primary the first one stands in, and the answer is null only for an empty list.
TvxMonitor* TvxPlatform::GetPrimaryMonitor() {
    UpdateMonitors();
    for (const auto& m : FMonitors)
        if (m->GetPrimary()) return m.get();
    return FMonitors.empty() ? nullptr : FMonitors.front().get();
}

TvxMonitor* TvxPlatform::GetMonitor(const TPoint& lP) {
    UpdateMonitors();
    for (const auto& m : FMonitors)
        if (Holds(m->GetBoundsRect(), lP)) return m.get();
    return nullptr;
}

TvxMonitor* TvxPlatform::GetMonitor(const TCommonCustomForm* lForm) {
    if (!lForm) return GetPrimaryMonitor();
    UpdateMonitors();
    const TRect r{lForm->GetLeft(), lForm->GetTop(), lForm->GetLeft() + lForm->GetWidth(),
                  lForm->GetTop() + lForm->GetHeight()};
    TvxMonitor* best = nullptr;
    int64_t bestArea = 0;
    for (const auto& m : FMonitors) {
        const int64_t a = IntersectionArea(r, m->GetBoundsRect());
        // Starting from 0, a monitor must share some area with the form to count. With monitors
        // meeting at x 1920, a form 100 high from 1900 to 2100 has 2000 on the left and 18000 on
        // the right, so the right one wins.
        if (a > bestArea) { // on a tie the monitor enumerated first stays
            bestArea = a;
            best = m.get();
        }
    }
    return best ? best : GetPrimaryMonitor();
}

TvxMonitor* TvxPlatform::GetMonitorByIndex(int lIndex) {
    UpdateMonitors();
    if (lIndex < 0 || lIndex >= int(FMonitors.size()))
        throw EListError(Format(u"List index out of bounds (%d)", {lIndex}));
    return FMonitors[size_t(lIndex)].get();
}

std::unique_ptr<TvxFormState> TvxPlatform::CreateFormState(TCommonCustomForm* lForm) {
    return std::make_unique<TvxFormState>(lForm);
}

void TvxPlatform::SetFullScreen(TCommonCustomForm* Form, bool FullScreen) {
    if (!Form) return;
    if (!FFormStates) FFormStates = std::make_unique<std::map<TCommonCustomForm*, std::unique_ptr<TvxFormState>>>();
    auto& state = (*FFormStates)[Form];
    // A null entry means the form is new here, so the free notification is asked for once per form
    // and not on each change.
    if (!state) {
        state = CreateFormState(Form);
        Form->AddFreeNotify(this);
    }
    // A new state starts as not full screen, so a first request for false ends here too, without
    // touching the form or raising the event.
    if (state->FFullScreen == FullScreen) return;
    // Stored before the call, because ApplyFullScreen reads the wanted value from the state.
    state->FFullScreen = FullScreen;
    ApplyFullScreen(*state);
}

bool TvxPlatform::IsFullScreen(const TCommonCustomForm* Form) {
    if (!FFormStates) return false;
    // The cast only matches the map's key type; the form is not changed, and find adds no entry
    // for an unknown form.
    const auto it = FFormStates->find(const_cast<TCommonCustomForm*>(Form));
    return it != FFormStates->end() && it->second->GetFullScreen();
}

void TvxPlatform::FreeNotification(TObject* AObject) {
    if (!FFormStates) return;
    // Compared as objects: the form may already be past its own destructor's part.
    const auto it = std::find_if(FFormStates->begin(), FFormStates->end(),
                                 [&](const auto& lEntry) { return static_cast<TObject*>(lEntry.first) == AObject; });
    if (it != FFormStates->end()) FFormStates->erase(it);
}

void TvxPlatform::DoFullScreenChanging(TvxFormState& lState) {
    if (OnFullScreenChanging) OnFullScreenChanging(lState.GetForm(), lState.GetFullScreen());
}

TCursor TvxPlatform::TakeCursorNumber(std::unique_ptr<TvxCursorInfo> lInfo) {
    // The number is used up even when the cursor could not be made.
    const TCursor number = TCursor(++FNextCursorID);
    if (lInfo) FCursors[number] = std::move(lInfo);
    return number;
}

TCursor TvxPlatform::CreateCursor(int32_t lResourceID, const TPointF& lHotSpot) {
    return TakeCursorNumber(CreateCursorInfo(lResourceID, lHotSpot));
}

TCursor TvxPlatform::CreateCursor(const String& lResourceName, const TPointF& lHotSpot) {
    return TakeCursorNumber(CreateCursorInfo(lResourceName, lHotSpot));
}

TvxCursorInfo* TvxPlatform::FindCursorInfo(TCursor ACursor) const {
    const auto it = FCursors.find(ACursor);
    return it == FCursors.end() ? nullptr : it->second.get();
}

TCommonCustomForm* TvxPlatform::GetParentForm(TFmxObject* lObj) {
    // The walk starts at the object itself, so a form answers itself and a null object answers
    // null.
    for (TFmxObject* o = lObj; o; o = o->GetParent())
        if (auto* f = dynamic_cast<TCommonCustomForm*>(o)) return f;
    return nullptr;
}

TvxPlatform& vxPlatform() {
    if (!gPlatform) {
        // The pointer is set before Initialize runs, so a nested call gets this object instead of
        // making a second one. The constructor is protected and open to this friend function,
        // which std::make_unique could not use.
        gPlatform.reset(new TvxPlatformLinux);
        gPlatform->Initialize();
        // The system helpers answer window and monitor questions from now on.
        InstallWindowSystem();
        TFMXWindowServiceHook::RegistWindowService();
    }
    return *gPlatform;
}

void FreeVxPlatform() {
    // The window system is taken out while the platform object still lives. A second call changes
    // nothing, and a later vxPlatform() builds a new object.
    if (gPlatform) SetWindowSystem(nullptr);
    gPlatform.reset();
}

// ---------------------------------------------------------------- TvxScreen

bool TvxScreen::MultiDisplaySupported() {
    if (!FLookedUp) {
        // The lookup happens once and a null result is remembered too, so a service registered
        // afterwards is not noticed.
        FLookedUp = true;
        FMultiDisplayService = MultiDisplayService();
    }
    return FMultiDisplayService != nullptr;
}

int TvxScreen::GetDisplayCount() {
    return MultiDisplaySupported() ? FMultiDisplayService->GetDisplayCount() : 1;
}

TRect TvxScreen::GetDesktopRect() {
    return MultiDisplaySupported() ? FMultiDisplayService->GetDesktopRect() : TRect{};
}

TRect TvxScreen::GetWorkAreaRect() {
    return MultiDisplaySupported() ? FMultiDisplayService->GetWorkAreaRect() : TRect{};
}

TDisplay TvxScreen::GetDisplay(int Index) {
    if (Index < 0 || Index >= GetDisplayCount()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
    if (MultiDisplaySupported()) return FMultiDisplayService->GetDisplay(Index);
    // Without the service there is one display, and its rectangles are empty because both getters
    // answer TRect{}.
    TDisplay d;
    d.Index = 0;
    d.Primary = true;
    d.BoundsRect = GetDesktopRect();
    d.WorkareaRect = GetWorkAreaRect();
    return d;
}

TDisplay TvxScreen::DisplayFromPoint(const TPoint& P) {
    const int count = GetDisplayCount();
    if (count < 2) return GetDisplay(0);
    int best = 0;
    int64_t bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        const TRect w = GetDisplay(i).WorkareaRect;
        if (Holds(w, P)) return GetDisplay(i);
        // Distance is the horizontal plus the vertical gap to the work area. Between areas ending
        // at 1920 and starting at 2000, x 1960 is 40 from both and the lower index stays; x 1970
        // is 50 and 30 away, so the second wins.
        const int64_t dy = P.Y < w.Top ? int64_t(w.Top) - P.Y : P.Y > w.Bottom ? int64_t(P.Y) - w.Bottom : 0;
        const int64_t dx = P.X < w.Left ? int64_t(w.Left) - P.X : P.X > w.Right ? int64_t(P.X) - w.Right : 0;
        if (bestDistance < 0 || dx + dy < bestDistance) { // on a tie the lower index stays
            bestDistance = dx + dy;
            best = i;
        }
    }
    return GetDisplay(best);
}

TDisplay TvxScreen::DisplayFromPoint(const TPointF& P) {
    return DisplayFromPoint(TPoint{int32_t(std::lround(P.X)), int32_t(std::lround(P.Y))});
}

TDisplay TvxScreen::DisplayFromRect(const TRectF& R) {
    // Only the top left corner decides, even when most of the rectangle lies on another display.
    return DisplayFromPoint(TPoint{int32_t(std::lround(R.Left)), int32_t(std::lround(R.Top))});
}

TDisplay TvxScreen::DisplayFromForm(const TCommonCustomForm* Form) {
    // Checked before the display count, so a nil form raises with a single display as well.
    if (!Form) throw EArgumentNilException(u"Argument must not be nil");
    if (GetDisplayCount() < 2) return GetDisplay(0);
    // Two or more displays can only have been counted by the service, so it is not null here.
    return FMultiDisplayService->DisplayFromWindow(*Form);
}

TDisplay TvxScreen::DisplayFromForm(const TCommonCustomForm* Form, const TPointF& Point) {
    if (!Form) throw EArgumentNilException(u"Argument must not be nil");
    if (GetDisplayCount() < 2) return GetDisplay(0);
    return FMultiDisplayService->DisplayFromWindow(*Form, Point);
}

TvxScreen& vxScreen() {
    // Made on the first call and independent of gPlatform, so FreeVxPlatform does not make it look
    // up its service again.
    static TvxScreen screen;
    return screen;
}
