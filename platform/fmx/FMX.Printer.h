// The printer: a document of pages drawn through a TCanvas, on the system's default printer or into a
// PDF file. Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/fmx/FMX.Graphics.h"

enum class TPrinterOrientation : uint8_t { poPortrait, poLandscape };

class TPrinter : public TObject {
  public:
    TPrinter();
    ~TPrinter() override;
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Where the next document goes: a PDF file, or (empty) the default printer.
    void SetOutputFileName(const String& AFileName);
    String GetOutputFileName() const;
    // The printer to print on when there is no output file (empty: the system's default).
    void SetPrinterName(const String& AName);
    String GetPrinterName() const;
    void SetCopies(int ACopies);
    int GetCopies() const;
    void SetDPI(int ADpi);
    int GetDPI() const;
    // The paper's orientation for the next document; the print dialog shows and takes it.
    void SetOrientation(TPrinterOrientation AOrientation);
    TPrinterOrientation GetOrientation() const;
    String Title;

    // False when there is no printer to print on.
    bool BeginDoc();
    void NewPage();
    void EndDoc();
    bool GetPrinting() const;
    // Between BeginDoc and EndDoc; its units are 1/96 inch, whatever the printer's resolution.
    TCanvas* GetCanvas();
    // The printable page in canvas units.
    int GetPageWidth() const;
    int GetPageHeight() const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The one printer of the program; its output file starts as VX_PRINT_TO_FILE when that is set.
TPrinter& Printer();
