// HTML source to box tree: a forgiving single-pass tokenizer, then the cascade, then the fix-ups that make
// block and inline boxes nest the way layout expects.
#pragma once

#include <memory>

#include "controls/html/FMX.vxHtmlViewer.Container.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"

// Markup nests at most this deep: a start tag at this depth still makes its box, but the box holds nothing,
// so a document from outside cannot make the tree (and every walk over it) arbitrarily deep.
constexpr int cMaxHtmlNesting = 256;
// A longer source is read up to this length.
constexpr size_t cMaxHtmlLength = 16 * 1024 * 1024;

// The tree of the source under a new anonymous root block, before any style is applied.
std::unique_ptr<TvxCssBox> TokenizeHtml(const String& AHtml);
// The styled and corrected tree; the container's style data may be replaced by a private copy.
std::unique_ptr<TvxCssBox> BuildDocumentTree(const String& AHtml, TvxHtmlContainer* AContainer,
                                             IvxCssDataPtr& ACssData);
