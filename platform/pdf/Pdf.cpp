/*
 * Wraps the MuPDF engine in C++ objects for opening, inspecting, changing, saving and drawing PDF
 * documents. Each document owns an engine context that its pages, the rasterizer and the writer
 * borrow, so it has to outlive them. Pages are loaded on first request and kept in slots by
 * position. Box sizes reach the caller multiplied by the page's user unit, while the default
 * matrix and the rasterizer work in unscaled user space, so a matrix from the page can be passed
 * on to drawing. Calls that may fail in the engine run through one wrapper, which turns the
 * engine's longjmp errors into EPdfException.
 */
#include "platform/pdf/Pdf.h"

#include <cmath>
#include <cstring>
#include <string>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace {

// A point is 1/72 inch and the pixel sizes are at 96 per inch, so 612 points become 816 pixels.
constexpr double cPixelsPerPoint = 96.0 / 72.0;

// Runs lBody inside the engine's error scope and raises EPdfException on its error. The engine unwinds with
// longjmp, so lBody must hold no object with a destructor and must not throw.
template <class F> void Call(fz_context* lContext, const char* lFunction, int lLine, F&& lBody) {
    // Declared outside the try block: a longjmp out of lBody then skips no destructor of this
    // function.
    std::string lError;
    bool lFailed = false;
    fz_try(lContext) {
        lBody();
    }
    fz_catch(lContext) {
        lFailed = true;
        // The text belongs to the context, where a later error would overwrite it, so it is copied
        // here.
        lError = fz_caught_message(lContext);
    }
    // Thrown after the engine's catch block has ended, so the C++ exception starts from an error
    // stack that is already unwound. From here on ordinary C++ unwinding applies and callers may
    // hold objects with destructors.
    if (lFailed) throw EPdfException(UTF8Decode(lError), u"", UTF8Decode(__FILE__), UTF8Decode(lFunction), lLine);
}

// The body is variadic because commas in it that are not inside parentheses would otherwise split
// it into several macro arguments. It captures by reference, which is how results get out to the
// caller's locals, and __LINE__ gives the line of the call, not of Call itself.
#define VX_PDF_CALL(context, function, ...) Call(context, function, __LINE__, [&]() __VA_ARGS__)

// Each call makes a separate context with its own resource store and error stack. No lock
// functions are passed, so a document, its pages and any drawing of them must not be used from two
// threads at once.
fz_context* NewContext() {
    fz_context* lContext = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!lContext)
        throw EPdfException(u"cannot create the PDF engine's context", u"lContext != nullptr", UTF8Decode(__FILE__),
                            u"fz_new_context", __LINE__);
    // The engine's warnings go to the rasterizer's handler, never to stderr.
    fz_set_warning_callback(lContext, nullptr, nullptr);
    // A null callback silences the engine. Rasterize installs its own pair for the length of one
    // drawing and then returns to this state.
    fz_set_error_callback(lContext, nullptr, nullptr);
    return lContext;
}

// The names are the engine's predefined objects, not allocated ones, so the caller has nothing to
// drop. A value outside the enumeration falls through the switch and is treated as the media box.
pdf_obj* BoxName(TPdfBoxType lBoxType) {
    switch (lBoxType) {
    case TPdfBoxType::btMedia:
        return PDF_NAME(MediaBox);
    case TPdfBoxType::btCrop:
        return PDF_NAME(CropBox);
    case TPdfBoxType::btBleed:
        return PDF_NAME(BleedBox);
    case TPdfBoxType::btTrim:
        return PDF_NAME(TrimBox);
    case TPdfBoxType::btArt:
        return PDF_NAME(ArtBox);
    }
    return PDF_NAME(MediaBox);
}

// H and V are the translation and go into the last two places, as in a PDF matrix [a b c d e f].
// The engine stores floats, so precision beyond that is lost here.
fz_matrix ToFz(const TPdfMatrix2D& m) {
    return fz_make_matrix(m.A, m.B, m.C, m.D, m.H, m.V);
}

// The whole document is always written: incremental saving would only append to the file it came from.
// The engine's linearised files carry hint tables that checkers reject, so a linearised save writes a plain
// file; the cross-reference table and the compatibility level are the engine's. Hex strings become ASCII-hex
// streams, the nearest the engine offers.
pdf_write_options WriteOptions(const TPdfSaveOptions& lOptions) {
    // Starts from the engine's defaults so that the fields not set below hold valid values.
    // Options other than the two tested here have no effect on the written file.
    pdf_write_options lWrite = pdf_default_write_options;
    // Level 1 drops objects that nothing refers to any more; it does not go on to merge
    // duplicates, as the higher levels do.
    lWrite.do_garbage = lOptions.Contains(TPdfSaveOption::soRemoveUnused) ? 1 : 0;
    lWrite.do_ascii = lOptions.Contains(TPdfSaveOption::soHexStrings) ? 1 : 0;
    return lWrite;
}

} // namespace

// The base class starts with an empty message because ToString reads the members, which are
// constructed after the base. The full text can be set only once they exist, in the body.
EPdfException::EPdfException(const String& lMessage, const String& lConditionalExpression, const String& lFilename,
                             const String& lFunctionName, int lLineNumber)
    : Exception(u""), FPdfMessage(lMessage), FConditionalExpression(lConditionalExpression), FFilename(lFilename),
      FFunctionName(lFunctionName), FLineNumber(lLineNumber) {
    SetMessage(ToString());
}

String EPdfException::ToString() const {
    return u"Exception:\r\n  Message: " + FPdfMessage + u"\r\n  Conditional Expression: " + FConditionalExpression +
           u"\r\n  Filename: " + FFilename + u"\r\n  Function: " + FFunctionName + u"\r\n  Line Number: " +
           IntToStr(FLineNumber);
}

// The angle is in radians and turns counter-clockwise where y points up: a quarter turn gives
// about {0, 1, -1, 0, 0, 0}, which takes (1, 0) to (0, 1).
TPdfMatrix2D TPdfMatrix2D::RotationMatrix(double lAngle) {
    const double c = std::cos(lAngle), s = std::sin(lAngle);
    return {c, s, -s, c, 0, 0};
}

// Multiplies in place, from a copy, because A to D are overwritten while the later rows still need
// their old values. Example: on a matrix that scales by 2, Concat(1, 0, 0, 1, 10, 0) gives H = 10
// * 2 = 20, so x = 1 is moved to 11 and then scaled to 22.
void TPdfMatrix2D::Concat(double lA, double lB, double lC, double lD, double lH, double lV) {
    // [lA lB lC lD lH lV] x this, in the row-vector form of PDF: the given transform runs first.
    const TPdfMatrix2D m = *this;
    A = lA * m.A + lB * m.C;
    B = lA * m.B + lB * m.D;
    C = lC * m.A + lD * m.C;
    D = lC * m.B + lD * m.D;
    H = lH * m.A + lV * m.C + m.H;
    V = lH * m.B + lV * m.D + m.V;
}

// Scaling by 2 with a shift of H = 10 has determinant 4 and inverts to a scale of 0.5 with H = (0
// - 2 * 10) / 4 = -5: x = 3 goes to 16 and back to 8 - 5 = 3. The singular case gives no sign to
// the caller, who gets the same matrix back.
TPdfMatrix2D TPdfMatrix2D::Inverse() const {
    const double lDet = A * D - B * C;
    if (lDet == 0) return *this; // a singular matrix has no inverse; it is kept as the engine keeps it
    const double r = 1 / lDet;
    return {D * r, -B * r, -C * r, A * r, (C * V - D * H) * r, (B * H - A * V) * r};
}

// Transforms the point in place. The old x is kept because the second line needs it after lX has
// been replaced.
void TPdfMatrix2D::Mult(double& lX, double& lY) const {
    const double x = lX;
    lX = A * x + C * lY + H;
    lY = B * x + D * lY + V;
}

unsigned PdfSaveOptionMask(const TPdfSaveOptions& lOptions) {
    return static_cast<unsigned>(lOptions.Mask());
}

// ---- TPdfDocument

TPdfDocument::TPdfDocument() : FContext(NewContext()) {
    VX_PDF_CALL(FContext, "pdf_create_document", { FHandle = pdf_create_document(FContext); });
}

// The path is handed to the engine as UTF-8, whatever the platform's own encoding. The string is
// built before the engine call, since a destructor inside the body would be skipped by a longjmp.
TPdfDocument::TPdfDocument(const String& lFilename) : FContext(NewContext()) {
    const std::string lPath = UTF8Encode(lFilename);
    try {
        VX_PDF_CALL(FContext, "pdf_open_document", { FHandle = pdf_open_document(FContext, lPath.c_str()); });
    } catch (...) {
        // A constructor that throws gets no destructor call, so the context has to be released
        // here.
        fz_drop_context(FContext);
        throw;
    }
}

// The bytes are copied, so the caller may free or change its buffer as soon as the constructor
// returns. The copy is needed because the engine goes on reading objects from the stream long
// after opening.
TPdfDocument::TPdfDocument(const void* lBuffer, size_t lSize) : FContext(NewContext()) {
    try {
        VX_PDF_CALL(FContext, "pdf_open_document_with_stream", {
            fz_buffer* volatile lCopy = nullptr;
            fz_stream* volatile lStream = nullptr;
            fz_var(lCopy);
            fz_var(lStream);
            fz_try(FContext) {
                // The handles are volatile and marked with fz_var so that their values survive a
                // longjmp and the cleanup sees what was really created.
                lCopy = fz_new_buffer_from_copied_data(FContext, static_cast<const unsigned char*>(lBuffer), lSize);
                lStream = fz_open_buffer(FContext, lCopy);
                FHandle = pdf_open_document_with_stream(FContext, lStream);
            }
            fz_always(FContext) {
                // Runs on success and on failure. The opened document holds its own reference to
                // the stream, and the stream one to the buffer, so these drops give up just the
                // local ones.
                fz_drop_stream(FContext, lStream);
                fz_drop_buffer(FContext, lCopy);
            }
            fz_catch(FContext) {
                // Passes the error on to the outer scope in Call, where it becomes an
                // EPdfException.
                fz_rethrow(FContext);
            }
        });
    } catch (...) {
        fz_drop_context(FContext);
        throw;
    }
}

TPdfDocument::~TPdfDocument() {
    // The order matters: a page's destructor uses the document's context, so the pages go first,
    // then the document, and last the context that both are released through.
    FPages.clear();
    pdf_drop_document(FContext, FHandle);
    fz_drop_context(FContext);
}

// Shrinking destroys the page objects past the new end, and pointers to them handed out earlier
// become invalid. Growing adds empty slots that GetPage fills on demand.
void TPdfDocument::RefreshPages(int lCount) {
    FPages.resize(static_cast<size_t>(std::max(lCount, 0)));
}

// Asks the engine each time instead of remembering the number, and brings the slots into line with
// it.
int TPdfDocument::PageCount() {
    int lCount = 0;
    VX_PDF_CALL(FContext, "pdf_count_pages", { lCount = pdf_count_pages(FContext, FHandle); });
    RefreshPages(lCount);
    return lCount;
}

// Page numbers start at 1, while the slots and the engine count from 0: page 1 is slot 0. A number
// out of range gives a null pointer, not an exception. The page stays owned by the document, and a
// second request for it returns the same object.
TPdfPage* TPdfDocument::GetPage(int lPageNum) {
    const int lCount = PageCount();
    if (lPageNum < 1 || lPageNum > lCount) return nullptr;
    auto& lSlot = FPages[static_cast<size_t>(lPageNum - 1)];
    if (!lSlot) {
        pdf_page* lPage = nullptr;
        VX_PDF_CALL(FContext, "pdf_load_page", { lPage = pdf_load_page(FContext, FHandle, lPageNum - 1); });
        // The new object takes over the engine's page reference and drops it in its destructor.
        if (lPage) lSlot = std::make_unique<TPdfPage>(*this, lPage);
    }
    return lSlot.get();
}

// Writes the whole document into an engine buffer, then copies that into the result. On an error
// the buffer is released inside the engine's scope and the exception leaves through Call, so the
// lines after it run only with a complete file.
TBytes TPdfDocument::SaveToMemory(const TPdfSaveOptions& lOptions) {
    const pdf_write_options lWrite = WriteOptions(lOptions);
    TBytes lResult;
    fz_buffer* lBuffer = nullptr;
    VX_PDF_CALL(FContext, "pdf_write_document", {
        fz_output* volatile lOut = nullptr;
        fz_var(lOut);
        lBuffer = fz_new_buffer(FContext, 8192);
        fz_try(FContext) {
            lOut = fz_new_output_with_buffer(FContext, lBuffer);
            pdf_write_document(FContext, FHandle, lOut, &lWrite);
            // Closing finishes the output and can report an error, which dropping does not, so it
            // belongs inside the try block.
            fz_close_output(FContext, lOut);
        }
        fz_always(FContext) {
            fz_drop_output(FContext, lOut);
        }
        fz_catch(FContext) {
            fz_drop_buffer(FContext, lBuffer);
            lBuffer = nullptr;
            fz_rethrow(FContext);
        }
    });
    unsigned char* lData = nullptr;
    // Gives a pointer into the buffer's own memory, not a copy, so the bytes must be taken before
    // the buffer is dropped.
    const size_t lSize = fz_buffer_storage(FContext, lBuffer, &lData);
    lResult.assign(lData, lData + lSize);
    fz_drop_buffer(FContext, lBuffer);
    return lResult;
}

// Goes through a full save and a fresh open, so changes made so far are included and the two
// documents share no engine objects. The cost is that of writing and parsing the whole file.
std::unique_ptr<TPdfDocument> TPdfDocument::CloneDocument() {
    const TBytes lBytes = SaveToMemory();
    return std::make_unique<TPdfDocument>(lBytes);
}

void TPdfDocument::Save(const String& lFilename, const TPdfSaveOptions& lOptions) {
    const pdf_write_options lWrite = WriteOptions(lOptions);
    const std::string lPath = UTF8Encode(lFilename);
    VX_PDF_CALL(FContext, "pdf_save_document", { pdf_save_document(FContext, FHandle, lPath.c_str(), &lWrite); });
}

// True when no password is needed or the attempt to authenticate succeeds; a document that needs
// none makes no attempt. A refusal is a false result, while an engine error is an exception.
bool TPdfDocument::InitSecurityHandler() {
    bool lReadable = false;
    VX_PDF_CALL(FContext, "pdf_authenticate_password", {
        lReadable = !pdf_needs_password(FContext, FHandle) || pdf_authenticate_password(FContext, FHandle, "") != 0;
    });
    return lReadable;
}

bool TPdfDocument::WasRepaired() {
    bool lRepaired = false;
    VX_PDF_CALL(FContext, "pdf_was_repaired", { lRepaired = pdf_was_repaired(FContext, FHandle) != 0; });
    return lRepaired;
}

// Tells whether the trailer has an Encrypt entry, which is a different question from needing a
// password: a document that InitSecurityHandler reports as readable can still be encrypted.
bool TPdfDocument::IsEncrypted() {
    bool lEncrypted = false;
    VX_PDF_CALL(FContext, "pdf_trailer",
                { lEncrypted = pdf_dict_get(FContext, pdf_trailer(FContext, FHandle), PDF_NAME(Encrypt)) != nullptr; });
    return lEncrypted;
}

// ---- TPdfPage

TPdfPage::TPdfPage(TPdfDocument& lDocument, pdf_page* lHandle) : FDocument(lDocument), FHandle(lHandle) {}

// Released through the document's context, which is why a page must not outlive its document.
TPdfPage::~TPdfPage() {
    fz_drop_page(FDocument.Context(), &FHandle->super);
}

// Gives the box in the units stored in the file, before the user unit is applied. Each wider box
// is the starting value for the narrower one; a missing or empty media box becomes 0, 0, 612, 792.
TPdfRect TPdfPage::RawBox(TPdfBoxType lBoxType) {
    fz_context* lContext = FDocument.Context();
    fz_rect lRect = fz_empty_rect;
    VX_PDF_CALL(lContext, "pdf_dict_get_inheritable", {
        // A missing crop box is the media box; a missing bleed, trim or art box is the crop box.
        pdf_obj* lPage = FHandle->obj;
        fz_rect lMedia = pdf_to_rect(lContext, pdf_dict_get_inheritable(lContext, lPage, PDF_NAME(MediaBox)));
        if (fz_is_empty_rect(lMedia)) lMedia = fz_make_rect(0, 0, 612, 792);
        lRect = lMedia;
        if (lBoxType != TPdfBoxType::btMedia) {
            // Media and crop boxes may be inherited from a parent node of the page tree; the
            // bleed, trim and art boxes below are looked up on the page alone.
            pdf_obj* lCrop = pdf_dict_get_inheritable(lContext, lPage, PDF_NAME(CropBox));
            if (pdf_is_array(lContext, lCrop)) lRect = pdf_to_rect(lContext, lCrop);
            if (lBoxType != TPdfBoxType::btCrop) {
                pdf_obj* lBox = pdf_dict_get(lContext, lPage, BoxName(lBoxType));
                if (pdf_is_array(lContext, lBox)) lRect = pdf_to_rect(lContext, lBox);
            }
        }
    });
    return {lRect.x0, lRect.y0, lRect.x1, lRect.y1};
}

// Brings the stored angle to 0, 90, 180 or 270. -90 stays -90 after the remainder and becomes 270,
// 450 becomes 90, and 100, not a multiple of 90, is cut down to 90. A missing entry reads as 0.
int TPdfPage::Rotation() {
    fz_context* lContext = FDocument.Context();
    int lRotate = 0;
    VX_PDF_CALL(lContext, "pdf_dict_get_inheritable", {
        lRotate = pdf_to_int(lContext, pdf_dict_get_inheritable(lContext, FHandle->obj, PDF_NAME(Rotate)));
    });
    lRotate %= 360;
    if (lRotate < 0) lRotate += 360;
    return lRotate - lRotate % 90;
}

// The user unit is the size of one page unit in points. It is read from the page itself, not
// inherited, and a missing, zero or negative value counts as 1, so SetBox can divide by the
// result.
double TPdfPage::GetUserUnitSize() {
    fz_context* lContext = FDocument.Context();
    double lUnit = 1;
    VX_PDF_CALL(lContext, "pdf_dict_get_real", {
        pdf_obj* lValue = pdf_dict_get(lContext, FHandle->obj, PDF_NAME(UserUnit));
        if (pdf_is_number(lContext, lValue)) lUnit = pdf_to_real(lContext, lValue);
    });
    return lUnit > 0 ? lUnit : 1;
}

// The stored boxes are not touched, so GetBox reports other sizes afterwards: a box 500 wide reads
// as 1000 once the unit is 2.
void TPdfPage::SetUserUnitSize(double lValue) {
    fz_context* lContext = FDocument.Context();
    VX_PDF_CALL(lContext, "pdf_dict_put_real",
                { pdf_dict_put_real(lContext, FHandle->obj, PDF_NAME(UserUnit), lValue); });
}

TPdfRect TPdfPage::GetBox(TPdfBoxType lBoxType) {
    const double lUnit = GetUserUnitSize();
    const TPdfRect lBox = RawBox(lBoxType);
    return lUnit != 1 ? lBox.Scaled(lUnit) : lBox;
}

// Takes a box in the scaled units of GetBox and undoes the scale before storing: with a user unit
// of 2, a width of 1000 is written as 500 and read back as 1000. The entry goes on the page
// itself, so it overrides an inherited box for this page alone.
void TPdfPage::SetBox(TPdfBoxType lBoxType, const TPdfRect& lValue) {
    const double lUnit = GetUserUnitSize();
    const TPdfRect lBox = lUnit != 1 ? lValue.Scaled(1 / lUnit) : lValue;
    fz_context* lContext = FDocument.Context();
    VX_PDF_CALL(lContext, "pdf_dict_put_rect", {
        pdf_dict_put_rect(lContext, FHandle->obj, BoxName(lBoxType), fz_make_rect(lBox.X1, lBox.Y1, lBox.X2, lBox.Y2));
    });
}

// The size as shown, after rotation: at 90 or 270 degrees width and height change places, so a 612
// by 792 page turned by 90 is 792 wide.
double TPdfPage::GetPageWidth(TPdfBoxType lBoxType) {
    const TPdfRect lBox = GetBox(lBoxType);
    return Rotation() % 180 == 0 ? lBox.Width() : lBox.Height();
}

double TPdfPage::GetPageHeight(TPdfBoxType lBoxType) {
    const TPdfRect lBox = GetBox(lBoxType);
    return Rotation() % 180 == 0 ? lBox.Height() : lBox.Width();
}

double TPdfPage::GetPagePixelWidth(TPdfBoxType lBoxType) {
    return GetPageWidth(lBoxType) * cPixelsPerPoint;
}
double TPdfPage::GetPagePixelHeight(TPdfBoxType lBoxType) {
    return GetPageHeight(lBoxType) * cPixelsPerPoint;
}

// Runs the page into a device that draws nothing and just collects the area covered. The result is
// in unrotated page coordinates, scaled by the user unit like GetBox; a page that draws nothing
// gives a default rectangle.
TPdfRect TPdfPage::GetBoundingBox() {
    fz_context* lContext = FDocument.Context();
    fz_rect lBounds = fz_empty_rect;
    VX_PDF_CALL(lContext, "fz_run_page", {
        fz_rect lMedia;
        fz_matrix lPageCtm;
        pdf_page_transform(lContext, FHandle, &lMedia, &lPageCtm);
        fz_device* volatile lDevice = nullptr;
        fz_var(lDevice);
        fz_try(lContext) {
            lDevice = fz_new_bbox_device(lContext, &lBounds);
            // Drawn in user space: the page's own transform undone.
            fz_run_page(lContext, &FHandle->super, lDevice, fz_invert_matrix(lPageCtm), nullptr);
            // The device has to be closed before it is dropped, so that its pending work is
            // finished and errors from it are still reported.
            fz_close_device(lContext, lDevice);
        }
        fz_always(lContext) {
            fz_drop_device(lContext, lDevice);
        }
        fz_catch(lContext) {
            fz_rethrow(lContext);
        }
    });
    const TPdfRect lBox =
        fz_is_empty_rect(lBounds) ? TPdfRect{} : TPdfRect{lBounds.x0, lBounds.y0, lBounds.x1, lBounds.y1};
    const double lUnit = GetUserUnitSize();
    return lUnit != 1 ? lBox.Scaled(lUnit) : lBox;
}

// Maps user space to a page whose corner is at the origin, with lAngle added to the page's own
// rotation. Example: for a box 612 by 792 at the origin turned by 90, (0, 0) goes to (0, 612), and
// with lFlipY to (0, 0), since a clockwise turn brings the lower left corner to the upper left. It
// uses the raw box, so any user unit has to be scaled in by the caller.
TPdfMatrix2D TPdfPage::GetDefaultMatrix(bool lFlipY, TPdfBoxType lBoxType, TPdfPageRotation lAngle) {
    const TPdfRect lBox = RawBox(lBoxType);
    const int lRotation = (Rotation() + static_cast<int>(lAngle) * 90) % 360;
    const double w = lBox.Width(), h = lBox.Height();
    // The box's corner to the origin, then turned clockwise (as /Rotate turns the page when shown) so that the
    // turned page lies in the positive quadrant.
    TPdfMatrix2D lMatrix = TPdfMatrix2D::Make(1, 0, 0, 1, -lBox.X1, -lBox.Y1);
    // Height of the turned page, needed for the flip below; a quarter turn makes it the box's
    // width.
    double lHeight = h;
    switch (lRotation) {
    case 90:
        lMatrix = lMatrix * TPdfMatrix2D::Make(0, -1, 1, 0, 0, w);
        lHeight = w;
        break;
    case 180:
        lMatrix = lMatrix * TPdfMatrix2D::Make(-1, 0, 0, -1, w, h);
        break;
    case 270:
        lMatrix = lMatrix * TPdfMatrix2D::Make(0, 1, -1, 0, h, 0);
        lHeight = w;
        break;
    default:
        break;
    }
    // Flips about the turned page's height, y to lHeight - y, for targets whose first row is at
    // the top.
    if (lFlipY) lMatrix = lMatrix * TPdfMatrix2D::Make(1, 0, 0, -1, 0, lHeight);
    return lMatrix;
}

// ---- TPdfRasterizer

TPdfRasterizer::TPdfRasterizer(TPdfRasterizerType lRasterizerType) : FRasterizerType(lRasterizerType) {}

// Called from inside the engine's C code during Rasterize, with the rasterizer as lUser. A null
// message is passed on as empty text.
void TPdfRasterizer::ErrorCallback(void* lUser, const char* lMessage) {
    auto* lSelf = static_cast<TPdfRasterizer*>(lUser);
    if (lSelf && lSelf->FOnError) {
        try {
            lSelf->FOnError(*lSelf, UTF8Decode(lMessage ? lMessage : ""));
        } catch (...) {
            // The engine cannot carry an exception through its C frames.
        }
    }
}

// Draws straight into the caller's memory, bytes in B, G, R order with alpha fourth when there are
// 4 components. The buffer is not cleared first, so the page is painted over what the caller left
// there. lDeviceMtx leads from unscaled user space to pixels, and lClip is in pixels.
void TPdfRasterizer::Rasterize(TPdfPage& lPage, void* lBuffer, int lWidth, int lHeight, int lStride, int lNumComps,
                               bool lDemult, const TPdfMatrix2D& lDeviceMtx, const TPdfRect* lClip,
                               const bool* lCancel) {
    fz_context* lContext = lPage.Document().Context();
    if (lNumComps != 3 && lNumComps != 4)
        throw EPdfException(u"the buffer must have 3 or 4 components", u"lNumComps == 3 || lNumComps == 4",
                            UTF8Decode(__FILE__), u"TPdfRasterizer::Rasterize", __LINE__);
    if (lWidth <= 0 || lHeight <= 0 || !lBuffer || lStride < lWidth * lNumComps)
        throw EPdfException(u"the buffer is empty or its stride too small", u"lStride >= lWidth * lNumComps",
                            UTF8Decode(__FILE__), u"TPdfRasterizer::Rasterize", __LINE__);
    // A request to cancel that is already set leaves the buffer as it was.
    if (lCancel && *lCancel) return;
    // Broken content raises errors inside the engine that it recovers from; the handler hears those and the
    // warnings.
    fz_set_warning_callback(lContext, &TPdfRasterizer::ErrorCallback, this);
    // The context belongs to the document and can outlive this object, so both callbacks are taken
    // out again on the normal and on the error path.
    fz_set_error_callback(lContext, &TPdfRasterizer::ErrorCallback, this);
    // Set on each call because the level is kept in the context, where another rasterizer of the
    // same document may have changed it.
    fz_set_aa_level(lContext, FAntiAliasing ? 8 : 0);
    fz_irect lArea = fz_make_irect(0, 0, lWidth, lHeight);
    if (lClip)
        lArea = fz_intersect_irect(lArea, fz_round_rect(fz_make_rect(lClip->X1, lClip->Y1, lClip->X2, lClip->Y2)));
    const bool lAnnotations = FDrawAnnotations;
    try {
        VX_PDF_CALL(lContext, "fz_run_page", {
            fz_pixmap* volatile lPixmap = nullptr;
            fz_device* volatile lDevice = nullptr;
            fz_var(lPixmap);
            fz_var(lDevice);
            fz_try(lContext) {
                fz_rect lMedia;
                fz_matrix lPageCtm;
                pdf_page_transform(lContext, lPage.Handle(), &lMedia, &lPageCtm);
                // The engine puts the page's own transform, with its rotation and flip, in front
                // of the matrix it is given. Starting with the inverse cancels that, which leaves
                // lDeviceMtx as the whole mapping.
                const fz_matrix lCtm = fz_concat(fz_invert_matrix(lPageCtm), ToFz(lDeviceMtx));
                // The pixmap wraps the caller's memory and does not own it, so dropping it later
                // leaves the pixels in place.
                lPixmap =
                    fz_new_pixmap_with_data(lContext, fz_device_bgr(lContext), lWidth, lHeight, nullptr,
                                            lNumComps == 4 ? 1 : 0, lStride, static_cast<unsigned char*>(lBuffer));
                lDevice = fz_new_draw_device_with_bbox(lContext, fz_identity, lPixmap, &lArea);
                if (lAnnotations)
                    fz_run_page(lContext, &lPage.Handle()->super, lDevice, lCtm, nullptr);
                else
                    fz_run_page_contents(lContext, &lPage.Handle()->super, lDevice, lCtm, nullptr);
                fz_close_device(lContext, lDevice);
            }
            fz_always(lContext) {
                fz_drop_device(lContext, lDevice);
                fz_drop_pixmap(lContext, lPixmap);
            }
            fz_catch(lContext) {
                fz_rethrow(lContext);
            }
        });
    } catch (...) {
        // Flushed while the handler is still installed, or a warning held back would go to no one.
        fz_flush_warnings(lContext);
        fz_set_warning_callback(lContext, nullptr, nullptr);
        fz_set_error_callback(lContext, nullptr, nullptr);
        throw;
    }
    // The engine holds back a warning until the next differs; the handler hears the last one too.
    fz_flush_warnings(lContext);
    fz_set_warning_callback(lContext, nullptr, nullptr);
    fz_set_error_callback(lContext, nullptr, nullptr);
    // The engine leaves colours multiplied by alpha; this divides it out with rounding. For a =
    // 128 a colour of 64 becomes (64 * 255 + 64) / 128 = 128. Alpha 0 would divide by zero and 255
    // changes nothing, so both are passed over, and the cap keeps a colour larger than its alpha
    // within a byte.
    if (lDemult && lNumComps == 4) {
        for (int y = 0; y < lHeight; ++y) {
            uint8_t* p = static_cast<uint8_t*>(lBuffer) + static_cast<ptrdiff_t>(y) * lStride;
            for (int x = 0; x < lWidth; ++x, p += 4) {
                const int a = p[3];
                if (a != 0 && a != 255)
                    for (int i = 0; i < 3; ++i)
                        p[i] = static_cast<uint8_t>(std::min(255, (p[i] * 255 + a / 2) / a));
            }
        }
    }
}

// ---- TPdfWriter

void TPdfWriter::WriteBitmapToPage(TPdfDocument& lDoc, TPdfPage& lPage, const uint8_t* lPixels, int lWidth, int lHeight,
                                   int lPitch) {
    // Expects 4 bytes a pixel in B, G, R order, top row first. The fourth byte is ignored, so the
    // picture is placed opaque, on top of the page's existing content.
    if (!lPixels || lWidth <= 0 || lHeight <= 0 || lPitch < lWidth * 4)
        throw EPdfException(u"the picture is empty or its pitch too small", u"lPitch >= lWidth * 4",
                            UTF8Decode(__FILE__), u"TPdfWriter::WriteBitmapToPage", __LINE__);
    fz_context* lContext = lDoc.Context();
    pdf_document* lHandle = lDoc.Handle();
    pdf_obj* lPageObj = lPage.Handle()->obj;
    VX_PDF_CALL(lContext, "pdf_add_image", {
        fz_pixmap* volatile lPixmap = nullptr;
        fz_image* volatile lImage = nullptr;
        fz_buffer* volatile lBefore = nullptr;
        fz_buffer* volatile lAfter = nullptr;
        fz_var(lPixmap);
        fz_var(lImage);
        fz_var(lBefore);
        fz_var(lAfter);
        fz_try(lContext) {
            lPixmap = fz_new_pixmap(lContext, fz_device_rgb(lContext), lWidth, lHeight, nullptr, 0);
            for (int y = 0; y < lHeight; ++y) {
                const uint8_t* s = lPixels + static_cast<ptrdiff_t>(y) * lPitch;
                unsigned char* d = lPixmap->samples + static_cast<ptrdiff_t>(y) * lPixmap->stride;
                for (int x = 0; x < lWidth; ++x, s += 4, d += 3) {
                    // The engine's pixmap is R, G, B without alpha, so the first and third bytes
                    // change places. Rows are addressed through each side's own stride because
                    // either may be padded.
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                }
            }
            lImage = fz_new_image_from_pixmap(lContext, lPixmap, nullptr);
            pdf_obj* lImageRef = pdf_add_image(lContext, lHandle, lImage);

            // Looks up the page tree as well, so that fonts and other resources the old content
            // uses by name remain reachable.
            pdf_obj* lResources = pdf_dict_get_inheritable(lContext, lPageObj, PDF_NAME(Resources));
            if (!pdf_is_dict(lContext, lResources))
                lResources = pdf_dict_put_dict(lContext, lPageObj, PDF_NAME(Resources), 2);
            else if (!pdf_dict_get(lContext, lPageObj, PDF_NAME(Resources))) {
                // An inherited dictionary is shared with other pages: this page gets its own copy.
                pdf_dict_put_drop(lContext, lPageObj, PDF_NAME(Resources), pdf_copy_dict(lContext, lResources));
                lResources = pdf_dict_get(lContext, lPageObj, PDF_NAME(Resources));
            }
            pdf_obj* lXObjects = pdf_dict_get(lContext, lResources, PDF_NAME(XObject));
            if (!pdf_is_dict(lContext, lXObjects))
                lXObjects = pdf_dict_put_dict(lContext, lResources, PDF_NAME(XObject), 1);
            char lName[32];
            int lIndex = 0;
            // Tries VxImage1, VxImage2 and so on until a name is free, so a picture placed by an
            // earlier call keeps its entry.
            do
                fz_snprintf(lName, sizeof lName, "VxImage%d", ++lIndex);
            while (pdf_dict_gets(lContext, lXObjects, lName));
            // Hands the reference over to the dictionary, so it is not dropped again in the
            // cleanup.
            pdf_dict_puts_drop(lContext, lXObjects, lName, lImageRef);

            // The old content runs in a saved state of its own, so the picture lands in page units whatever
            // transform that content leaves behind.
            lBefore = fz_new_buffer_from_shared_data(lContext, reinterpret_cast<const unsigned char*>("q\n"), 2);
            lAfter = fz_new_buffer(lContext, 64);
            // The leading Q ends the state saved by the first stream. An image fills the unit
            // square, so the matrix stretches it to one user space unit a pixel with its lower
            // left corner at the origin: a 200 by 100 picture covers 0, 0 to 200, 100.
            fz_append_printf(lContext, lAfter, "Q\nq %d 0 0 %d 0 0 cm /%s Do Q\n", lWidth, lHeight, lName);
            pdf_obj* lOld = pdf_dict_get(lContext, lPageObj, PDF_NAME(Contents));
            pdf_obj* lContents = pdf_new_array(lContext, lHandle, 4);
            pdf_dict_put_drop(lContext, lPageObj, PDF_NAME(Contents), lContents);
            pdf_array_push_drop(lContext, lContents, pdf_add_stream(lContext, lHandle, lBefore, nullptr, 0));
            if (pdf_is_array(lContext, lOld)) {
                for (int i = 0, n = pdf_array_len(lContext, lOld); i < n; ++i)
                    pdf_array_push(lContext, lContents, pdf_array_get(lContext, lOld, i));
            } else if (lOld) {
                pdf_array_push(lContext, lContents, lOld);
            }
            // Has to come last: its Q pairs with the q of the first stream, and later content is
            // painted on top.
            pdf_array_push_drop(lContext, lContents, pdf_add_stream(lContext, lHandle, lAfter, nullptr, 0));
        }
        fz_always(lContext) {
            fz_drop_buffer(lContext, lAfter);
            fz_drop_buffer(lContext, lBefore);
            fz_drop_image(lContext, lImage);
            fz_drop_pixmap(lContext, lPixmap);
        }
        fz_catch(lContext) {
            fz_rethrow(lContext);
        }
    });
}
