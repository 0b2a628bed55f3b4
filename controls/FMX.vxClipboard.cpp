/*
 * Reads text, pictures and the mouse position from the platform's services, answering false,
 * empty, null or (0, 0) where a service is absent.
 */
#include "controls/FMX.vxClipboard.h"

// The clipboard service is looked up once, here, and kept; GetMousePosition asks for its service
// on each call.
TvxFMXClipboard::TvxFMXClipboard() : FClipboardService(ClipboardService()) {}

bool TvxFMXClipboard::HasText() {
    return FClipboardService && FClipboardService->HasText();
}

bool TvxFMXClipboard::HasBitmap() {
    return FClipboardService && FClipboardService->HasBitmap();
}

String TvxFMXClipboard::GetText() {
    return FClipboardService ? FClipboardService->GetText() : String();
}

std::unique_ptr<TBitmap> TvxFMXClipboard::GetBitmap() {
    return FClipboardService ? FClipboardService->GetBitmap() : nullptr;
}

TPointF TvxFMXClipboard::GetMousePosition() {
    const auto mouse = MouseService();
    return mouse ? mouse->GetMousePos() : TPointF();
}

TvxFMXClipboard& vxFMXClipboard() {
    static TvxFMXClipboard* clipboard = new TvxFMXClipboard; // lives until the program ends
    return *clipboard;
}
