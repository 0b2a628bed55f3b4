// The loader's progress window: a small captioned window in the middle of the screen with a label, a green
// gauge and the line that tells the user to press Esc to cancel. The window is a form on the main thread;
// the loader's flow runs on a worker and only posts wishes (show, hide, texts, percentage), which the main
// thread applies. Esc in the window (or closing it) sets the cancel flag the flow polls.
#pragma once

#include <atomic>
#include <memory>

#include "platform/rtl/Rect.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TSet.h"

class TForm;

class TvxProgressWindow : public TObject {
  public:
    enum TAction : uint8_t { paShow, paHide, paBringToFront, paUpdate, paUpdateCaption };
    using TActions = TSet<TAction>;

    // Layout at 96 dots per inch in client pixels; at other resolutions the toolkit scales all of it.
    static constexpr int cWidth = 280, cHeight = 120;
    static constexpr TRect cLabelRect{12, 13, 12 + 248, 13 + 25};
    static constexpr TRect cGaugeRect{12, 39, 12 + 248, 39 + 12};
    static constexpr TRect cButtonRect{12, 65, 12 + 248, 65 + 25};

    // On the main thread: the window is made at once, hidden.
    TvxProgressWindow();
    // On the main thread, once the flow no longer calls it; wishes still waiting are dropped.
    ~TvxProgressWindow() override;

    // From any thread; each records the wish and returns at once.
    void Show();
    void Hide();
    void BringToFront();
    String GetCaption() const;
    void SetCaption(const String& v);
    String GetLabelCaption() const;
    void SetLabelCaption(const String& v);
    // Shown as "Press Esc to <caption with a lower-case first letter>"; empty clears the line.
    String GetButtonCaption() const;
    void SetButtonCaption(const String& v);
    int GetPercent() const;
    void SetPercent(int v);
    // Whether the main thread last showed the window.
    bool GetVisible() const { return FVisible.load(); }
    // Set once the user pressed Esc in the shown window.
    bool GetCancel() const { return FCancel.load(); }

    // The form, for the main thread.
    TForm& GetForm() const;
    // Wishes applied since the window was made (each a repaint when it showed or updated the window).
    int GetPaintCount() const { return FPaints.load(); }

  private:
    struct TShared;
    class TProgressForm;
    void Post(TActions lActions);
    // On the main thread: takes the pending wishes and applies them; false when there were none.
    static bool ApplyActions(TShared& lShared);

    std::shared_ptr<TShared> FShared;
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FVisible{false};
    std::atomic<int> FPaints{0};
};
