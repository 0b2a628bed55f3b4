// The flow layout with drop in a real window under Xvfb and openbox: xdotool narrows, widens and moves
// the window and clicks the drop button as a user would; the probe reports what the row and its pop-up
// hold, and screenshots of the open pop-ups are kept. Without a display: what owners may free meanwhile.
#include "controls/FMX.vxFlowLayoutWithDrop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "controls/probe/ProbeWindowTest.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

struct TBox {
    int x = 0, y = 0, w = 0, h = 0;
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
    bool operator==(const TBox&) const = default;
};

std::ostream& operator<<(std::ostream& o, const TBox& b) {
    return o << "(" << b.x << ", " << b.y << ", " << b.w << " x " << b.h << ")";
}

TBox ParseBox(const std::string& s) {
    TBox b;
    std::sscanf(s.c_str(), "%d,%d,%d,%d", &b.x, &b.y, &b.w, &b.h);
    return b;
}

// What the probe printed last.
struct TProbeState {
    bool valid = false;
    int originX = 0, originY = 0, clientW = 0, clientH = 0, row = 0;
    bool dropVisible = false;
    TBox drop, workArea;
    std::vector<std::pair<std::string, int>> rowButtons;
    bool popupOpen = false;
    TBox popup;
    std::map<std::string, TBox> items;
    std::string text;

    std::vector<std::string> RowNames() const {
        std::vector<std::string> out;
        for (const auto& b : rowButtons)
            out.push_back(b.first);
        return out;
    }
};

std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    if (at == std::string::npos) return {};
    const size_t from = at + key.size() + 1;
    return line.substr(from, line.find(' ', from) - from);
}

TProbeState ParseState(const std::string& log) {
    TProbeState s;
    const size_t at = log.rfind("state ");
    if (at == std::string::npos) return s;
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    s.text = log.substr(at);
    s.valid = true;
    std::sscanf(Field(line, "origin").c_str(), "%d,%d", &s.originX, &s.originY);
    std::sscanf(Field(line, "client").c_str(), "%d,%d", &s.clientW, &s.clientH);
    s.row = std::atoi(Field(line, "row").c_str());
    const std::string drop = Field(line, "drop");
    s.dropVisible = drop.rfind("1,", 0) == 0;
    s.drop = ParseBox(drop.substr(2));
    s.workArea = ParseBox(Field(line, "workarea"));
    std::istringstream buttons(Field(line, "row-buttons"));
    for (std::string item; std::getline(buttons, item, ';');)
        if (const size_t colon = item.find(':'); colon != std::string::npos)
            s.rowButtons.emplace_back(item.substr(0, colon), std::atoi(item.c_str() + colon + 1));
    if (end != std::string::npos && log.compare(end + 1, 6, "popup ") == 0) {
        const std::string popup = log.substr(end + 7, log.find('\n', end + 1) - end - 7);
        s.popupOpen = true;
        s.popup = ParseBox(popup.substr(0, popup.find(' ')));
        std::istringstream items(Field(popup, "items"));
        for (std::string item; std::getline(items, item, ';');)
            if (const size_t colon = item.find(':'); colon != std::string::npos)
                s.items[item.substr(0, colon)] = ParseBox(item.substr(colon + 1));
    }
    return s;
}

class FlowLayoutWithDropWindow : public TProbeWindowTest {
  protected:
    void SetUp() override { StartProbe(VX_CONTROLS_FLOW_DROP_PROBE, "vxflowdrop"); }
    TProbeState State() const { return ParseState(Log()); }
    // The state once it meets the condition (the last one seen otherwise, with a failure).
    TProbeState WaitFor(const std::function<bool(const TProbeState&)>& lCondition, const char* what) {
        TProbeState s;
        const bool met = RunUntil(
            [&] {
                s = State();
                return s.valid && lCondition(s);
            },
            20000);
        EXPECT_TRUE(met) << what << "\n" << s.text;
        return s;
    }
    TProbeState Resize(int w) {
        EXPECT_EQ(Xdo({"windowsize", "--sync", FWindow, std::to_string(w), "100"}), 0);
        return WaitFor([&](const TProbeState& s) { return s.clientW == w; }, "resized");
    }
    // Moves the window until exactly lFree pixels lie between the row's bottom and the work area's. The
    // window manager places the frame where asked, so the client's offset is learnt from the first move.
    TProbeState LeaveBelow(int lFree) {
        TProbeState s = State();
        int lAsked = s.originY;
        int lFrameOffset = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int lWanted = s.workArea.Bottom() - lFree - s.clientH;
            if (s.originY == lWanted) return s;
            lAsked = lWanted - lFrameOffset;
            const int before = s.originY;
            EXPECT_EQ(Xdo({"windowmove", "--sync", FWindow, "100", std::to_string(lAsked)}), 0);
            s = WaitFor([&](const TProbeState& t) { return t.originY != before; }, "moved");
            lFrameOffset = s.originY - lAsked;
        }
        ADD_FAILURE() << "could not place the window\n" << s.text;
        return s;
    }
    TProbeState OpenDrop() {
        const TProbeState s = State();
        EXPECT_TRUE(s.dropVisible) << s.text;
        EXPECT_EQ(Xdo({"mousemove", "--sync", std::to_string(s.drop.x + s.drop.w / 2),
                       std::to_string(s.drop.y + s.drop.h / 2)}),
                  0);
        EXPECT_EQ(Xdo({"click", "1"}), 0);
        return WaitFor([](const TProbeState& t) { return t.popupOpen && !t.items.empty(); }, "pop-up open");
    }
    void CloseDrop() {
        const TProbeState s = State();
        EXPECT_EQ(Xdo({"mousemove", "--sync", std::to_string(s.originX + 10), std::to_string(s.originY + 10)}), 0);
        EXPECT_EQ(Xdo({"click", "1"}), 0);
        WaitFor([](const TProbeState& t) { return !t.popupOpen; }, "pop-up closed");
    }
};

const std::vector<std::string> cAll = {"Button1", "Button2", "Button3", "Button4", "Button5", "Button6"};

TEST_F(FlowLayoutWithDropWindow, NarrowingMovesTheLastButtonsIntoTheDropAndWideningBringsThemBack) {
    TProbeState s = WaitFor([](const TProbeState& t) { return t.clientW > 0; }, "first state");
    EXPECT_EQ(s.RowNames(), cAll);
    EXPECT_FALSE(s.dropVisible);

    // 420 wide: the sixth no longer fits; the drop button takes 24 of the row, so the fifth goes too.
    Resize(420);
    s = WaitFor([](const TProbeState& t) { return t.dropVisible && t.row == 396; }, "drop button shown");
    EXPECT_EQ(s.RowNames(), (std::vector<std::string>{"Button1", "Button2", "Button3", "Button4"}));
    s = OpenDrop();
    ASSERT_EQ(s.items.size(), 2u) << s.text;
    EXPECT_EQ(s.items["Button5"], (TBox{4, 4, 80, 24})) << s.text;
    EXPECT_EQ(s.items["Button6"], (TBox{4, 32, 80, 24})) << s.text;
    EXPECT_EQ(s.popup.w, 88) << s.text;
    EXPECT_EQ(s.popup.h, 60) << s.text;
    // Below the button, from its left edge.
    EXPECT_EQ(s.popup.x, s.drop.x) << s.text;
    EXPECT_EQ(s.popup.y, s.drop.Bottom()) << s.text;
    Screenshot("flow-drop-one-column.png");
    // The buttons work where they are.
    const TBox b6 = s.items["Button6"];
    ASSERT_EQ(
        Xdo({"mousemove", "--sync", std::to_string(s.popup.x + b6.x + 40), std::to_string(s.popup.y + b6.y + 12)}), 0);
    ASSERT_EQ(Xdo({"click", "1"}), 0);
    EXPECT_TRUE(RunUntil([&] { return Log().find("click Button6") != std::string::npos; }, 20000)) << Log();
    CloseDrop();

    Resize(520);
    s = WaitFor([](const TProbeState& t) { return !t.dropVisible && t.row == 520; }, "drop button hidden");
    EXPECT_EQ(s.RowNames(), cAll);
    for (size_t i = 0; i < s.rowButtons.size(); ++i)
        EXPECT_EQ(s.rowButtons[i].second, int(i) * 80) << s.text;
}

TEST_F(FlowLayoutWithDropWindow, TooLittleRoomBelowMakesColumnsAndNoRoomOpensAbove) {
    WaitFor([](const TProbeState& t) { return t.clientW > 0; }, "first state");
    // 130 wide: one button stays, five of 24 px go; with 70 px below the row they need 5 x 28 = 140, so
    // two columns of two and the fifth in a third.
    Resize(130);
    WaitFor([](const TProbeState& t) { return t.dropVisible && t.row == 106 && t.rowButtons.size() == 1; },
            "five moved");
    LeaveBelow(70);
    TProbeState s = OpenDrop();
    ASSERT_EQ(s.items.size(), 5u) << s.text;
    EXPECT_EQ(s.items["Button2"], (TBox{4, 4, 80, 24})) << s.text;
    EXPECT_EQ(s.items["Button3"], (TBox{4, 32, 80, 24})) << s.text;
    EXPECT_EQ(s.items["Button4"], (TBox{88, 4, 80, 24})) << s.text;
    EXPECT_EQ(s.items["Button5"], (TBox{88, 32, 80, 24})) << s.text;
    EXPECT_EQ(s.items["Button6"], (TBox{172, 4, 80, 24})) << s.text;
    EXPECT_EQ(s.popup.w, 256) << s.text;
    EXPECT_EQ(s.popup.h, 60) << s.text;
    EXPECT_EQ(s.popup.y, s.drop.Bottom()) << "60 px fit into the 70 below\n" << s.text;
    EXPECT_LE(s.popup.Right(), s.workArea.Right()) << s.text;
    Screenshot("flow-drop-three-columns.png");
    CloseDrop();

    // Two moved buttons and 30 px below: a column each, 32 px high, so the pop-up opens above.
    Resize(420);
    WaitFor([](const TProbeState& t) { return t.dropVisible && t.row == 396 && t.rowButtons.size() == 4; },
            "two moved");
    LeaveBelow(30);
    s = OpenDrop();
    EXPECT_EQ(s.items["Button5"], (TBox{4, 4, 80, 24})) << s.text;
    EXPECT_EQ(s.items["Button6"], (TBox{88, 4, 80, 24})) << s.text;
    EXPECT_EQ(s.popup.h, 32) << s.text;
    EXPECT_EQ(s.popup.Bottom(), s.drop.y) << "above the button\n" << s.text;
    Screenshot("flow-drop-above.png");
    CloseDrop();
}

TEST(VxFlowLayoutWithDrop, ButtonsAndTheDropButtonFreedByTheirOwnersAreForgotten) {
    fmxtest::InitGui();
    TForm form;
    form.SetPosition(TFormPosition::Designed);
    form.SetBounds(100, 100, 400, 100);
    auto* drop = new TButton(&form);
    drop->SetParent(&form);
    drop->SetBounds(300, 0, 24, 24);
    auto* flow = new TvxFlowLayoutWithDrop(&form);
    flow->SetParent(&form);
    flow->SetBounds(0, 0, 250, 24);
    std::vector<TButton*> buttons;
    for (int i = 0; i < 4; ++i) {
        buttons.push_back(new TButton(&form));
        buttons.back()->SetName(u"B" + IntToStr(i));
        buttons.back()->SetBounds(0, 0, 80, 24);
        buttons.back()->SetParent(flow);
    }
    flow->SetDropButton(drop);
    flow->Realign();
    ASSERT_EQ(flow->GetOutsides().size(), 1u);
    EXPECT_TRUE(drop->GetVisible());
    EXPECT_EQ(buttons[3]->GetParent()->GetParent(), &flow->GetOutsideParent());

    // The fourth button's owner frees it while it sits in the pop-up; the next arrangement goes on
    // without it.
    delete buttons[3];
    flow->SetWidth(400);
    flow->Realign();
    EXPECT_TRUE(flow->GetOutsides().empty());
    EXPECT_FALSE(drop->GetVisible());
    std::vector<String> names;
    for (TFmxObject* c : flow->GetChildren())
        if (dynamic_cast<TButton*>(c)) names.push_back(c->GetName());
    EXPECT_EQ(names, (std::vector<String>{u"B0", u"B1", u"B2"}));

    flow->SetWidth(100);
    flow->Realign();
    EXPECT_EQ(flow->GetOutsides().size(), 2u);
    delete drop;
    EXPECT_EQ(flow->GetDropButton(), nullptr);
    // Without a drop button nothing moves out.
    flow->Realign();
    EXPECT_TRUE(flow->GetOutsides().empty());
    EXPECT_EQ(buttons[2]->GetParent(), flow);
}

} // namespace
