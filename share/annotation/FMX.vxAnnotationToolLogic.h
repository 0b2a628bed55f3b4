// The process-wide annotation tool logic: every tool bar and share view switches annotators between modes
// through it, imports images, and answers which styles a mode uses; with the rules of the style lists (outline
// widths, font sizes) and the styles a selection shows.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "share/annotation/vxAnnotator.h"

enum TAnnotationToolbarAction : uint8_t {
    ataClose,
    ataSetEditMode,
    ataSetViewMode,
    ataSetAnnotateMode,
    ataStartAnnotateMode,
    ataStartFileChoise,
    ataEndFileChoice
};
enum class TAnnotationPopupType : uint8_t { Pointers, Operations, Shapes, StrokeSetting, FillSetting, FontSetting };
using TAnnotationPopupTypes = TSet<TAnnotationPopupType>;

using TAnnotationToolbarActionEvent = std::function<void(TObject* Sender, TAnnotationToolbarAction lAction)>;
using TAnnotationToolbarErrorEvent =
    std::function<void(TObject* Sender, int32_t lErrorCode, const String& lDescription)>;

// The error code of an image file that is not there.
inline constexpr int32_t cAnnotationImageMissing = 100;

// The pointer sprites the tool bar offers: tag, text.
struct TAnnotationPointerChoice {
    int32_t PointerID;
    const char16_t* Text;
};
inline constexpr TAnnotationPointerChoice cAnnotationPointerChoices[] = {
    {8, u"Hand Pointer"}, {6, u"Arrow Pointer"}, {7, u"Triangle Pointer"}};

class TAnnotationToolLogic : public TObject {
  public:
    static TAnnotationToolLogic& Instance();

    void EnterEditMode(TvxAnnotator* lAnnotator, TvxAnnotationMode lMode, const TAnnotationToolbarActionEvent& lAction,
                       TObject* lSender, const std::function<void()>& lModeChanged);
    void EditModeChanging(TvxAnnotator* lAnnotator, const TAnnotationToolbarActionEvent& lAction, TObject* lSender);
    void EditModeChanged(const TAnnotationToolbarActionEvent& lAction, TObject* lSender,
                         const std::function<void()>& lModeChanged);
    void EnterViewMode(TvxAnnotator* lAnnotator);
    // Asks for a file with lChooseFile (empty: cancelled) and inserts it as an image.
    void ImportImage(TvxAnnotator* lAnnotator, const TAnnotationToolbarActionEvent& lAction,
                     const TAnnotationToolbarErrorEvent& lError, TObject* lSender,
                     const std::function<void()>& lModeChanged, const std::function<String()>& lChooseFile);
    static bool IsUsingStrokeStyle(TvxAnnotator* lAnnotator, TvxAnnotationMode lMode);
    static bool IsUsingFillStyle(TvxAnnotator* lAnnotator, TvxAnnotationMode lMode);
    static bool IsUsingFontStyle(TvxAnnotator* lAnnotator, TvxAnnotationMode lMode);
    // The styles a selection shows: the stroke of the first shape without text font whose width is not 20 (or,
    // when all are 20, the first one's), the first fill and the first text font; each may be none.
    static void SelectionStyles(const TvxSelectedAnnotationList& lSelection, PvxAnnotationPen& lStroke,
                                PvxAnnotationBrush& lFill, PvxAnnotationTextFont& lFont);

  private:
    TAnnotationToolLogic() = default;
};
TAnnotationToolLogic& AnnotationToolLogic();

// What the right-click menu of the editor offers now: which items are enabled and the undo and redo texts.
struct TAnnotationOperationsState {
    bool Selection = false; // Delete Selection, Copy and the four reorder items
    bool Paste = false;     // annotation data, a picture or text on the clipboard
    bool DeleteAll = false; // the page has annotations
    bool Undo = false, Redo = false;
    String UndoText, RedoText; // "Undo "Draw line"" or "Cannot undo"
};
TAnnotationOperationsState AnnotationOperationsState(TvxAnnotator& lAnnotator);

// The outline widths offered in a mode: 0 ("None") only for box and ellipse, 1 to 15, and 20 ("Default(20)")
// in highlighter mode or when the current width is 20.
std::vector<int32_t> StrokeWidthChoices(TvxAnnotationMode lMode, float lCurrentWidth);
// The entry the width list selects for a width.
int StrokeWidthIndex(const std::vector<int32_t>& lChoices, float lWidth);
inline constexpr int32_t cAnnotationFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The listed size equal to the rounded size, else the nearest (the smaller of two equally near).
int FontSizeIndex(float lSize);
// "1 Point", "5 Points", "None", "Default(20)".
String StrokeWidthText(int32_t lWidth, bool lDefaultEntry);
