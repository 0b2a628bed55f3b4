// The share presenters and the layout manager know each other only through hooks (TSharesLayoutHooks and
// the manager's TLayoutShareHooks); these fill them. Every hook asks its accessor at the call, so either side
// may be gone: the hook then does nothing and finds no share. Main thread only.
#pragma once

#include <functional>

class TShareLogic;
class TvxLayoutManager;
struct TLayoutShareHooks;
struct TSharesLayoutHooks;

// What the layout manager asks of the share logic's presenters (the active share and media share, and the
// zoom, scroll and rotation that a followed layout sets).
TLayoutShareHooks LayoutShareHooks(std::function<TShareLogic*()> lShareLogic);
// What the share presenters ask of the layout manager (sending the active share's zoom and scroll to the
// followers, the held-back messages of a downloaded document, the manager's own identity).
TSharesLayoutHooks SharesLayoutHooks(std::function<TvxLayoutManager*()> lLayout);
// Binds lShareLogic's presenters and lLayout both ways through the two accessors.
void BindShareLayout(const std::function<TShareLogic*()>& lShareLogic,
                     const std::function<TvxLayoutManager*()>& lLayout);
// The same for the process's share logic and layout manager (after the share logic's Initialize).
void BindShareLayout();
