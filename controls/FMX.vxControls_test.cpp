// The program's control subclasses on an offscreen form with the default style: settings binding, the
// changed behaviours and the hover hint.
#include "controls/FMX.vxControls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/Shared.XMLFile.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Common ground for the tests below: googletest builds a new fixture for each test, so each one
// starts with its own 400 by 300 form and no control carries over from one test to the next.
struct VxControls : ::testing::Test {
    TForm Form;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 400, 300);
    }
    // Creates a control that the form both owns and shows: the owner passed to the constructor
    // frees it with the form, so a test deletes it only when it must go earlier.
    template <class T> T* Add(const TRectF& R) {
        auto* c = new T(&Form);
        c->SetBoundsRect(R);
        c->SetParent(&Form);
        return c;
    }
    // The image is dropped. Tests call this for the effect of a paint, before they send mouse
    // input or read sizes and style parts.
    void Paint() { Form.MakeScreenshot(1); }
};

// The caller owns the setting. A bound control stores just the raw pointer, so the result has to
// stay in a variable for as long as the binding is used.
template <class T, class V> std::unique_ptr<T> Setting(V AValue, bool AReadOnly, bool AShowVisible) {
    return std::make_unique<T>(nullptr, AValue, u"Name", true, true, AReadOnly, AShowVisible, false);
}

// ---------------------------------------------------------------- settings binding

TEST_F(VxControls, ABoundSettingHidesGreysOrReEnablesByTheClassesTable) {
    enum class Kind { Panel, Label, Button, CheckBox, Radio, Edit, ComboEdit, Layout };
    struct Case {
        Kind kind;
        bool readOnly, showVisible;
        // The state expected after binding.
        bool visible, enabled; // starting disabled: only the re-enabling classes turn it back on
    };
    // Three outcomes are covered: read-only without showVisible hides the control, read-only with
    // it leaves the control visible but disabled, and writable leaves it visible. In the writable
    // rows the enabled column follows the class's ReEnable argument, which is false for Edit,
    // ComboEdit and Layout, so those three stay disabled.
    const Case cases[] = {
        {Kind::Panel, true, false, false, false},     {Kind::Panel, true, true, true, false},
        {Kind::Panel, false, false, true, true},      {Kind::Label, false, false, true, true},
        {Kind::Button, false, false, true, true},     {Kind::CheckBox, false, false, true, true},
        {Kind::Radio, false, false, true, true},      {Kind::Edit, false, false, true, false},
        {Kind::ComboEdit, false, false, true, false}, {Kind::Layout, false, false, true, false},
        {Kind::Edit, true, false, false, false},      {Kind::Layout, true, true, true, false},
    };
    for (const Case& c : cases) {
        // Packs the row into one number for the failure message: Layout is kind 7, so its
        // read-only, showVisible row reads 711.
        SCOPED_TRACE(int(c.kind) * 100 + c.readOnly * 10 + c.showVisible);
        TControl* control = nullptr;
        // SetXMLDataObject is not virtual, and each TvxBound instantiation has its own, so it
        // can't be reached through TControl. The lambda keeps the concrete type while the checks
        // use the common base pointer.
        std::function<void(TObject*)> bind;
        switch (c.kind) {
        case Kind::Panel: {
            auto* p = Add<TvxPanel>({0, 0, 10, 10});
            bind = [p](TObject* o) { p->SetXMLDataObject(o); };
            control = p;
            break;
        }
        case Kind::Label: {
            auto* p = Add<TvxLabel>({0, 0, 10, 10});
            bind = [p](TObject* o) { p->SetXMLDataObject(o); };
            control = p;
            break;
        }
        case Kind::Button: {
            auto* p = Add<TvxButton>({0, 0, 10, 10});
            bind = [p](TObject* o) { p->SetXMLDataObject(o); };
            control = p;
            break;
        }
        case Kind::CheckBox: {
            auto* p = Add<TvxCheckBox>({0, 0, 10, 10});
            bind = [p](TObject* o) { p->SetXMLDataObject(o); };
            control = p;
            break;
        }
        case Kind::Radio: {
            auto* p = Add<TvxRadioButton>({0, 0, 10, 10});
            bind = [p](TObject* o) { p->SetXMLDataObject(o); };
            control = p;
            break;
        }
        case Kind::Edit: {
            auto* p = Add<TvxEdit>({0, 0, 10, 10});
            bind = [p](TObject* o) { p->SetXMLDataObject(o); };
            control = p;
            break;
        }
        case Kind::ComboEdit: {
            auto* p = Add<TvxComboEdit>({0, 0, 10, 10});
            bind = [p](TObject* o) { p->SetXMLDataObject(o); };
            control = p;
            break;
        }
        case Kind::Layout: {
            auto* p = Add<TvxLayout>({0, 0, 10, 10});
            bind = [p](TObject* o) { p->SetXMLDataObject(o); };
            control = p;
            break;
        }
        }
        control->SetEnabled(false);
        // Declared inside the loop so that it outlives the binding: the control is unbound and
        // deleted before this goes out of scope.
        auto setting = Setting<TvxXMLBoolean>(false, c.readOnly, c.showVisible);
        bind(setting.get());
        EXPECT_EQ(control->GetVisible(), c.visible);
        EXPECT_EQ(control->GetEnabled(), c.enabled);
        bind(nullptr); // unbinding keeps what the binding set
        EXPECT_EQ(control->GetVisible(), c.visible);
        EXPECT_EQ(control->GetEnabled(), c.enabled);
        delete control;
    }
}

// Runs the three value rules in turn: Text on the edit, Checked on the check box and CheckedIfBool
// on the radio button.
TEST_F(VxControls, ABoundValueShowsOnlyWhereItsTypeFits) {
    auto* edit = Add<TvxEdit>({0, 0, 100, 20});
    edit->SetText(u"kept");
    auto flag = Setting<TvxXMLBoolean>(true, false, false);
    edit->SetXMLDataObject(flag.get());
    EXPECT_EQ(edit->GetText(), u"kept") << "a Boolean leaves the text";
    auto number = Setting<TvxXMLInteger>(-42, false, false);
    edit->SetXMLDataObject(number.get());
    EXPECT_EQ(edit->GetText(), u"-42");
    // 4000000000 is above 2147483647, the largest signed 32-bit value. A conversion through a
    // signed integer would show -294967296 instead.
    auto cardinal = Setting<TvxXMLCardinal>(4000000000u, false, false);
    edit->SetXMLDataObject(cardinal.get());
    EXPECT_EQ(edit->GetText(), u"4000000000");
    auto text = Setting<TvxXMLString>(u"host.example", false, false);
    edit->SetXMLDataObject(text.get());
    EXPECT_EQ(edit->GetText(), u"host.example");

    auto* check = Add<TvxCheckBox>({0, 30, 100, 50});
    check->SetXMLDataObject(flag.get());
    EXPECT_TRUE(check->GetIsChecked());

    auto* radio = Add<TvxRadioButton>({0, 60, 100, 80});
    // Checked beforehand, so that a string setting wrongly read as false would be noticed.
    radio->SetIsChecked(true);
    radio->SetXMLDataObject(text.get());
    EXPECT_TRUE(radio->GetIsChecked()) << "a string setting leaves the radio button";
    auto off = Setting<TvxXMLBoolean>(false, false, false);
    radio->SetXMLDataObject(off.get());
    EXPECT_FALSE(radio->GetIsChecked());
}

// ---------------------------------------------------------------- changed behaviours

TEST_F(VxControls, ADoubleClickOnAButtonFiresOnlyOnDblClick) {
    // Spans x 10 to 110 and y 10 to 40, so every event at 50, 20 lands on it.
    auto* b = Add<TvxButton>({10, 10, 110, 40});
    int clicks = 0, doubles = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    b->OnDblClick = [&](TObject*) { ++doubles; };
    Paint();
    Form.MouseMove({}, 50, 20);
    Form.MouseDown(mbLeft, {ssLeft}, 50, 20);
    Form.MouseUp(mbLeft, {}, 50, 20);
    // ssDouble marks this press as the second of a double click. The first press and release
    // already gave the one click, so a count of 2 would mean that the double click had run the
    // click action again.
    Form.MouseDown(mbLeft, {ssLeft, ssDouble}, 50, 20);
    Form.MouseUp(mbLeft, {}, 50, 20);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubles, 1);
}

// The form is 500 high. Keeping 100 free and 5 for the splitter leaves the panel at most 500 - 100
// - 5 = 395.
TEST_F(VxControls, ClientMinSizeLimitsWhatTheSplitterCanGive) {
    Form.SetBounds(0, 0, 300, 500);
    auto* top = Add<TvxPanel>({0, 0, 300, 100});
    top->SetAlign(TAlignLayout::Top);
    auto* splitter = Add<TvxSplitter>({0, 100, 300, 5});
    splitter->SetAlign(TAlignLayout::Top);
    splitter->SetHeight(5);
    splitter->SetClientMinSize(100);
    Paint();
    // Two units into the 5-unit splitter, at y 102, so the press hits it and not the panel above.
    const float y = splitter->GetPosition().GetY() + 2;
    Form.MouseMove({}, 50, y);
    Form.MouseDown(mbLeft, {ssLeft}, 50, y);
    // A move of 388 from y 102 would ask for a panel height of 488, well past the limit, so the
    // result shows the clamp and not the distance dragged.
    Form.MouseMove({ssLeft}, 50, 490);
    Form.MouseUp(mbLeft, {}, 50, 490);
    EXPECT_FLOAT_EQ(top->GetHeight(), 395);
}

TEST_F(VxControls, AFocusedCheckBoxLeavingItsFormFiresOnExitFirst) {
    auto* check = Add<TvxCheckBox>({10, 10, 110, 30});
    check->SetCanFocus(true);
    bool exitedInForm = false;
    // Samples the scene at the moment of the exit. The flag starts false, so the test also fails
    // if OnExit never fires.
    check->OnExit = [&](TObject*) { exitedInForm = check->GetScene() != nullptr; };
    Paint();
    check->SetFocus();
    ASSERT_TRUE(check->GetIsFocused());
    // Taking the parent away ends in SetNewScene with a null scene, where TvxFocusExit resets the
    // focus before the base class lets go of the old scene.
    check->SetParent(nullptr);
    EXPECT_TRUE(exitedInForm);
    // The form still owns the control although it is no longer its parent. Deleting it here
    // happens while the locals captured by OnExit are still alive.
    delete check;
}

// Records which states the style's animations were started for and how the button reported them then.
class TRecordingRadio : public TvxRadioButton {
  public:
    using TvxRadioButton::TvxRadioButton;
    // The property name with the value the button reported for it, in the order the animations
    // were started.
    std::vector<std::pair<String, bool>> Started;
    // Asks for the state during the call, because the button reports it as cleared just while the
    // replay runs. Asking afterwards would give the real state again.
    void StartTriggerAnimation(TFmxObject* AInstance, const String& AProperty) override {
        // Starts as true, so that a query that writes nothing is not recorded as a cleared state.
        bool v = true;
        GetTriggerState(AProperty, v);
        Started.emplace_back(AProperty, v);
        TvxRadioButton::StartTriggerAnimation(AInstance, AProperty);
    }
};

TEST_F(VxControls, ARadioButtonReplaysItsSetStatesAsClearedBeforeItsStyleGoes) {
    Form.Show();
    auto* radio = Add<TRecordingRadio>({10, 10, 110, 30});
    radio->SetCanFocus(true);
    radio->SetIsChecked(true);
    Paint();
    radio->SetFocus();
    // Drops whatever the checking, painting and focusing above recorded, leaving the list to the
    // style change alone.
    radio->Started.clear();
    // Marks the style as due for a new lookup. The next call then replaces it, which releases the
    // old style and sets off the replay.
    radio->NeedStyleLookup();
    radio->ApplyStyleLookup();
    // The comparison is exact: checked comes before focused, and applying the new style must add
    // no entry of its own.
    const std::vector<std::pair<String, bool>> expected{{u"IsChecked", false}, {u"IsFocused", false}};
    EXPECT_EQ(radio->Started, expected) << "only the set states, each reported cleared";
    // Starts false, so the check passes only if the query both succeeds and writes true. The call
    // stands left of && and therefore runs before the variable is read.
    bool checked = false;
    EXPECT_TRUE(radio->GetTriggerState(u"IsChecked", checked) && checked) << "and set again";
    EXPECT_TRUE(radio->GetIsChecked());
    EXPECT_TRUE(radio->GetIsFocused());
}

TEST_F(VxControls, EnableExpandAndTheExpandedEvents) {
    auto* e = Add<TvxExpander>({0, 0, 200, 150});
    std::vector<std::string> log;
    e->OnExpanded = [&](TObject*) { log.push_back("expanded"); };
    e->OnCollapsed = [&](TObject*) { log.push_back("collapsed"); };
    Paint();
    // The expander starts expanded, so collapsing comes first. Each call is then a real change and
    // logs one event.
    e->SetIsExpanded(false);
    e->SetIsExpanded(true);
    EXPECT_EQ(log, (std::vector<std::string>{"collapsed", "expanded"}));
    e->SetEnableExpand(false);
    // The button belongs to the style, which is why a paint comes first. The assertion stops the
    // test before a null button is used.
    ASSERT_NE(e->GetButton(), nullptr);
    EXPECT_FALSE(e->GetButton()->GetEnabled());
    // Forces the style to be applied again. The disabled state then has to come from the
    // expander's own setting, not from what was set on the earlier button.
    e->SetStyleLookup(u"expanderstyle");
    e->NeedStyleLookup();
    Paint();
    EXPECT_FALSE(e->GetButton()->GetEnabled()) << "kept after the style is applied again";
}

// ---------------------------------------------------------------- the hint

struct VxHint : VxControls {
    TvxButton* Button = nullptr;
    // The base set-up runs first because it initialises the GUI and sizes the form. The hint's
    // delay stays at its default of 1000 here, so tests that want another one set it themselves.
    void SetUp() override {
        VxControls::SetUp();
        Button = Add<TvxButton>({20, 20, 120, 50});
        Button->GetHint().SetText(u"Mute");
        Button->GetHint().SetEnable(true);
        Paint();
    }
    // Moves the mouse through the form to a point just inside the control's corner, 22, 22 for
    // Button, so the form itself works out the enter and any leave.
    void Enter(TControl& c) {
        const TRectF r = c.GetAbsoluteRect();
        Form.MouseMove({}, r.Left + 2, r.Top + 2);
    }
    // A point inside the 400 by 300 form that none of the controls in these tests covers.
    void Leave() { Form.MouseMove({}, 390, 290); }
};

TEST_F(VxHint, ShowsAfterTheDelayOrAtOnceAndGoesOnLeave) {
    TvxHint& hint = Button->GetHint();
    hint.SetDelay(0);
    Enter(*Button);
    EXPECT_TRUE(hint.GetShown()) << "delay 0 shows on the enter itself";
    Leave();
    EXPECT_FALSE(hint.GetShown());

    hint.SetDelay(50);
    Enter(*Button);
    EXPECT_TRUE(hint.GetWaiting());
    EXPECT_FALSE(hint.GetShown());
    Leave();
    EXPECT_FALSE(hint.GetWaiting()) << "leaving before the delay leaves no timer";
    EXPECT_FALSE(hint.GetShown());

    Enter(*Button);
    EXPECT_TRUE(RunUntil([&] { return hint.GetShown(); }, 10000));
    // The hint lines up with the control's left edge and sits 3 below it: Button ends at y 50, so
    // the panel starts at 53.
    const TRectF abs = Button->GetAbsoluteRect();
    EXPECT_FLOAT_EQ(hint.GetPanel()->GetPosition().GetX(), abs.Left);
    EXPECT_FLOAT_EQ(hint.GetPanel()->GetPosition().GetY(), abs.Bottom + 3);
    Form.MouseDown(mbLeft, {ssLeft}, abs.Left + 2, abs.Top + 2);
    EXPECT_FALSE(hint.GetShown()) << "a click hides it";
    Form.MouseUp(mbLeft, {}, abs.Left + 2, abs.Top + 2);

    // Its delay is still 1000, so a timer started for an empty text would be seen as waiting.
    auto* empty = Add<TvxLabel>({200, 20, 300, 40});
    empty->GetHint().SetEnable(true);
    Enter(*empty);
    EXPECT_FALSE(empty->GetHint().GetWaiting()) << "no text, no wait";
}

TEST_F(VxHint, WidthIsTheTextsOrWrapsWithinMaxWidth) {
    TvxHint& hint = Button->GetHint();
    hint.SetDelay(0);
    Enter(*Button);
    ASSERT_TRUE(hint.GetShown());
    // Measures the same text in the label's own font. The huge size keeps it on one line, which
    // gives its natural width; the panel adds 16 to that.
    TText probe;
    probe.SetFont(hint.GetHintMessageLabel()->GetTextObject()->GetFont());
    probe.SetText(u"Mute");
    probe.SetSize(1e6f, 1e6f);
    EXPECT_FLOAT_EQ(hint.GetPanel()->GetWidth(), 16 + probe.TextSize().Width);
    // Kept before the text changes, as the measure for the wrapped height below.
    const float oneLine = hint.GetPanel()->GetHeight();
    Leave();

    // Widened so that the limit of 280 decides the width and not the edge of the form.
    Form.SetBounds(0, 0, 600, 300);
    hint.SetMaxWidth(280);
    hint.SetText(u"Turns your microphone off for everyone in the meeting until you turn it on again, "
                 u"also when the organiser asks everyone to speak");
    Enter(*Button);
    ASSERT_TRUE(hint.GetShown());
    EXPECT_LE(hint.GetPanel()->GetWidth(), 280);
    EXPECT_GT(hint.GetPanel()->GetWidth(), 200);
    Paint();
    EXPECT_LE(hint.GetHintMessageLabel()->GetWidth(), 264) << "text within 280 - 16";
    // For a one-line height of 30 the bound would be 44, so a panel still one line high fails.
    EXPECT_GT(hint.GetPanel()->GetHeight(), 2 * oneLine - 16) << "wrapped";
    // Checks just that the form could be rendered and saved; the picture is there for a person to
    // look at.
    EXPECT_TRUE(RenderFormToPNG(Form, 1, fmxtest::Artefact("vx-hint-wrapped.png")));
}

TEST_F(VxHint, NearTheFormsBottomItGoesAbove) {
    // Ends at y 295 in a form 300 high, so a hint 3 below it would have 2 units left. It has to go
    // above instead, with its lower edge at 267.
    auto* low = Add<TvxButton>({20, 270, 120, 295});
    low->GetHint().SetText(u"Leave the meeting");
    low->GetHint().SetDelay(0);
    low->GetHint().SetEnable(true);
    Paint();
    Enter(*low);
    // Read after the mouse has entered, since the panel pointer is null in a new hint.
    TvxPanel* panel = low->GetHint().GetPanel();
    ASSERT_TRUE(low->GetHint().GetShown());
    EXPECT_FLOAT_EQ(panel->GetPosition().GetY(), 270 - panel->GetHeight() - 3);
    EXPECT_LE(panel->GetPosition().GetY() + panel->GetHeight(), 270);
}

TEST_F(VxHint, DisablingGivesTheControlItsOwnHandlersBack) {
    auto* label = Add<TvxLabel>({200, 20, 300, 40});
    int enters = 0, leaves = 0, downs = 0, ups = 0;
    // The handlers are held in named variables so that the ones given back can be compared with
    // them at the end.
    const TNotifyEvent enter = [&](TObject*) { ++enters; };
    const TNotifyEvent leave = [&](TObject*) { ++leaves; };
    const TMouseEvent down = [&](TObject*, TMouseButton, TShiftState, float, float) { ++downs; };
    const TMouseEvent up = [&](TObject*, TMouseButton, TShiftState, float, float) { ++ups; };
    label->OnMouseEnter = enter;
    label->OnMouseLeave = leave;
    label->OnMouseDown = down;
    label->OnMouseUp = up;
    // Without hit testing the label would get no mouse events, so enabling the hint has to switch
    // it on.
    label->SetHitTest(false);
    TvxHint& hint = label->GetHint();
    hint.SetText(u"Name");
    hint.SetEnable(true);
    // Enabling twice must change nothing. Saving the handlers again would store the hint's own as
    // the originals, and the label's would be lost.
    hint.SetEnable(true);
    EXPECT_TRUE(label->GetHitTest());
    EXPECT_FALSE(label->OnMouseEnter == enter);
    Paint();
    Enter(*label);
    Form.MouseDown(mbLeft, {ssLeft}, 202, 22);
    Form.MouseUp(mbLeft, {}, 202, 22);
    Leave();
    // One enter, one press, one release and one leave add up to 4; a single lost or repeated call
    // changes the sum.
    EXPECT_EQ(enters + leaves + downs + ups, 4) << "the hint passes each event on";
    hint.SetEnable(false);
    EXPECT_TRUE(label->OnMouseEnter == enter);
    EXPECT_TRUE(label->OnMouseLeave == leave);
    EXPECT_TRUE(label->OnMouseDown == down);
    EXPECT_TRUE(label->OnMouseUp == up);
}

} // namespace
