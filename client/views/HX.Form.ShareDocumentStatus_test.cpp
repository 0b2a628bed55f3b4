#include "client/views/HX.Form.ShareDocumentStatus.h"

#include <gtest/gtest.h>

#include "client/views/HX.Placeholders.h"
#include "common/vxNotificationCenter.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Stands for the logic that keeps the window as its status view.
struct TWatcher : IvxFreeNotification {
    void FreeNotification(TObject* Object) override { Freed = Object; }
    TObject* Freed = nullptr;
};

} // namespace

TEST(ShareDocumentStatus, TheFactorysWindowShowsTheStepsAndItsCloseButtonFreesIt) {
    fmxtest::InitGui();
    TViewsFactory factory;
    IViewShareDocumentStatus* view = factory.CreateShareDocumentStatusView();
    auto* form = dynamic_cast<TFormShareDocumentStatus*>(view);
    ASSERT_NE(form, nullptr);
    TWatcher watcher;
    AddFreeNotification(&watcher, form);
    EXPECT_EQ(form->LabelStatus->GetText(), u"Opening document...");
    view->ShowStatus();
    EXPECT_TRUE(form->GetVisible());
    view->UpdateStatus(dsConvert);
    EXPECT_EQ(form->LabelStatus->GetText(), u"Converting document...");
    view->UpdateStatus(dsOptimize);
    EXPECT_EQ(form->LabelStatus->GetText(), u"Optimizing document for sharing...");
    // The close button sits in the middle of the panel.
    const float middle = form->ButtonClose->GetPosition().GetX() + form->ButtonClose->GetWidth() / 2;
    EXPECT_NEAR(middle, form->RectanglePanel->GetWidth() / 2, 1);
    // A click on Close: the window goes and its watcher hears of it.
    const TRectF r = form->ButtonClose->GetAbsoluteRect();
    const float x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
    form->MouseMove({}, x, y);
    form->MouseDown(mbLeft, {ssLeft}, x, y);
    form->MouseUp(mbLeft, {}, x, y);
    EXPECT_TRUE(RunUntil([&] { return watcher.Freed == form; }, 10000));
    RemoveInterfaceFreeNotifications(&watcher);
}
