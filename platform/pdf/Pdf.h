// PDF documents: open from a file or memory, page geometry, rasterising into a caller's 32-bit buffer,
// placing a picture over a page, saving. Every failure of the PDF engine raises EPdfException.
// A document, its pages and a rasterizer are used by one thread at a time; nothing here locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TSet.h"

struct fz_context;
struct pdf_document;
struct pdf_page;

class EPdfException : public Exception {
  public:
    EPdfException(const String& lMessage, const String& lConditionalExpression, const String& lFilename,
                  const String& lFunctionName, int lLineNumber);
    const String& PdfMessage() const { return FPdfMessage; }
    const String& ConditionalExpression() const { return FConditionalExpression; }
    const String& Filename() const { return FFilename; }
    const String& FunctionName() const { return FFunctionName; }
    int LineNumber() const { return FLineNumber; }
    // "Exception:" and one line for each part, CR LF between the lines.
    String ToString() const;

  private:
    String FPdfMessage;
    String FConditionalExpression;
    String FFilename;
    String FFunctionName;
    int FLineNumber;
};

// A rectangle in points (or the unit a conversion gives).
struct TPdfRect {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;

    TPdfRect Scaled(double lFactor) const { return {X1 * lFactor, Y1 * lFactor, X2 * lFactor, Y2 * lFactor}; }
    TPdfRect CentimetersToPoints() const { return Scaled(28.346456692913385); }
    TPdfRect InchesToPoints() const { return Scaled(72); }
    TPdfRect MillimetersToPoints() const { return Scaled(2.8346456692913384); }
    TPdfRect PointsToCentimeters() const { return Scaled(0.035277777777777776); }
    TPdfRect PointsToInches() const { return Scaled(0.013888888888888888); }
    TPdfRect PointsToMillimeters() const { return Scaled(0.3527777777777778); }
    double Width() const { return X2 - X1; }
    double Height() const { return Y2 - Y1; }
};

// A 2-D affine matrix: x' = A x + C y + H, y' = B x + D y + V.
struct TPdfMatrix2D {
    double A = 1, B = 0, C = 0, D = 1, H = 0, V = 0;

    static TPdfMatrix2D Make(double lA, double lB, double lC, double lD, double lH, double lV) {
        return {lA, lB, lC, lD, lH, lV};
    }
    static TPdfMatrix2D Identity() { return {}; }
    static TPdfMatrix2D Zero() { return {0, 0, 0, 0, 0, 0}; }
    // A rotation by lAngle radians, counter-clockwise.
    static TPdfMatrix2D RotationMatrix(double lAngle);

    // Scale, Translate and Concat apply the given transform before this one (as the PDF cm operator does).
    void Concat(double lA, double lB, double lC, double lD, double lH, double lV);
    void Scale(double lSx, double lSy) { Concat(lSx, 0, 0, lSy, 0, 0); }
    void Translate(double lH, double lV) { Concat(1, 0, 0, 1, lH, lV); }
    TPdfMatrix2D Inverse() const;
    void Mult(double& lX, double& lY) const;

    friend TPdfMatrix2D operator*(const TPdfMatrix2D& lFirst, const TPdfMatrix2D& lSecond) {
        TPdfMatrix2D lResult = lFirst;
        lResult.Concat(lSecond.A, lSecond.B, lSecond.C, lSecond.D, lSecond.H, lSecond.V);
        return lResult;
    }
    friend bool operator==(const TPdfMatrix2D&, const TPdfMatrix2D&) = default;
};

enum class TPdfRasterizerType { rtBuiltIn = 0, rtGdiPlus = 1 };
enum class TPdfOverprintMode { omOn = 0, omOff = 1, omPdfxOn = 2 };
enum class TPdfBoxType { btMedia = 0, btCrop = 1, btBleed = 2, btTrim = 3, btArt = 4 };
enum class TPdfPageRotation { pr0 = 0, pr90 = 1, pr180 = 2, pr270 = 3 };
enum class TPdfSaveOption { soIncremental, soRemoveUnused, soHexStrings, soOmitXRef, soLinearized, soCompatibility };
using TPdfSaveOptions = TSet<TPdfSaveOption>;

// Bit i for option i.
unsigned PdfSaveOptionMask(const TPdfSaveOptions& lOptions);

class TPdfDocument;

class TPdfPage : public TObject {
  public:
    TPdfPage(TPdfDocument& lDocument, pdf_page* lHandle);
    ~TPdfPage() override;
    TPdfPage(const TPdfPage&) = delete;
    TPdfPage& operator=(const TPdfPage&) = delete;

    // In points times the user unit, the box turned by the page's rotation.
    double GetPageWidth(TPdfBoxType lBoxType = TPdfBoxType::btCrop);
    double GetPageHeight(TPdfBoxType lBoxType = TPdfBoxType::btCrop);
    // At 96 pixels an inch.
    double GetPagePixelWidth(TPdfBoxType lBoxType = TPdfBoxType::btCrop);
    double GetPagePixelHeight(TPdfBoxType lBoxType = TPdfBoxType::btCrop);

    double GetUserUnitSize();
    void SetUserUnitSize(double lValue);
    TPdfRect GetBox(TPdfBoxType lBoxType);
    void SetBox(TPdfBoxType lBoxType, const TPdfRect& lValue);
    // The rectangle the page's visible content covers.
    TPdfRect GetBoundingBox();
    // From user space to the turned, cropped page with its origin at the bottom left (top left when flipped).
    TPdfMatrix2D GetDefaultMatrix(bool lFlipY = false, TPdfBoxType lBoxType = TPdfBoxType::btCrop,
                                  TPdfPageRotation lAngle = TPdfPageRotation::pr0);

    pdf_page* Handle() const { return FHandle; }
    TPdfDocument& Document() const { return FDocument; }

  private:
    TPdfRect RawBox(TPdfBoxType lBoxType);
    int Rotation();

    TPdfDocument& FDocument;
    pdf_page* FHandle;
};

class TPdfDocument : public TObject {
  public:
    // A new empty document.
    TPdfDocument();
    explicit TPdfDocument(const String& lFilename);
    // The document keeps its own copy of the bytes.
    TPdfDocument(const void* lBuffer, size_t lSize);
    explicit TPdfDocument(const TBytes& lBuffer) : TPdfDocument(lBuffer.data(), lBuffer.size()) {}
    ~TPdfDocument() override;
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    int PageCount();
    // From 1; nullptr outside 1 to the page count. The document owns the page.
    TPdfPage* GetPage(int lPageNum);
    std::unique_ptr<TPdfDocument> CloneDocument();
    TBytes SaveToMemory(const TPdfSaveOptions& lOptions = {});
    void Save(const String& lFilename, const TPdfSaveOptions& lOptions = {});
    // True when the document can be read: not encrypted, or opened with the empty password.
    bool InitSecurityHandler();
    bool IsEncrypted();
    // True once the reader had to rebuild the document's structure (so far): its page count may then change as
    // pages load, and a saved copy need not read back the same.
    bool WasRepaired();

    fz_context* Context() const { return FContext; }
    pdf_document* Handle() const { return FHandle; }

  private:
    void RefreshPages(int lCount);

    fz_context* FContext = nullptr;
    pdf_document* FHandle = nullptr;
    std::vector<std::unique_ptr<TPdfPage>> FPages;
};

class TPdfRasterizer;
using TPdfRasterizerErrorEvent = std::function<void(TPdfRasterizer& lRasterizer, const String& lMessage)>;

class TPdfRasterizer : public TObject {
  public:
    explicit TPdfRasterizer(TPdfRasterizerType lRasterizerType = TPdfRasterizerType::rtBuiltIn);

    // Draws the page through lDeviceMtx (user space to buffer pixels) into the buffer: 4 components are
    // blue, green, red, alpha, composed over what the buffer holds; 3 are blue, green, red. lClip limits the
    // drawing to a rectangle of the buffer; a set lCancel leaves the buffer untouched.
    void Rasterize(TPdfPage& lPage, void* lBuffer, int lWidth, int lHeight, int lStride, int lNumComps, bool lDemult,
                   const TPdfMatrix2D& lDeviceMtx, const TPdfRect* lClip = nullptr, const bool* lCancel = nullptr);

    TPdfRasterizerType RasterizerType() const { return FRasterizerType; }
    void SetRasterizerType(TPdfRasterizerType lValue) { FRasterizerType = lValue; }
    bool DrawAnnotations() const { return FDrawAnnotations; }
    void SetDrawAnnotations(bool lValue) { FDrawAnnotations = lValue; }
    bool AntiAliasing() const { return FAntiAliasing; }
    void SetAntiAliasing(bool lValue) { FAntiAliasing = lValue; }
    bool AutoStrokeAdjustment() const { return FAutoStrokeAdjustment; }
    void SetAutoStrokeAdjustment(bool lValue) { FAutoStrokeAdjustment = lValue; }
    bool GridFitThinLines() const { return FGridFitThinLines; }
    void SetGridFitThinLines(bool lValue) { FGridFitThinLines = lValue; }
    bool ImageSmoothing() const { return FImageSmoothing; }
    void SetImageSmoothing(bool lValue) { FImageSmoothing = lValue; }
    bool Caching() const { return FCaching; }
    void SetCaching(bool lValue) { FCaching = lValue; }
    double Gamma() const { return FGamma; }
    void SetGamma(double lValue) { FGamma = lValue; }
    bool PrintMode() const { return FPrintMode; }
    void SetPrintMode(bool lValue) { FPrintMode = lValue; }
    TPdfOverprintMode OverprintMode() const { return FOverprintMode; }
    void SetOverprintMode(TPdfOverprintMode lValue) { FOverprintMode = lValue; }
    // Told of every problem the engine recovers from while drawing.
    const TPdfRasterizerErrorEvent& OnError() const { return FOnError; }
    void SetOnError(TPdfRasterizerErrorEvent lValue) { FOnError = std::move(lValue); }

  private:
    static void ErrorCallback(void* lUser, const char* lMessage);

    TPdfRasterizerType FRasterizerType;
    bool FDrawAnnotations = true;
    bool FAntiAliasing = true;
    bool FAutoStrokeAdjustment = true;
    bool FGridFitThinLines = false;
    bool FImageSmoothing = true;
    bool FCaching = false;
    double FGamma = 0;
    bool FPrintMode = false;
    TPdfOverprintMode FOverprintMode = TPdfOverprintMode::omOn;
    TPdfRasterizerErrorEvent FOnError;
};

class TPdfWriter : public TObject {
  public:
    // Places a 32-bit picture (bytes blue, green, red, alpha, rows top-down, alpha dropped) over the page's
    // content, one pixel a page unit, from (0, 0) to (width, height).
    void WriteBitmapToPage(TPdfDocument& lDoc, TPdfPage& lPage, const uint8_t* lPixels, int lWidth, int lHeight,
                           int lPitch);
};
