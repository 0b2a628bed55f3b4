// The viewer control on an offscreen form: it shows its text, scrolls with the keys and follows links.
#include "controls/html/FMX.vxHtmlViewer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "controls/html/FMX.vxHtmlViewer.Internals.Selection.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Text.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"
#include "platform/fmx/FMX.SystemClipboard.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Threads.h"

namespace {

// Twenty 50 px blocks and a target far down the page.
const String cLongPage = [] {
    // The link says "#Far" and the target's id is "far", so following it depends on a lookup that
    // ignores case.
    String s = u"<body style='margin:0'><p style='margin:0'><a href='#Far'>go</a> <a href='http://x.test/'>web</a></p>";
    // Together 1000 px, five times the height of the viewer, so the target starts out of sight and
    // the fixed key distances fit.
    for (int i = 0; i < 20; ++i)
        s += u"<div style='height:50px'></div>";
    return s + u"<div id='far' style='height:20px;background-color:#0000FF'>x</div></body>";
}();

struct VxHtmlViewer : fmxtest::TFormTest {
    TvxHtmlViewer* Viewer = nullptr;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 300, 220);
        // The form owns the viewer, so the fixture never deletes it.
        Viewer = new TvxHtmlViewer(&Form);
        Viewer->SetBoundsRect({0, 0, 300, 200});
        Viewer->SetParent(&Form);
        Paint();
        Viewer->SetFocus();
    }
    float Top() const { return Viewer->GetViewportPosition().Y; }
    // The form point of a document point.
    TPointF Screen(const TPointF& P) const { return {P.X - Viewer->GetViewportPosition().X, P.Y - Top()}; }
    // Index 0 gives the link at the document's top left corner; any other index gives the first
    // link in document order whose address starts with "http", or null.
    TvxCssBox* Link(int AIndex) {
        TvxCssBox* box = Viewer->GetHtmlContainer().FindLinkAt({1, 1});
        if (AIndex == 0) return box;
        std::vector<TvxCssBox*> pending{Viewer->GetHtmlContainer().GetRoot()};
        while (!pending.empty()) {
            TvxCssBox* b = pending.back();
            pending.pop_back();
            if (b->IsClickable() && b->GetHrefLink().starts_with(u"http")) return b;
            // Pushed last to first, so the first child is popped first and the search keeps
            // document order.
            for (int i = b->GetBoxes().Count() - 1; i >= 0; --i)
                pending.push_back(b->GetBoxes()[i]);
        }
        return nullptr;
    }
};

// Runs the step from the main loop once the viewer's context menu is open, then closes a menu left open.
struct TMenuStep {
    TvxHtmlViewer* Viewer;
    std::function<void(TPopupMenu&)> Step;
    // Taken when the step is created, so the time limit counts from WhenMenuOpens and not from the
    // first poll.
    std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();
};
// Looks once, and queues itself again as long as no menu is open. The shared state lives on in the
// queued call after WhenMenuOpens has returned.
void PollMenu(std::shared_ptr<TMenuStep> AState) {
    TPopupMenu* menu = AState->Viewer->GetContextMenu();
    // The viewer keeps its last menu after closing, so a menu that merely exists may belong to an
    // earlier press.
    if (menu && menu->GetIsOpen()) {
        AState->Step(*menu);
        // The step may have closed the menu by choosing an item. One left open would keep the
        // press that opened it from returning.
        if (menu->GetIsOpen()) menu->CloseMenu();
        return;
    }
    // Ends the polling with a failure when no menu opens, instead of queueing forever.
    if (std::chrono::steady_clock::now() - AState->Started > std::chrono::seconds(20)) {
        ADD_FAILURE() << "no menu";
        return;
    }
    // ForceQueue waits for the main loop even when called on the main thread; running at once
    // would recurse and give the menu no chance to open.
    TThread::ForceQueue(nullptr, [AState] { PollMenu(AState); });
}
// Must be called before the press, because the press does not return until the menu is closed.
void WhenMenuOpens(TvxHtmlViewer* AViewer, std::function<void(TPopupMenu&)> AStep) {
    auto state = std::make_shared<TMenuStep>(TMenuStep{AViewer, std::move(AStep)});
    TThread::ForceQueue(nullptr, [state] { PollMenu(state); });
}

TEST_F(VxHtmlViewer, ShowsItsTextAndReadsItBackAsAssigned) {
    const String html = u"<BODY style='margin:0'><div style='background-color:#FF0000;height:30px'>A&amp;B</div>";
    Viewer->SetHtml(html);
    EXPECT_EQ(Viewer->GetHtml(), html);
    auto shot = Form.MakeScreenshot(1);
    shot->SaveToFile(UTF8Decode(fmxtest::Artefact("viewer_shows_text.png")));
    // The point lies inside the 30 px block, to the right of its short text, so it shows the
    // background.
    EXPECT_EQ(shot->GetPixel(100, 25), 0xFFFF0000u);
    // Below the block, two shots in a row must agree.
    EXPECT_EQ(shot->GetPixel(100, 60), Form.MakeScreenshot(1)->GetPixel(100, 60));
    // Laid out at the viewport's width.
    EXPECT_LE(Viewer->GetHtmlContainer().GetActualSize().Width, 300);
    // The text alone is far narrower, so this lower bound shows that the document fills the width
    // it is offered.
    EXPECT_GT(Viewer->GetHtmlContainer().GetActualSize().Width, 250);

    Viewer->SetHtml(u"");
    EXPECT_FALSE(Viewer->GetHtmlContainer().GetRoot());
    EXPECT_NE(Form.MakeScreenshot(1)->GetPixel(100, 25), 0xFFFF0000u);
}

TEST_F(VxHtmlViewer, KeysScrollByFixedDistances) {
    Viewer->SetHtml(cLongPage);
    Paint();
    // The last scroll position: the viewport's lower edge then meets the end of the content.
    const float bottom = Viewer->GetContentBounds().Bottom - Viewer->GetViewportSize().Height;
    // The largest fixed step ends at 470, so none of them is cut short by the end of the page.
    ASSERT_GT(bottom, 600);
    struct {
        Word Key;
        float Top;
    } const steps[] = {{vkNext, 400}, {vkDown, 470}, {vkUp, 400}, {vkPrior, 0}, {vkEnd, bottom}, {vkHome, 0}};
    for (const auto& s : steps) {
        Key(s.Key);
        EXPECT_NEAR(Top(), s.Top, 0.5) << int(s.Key);
    }
}

TEST_F(VxHtmlViewer, TheSameTextKeepsTheScrollPositionAnotherScrollsToTheTop) {
    Viewer->SetHtml(cLongPage);
    Key(vkNext);
    ASSERT_NEAR(Top(), 400, 0.5);
    // A separate string with equal characters shows that the text is compared by content.
    Viewer->SetHtml(String(cLongPage));
    EXPECT_NEAR(Top(), 400, 0.5);
    // One added space makes it another text, although the page looks the same.
    Viewer->SetHtml(cLongPage + u" ");
    EXPECT_NEAR(Top(), 0, 0.5);
}

TEST_F(VxHtmlViewer, ASameDocumentLinkScrollsToItsElementInAnyCase) {
    Viewer->SetHtml(cLongPage);
    Paint();
    TvxCssBox* go = Link(0);
    ASSERT_TRUE(go);
    // The link's rectangle on the first line it touches.
    const TRectF r = go->GetRectangles().Values(0);
    // A right-button release never follows a link.
    const TPointF p = Screen(r.CenterPoint());
    Form.MouseMove({}, p.X, p.Y);
    WhenMenuOpens(Viewer, [](TPopupMenu&) {}); // the press opens the context menu: close it
    Form.MouseDown(mbRight, {ssRight}, p.X, p.Y);
    Form.MouseUp(mbRight, {}, p.X, p.Y);
    EXPECT_NEAR(Top(), 0, 0.5);
    // The same point still hits the link, because the right button left the page unscrolled.
    Click(p.X, p.Y);
    const float target = Viewer->GetHtmlContainer().GetElementRectangle(u"FAR").Value().Top;
    // The target is the page's last 20 px and cannot reach the top of a viewport this high, so the
    // page's end is the smaller value here.
    EXPECT_NEAR(Top(), std::min(target, Viewer->GetContentBounds().Bottom - Viewer->GetViewportSize().Height), 0.5);
    EXPECT_GT(Top(), 500);
    auto shot = Form.MakeScreenshot(1);
    shot->SaveToFile(UTF8Decode(fmxtest::Artefact("viewer_after_link.png")));
    // Half way down the 20 px block, converted with the new scroll position.
    const TPointF far = Screen({5, target + 10});
    EXPECT_EQ(shot->GetPixel(int(far.X), int(far.Y)), 0xFF0000FFu);
}

TEST_F(VxHtmlViewer, TheCursorIsAHandOverLinksAndAnIBeamOverText) {
    Viewer->SetHtml(u"<body style='margin:0'><p style='margin:0'><a href='x'>link</a> plain</p>"
                    u"<div style='height:40px'></div></body>");
    Paint();
    std::vector<TvxCssBox*> pending{Viewer->GetHtmlContainer().GetRoot()};
    TRectF link, plain;
    while (!pending.empty()) {
        TvxCssBox* b = pending.back();
        pending.pop_back();
        // Looks the two words up after layout, so the test does not depend on the font's widths.
        for (const IvxCssRect& w : b->GetWords()) {
            if (w->GetText() == u"link") link = w->GetRect();
            if (w->GetText() == u"plain") plain = w->GetRect();
        }
        for (int i = 0; i < b->GetBoxes().Count(); ++i)
            pending.push_back(b->GetBoxes()[i]);
    }
    // The document view, the first control in the scroll box's content, sets the cursor; the
    // viewer's own stays as it is.
    TControl* view = Viewer->GetContent()->GetControl(0);
    struct {
        TPointF At;
        TCursor Cursor;
    } const cases[] = {{link.CenterPoint(), crHandPoint}, {plain.CenterPoint(), crIBeam}, {{5, 30}, crDefault}};
    for (const auto& c : cases) {
        // Document points serve as form points here, since the viewer sits at the form's origin
        // and the page is not scrolled.
        Form.MouseMove({}, c.At.X, c.At.Y);
        EXPECT_EQ(view->GetCursor(), c.Cursor) << c.At.X << "," << c.At.Y;
    }
}

TEST_F(VxHtmlViewer, TheContextMenuOpensAndCopiesALinkAddress) {
    Viewer->SetHtml(u"<body style='margin:0'><p style='margin:0'><a href='http://x.test/a'>link</a> text</p></body>");
    Paint();
    TvxCssBox* link = Viewer->GetHtmlContainer().FindLinkAt({2, 2});
    ASSERT_TRUE(link);
    const TPointF p = Screen(link->GetRectangles().Values(0).CenterPoint());
    // The clipboard belongs to the whole session, so its text is put back at the end.
    const String saved = SysClipboardGetText();
    SysClipboardSetText(u"before");
    std::vector<String> items;
    WhenMenuOpens(Viewer, [&](TPopupMenu& AMenu) {
        for (int i = 0; i < AMenu.GetItemsCount(); ++i)
            items.push_back(AMenu.GetItem(i)->GetText() + (AMenu.GetItem(i)->GetEnabled() ? u"" : u" (off)"));
        // The first Down marks "Open link", the second "Copy link address", and Return runs the
        // marked item.
        Key(vkDown);
        Key(vkDown);
        Key(vkReturn);
    });
    // The press returns once the menu has closed, so the items and the clipboard can be compared
    // straight after it.
    Form.MouseMove({}, p.X, p.Y);
    Form.MouseDown(mbRight, {ssRight}, p.X, p.Y);
    Form.MouseUp(mbRight, {}, p.X, p.Y);
    // Copy is off because the word under the press is not selected.
    EXPECT_EQ(items, (std::vector<String>{u"Open link", u"Copy link address", u"-", u"Copy (off)", u"Select all"}));
    EXPECT_EQ(SysClipboardGetText(), u"http://x.test/a");
    EXPECT_NEAR(Top(), 0, 0.5); // the right button followed no link
    SysClipboardSetText(saved);
}

TEST_F(VxHtmlViewer, TheContextMenuOfAnImageCopiesItsAddressOrItsPicture) {
    TBitmap red(8, 6);
    red.Clear(0xFFFF0000);
    TBytesStream png;
    red.SaveToStream(png);
    // The picture travels inside its own address, so the test needs neither a file nor a load
    // handler.
    const TBytes encoded = EncodeBase64Bytes(png.Bytes());
    const String src = u"data:image/png;base64," + String(encoded.begin(), encoded.end());
    // The second image has no picture, and its fixed size gives it an area to press.
    Viewer->SetHtml(u"<body style='margin:0'><img src='" + src + u"'> <img width=30 height=30 src=''></body>");
    Paint();
    std::vector<const TvxCssRect*> images;
    for (const IvxCssRect& w : Viewer->GetHtmlContainer().GetSelectionHandler()->DocumentWords())
        if (w->GetIsImage()) images.push_back(w.get());
    ASSERT_EQ(images.size(), 2u);
    const String saved = SysClipboardGetText();
    // Opens the menu on the image, lists its items and picks the one so many steps down.
    auto pick = [&](const TvxCssRect* AImage, int ADown) {
        std::vector<String> items;
        WhenMenuOpens(Viewer, [&](TPopupMenu& AMenu) {
            for (int i = 0; i < AMenu.GetItemsCount(); ++i)
                items.push_back(AMenu.GetItem(i)->GetText() + (AMenu.GetItem(i)->GetEnabled() ? u"" : u" (off)"));
            for (int i = 0; i < ADown; ++i)
                Key(vkDown);
            // With no steps to take, Escape closes the menu and the call just lists the items.
            Key(ADown > 0 ? vkReturn : vkEscape);
        });
        const TPointF p = Screen(AImage->GetRect().CenterPoint());
        Form.MouseMove({}, p.X, p.Y);
        Form.MouseDown(mbRight, {ssRight}, p.X, p.Y);
        Form.MouseUp(mbRight, {}, p.X, p.Y);
        return items;
    };
    SysClipboardSetText(u"before");
    // Two steps down is "Copy image URL", which the clipboard confirms.
    EXPECT_EQ(pick(images[0], 2), (std::vector<String>{u"Save image as...", u"Copy image URL", u"Copy image", u"-",
                                                       u"Copy (off)", u"Select all"}));
    EXPECT_EQ(SysClipboardGetText(), src);
    // Three steps down is "Copy image"; its size and the pixel at its middle identify the 8 by 6
    // original.
    pick(images[0], 3);
    ASSERT_TRUE(SysClipboardHasImage());
    std::unique_ptr<TBitmap> copied = SysClipboardGetImage();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->GetWidth(), 8);
    EXPECT_EQ(copied->GetPixel(4, 3), 0xFFFF0000u);
    // A broken image has nothing to save or copy, nor an address.
    EXPECT_EQ(pick(images[1], 0), (std::vector<String>{u"Save image as... (off)", u"Copy image URL (off)",
                                                       u"Copy image (off)", u"-", u"Copy (off)", u"Select all"}));
    SysClipboardSetText(saved);
}

TEST_F(VxHtmlViewer, LinkHandlers) {
    Viewer->SetHtml(cLongPage);
    Paint();
    // Both points are worked out once and stay valid, because each click below leaves the page at
    // the top.
    const TPointF go = Screen(Link(0)->GetRectangles().Values(0).CenterPoint());
    const TPointF web = Screen(Link(1)->GetRectangles().Values(0).CenterPoint());

    // Without a handler a web address does nothing.
    Click(web.X, web.Y);
    EXPECT_NEAR(Top(), 0, 0.5);

    // A handler that takes the click suppresses the scrolling; it is given the link and its attributes.
    std::vector<String> seen;
    Viewer->OnLinkClicked = [&](const String& ALink, const TvxSimpleCIStringDictionary& AAttributes, bool& AHandled) {
        String href;
        // The attribute is written in lower case on the page; the dictionary finds it in any case.
        AAttributes.TryGetValue(u"HREF", href);
        seen.push_back(ALink + u"|" + href);
        AHandled = true;
    };
    Click(go.X, go.Y);
    EXPECT_NEAR(Top(), 0, 0.5);
    // One click must call the handler exactly once.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], u"#Far|#Far");

    // A raising handler surfaces as its own exception.
    Viewer->OnLinkClicked = [](const String&, const TvxSimpleCIStringDictionary&, bool&) {
        throw Exception(u"host failure");
    };
    try {
        // The exception has to travel out of the mouse release to this caller, with the host's own
        // exception inside it.
        Click(go.X, go.Y);
        ADD_FAILURE() << "no exception";
    } catch (const EvxHtmlLinkClickedException& e) {
        EXPECT_EQ(e.Message(), u"Error in link clicked intercept");
        EXPECT_TRUE(e.GetInnerException());
    }
}

TEST(VxHtmlContainer, WithoutAWidthLimitTheDocumentIsLaidOutAtItsNaturalWidth) {
    fmxtest::InitGui();
    TvxHtmlContainer container;
    TBitmap measure(1, 1);
    container.SetHtml(u"<body style='margin:0'><p style='margin:0;text-align:right'>one two</p></body>");
    // A limit of 0 asks for the natural width, which is what the viewer passes too when its
    // viewport has no width.
    container.SetMaxSize({0, 0});
    container.PerformLayout(&measure.Canvas());
    const float natural = container.GetActualSize().Width;
    // Wide bounds for two short words, so the check holds for different fonts.
    EXPECT_GT(natural, 20);
    EXPECT_LT(natural, 200);
    // Laid out again at the natural width: the right-aligned text ends there, not near 99999.
    EXPECT_NEAR(container.GetRoot()->GetSize().Width, std::ceil(natural), 0.01);
    EXPECT_FALSE(container.GetElementRectangle(u"nothing").HasValue());
}

} // namespace
