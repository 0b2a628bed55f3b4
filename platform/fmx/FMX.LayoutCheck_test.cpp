// The layout check on a small form with one fault of each kind beside controls that are fine.
#include "platform/fmx/FMX.LayoutCheck.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// The parent also owns the control, so the tree goes with the form. Align and size are set before
// the control joins its parent, so the first layout there works with the final values.
template <class T> T* Add(TFmxObject& lParent, const char16_t* lName, TAlignLayout lAlign, float w, float h) {
    auto* c = new T(&lParent);
    c->SetName(lName);
    c->SetAlign(lAlign);
    c->SetSize(w, h);
    c->SetParent(&lParent);
    return c;
}

// Four faults are planted, and the count at the end shows that nothing else is reported. Bar is
// 150 wide but holds 70 on the left and 100 on the right: the buttons span 0 to 70 and 50 to 150,
// an overlap of 20.
TEST(FmxLayoutCheck, FindsClippedTextMissingPicturesAndCoveredSiblings) {
    fmxtest::InitGui();
    TForm form;
    form.SetName(u"FormCheck");
    form.SetBounds(0, 0, 400, 200);
    // Too narrow for its left and right buttons.
    auto* bar = Add<TLayout>(form, u"Bar", TAlignLayout::None, 150, 30);
    Add<TButton>(*bar, u"ButtonFits", TAlignLayout::Left, 70, 30)->SetText(u"OK");
    Add<TButton>(*bar, u"ButtonClipped", TAlignLayout::Right, 100, 30)->SetText(u"Recording 00:00:00 of the meeting");
    auto* body = Add<TLayout>(form, u"Body", TAlignLayout::Bottom, 400, 150);
    Add<TImage>(*body, u"ImageEmpty", TAlignLayout::Left, 24, 24);
    auto* shown = Add<TImage>(*body, u"ImageShown", TAlignLayout::Left, 24, 24);
    // A sized bitmap is enough: the check asks whether a bitmap exists, not what is drawn on it.
    shown->GetBitmap().SetSize(24, 24);
    auto* hidden = Add<TImage>(*body, u"ImageHidden", TAlignLayout::Left, 24, 24);
    hidden->SetVisible(false);
    auto* trimmed = Add<TText>(*body, u"TextTrimmed", TAlignLayout::Left, 40, 20);
    trimmed->SetText(u"C:\\Users\\ada\\Videos\\meeting.mp4");
    // Trimming other than None makes the check leave the text before measuring it.
    trimmed->Trimming = TTextTrimming::Character;
    auto* wrapped = Add<TText>(*body, u"TextWrapped", TAlignLayout::None, 80, 20);
    wrapped->WordWrap = true;
    wrapped->SetText(u"A text that wraps onto more lines than its height holds");
    // Placed by hand on top of the body: not the layout's doing.
    Add<TText>(*body, u"TextBadge", TAlignLayout::None, 20, 20)->SetText(u"3");
    form.MakeScreenshot(1); // styles applied and laid out, as on the screen

    const std::vector<TLayoutProblem> problems = CheckLayout(form);
    const String text = LayoutProblemsText(problems);
    const auto has = [&](TLayoutProblemKind k, const String& lPathPart) {
        for (const TLayoutProblem& p : problems)
            if (p.Kind == k && p.Path.find(lPathPart) != String::npos) return true;
        return false;
    };
    // The closing slash asks for a part below the button, since the text that is too wide belongs
    // to the button's style.
    EXPECT_TRUE(has(TLayoutProblemKind::TextDoesNotFit, u"FormCheck/Bar/ButtonClipped/")) << UTF8Encode(text);
    EXPECT_TRUE(has(TLayoutProblemKind::TextDoesNotFit, u"TextWrapped")) << UTF8Encode(text);
    EXPECT_TRUE(has(TLayoutProblemKind::PictureMissing, u"ImageEmpty")) << UTF8Encode(text);
    // An overlap is filed under the earlier sibling; the later one is named just in Detail.
    EXPECT_TRUE(has(TLayoutProblemKind::SiblingsOverlap, u"ButtonFits")) << UTF8Encode(text);
    // Overlaps are let through because ButtonFits is rightly named in one.
    for (const char16_t* fine : {u"ButtonFits/", u"ImageShown", u"ImageHidden", u"TextTrimmed", u"TextBadge"})
        for (const TLayoutProblem& p : problems)
            EXPECT_TRUE(p.Kind == TLayoutProblemKind::SiblingsOverlap || p.Path.find(fine) == String::npos)
                << UTF8Encode(p.Path);
    EXPECT_EQ(problems.size(), 4u) << UTF8Encode(text);
}

} // namespace
