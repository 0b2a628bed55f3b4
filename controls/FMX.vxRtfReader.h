// A strict reader of the RTF a message body or a saved message holds: text and paragraphs, bold, italic,
// underline and strike-out, font family, size and colours, links (HYPERLINK fields), \uN and \'hh escapes
// and PNG or JPEG pictures. Everything else (style sheets, headers, tables' layout, objects) is passed over,
// its text kept where it is document text.
#pragma once

#include <vector>

#include "controls/FMX.vxTMSRichEditor.h"
#include "platform/fmx/FMX.RichMemo.h"

// Groups nest no deeper than this; a document that nests deeper is refused, so no input can exhaust the
// stack or the memory of the group states.
inline constexpr int cMaxRtfGroupDepth = 100;

// The document as runs. False (and no runs) for what is not a whole RTF document: no "{\rtf" at the start,
// groups that do not close or close too often, a \bin longer than what follows, input over
// cMaxRichContentBytes, groups nested deeper than cMaxRtfGroupDepth. The final paragraph mark ends the last
// line and gives no run of its own.
bool RichRunsFromRtf(const TBytes& lRtf, std::vector<TRichRun>& lRuns);
