// A check of how a window is laid out, as a person looking at it would judge it: text that does not fit its
// control, a picture control with no picture, and siblings placed by the layout that cover each other.
#pragma once

#include <vector>

#include "platform/fmx/FMX.Types.h"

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
