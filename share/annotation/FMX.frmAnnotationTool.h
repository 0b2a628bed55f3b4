// The annotation tool bar: a small floating window with which the user picks the tool (select, pen,
// highlighter, text, a shape, a pointer sprite, an image), deletes the selection, undoes and redoes, and closes
// annotation. It drives one annotator through the tool logic.
#pragma once

#include <functional>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.Popup.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "share/annotation/FMX.vxAnnotationMenus.h"
#include "share/annotation/FMX.vxAnnotationToolLogic.h"

class TFormAnnotationTool : public TForm {
  public:
    static constexpr int cWidth = 130;
    static constexpr float cButtonHeight = 28, cHeaderHeight = 22;
    // The header and the twelve buttons below it, each with a gap of 2 above.
    static constexpr int cButtonCount = 12;
    static constexpr int cHeight = int(cHeaderHeight + 2 + cButtonCount * (cButtonHeight + 2) + 2);

    explicit TFormAnnotationTool(TvxAnnotator* lAnnotator, TComponent* lOwner = nullptr);
    ~TFormAnnotationTool() override;
    TFormAnnotationTool(const TFormAnnotationTool&) = delete;
    TFormAnnotationTool& operator=(const TFormAnnotationTool&) = delete;

    TvxAnnotator* GetAnnotator() const { return FAnnotator; }
    void UpdateAnnotator(TvxAnnotator* lAnnotator, const TAnnotationToolbarActionEvent& lAction,
                         const TAnnotationToolbarErrorEvent& lError);
    void DoAction(TAnnotationToolbarAction lAction);
    // The buttons' states from the annotator's mode, selection and undo lists.
    void UpdateControl();
    // The image file the Image button inserts (the open dialog by default).
    std::function<String()> OnChooseImageFile;
    // The Close button.
    std::function<void(TObject*)> OnButtonCloseClick;
    // A view that places the tool bar itself: asked whether a drag of the header may move it, then told each
    // step of the drag in screen pixels. Without OnMoveForm the window manager moves the tool bar.
    std::function<bool(TObject*, const TPointF& lDragPoint)> OnIsMoveForm;
    std::function<void(TObject*, const TPointF& lDelta)> OnMoveForm;
    // The drag of the header ended.
    std::function<void(TObject*)> OnMoveFormEnd;

    // Holds the header and the buttons: a view that shows the tool bar inside a window of its own (the live-share
    // frame) moves it there and gives it back before either goes.
    TLayout* LayoutContents = nullptr;
    TRectangle* RectangleHeader = nullptr;
    TLabel* LabelHeader = nullptr;
    TSpeedButton *ButtonSelect = nullptr, *ButtonPen = nullptr, *ButtonHighlighter = nullptr, *ButtonText = nullptr;
    TSpeedButton *ButtonShapes = nullptr, *ButtonPointers = nullptr, *ButtonImage = nullptr;
    TSpeedButton *ButtonDeleteSelection = nullptr, *ButtonUndo = nullptr, *ButtonRedo = nullptr;
    TSpeedButton* ButtonClose = nullptr;
    TSpeedButton* ButtonChangeStyle = nullptr;
    TPopupMenu* PopupMenuShapes = nullptr;
    TPopupMenu* PopupMenuPointers = nullptr;
    // The right-click menu of the editor.
    TPopupMenu* PopupMenuAnnotate = nullptr;
    // The Style button's pop-up: the settings frames of the current style set, one below the other.
    TPopup* PopupStyle = nullptr;
    TLayout* LayoutFrames = nullptr;
    TFrameAnnotationStrokeSettings* FrameStrokeSettings = nullptr;
    TFrameAnnotationFillSetting* FrameFillSetting = nullptr;
    TFrameAnnotationFontSettings* FrameFontSettings = nullptr;
    // The settings the Style button offers: those of the selection's shapes, else of the mode.
    TAnnotationPopupTypes GetStyleSet() const;
    void ShowStyles();
    // The right-click menu's items as the annotator's state allows them.
    void UpdateOperationsMenu();
    TMenuItem* FindItem(TPopupMenu* lMenu, const String& lText) const;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  private:
    TSpeedButton* AddButton(const String& lName, const String& lText, bool lCheck);
    TMenuItem* AddItem(TPopupMenu* lMenu, const String& lText, int32_t lTag);
    void ModeButtonClick(TObject* Sender);
    void ChooseShape(TvxAnnotationMode lMode);
    void ChoosePointer(int32_t lPointerID);
    void Unbind();
    void ModeChanged();
    void SelectionChanged(const TvxSelectedAnnotationList& lSelection);

    TvxAnnotator* FAnnotator = nullptr;
    TAnnotationToolbarActionEvent FOnAction;
    TAnnotationToolbarErrorEvent FOnError;
    TvxAnnotationMode FLastShape = amBox;
    int32_t FLastPointer = 8;
    float FNextTop = 0;
    bool FUpdating = false;
    // The kinds of style the selection's shapes have; empty without a selection.
    TAnnotationPopupTypes FSelectedStyles;
    bool FStyleClosedByPress = false, FSkipStyleClick = false;
    bool FDragging = false;
    TPointF FDragLast;
};
