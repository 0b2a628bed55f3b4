// The printer on QPrinter.
#include "platform/fmx/FMX.Printer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cstdlib>

#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.QtInterop.h"

// The settings last from one document to the next, while Device, Painter and Canvas exist only
// during one. Members are destroyed in reverse order, so the canvas goes before its painter and
// the painter before its device.
struct TPrinter::TImpl {
    String OutputFile;
    String PrinterName;
    int Copies = 1;
    int Dpi = 1200;
    TPrinterOrientation Orientation = TPrinterOrientation::poPortrait;
    std::unique_ptr<QPrinter> Device;
    std::unique_ptr<QPainter> Painter;
    std::unique_ptr<TCanvas> Canvas;
};

TPrinter::TPrinter() : FImpl(std::make_unique<TImpl>()) {
    // Only the starting value; SetOutputFileName replaces it.
    if (const char* file = std::getenv("VX_PRINT_TO_FILE")) FImpl->OutputFile = UTF8Decode(file);
}

TPrinter::~TPrinter() {
    if (GetPrinting()) EndDoc();
}

void TPrinter::SetOutputFileName(const String& f) {
    FImpl->OutputFile = f;
}
String TPrinter::GetOutputFileName() const {
    return FImpl->OutputFile;
}
void TPrinter::SetPrinterName(const String& AName) {
    FImpl->PrinterName = AName;
}
String TPrinter::GetPrinterName() const {
    return FImpl->PrinterName;
}
// Zero and negative counts become 1. Like the other settings, this is read by BeginDoc, so a
// change during a document applies to the next one.
void TPrinter::SetCopies(int ACopies) {
    FImpl->Copies = std::max(ACopies, 1);
}
int TPrinter::GetCopies() const {
    return FImpl->Copies;
}
void TPrinter::SetDPI(int d) {
    FImpl->Dpi = d;
}
int TPrinter::GetDPI() const {
    return FImpl->Dpi;
}
void TPrinter::SetOrientation(TPrinterOrientation AOrientation) {
    FImpl->Orientation = AOrientation;
}
TPrinterOrientation TPrinter::GetOrientation() const {
    return FImpl->Orientation;
}
bool TPrinter::GetPrinting() const {
    return FImpl->Painter != nullptr;
}

// Builds device and painter in locals and stores them only once painting has begun, so a false
// result leaves no document open.
bool TPrinter::BeginDoc() {
    if (GetPrinting()) return false;
    FmxPlatform::EnsureApplication();
    auto device = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // An output file takes precedence over the printer name and needs no installed printer.
    if (!FImpl->OutputFile.empty()) {
        device->setOutputFormat(QPrinter::PdfFormat);
        device->setOutputFileName(ToQString(FImpl->OutputFile));
    } else {
        const QPrinterInfo info = FImpl->PrinterName.empty() ? QPrinterInfo::defaultPrinter()
                                                             : QPrinterInfo::printerInfo(ToQString(FImpl->PrinterName));
        // Null when the named printer is unknown or there is no default one.
        if (info.isNull()) return false;
        device->setPrinterName(info.printerName());
    }
    device->setCopyCount(FImpl->Copies);
    device->setPageOrientation(FImpl->Orientation == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                                      : QPageLayout::Portrait);
    device->setResolution(FImpl->Dpi);
    device->setDocName(ToQString(Title));
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(device.get())) return false;
    FImpl->Device = std::move(device);
    FImpl->Painter = std::move(painter);
    // Canvas units stay 1/96 inch, as on screen, so fonts print at their size.
    FImpl->Canvas = std::make_unique<TCanvas>(FImpl->Painter.get(), float(FImpl->Device->resolution()) / 96.0f);
    return true;
}

void TPrinter::NewPage() {
    if (GetPrinting()) FImpl->Device->newPage();
}

void TPrinter::EndDoc() {
    if (!GetPrinting()) return;
    // Users go before what they use: the canvas draws through the painter, and the painter must
    // end while its device still exists.
    FImpl->Canvas.reset();
    FImpl->Painter->end();
    FImpl->Painter.reset();
    FImpl->Device.reset();
}

// Null outside a document; the pointer is valid only until EndDoc.
TCanvas* TPrinter::GetCanvas() {
    return FImpl->Canvas.get();
}

int TPrinter::GetPageWidth() const {
    // Converts device pixels to canvas units, multiplying first to keep precision: 9600 pixels at
    // 1200 dpi give 768. Without a document the answer is 0.
    return FImpl->Device ? int(FImpl->Device->width() * 96 / FImpl->Device->resolution()) : 0;
}
int TPrinter::GetPageHeight() const {
    return FImpl->Device ? int(FImpl->Device->height() * 96 / FImpl->Device->resolution()) : 0;
}

TPrinter& Printer() {
    // The destructor never runs for this instance, so its document is finished only by calling
    // EndDoc.
    static TPrinter* printer = new TPrinter; // lives with the Qt application, which is never freed
    return *printer;
}
