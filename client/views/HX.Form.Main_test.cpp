#include "client/views/HX.Form.Main.h"

#include <gtest/gtest.h>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/HX.Placeholders.h"
#include "common/vxTestScopes.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

// Counts the dispatcher's main-window-closing events while it lives.
struct TClosingEvents {
    int Count = 0;
    TClosingEvents() { EventDispatcher()->RegisterEvent(cEventMainFormClosing, MakeMethod(this, &TClosingEvents::On)); }
    ~TClosingEvents() {
        if (HasEventDispatcher())
            EventDispatcher()->UnRegisterEvent(cEventMainFormClosing, MakeMethod(this, &TClosingEvents::On));
    }
    void On(TObject*, const String&) { ++Count; }
};

struct MainWindow : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    // No join link: the logic asks for a meeting id, which the window does not give yet.
    vxtest::ProgramArgumentsScope Arguments{{"hx", "/URL"}};
};

TEST_F(MainWindow, ItWiresTheLogicAndItsHandlersAndClosesOnceRaisingTheClosingEventOnce) {
    TClosingEvents closing;
    auto form = std::make_unique<TFormMain>(nullptr);
    EXPECT_EQ(FormMain(), form.get());
    ASSERT_NE(DataModuleConference(), nullptr);
    EXPECT_TRUE(HasHXLogic());
    EXPECT_FALSE(form->IsClosing());
    EXPECT_EQ(form->GetWindowState(), wsMaximized);
    EXPECT_EQ(form->TabControlSliderShare->GetActiveTab(), form->TabItemWelcome);
    EXPECT_FALSE(form->MenuItemQuorvane->GetVisible());
    EXPECT_EQ(form->MenuItemDockAll->GetText(), u"Dock All ");

    form->OnChangeLanguage(nullptr);
    EXPECT_EQ(form->ButtonLock->GetText(), u"Unlocked");
    EXPECT_EQ(form->ButtonMeetingInfo->GetText(), u"Meeting ID : ");
    EXPECT_EQ(form->LabelStatus->GetText(), u"Disconnected");

    // The handlers it registered run on the dispatcher's events.
    EventDispatcher()->NotifyEvent(nullptr, cEventFullScreenOn);
    EXPECT_TRUE(form->MenuItemFullScreen->GetIsChecked());
    EventDispatcher()->NotifyEvent(nullptr, cEventFullScreenOff);
    EXPECT_FALSE(form->MenuItemFullScreen->GetIsChecked());

    // Nobody is host before a meeting: the window closes without a question, finalises the logic (which
    // frees itself on the closing event) and refuses every later request.
    form->CloseMainForm(false);
    EXPECT_TRUE(form->IsClosing());
    EXPECT_EQ(closing.Count, 1);
    EXPECT_FALSE(HasHXLogic());
    form->CloseMainForm(true);
    EXPECT_EQ(closing.Count, 1);

    form.reset();
    EXPECT_EQ(FormMain(), nullptr);
    EXPECT_EQ(DataModuleConference(), nullptr);
    // Its handlers went with it.
    EventDispatcher()->NotifyEvent(nullptr, cEventFullScreenOn);
}

TEST_F(MainWindow, AWindowFreedWithoutClosingStillLeavesTheLogicAsAClose) {
    TClosingEvents closing;
    {
        TFormMain form(nullptr);
        EXPECT_TRUE(HasHXLogic());
    }
    EXPECT_EQ(closing.Count, 1);
    EXPECT_FALSE(HasHXLogic());
    EXPECT_EQ(DataModuleConference(), nullptr);
}

TEST(MainWindowImages, EveryPictureTheWindowsTakeByNameIsThere) {
    fmxtest::InitGui();
    for (const char16_t* name :
         {u"ImageNotificationChat", u"ImageNotificationPrivilege", u"ImageStatusbarConnection0",
          u"ImageStatusbarConnection5_L", u"ImageStatusbarSystem5", u"ImageDeviceNotfound", u"ImageLockButton"}) {
        const TBitmap* picture = GetFrameImageList()->GetBitmap(name);
        ASSERT_NE(picture, nullptr) << UTF8Encode(name);
        EXPECT_FALSE(picture->IsEmpty());
    }
    EXPECT_EQ(GetFrameImageList()->GetBitmap(u"ImageNoSuchPicture"), nullptr);
    // The ratings differ by their filled bars.
    EXPECT_NE(GetFrameImageList()->GetBitmap(u"ImageStatusbarConnection1")->GetPixel(7, 20),
              GetFrameImageList()->GetBitmap(u"ImageStatusbarConnection3")->GetPixel(7, 20));
}

} // namespace
