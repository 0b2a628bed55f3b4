// For the contact-list windows' tests: answering a window that a modal loop shows, the names the shared
// contact picker lists, and an account signed in for the windows to show.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "client/logic/pipes/Shared.ContactList.h"
#include "common/vxTestScopes.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/fmx/FMX.TreeView.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace lqviewstest {

// Runs lAction on the first visible form of type T once a modal loop shows it, looked for every few
// milliseconds; one that has not come within lWaitMs is given up (0: looked for once). The bound is a time,
// not a number of looks: a loaded machine shows the form late, after many quick passes of the loop.
template <class T> T* VisibleForm() {
    for (int i = 0; i < Screen->GetFormCount(); ++i)
        if (auto* f = dynamic_cast<T*>(Screen->GetForm(i)); f && f->GetVisible()) return f;
    return nullptr;
}
template <class T> void WhenShown(std::function<void(T&)> lAction, uint32_t lWaitMs = 30000) {
    if (lWaitMs == 0) {
        TThread::ForceQueue(nullptr, [lAction] {
            if (T* f = VisibleForm<T>()) lAction(*f);
        });
        return;
    }
    const std::shared_ptr<TThreadQueue> queue = TThreadQueue::Current();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(lWaitMs);
    const auto timer = std::make_shared<int>(0);
    *timer = queue->AddTimer(5, [queue, timer, giveUp, lAction] {
        if (T* f = VisibleForm<T>()) {
            queue->RemoveTimer(*timer);
            lAction(*f);
        } else if (std::chrono::steady_clock::now() >= giveUp) {
            queue->RemoveTimer(*timer);
        }
    });
}

inline String NameOf(TTreeViewItem* lNode) {
    auto* entry = dynamic_cast<TSharedBaseContact*>(lNode->GetTagObject());
    return entry ? entry->GetDisplayName() : u"?";
}

// Alice's account as the controller's own, with its settings files in a data folder of the test's own. A
// fixture derives from it beside ::testing::Test and calls SignIn from its SetUp and SignOut from its
// TearDown, which gives the process-wide logic back as it was.
struct TSignedInAccount {
    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    TLQLogic Logic;

    void SignIn() {
        fmxtest::InitGui();
        SetLQLogic(&Logic);
        Logic.InitializeSettingsFiles();
        Logic.SetCredentials(u"alice@local", u"");
        GetLQSettingsFiles().Settings->AddUser(0, u"alice@local");
    }
    void SignOut() {
        Logic.FViewMain = nullptr;
        Logic.FViewLogin = nullptr;
        Logic.FViewDialog = nullptr;
        Logic.FinalizeSettingsFiles();
        SetLQLogic(nullptr);
        MyAccountLogic().SetLoginID(u"");
        MyAccountLogic().SetPassword(u"");
        MyAccountLogic().SetSelfMeetingURL(u"");
    }
};

// The colour a form's shot (at scale 1) shows at a point of a control, given as fractions of its size.
inline TAlphaColor PixelIn(const TBitmap& lShot, const TControl& lControl, float lX, float lY) {
    const TRectF r = lControl.GetAbsoluteRect();
    return lShot.GetPixel(int(r.Left + r.Width() * lX), int(r.Top + r.Height() * lY));
}

// Whether two colours differ by at most lTolerance in each of red, green and blue.
inline bool NearColor(TAlphaColor a, TAlphaColor b, int lTolerance = 48) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > lTolerance) return false;
    return true;
}

// A picture file of one colour, as an account's own picture.
inline TBytes OneColourPicture(TAlphaColor lColor, int lSide = 48) {
    TBitmap b(lSide, lSide);
    b.Clear(lColor);
    TBytesStream out;
    b.SaveToStream(out);
    return out.Bytes();
}

} // namespace lqviewstest
