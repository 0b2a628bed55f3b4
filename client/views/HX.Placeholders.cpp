/*
 * Keeps the HTML and shows its source as plain text.
 */
#include "client/views/HX.Placeholders.h"

void THTMLViewer::LoadFromString(const String& lHtml) {
    FHtml = lHtml;
    SetText(lHtml);
}
