#include "platform/fmx/FMX.LayoutCheck.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/fmx/FMX.Controls.h"
#include "platform/fmx/FMX.Effects.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

namespace {

// Half a pixel either way is rounding, not a fault.
constexpr float cSlack = 0.5f;

bool PlacedByLayout(const TControl& c, bool lInFlow) {
    switch (c.GetAlign()) {
    case TAlignLayout::Top:
    case TAlignLayout::Left:
    case TAlignLayout::Right:
    case TAlignLayout::Bottom:
    case TAlignLayout::MostTop:
    case TAlignLayout::MostBottom:
    case TAlignLayout::MostLeft:
    case TAlignLayout::MostRight:
    case TAlignLayout::Client:
        return true;
    case TAlignLayout::None:
        return lInFlow;
    default: // centred, filling or scaled over the others on purpose
        return false;
    }
}

// A style's parts go by their style names ("text", "background").
String NameOf(const TFmxObject& o) {
    if (!o.GetName().empty()) return o.GetName();
    return o.GetStyleName().empty() ? o.ClassName() : o.GetStyleName();
}

String SizeText(float w, float h) {
    return FloatToStrF(w, ffFixed, 7, 1) + u" x " + FloatToStrF(h, ffFixed, 7, 1);
}

// A text part without text draws nothing that another control could cover.
bool Blank(const TControl& c) {
    const auto* text = dynamic_cast<const TText*>(&c);
    return text && Trim(text->GetText()).empty();
}

class TChecker {
  public:
    std::vector<TLayoutProblem> Problems;

    void Walk(TFmxObject& o, const String& lPath) {
        TControl* c = o.AsControl();
        if (c && !c->GetVisible()) return;
        const String path = lPath.empty() ? NameOf(o) : lPath + u"/" + NameOf(o);
        if (c && c->GetWidth() > cSlack && c->GetHeight() > cSlack) {
            if (auto* text = dynamic_cast<TText*>(c)) CheckText(*text, path);
            if (auto* image = dynamic_cast<TImage*>(c)) CheckPicture(*image, path);
            CheckSiblings(*c, path);
        }
        for (size_t i = 0; i < o.GetChildren().size(); ++i)
            Walk(*o.GetChildren()[i], path);
    }

  private:
    void CheckText(TText& t, const String& lPath) {
        if (Trim(t.GetText()).empty() || t.Trimming != TTextTrimming::None) return;
        const TSizeF need = t.TextSize();
        const bool wide = !t.WordWrap && need.Width > t.GetWidth() + cSlack;
        // One line drawn a little taller than its box still shows whole (text is not clipped to its box); a
        // fifth of its height over it cuts into the next control.
        const float tallSlack = t.WordWrap ? cSlack : std::max(cSlack, need.Height * 0.2f);
        const bool tall = need.Height > t.GetHeight() + tallSlack;
        if (wide || tall)
            Problems.push_back({TLayoutProblemKind::TextDoesNotFit, lPath,
                                u"\"" + t.GetText() + u"\" needs " + SizeText(need.Width, need.Height) + u", has " +
                                    SizeText(t.GetWidth(), t.GetHeight())});
    }

    void CheckPicture(TImage& i, const String& lPath) {
        // A menu row keeps its icon column free when it has no icon, as menus do.
        if (SameText(i.GetStyleName(), u"glyph"))
            for (TFmxObject* o = i.GetParent(); o; o = o->GetParent())
                if (dynamic_cast<TMenuItem*>(o)) return;
        // An effect of the image (a transition to a target picture) paints in its place.
        for (TFmxObject* child : i.GetChildren())
            if (dynamic_cast<TEffect*>(child)) return;
        if (!i.BitmapForScale(1) && !i.BitmapForScale(2))
            Problems.push_back({TLayoutProblemKind::PictureMissing, lPath, SizeText(i.GetWidth(), i.GetHeight())});
    }

    // The control's own children that its layout places; its style's parts lie over each other by design.
    void CheckSiblings(TControl& lParent, const String& lPath) {
        const auto* styled = dynamic_cast<TStyledControl*>(&lParent);
        const TControl* style = styled ? styled->GetResourceLink() : nullptr;
        const bool flow = dynamic_cast<TFlowLayout*>(&lParent) != nullptr;
        std::vector<TControl*> placed;
        for (TFmxObject* o : lParent.GetChildren())
            if (TControl* c = o->AsControl(); c && c != style && c->GetVisible() && c->GetWidth() > cSlack &&
                                              c->GetHeight() > cSlack && PlacedByLayout(*c, flow) && !Blank(*c))
                placed.push_back(c);
        for (size_t a = 0; a < placed.size(); ++a)
            for (size_t b = a + 1; b < placed.size(); ++b) {
                const TRectF r = TRectF::Intersect(placed[a]->GetBoundsRect(), placed[b]->GetBoundsRect());
                if (r.Width() > cSlack && r.Height() > cSlack)
                    Problems.push_back({TLayoutProblemKind::SiblingsOverlap, lPath + u"/" + NameOf(*placed[a]),
                                        u"covers " + NameOf(*placed[b]) + u" by " + SizeText(r.Width(), r.Height())});
            }
    }
};

const char16_t* KindText(TLayoutProblemKind k) {
    switch (k) {
    case TLayoutProblemKind::TextDoesNotFit:
        return u"text does not fit";
    case TLayoutProblemKind::PictureMissing:
        return u"no picture";
    case TLayoutProblemKind::SiblingsOverlap:
        return u"overlap";
    }
    return u"";
}

} // namespace

std::vector<TLayoutProblem> CheckLayout(TFmxObject& lRoot) {
    TChecker checker;
    checker.Walk(lRoot, String());
    return std::move(checker.Problems);
}

String LayoutProblemsText(const std::vector<TLayoutProblem>& lProblems) {
    String out;
    for (const TLayoutProblem& p : lProblems)
        out += String(KindText(p.Kind)) + u": " + p.Path + u": " + p.Detail + u"\n";
    return out;
}

namespace {

// A form is checked on the report's tick once it was painted and shown on the tick before: the first paint of
// a window can come before its content has arrived and settled.
constexpr uint32_t cReportTickMs = 500;

class TLayoutReport {
  public:
    explicit TLayoutReport(std::string lFile) : FFile(std::move(lFile)) {
        FTimer.SetInterval(cReportTickMs);
        FTimer.OnTimer = [this](TObject*) { Tick(); };
    }
    void Painted(TCommonCustomForm& lForm) { FPainted.insert(&lForm); }

  private:
    void Tick() {
        std::set<TCommonCustomForm*> shown;
        for (int i = 0; Screen && i < Screen->GetFormCount(); ++i)
            if (TCommonCustomForm* f = Screen->GetForm(i); f->GetVisible() && f->GetUpdateRect().IsEmpty())
                shown.insert(f);
        bool changed = false;
        for (TCommonCustomForm* f : shown) {
            if (!FPainted.count(f) || !FSettled.count(f)) continue;
            // By window too: a window opened again with the same caption is a new entry, written once it is
            // checked, so a reader can wait for that opening.
            const String key = String(u"checked ") + f->ClassName() + u" \"" + f->GetCaption() + u"\" in window " +
                               UIntToStr(uint64_t(f->GetHandle() ? f->GetHandle()->NativeId() : 0));
            String text;
            for (const TLayoutProblem& p : CheckLayout(*f))
                text += u"  " + LayoutProblemsText({p});
            String& entry = FEntries[key];
            if (entry != text || !FWritten.count(key)) changed = true;
            entry = std::move(text);
            FWritten.insert(key);
        }
        // Forms gone or hidden since are forgotten by pointer; their last result stays in the report.
        std::set<TCommonCustomForm*> painted;
        for (TCommonCustomForm* f : FPainted)
            if (shown.count(f)) painted.insert(f);
        FPainted = std::move(painted);
        FSettled = FPainted;
        if (changed) Write();
    }
    void Write() {
        const std::string temporary = FFile + ".new";
        {
            std::ofstream out(temporary, std::ios::trunc);
            for (const auto& [key, problems] : FEntries)
                out << UTF8Encode(key) << "\n" << UTF8Encode(problems);
        }
        std::error_code ignored;
        std::filesystem::rename(temporary, FFile, ignored);
    }

    std::string FFile;
    TTimer FTimer;
    std::set<TCommonCustomForm*> FPainted, FSettled; // main thread only, like the forms
    std::map<String, String> FEntries;
    std::set<String> FWritten;
};

TLayoutReport* LayoutReport() {
    // Lives to the process's end, as the program's forms do; never made without the environment's name.
    static TLayoutReport* report = [] {
        const char* file = std::getenv("VX_LAYOUT_REPORT");
        return file && *file ? new TLayoutReport(file) : nullptr;
    }();
    return report;
}

} // namespace

void ReportLayoutOfPaintedForm(TCommonCustomForm& lForm) {
    if (TLayoutReport* report = LayoutReport()) report->Painted(lForm);
}
