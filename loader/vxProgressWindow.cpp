// The progress window's form and the hand-over of wishes from the flow's thread to the main thread.
#include "loader/vxProgressWindow.h"

#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/ThreadAnnotations.h"
#include "platform/rtl/Threads.h"

namespace {

// Paints the progress window and carries changes to it from the calling thread to the main thread.
// A setter stores its value in TShared under the lock, and Post adds an action to the pending set;
// the first post queues one call on the main thread and later ones join it. ApplyActions then
// takes the set together with the newest texts and percentage, hands them to the view and
// repaints, so several quick changes can cost a single repaint. Cancelling goes the other way,
// through the atomic FCancel, without the queue.
const TAlphaColor cBackground = 0xFFF0F0F0; // the button face of the desktop the window was drawn for
const TAlphaColor cGaugeFrame = 0xFF9B9B9B;
const TAlphaColor cLabelText = 0xFF000000;
const TAlphaColor cButtonText = 0xFF404040;
// One colour per row, top to bottom. The gauge is 12 high, so its one-pixel frame leaves ten rows
// of one client pixel each; Paint indexes both tables by row, so they must keep the same length.
const TAlphaColor cFilledRows[10] = {0xFFCDFFCD, 0xFFCDFFCD, 0xFFADF4B8, 0xFFA2EFAF, 0xFF9CEEAC,
                                     0xFF01D429, 0xFF05D62A, 0xFF0ADA2C, 0xFF10DE2E, 0xFF1CE233};
const TAlphaColor cEmptyRows[10] = {0xFFF3F3F3, 0xFFFCFCFC, 0xFFE5E5E5, 0xFFDDDDDD, 0xFFDADADA,
                                    0xFFCBCBCB, 0xFFCDCDCD, 0xFFD1D1D1, 0xFFD5D5D5, 0xFFEAEAEA};
const char16_t* const cPressEsc = u"Press Esc to %s";

TRectF ToF(const TRect& r) {
    return {float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
}

// What the view paints, copied from the wishes on the main thread.
struct TPicture {
    String Label;
    String ButtonLine;
    // -1 means never set and paints like 0, an empty gauge.
    int Percent = -1;
};

class TProgressView : public TControl {
  public:
    explicit TProgressView(TComponent* AOwner) : TControl(AOwner) {}
    TPicture Picture;

  protected:
    void Paint() override {
        TCanvas& c = *GetCanvas();
        Fill(c, GetLocalRect(), cBackground);
        const TRectF gauge = ToF(TvxProgressWindow::cGaugeRect);
        Fill(c, gauge, cGaugeFrame);
        const TRectF inner(gauge.Left + 1, gauge.Top + 1, gauge.Right - 1, gauge.Bottom - 1);
        // MulDiv's rounding; a negative percentage fills nothing.
        const int width = int(inner.Width());
        // With an inner width of 246, 50 percent gives (12300 + 50) / 100 = 123 and 1 percent
        // gives 296 / 100 = 2. Values over 100 are cut to the full width, so the filled part
        // cannot run over the frame.
        const int filled = Picture.Percent <= 0 ? 0 : std::min(width, (width * Picture.Percent + 50) / 100);
        const float rowHeight = inner.Height() / 10;
        for (int row = 0; row < 10; ++row) {
            const float top = inner.Top + rowHeight * float(row);
            // Both parts meet at the same x. At 0 or 246 filled pixels one of them has no width,
            // and Fill skips it.
            Fill(c, TRectF(inner.Left, top, inner.Left + float(filled), top + rowHeight), cFilledRows[row]);
            Fill(c, TRectF(inner.Left + float(filled), top, inner.Right, top + rowHeight), cEmptyRows[row]);
        }
        Text(c, ToF(TvxProgressWindow::cButtonRect), Picture.ButtonLine, cButtonText, TTextAlign::Center);
        Text(c, ToF(TvxProgressWindow::cLabelRect), Picture.Label, cLabelText, TTextAlign::Leading);
    }

  private:
    static void Fill(TCanvas& c, const TRectF& r, TAlphaColor color) {
        if (r.Width() <= 0 || r.Height() <= 0) return;
        c.Fill = TBrush(TBrushKind::Solid, color);
        c.FillRect(r, 1);
    }
    static void Text(TCanvas& c, const TRectF& r, const String& text, TAlphaColor color, TTextAlign align) {
        if (text.empty()) return;
        c.Fill = TBrush(TBrushKind::Solid, color);
        c.FillText(r, text, false, 1, {}, align, TTextAlign::Center);
    }
};

// Lowers just the first character, so "Cancel" becomes "Press Esc to cancel". The early return
// keeps lowered[0] off an empty caption and leaves the line blank.
String PressEscLine(const String& lButtonCaption) {
    if (lButtonCaption.empty()) return {};
    String lowered = lButtonCaption;
    lowered[0] = AnsiLowerCase(lowered.substr(0, 1))[0];
    return Format(cPressEsc, {lowered});
}

} // namespace

// The wishes, shared with queued calls that may still wait on the main thread when the window is freed.
struct TvxProgressWindow::TShared {
    TvxProgressWindow* Owner = nullptr; // main thread; null once freed
    TProgressForm* Form = nullptr;      // main thread
    // The flow's thread writes these, the main thread takes them; the lock is held only to copy them.
    mutable TCriticalSection Lock;
    TActions Actions VX_GUARDED_BY(Lock);
    bool Queued VX_GUARDED_BY(Lock) = false; // an apply waits on the main thread
    String Caption VX_GUARDED_BY(Lock);
    String LabelCaption VX_GUARDED_BY(Lock);
    String ButtonCaption VX_GUARDED_BY(Lock);
    int Percent VX_GUARDED_BY(Lock) = -1;
};

class TvxProgressWindow::TProgressForm : public TForm {
  public:
    TProgressForm(TvxProgressWindow& AOwner) : TForm(nullptr), FOwner(AOwner), FView(new TProgressView(this)) {
        SetName(u"ProgressWindow");
        SetBorderStyle(TFormBorderStyle::Single);
        SetBorderIcons({});
        SetPosition(TFormPosition::ScreenCenter);
        SetClientWidth(cWidth);
        SetClientHeight(cHeight);
        GetFill() = TBrush(TBrushKind::Solid, cBackground);
        FView->SetName(u"ProgressView");
        FView->SetAlign(TAlignLayout::Client);
        FView->SetHitTest(false);
        FView->SetParent(this);
        // Closing the window by the window manager's means asks to cancel, as Esc does; the flow decides.
        OnCloseQuery = [this](TObject*, bool& CanClose) {
            CanClose = false;
            FOwner.FCancel = true;
        };
    }
    TProgressView& View() { return *FView; }

    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override {
        // An Esc that arrives while the form is hidden sets no flag; the key goes on to TForm
        // either way.
        if (Key == vkEscape && GetVisible()) FOwner.FCancel = true;
        TForm::KeyDown(Key, KeyChar, Shift);
    }

  private:
    TvxProgressWindow& FOwner;
    TProgressView* FView; // owned by the form
};

TvxProgressWindow::TvxProgressWindow() : FShared(std::make_shared<TShared>()) {
    FShared->Owner = this;
    FShared->Form = new TProgressForm(*this);
}

// Runs on the main thread, as ApplyActions does, so no apply can be halfway through here. A call
// still queued afterwards finds either a null Owner or an expired weak pointer and leaves the
// deleted form alone.
TvxProgressWindow::~TvxProgressWindow() {
    FShared->Owner = nullptr;
    delete FShared->Form;
    FShared->Form = nullptr;
}

TForm& TvxProgressWindow::GetForm() const {
    return *FShared->Form;
}

void TvxProgressWindow::Post(TActions lActions) {
    {
        TLockGuard lock(FShared->Lock);
        FShared->Actions += lActions;
        // A call is already waiting and will pick up the action just added, so a burst of posts
        // does not flood the main thread's queue.
        if (FShared->Queued) return;
        FShared->Queued = true;
    }
    std::weak_ptr<TShared> shared = FShared;
    // ForceQueue defers the call even when Post runs on the main thread, so a setter does not
    // repaint from inside itself. The lambda holds a weak reference and not this, because the
    // window may be gone by the time it runs.
    TThread::ForceQueue(nullptr, [shared] {
        if (auto s = shared.lock()) ApplyActions(*s);
    });
}

// The flag is cleared at once on the caller's thread, not when the form appears, so GetCancel is
// false right after this call unless the user cancels again.
void TvxProgressWindow::Show() {
    // An Esc pressed before the window was shown is forgotten.
    FCancel = false;
    Post({paShow});
}

void TvxProgressWindow::Hide() {
    Post({paHide});
}

void TvxProgressWindow::BringToFront() {
    Post({paBringToFront});
}

String TvxProgressWindow::GetCaption() const {
    TLockGuard lock(FShared->Lock);
    return FShared->Caption;
}

// The value is stored before the wish is posted, so the apply that takes the wish reads this value
// or a newer one. The other setters keep the same order.
void TvxProgressWindow::SetCaption(const String& v) {
    {
        TLockGuard lock(FShared->Lock);
        FShared->Caption = v;
    }
    Post({paUpdateCaption});
}

String TvxProgressWindow::GetLabelCaption() const {
    TLockGuard lock(FShared->Lock);
    return FShared->LabelCaption;
}

void TvxProgressWindow::SetLabelCaption(const String& v) {
    {
        TLockGuard lock(FShared->Lock);
        FShared->LabelCaption = v;
    }
    Post({paUpdate});
}

String TvxProgressWindow::GetButtonCaption() const {
    TLockGuard lock(FShared->Lock);
    return FShared->ButtonCaption;
}

void TvxProgressWindow::SetButtonCaption(const String& v) {
    {
        TLockGuard lock(FShared->Lock);
        FShared->ButtonCaption = v;
    }
    Post({paUpdate});
}

int TvxProgressWindow::GetPercent() const {
    TLockGuard lock(FShared->Lock);
    return FShared->Percent;
}

void TvxProgressWindow::SetPercent(int v) {
    {
        TLockGuard lock(FShared->Lock);
        // An unchanged percentage posts nothing, so a flow may report it as often as it likes.
        // SetPercent(-1) on a new window also returns here.
        if (FShared->Percent == v) return;
        FShared->Percent = v;
    }
    Post({paUpdate});
}

bool TvxProgressWindow::ApplyActions(TShared& lShared) {
    TActions actions;
    String caption;
    TPicture picture;
    {
        TLockGuard lock(lShared.Lock);
        actions = lShared.Actions;
        lShared.Actions = {};
        // Cleared in the same locked step that takes the actions: a wish posted before it belongs
        // to this batch, and one posted after it queues a new call. Clearing it later could strand
        // a wish with no call to apply it.
        lShared.Queued = false;
        caption = lShared.Caption;
        picture = {lShared.LabelCaption, PressEscLine(lShared.ButtonCaption), lShared.Percent};
    }
    if (actions.Empty() || !lShared.Owner) return false;
    TvxProgressWindow& owner = *lShared.Owner;
    TProgressForm& form = *lShared.Form;
    if (actions.Contains(paUpdateCaption)) form.SetCaption(caption);
    // Showing also refreshes the picture, so the form does not appear with old texts. A caption
    // change, a hide or a raise alone neither repaints nor counts in FPaints.
    if (actions.Contains(paShow) || actions.Contains(paUpdate)) {
        form.View().Picture = picture;
        form.View().Repaint();
        ++owner.FPaints;
    }
    if (actions.Contains(paHide)) {
        form.Hide();
        owner.FVisible = false;
    } else if (actions.Contains(paShow)) {
        form.Show();
        owner.FVisible = true;
    }
    // Done last, so that a window shown in this same batch is already visible when it is raised.
    if (actions.Contains(paBringToFront)) form.BringToFront();
    return true;
}
