// Lays an HTML file out as the viewer does and writes what layout produced: a JSON file of the boxes (element,
// one rectangle per line they touch), the words (text, rectangle, line) and the lines, and a PNG of the words
// drawn in their fonts and colours (a plain preview: backgrounds and borders are the painter's business).
//   htmlrender --width W --scale S in.html out.png out.json
//   htmlrender --default-css out.css     (writes the default style sheet)
// A width of 0 finds the document's natural width first, as the viewer does. Runs under Qt's offscreen
// platform with the tests' pinned fonts.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "controls/html/FMX.vxHtmlViewer.Internals.Css.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Layout.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Parser.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/rtl/Threads.h"

namespace {

std::string Json(const String& s) {
    std::string out = "\"";
    for (char c : UTF8Encode(s)) {
        if (c == '"' || c == '\\') {
            out += '\\', out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Rounds to hundredths, so 12.3456 becomes 12.35. The stream's default of six significant digits
// shortens large values further: 12345.67 is written as 12345.7.
std::string Num(float v) {
    std::ostringstream s;
    s << std::round(v * 100) / 100;
    return s.str();
}

std::string Rect(const TRectF& r) {
    return "[" + Num(r.Left) + "," + Num(r.Top) + "," + Num(r.Right) + "," + Num(r.Bottom) + "]";
}

// Lists each box before its children without recursion, so a deeply nested page cannot exhaust the
// call stack. Children are pushed in reverse: for A and B, A comes off first and its whole subtree
// precedes B.
std::vector<TvxCssBox*> DocumentOrder(TvxCssBox* ARoot) {
    std::vector<TvxCssBox*> out, pending{ARoot};
    while (!pending.empty()) {
        TvxCssBox* box = pending.back();
        pending.pop_back();
        out.push_back(box);
        for (int i = box->GetBoxes().Count() - 1; i >= 0; --i)
            pending.push_back(box->GetBoxes()[i]);
    }
    return out;
}

int Usage() {
    std::fprintf(stderr, "usage: htmlrender --width W --scale S in.html out.png out.json\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    float width = 800, scale = 1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--default-css" && i + 1 < argc) {
            // The default style sheet as a file, for laying the same page out elsewhere.
            std::ofstream(argv[i + 1], std::ios::binary) << UTF8Encode(DefaultCssText());
            return 0;
        }
        // An option given as the last argument has no value to read and counts as a file name.
        if ((arg == "--width" || arg == "--scale") && i + 1 < argc)
            (arg == "--width" ? width : scale) = std::stof(argv[++i]);
        else
            files.push_back(arg);
    }
    // A width of 0 is allowed because it asks for the natural width; the scale multiplies the
    // picture's size and must be above 0.
    if (files.size() != 3 || scale <= 0 || width < 0) return Usage();
    std::ifstream in(files[0], std::ios::binary);
    if (!in) return Usage();
    std::stringstream source;
    source << in.rdbuf();

    InitMainThread();
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    TvxHtmlContainer container;
    container.OnError = [](TvxHtmlErrorType type, const std::exception* e) {
        std::fprintf(stderr, "error %d: %s\n", int(type), e ? e->what() : "");
    };
    IvxCssDataPtr css = GetDefaultCssData();
    // The tree is built directly rather than through the container's SetHtml; the container serves
    // the boxes and collects the document's size.
    std::unique_ptr<TvxCssBox> root = BuildDocumentTree(UTF8Decode(source.str()), &container, css);
    TBitmap measure(4, 4);
    // Lays the same tree out from a clean start, so that nothing of the natural-width pass remains
    // in the second one.
    auto layout = [&](float w) {
        container.SetActualSize({0, 0});
        root->SetLocation({0, 0});
        root->SetSize({w, 0});
        root->PerformLayout(measure.Canvas());
    };
    if (width == 0) {
        layout(cHtmlNaturalLayoutWidth);
        // Replaces the 0, so the JSON file and the picture report the width that was found.
        width = container.GetActualSize().Width;
    }
    layout(width);
    const TSizeF size = container.GetActualSize();

    const std::vector<TvxCssBox*> boxes = DocumentOrder(root.get());
    std::map<const TvxCssLineBox*, int> lineIndex;
    std::string lines, words, boxText;
    // Numbers the lines of the whole document first, because the words and rectangles written
    // below refer to them by index.
    for (TvxCssBox* box : boxes)
        for (const auto& line : box->GetLineBoxes()) {
            // The map's size before the insertion is the next free index, starting at 0.
            const int index = static_cast<int>(lineIndex.size());
            lineIndex[line.get()] = index;
            float top = 0, bottom = 0;
            // The first word sets both edges. Starting from 0 instead, words at 40 and 38 would
            // give a top of 0, not 38. A line without words reports 0 for both.
            bool any = false;
            for (const IvxCssRect& w : line->GetWords()) {
                top = any ? std::min(top, w->GetTop()) : w->GetTop();
                bottom = any ? std::max(bottom, w->GetBottom()) : w->GetBottom();
                any = true;
            }
            lines += std::string(lines.empty() ? "" : ",\n  ") + "{\"index\":" + std::to_string(index) +
                     ",\"words\":" + std::to_string(line->GetWords().Count()) + ",\"top\":" + Num(top) +
                     ",\"bottom\":" + Num(bottom) + "}";
        }
    for (TvxCssBox* box : boxes) {
        for (const auto& line : box->GetLineBoxes())
            for (const IvxCssRect& w : line->GetWords())
                words += std::string(words.empty() ? "" : ",\n  ") +
                         "{\"text\":" + Json(w->GetIsImage() ? String(u"<img>") : w->GetText()) +
                         ",\"rect\":" + Rect(w->GetRect()) + ",\"line\":" + std::to_string(lineIndex[line.get()]) + "}";
        std::string fragments;
        for (const auto& [line, rect] : box->GetRectangles())
            if (lineIndex.count(line))
                fragments += std::string(fragments.empty() ? "" : ",") +
                             "{\"line\":" + std::to_string(lineIndex[line]) + ",\"rect\":" + Rect(rect) + "}";
        // A box without an element is "#text" if it has text and has an empty tag otherwise.
        const String tag =
            box->GetHtmlTag() ? box->GetHtmlTag()->GetName() : String(box->GetText().HasText() ? u"#text" : u"");
        boxText += std::string(boxText.empty() ? "" : ",\n  ") + "{\"tag\":" + Json(tag) +
                   ",\"bounds\":" + Rect(box->GetBounds()) + ",\"fragments\":[" + fragments + "]}";
    }
    std::ofstream json(files[2], std::ios::binary);
    json << "{\"width\":" << Num(width) << ",\"size\":[" << Num(size.Width) << "," << Num(size.Height)
         << "],\n \"boxes\":[\n  " << boxText << "],\n \"words\":[\n  " << words << "],\n \"lines\":[\n  " << lines
         << "]}\n";

    // Uses the wider of the asked and the actual width, so content that overflows stays visible:
    // 800 at scale 1.5 gives 1200 pixels. An empty page still gets a 1 by 1 picture.
    TBitmap png(std::max(1, int(std::ceil(std::max(width, size.Width) * scale))),
                std::max(1, int(std::ceil(size.Height * scale))));
    // From here on the canvas takes document units and scales them itself, so the word rectangles
    // are used as they are.
    png.SetBitmapScale(scale);
    png.Clear(0xFFFFFFFF);
    TCanvas& canvas = png.Canvas();
    if (canvas.BeginScene()) {
        for (TvxCssBox* box : boxes) {
            for (const IvxCssRect& w : box->GetWords()) {
                // Neither images nor line breaks have text to draw.
                if (w->GetIsImage() || w->GetIsLineBreak()) continue;
                canvas.Font = box->GetActualFont();
                canvas.Fill.Color = box->GetActualColor();
                canvas.FillText(w->GetRect(), w->GetText(), false, 1, {}, TTextAlign::Leading, TTextAlign::Leading);
            }
            // A list marker is reached through its item and drawn in its own font and colour.
            if (TvxCssBox* marker = box->GetListItemBox())
                for (const IvxCssRect& w : marker->GetWords()) {
                    canvas.Font = marker->GetActualFont();
                    canvas.Fill.Color = marker->GetActualColor();
                    canvas.FillText(w->GetRect(), w->GetText(), false, 1, {}, TTextAlign::Leading, TTextAlign::Leading);
                }
        }
        canvas.EndScene();
    }
    const bool saved = png.SaveToFile(UTF8Decode(files[1]));
    // The exit code is 1 when the picture could not be saved or the JSON stream has failed; wrong
    // arguments give 2.
    return saved && json.good() ? 0 : 1;
}
