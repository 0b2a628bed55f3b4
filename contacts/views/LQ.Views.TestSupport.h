// For the contact-list windows' tests: answering a window that a modal loop shows, and the names the shared
// contact picker lists.
#pragma once

#include <functional>

#include "client/logic/pipes/Shared.ContactList.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.TreeView.h"
#include "platform/rtl/Threads.h"

namespace lqviewstest {

// Runs lAction on the first visible form of type T once a modal loop shows it; a form that never comes is
// looked for a bounded number of times.
template <class T> void WhenShown(std::function<void(T&)> lAction, int lTries = 200) {
    TThread::ForceQueue(nullptr, [lAction, lTries] {
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (auto* f = dynamic_cast<T*>(Screen->GetForm(i)); f && f->GetVisible()) {
                lAction(*f);
                return;
            }
        if (lTries > 0) WhenShown<T>(lAction, lTries - 1);
    });
}

inline String NameOf(TTreeViewItem* lNode) {
    auto* entry = dynamic_cast<TSharedBaseContact*>(lNode->GetTagObject());
    return entry ? entry->GetDisplayName() : u"?";
}

} // namespace lqviewstest
