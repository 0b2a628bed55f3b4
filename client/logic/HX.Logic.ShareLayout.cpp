/*
 * Builds the two tables of callbacks that join the share presenters to the layout manager, and
 * stores each table in the side that calls it. The callbacks hold copies of the accessor
 * functions, not pointers to the objects, and look the object up again each time they run. A null
 * on the way ends the call with false, an empty string or no action. Storing happens once, so a
 * side that is missing at that moment gets no table.
 */
#include "client/logic/HX.Logic.ShareLayout.h"

#include <algorithm>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Share.h"
#include "client/logic/HX.ShareMedia.h"

namespace {

bool Contains(const std::vector<String>& lDNs, const String& lDN) {
    return std::find(lDNs.begin(), lDNs.end(), lDN) != lDNs.end();
}

} // namespace

TLayoutShareHooks LayoutShareHooks(std::function<TShareLogic*()> lShareLogic) {
    const auto shares = [lShareLogic]() -> TShares* {
        TShareLogic* l = lShareLogic ? lShareLogic() : nullptr;
        return l ? l->GetShares() : nullptr;
    };
    const auto media = [lShareLogic]() -> TMediaShares* {
        TShareLogic* l = lShareLogic ? lShareLogic() : nullptr;
        return l ? l->GetMediaShares() : nullptr;
    };
    TLayoutShareHooks h;
    // lState is written only after all the checks have passed, so a false result leaves the
    // caller's values as they were. A DN that is active but not in the presenter's list counts as
    // no share.
    h.ActiveShare = [shares](TLayoutShareState& lState) {
        TShares* s = shares();
        if (!s) return false;
        const String dn = s->GetActiveShareDN();
        // The welcome page is never zoomed or scrolled for others.
        if (dn.empty() || dn == cWelcomePageDN || !Contains(s->GetDNs(), dn)) return false;
        lState.DN = dn;
        lState.Zoom = s->GetZoom(dn);
        float hs = 0, vs = 0;
        s->GetScroll(dn, hs, vs);
        lState.ScrollHorizontal = hs;
        lState.ScrollVertical = vs;
        lState.Page = s->GetActiveSharePage();
        // Rotation is asked for by page, so the page has to be read first.
        lState.Rotation = s->GetRotate(dn, lState.Page);
        return true;
    };
    // Fills the DN and the zoom only; scroll position, page and rotation keep what the caller had
    // in them.
    h.ActiveMediaShare = [media](TLayoutShareState& lState) {
        TMediaShares* m = media();
        if (!m) return false;
        const String dn = m->GetActiveShareDN();
        if (dn.empty() || !Contains(m->GetDNs(), dn)) return false;
        lState.DN = dn;
        lState.Zoom = m->GetZoom(dn);
        return true;
    };
    h.SetZoom = [shares](const String& lShareDN, int32_t lZoom) {
        TShares* s = shares();
        return s && s->SetZoom(lShareDN, lZoom);
    };
    h.SetScroll = [shares](const String& lShareDN, const String& lOriginator, double lHorizontal, double lVertical) {
        TShares* s = shares();
        return s && s->SetScroll(lShareDN, lOriginator, float(lHorizontal), float(lVertical));
    };
    h.Rotate = [shares](const String& lShareDN, int32_t lRotation, int32_t lPage) {
        TShares* s = shares();
        return s && s->Rotate(lShareDN, lRotation, lPage);
    };
    h.SetMediaZoom = [media](const String& lShareDN, int32_t lZoom) {
        if (TMediaShares* m = media()) m->SetZoom(lShareDN, lZoom);
    };
    return h;
}

TSharesLayoutHooks SharesLayoutHooks(std::function<TvxLayoutManager*()> lLayout) {
    const auto layout = [lLayout]() -> TvxLayoutManager* { return lLayout ? lLayout() : nullptr; };
    TSharesLayoutHooks h;
    h.SetZoom = [layout] {
        if (TvxLayoutManager* m = layout()) m->SetZoom();
    };
    // The manager takes the vertical position first.
    h.SetScroll = [layout](float lHScroll, float lVScroll) {
        if (TvxLayoutManager* m = layout()) m->SetScroll(lVScroll, lHScroll);
    };
    h.ApplyPendingChanges = [layout](const String& lShareDN) {
        if (TvxLayoutManager* m = layout()) m->ApplyPendingChanges(lShareDN);
    };
    h.Identity = [layout] {
        TvxLayoutManager* m = layout();
        return m ? m->GetSelfID() : String();
    };
    return h;
}

void BindShareLayout(const std::function<TShareLogic*()>& lShareLogic,
                     const std::function<TvxLayoutManager*()>& lLayout) {
    // Both accessors are called here without the check for an empty function that the hooks make,
    // so they must hold a callable.
    TShareLogic* logic = lShareLogic();
    TvxLayoutManager* layout = lLayout();
    if (layout) layout->Links().Shares = LayoutShareHooks(lShareLogic);
    // The assignment replaces the presenter's whole hook table, including entries set earlier.
    if (TShares* shares = logic ? logic->GetShares() : nullptr) shares->LayoutHooks() = SharesLayoutHooks(lLayout);
}

void BindShareLayout() {
    // Asking HasShareLogic first gives a late hook a null instead of a call to ShareLogic() when
    // there is no instance.
    BindShareLayout([] { return HasShareLogic() ? ShareLogic() : nullptr; },
                    [] { return HasLayoutManager() ? LayoutManager() : nullptr; });
}
