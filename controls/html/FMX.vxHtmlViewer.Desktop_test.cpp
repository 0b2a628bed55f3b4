// The viewer on a real X display: a drag with the mouse selects from a character inside one word to a
// character inside another, and Ctrl+C puts the text and the HTML clipboard data on the desktop's
// clipboard, where another program (xclip) reads them.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "testing/XWindows.h"

namespace {

struct VxHtmlViewerDesktop : vxtest::XProbeTest {
    struct TWord {
        int Left = 0, Top = 0, Right = 0, Bottom = 0;
    };
    std::map<std::string, TWord> Words;
    vxtest::TWindowGeometry Client;

    void SetUp() override {
        for (const char* tool : cTools)
            VX_REQUIRE_PROGRAM(tool);
        VX_REQUIRE_PROGRAM("xclip");
        ASSERT_TRUE(StartProbe(VX_HTML_VIEWER_PROBE));
        ASSERT_TRUE(LogHas("ready\n")) << Log();
        std::istringstream lines(Log());
        for (std::string line; std::getline(lines, line);) {
            std::istringstream in(line);
            std::string kind, text;
            TWord w;
            if (in >> kind >> text >> w.Left >> w.Top >> w.Right >> w.Bottom && kind == "word") Words[text] = w;
        }
        const std::string id = Window("htmlviewer");
        Xdo({"windowactivate", "--sync", id});
        Client = Geometry(id);
    }
    // A screen point at the given share of the word's width, on its middle.
    std::pair<int, int> At(const std::string& AWord, double AShare) {
        const TWord& w = Words[AWord];
        EXPECT_GT(w.Right, w.Left) << AWord;
        return {Client.X + w.Left + int((w.Right - w.Left) * AShare), Client.Y + (w.Top + w.Bottom) / 2};
    }
    // The last pixel of the word, past its last character's middle.
    std::pair<int, int> End(const std::string& AWord) {
        const TWord& w = Words[AWord];
        return {Client.X + w.Right - 1, Client.Y + (w.Top + w.Bottom) / 2};
    }
    void Drag(std::pair<int, int> A, std::pair<int, int> B) {
        MouseTo(A.first, A.second);
        Xdo({"mousedown", "1"});
        MouseTo((A.first + B.first) / 2, (A.second + B.second) / 2);
        MouseTo(B.first, B.second);
        Xdo({"mouseup", "1"});
    }
    // The selected text the probe printed last; waits until it satisfies the check.
    std::string LastSelected() {
        const std::string log = Log();
        const size_t at = log.rfind("selected ");
        const size_t end = at == std::string::npos ? at : log.find('\n', at);
        return end == std::string::npos ? std::string() : log.substr(at + 9, end - at - 9);
    }
    bool SelectedBecomes(const std::function<bool(const std::string&)>& ACheck) {
        return RunUntil([&] { return ACheck(LastSelected()); }, 20000);
    }
    // A click beside the page clears the selection.
    void ClickBeside() {
        MouseTo(Client.X + Client.Width / 2, Client.Y + Client.Height - 10);
        Xdo({"click", "1"});
        EXPECT_TRUE(SelectedBecomes([](const std::string& s) { return s.empty(); })) << LastSelected();
    }
    std::string Clipboard(const std::string& ATarget) {
        std::string out;
        RunUntil(
            [&] {
                out.clear();
                std::vector<std::string> args{vxtest::FindProgram("xclip"), "-o", "-selection", "clipboard"};
                if (!ATarget.empty()) args.insert(args.end(), {"-t", ATarget});
                return vxtest::RunCommand(args, &out, 20000) == 0 && !out.empty();
            },
            20000);
        return out;
    }
};

TEST_F(VxHtmlViewerDesktop, ADragSelectsInsideWordsAndCtrlCReachesTheClipboard) {
    // From the middle of "alpha" to the middle of "gamma": the ends are parts of those words.
    Drag(At("alpha", 0.5), At("gamma", 0.5));
    auto partial = [](const std::string& s) {
        if (s.find(" beta ") == std::string::npos) return false;
        const std::string head = s.substr(0, s.find(' ')), tail = s.substr(s.rfind(' ') + 1);
        return !head.empty() && head.size() < 5 && std::string("alpha").ends_with(head) && !tail.empty() &&
               tail.size() < 5 && std::string("gamma").starts_with(tail);
    };
    EXPECT_TRUE(SelectedBecomes(partial)) << LastSelected();

    // A drag from the end of "gamma" back to the start of "alpha" selects the same text as the forward drag.
    ClickBeside();
    Drag(End("gamma"), At("alpha", 0));
    auto whole = [](const std::string& s) { return s == "alpha beta gamma"; };
    EXPECT_TRUE(SelectedBecomes(whole)) << LastSelected();
    ClickBeside();
    Drag(At("alpha", 0), End("gamma"));
    EXPECT_TRUE(SelectedBecomes(whole)) << LastSelected();

    Xdo({"key", "ctrl+c"});
    EXPECT_EQ(Clipboard(""), "alpha beta gamma");
    const std::string d = Clipboard("text/html");
    ASSERT_TRUE(d.starts_with("Version:0.9\r\nStartHTML:")) << d;
    auto field = [&](const std::string& AName) { return d.substr(d.find(AName + ":") + AName.size() + 1, 8); };
    // The HTML starts at byte 97, right after the header, so every offset is above ten.
    EXPECT_EQ(field("StartHTML"), "00000097");
    EXPECT_EQ(std::stoul(field("EndHTML")), d.size());
    EXPECT_EQ(d.compare(std::stoul(field("EndFragment")), 7, "</body>"), 0) << d;
    EXPECT_EQ(d.substr(97, 5), "<html");
    Screenshot(VX_FMX_ARTEFACTS, "viewer_desktop_selection.png");
}

} // namespace
