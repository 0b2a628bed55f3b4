// Shared by the layer's tests: the offscreen start-up with the tests' fonts, artefact paths, a plain
// painted box, a form fixture with synthesised input, a style-counting row and an event log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Offscreen.h"

namespace fmxtest {

inline void InitGui() {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
}

inline std::string Artefact(const std::string& name) {
    return std::string(VX_FMX_ARTEFACTS) + "/" + name;
}

// A control that fills itself with one colour and logs its mouse events by name.
class TBox : public TControl {
  public:
    TBox(TFmxObject* AParent, const String& AName, const TRectF& ABounds, TAlphaColor AColor = TAlphaColors::Gray)
        : TControl(AParent), FColor(AColor) {
        SetName(AName);
        SetBoundsRect(ABounds);
        SetParent(AParent);
    }
    TAlphaColor FColor;
    int FRealigns = 0;

  protected:
    void Paint() override {
        GetCanvas()->Fill = TBrush(TBrushKind::Solid, FColor);
        GetCanvas()->FillRect(GetLocalRect(), GetAbsoluteOpacity());
    }
    void DoRealign() override {
        ++FRealigns;
        TControl::DoRealign();
    }
};

// A form driven by synthesised input: the base of the fixtures that click and type into controls.
struct TFormTest : ::testing::Test {
    TForm Form;
    void Paint() { Form.MakeScreenshot(1); }
    void Click(float X, float Y, TShiftState Shift = {}) {
        Form.MouseMove({}, X, Y);
        Form.MouseDown(mbLeft, Shift + TShiftState{ssLeft}, X, Y);
        Form.MouseUp(mbLeft, Shift, X, Y);
    }
    void Key(Word AKey, TShiftState Shift = {}) {
        Word k = AKey;
        Char c = 0;
        Form.KeyDown(k, c, Shift);
    }
    // Each character as a key press of its own.
    void Type(const String& s) {
        for (Char ch : s) {
            Word k = 0;
            Char c = ch;
            Form.KeyDown(k, c, {});
        }
    }
};

// A row that counts how many rows of its kind got their style built: what a row costs before it first
// paints.
template <class TItem> class TStyleCounting : public TItem {
  public:
    using TItem::TItem;
    static inline int StyledCount = 0;

  protected:
    void ApplyStyle() override {
        ++StyledCount;
        TItem::ApplyStyle();
    }
};

inline std::string Name(const TObject* o) {
    return o ? UTF8Encode(static_cast<const TComponent*>(o)->GetName()) : std::string("(none)");
}

} // namespace fmxtest
