#include "platform/fmx/FMX.LayoutCheck.h"

#include <algorithm>

#include "platform/fmx/FMX.Controls.h"
#include "platform/fmx/FMX.Effects.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/rtl/SysUtils.h"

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
