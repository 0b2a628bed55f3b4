// A check of how a window is laid out, as a person looking at it would judge it: text that does not fit its
// control, a picture control with no picture, and siblings placed by the layout that cover each other.
#pragma once

#include <vector>

#include "platform/fmx/FMX.Types.h"

class TCommonCustomForm;

enum class TLayoutProblemKind : uint8_t { TextDoesNotFit, PictureMissing, SiblingsOverlap };

struct TLayoutProblem {
    TLayoutProblemKind Kind;
    String Path;   // the names from the checked object down ("FormMain/PanelFooter/ButtonRecord/text")
    String Detail; // the text, the sizes, the other sibling
};

// Walks every visible control under lRoot (style parts included); main thread only. Text that ends in an
// ellipsis by design (trimming) counts as fitting.
std::vector<TLayoutProblem> CheckLayout(TFmxObject& lRoot);
// One line per problem, for a test's failure message.
String LayoutProblemsText(const std::vector<TLayoutProblem>& lProblems);

// For window tests that run a program as a user does: where the environment names a report file
// (VX_LAYOUT_REPORT), every form the program shows is checked once it has stayed painted for a moment, and
// again while it stays shown; the file holds each form's latest result ("checked <class> \"<caption>\" in window
// <X window id>" and one indented line per problem). Called after each paint of a form's window; does nothing without
// the name.
void ReportLayoutOfPaintedForm(TCommonCustomForm& lForm);
