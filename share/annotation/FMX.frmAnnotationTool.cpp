#include "share/annotation/FMX.frmAnnotationTool.h"

#include "common/vxLog.h"
#include "platform/fmx/FMX.Dialogs.h"

namespace {

const char16_t* const cImageFilter =
    u"All supported formats|*.bmp;*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.png|Windows Bitmap (*.bmp)|*.bmp|JPEG "
    u"(*.jpg;*.jpeg)|*.jpg;*.jpeg|CompuServer GIF (*.gif)|*.gif|TIFF (*.tif;*.tiff)|*.tif;*.tiff|PNG (*.png)|*.png";

String ImageFileByDialog() {
    TOpenDialog dialog;
    dialog.Title = u"Import image file";
    dialog.Filter = cImageFilter;
    return dialog.Execute() ? dialog.FileName : String();
}

struct TColorChoice {
    TAlphaColor Color;
    const char16_t* Text;
};
const TColorChoice cColors[] = {{0, u"No Color"},       {0xFF000000, u"Black"}, {0xFFFFFFFF, u"White"},
                                {0xFFFF0000, u"Red"},   {0xFF008000, u"Green"}, {0xFF0000FF, u"Blue"},
                                {0xFFFFFF00, u"Yellow"}};

} // namespace

TFormAnnotationTool::TFormAnnotationTool(TvxAnnotator* lAnnotator, TComponent* lOwner) : TForm(lOwner) {
    SetCaption(u"Annotation Tools");
    SetBorderStyle(TFormBorderStyle::None);
    SetFormStyle(TFormStyle::StayOnTop);
    SetSkipTaskbar(true);
    SetShowActivated(false);
    OnChooseImageFile = ImageFileByDialog;
    LayoutContents = new TLayout(this);
    LayoutContents->SetName(u"LayoutContents");
    LayoutContents->SetParent(this);
    LayoutContents->SetBounds(0, 0, float(cWidth), float(cHeight));
    RectangleHeader = new TRectangle(this);
    RectangleHeader->SetName(u"RectangleHeader");
    RectangleHeader->SetParent(LayoutContents);
    RectangleHeader->SetBounds(0, 0, float(cWidth), cHeaderHeight);
    RectangleHeader->SetFillColor(0xFF3C6E9E);
    // The header moves the tool bar through the window manager's own move.
    RectangleHeader->SetHitTest(true);
    // A drag keeps the header's moves while the pointer leaves it.
    RectangleHeader->SetAutoCapture(true);
    RectangleHeader->OnMouseDown = [this](TObject*, TMouseButton lButton, TShiftState, float X, float Y) {
        if (lButton != mbLeft) return;
        const TPointF at = RectangleHeader->LocalToScreen({X, Y});
        if (!OnMoveForm) {
            StartSystemMove();
        } else if (!OnIsMoveForm || OnIsMoveForm(this, at)) {
            FDragging = true;
            FDragLast = at;
        }
    };
    RectangleHeader->OnMouseMove = [this](TObject*, TShiftState, float X, float Y) {
        if (!FDragging || !OnMoveForm) return;
        // In screen pixels: the header moves with the window under the pointer.
        const TPointF at = RectangleHeader->LocalToScreen({X, Y});
        const TPointF delta{at.X - FDragLast.X, at.Y - FDragLast.Y};
        FDragLast = at;
        if (delta.X != 0 || delta.Y != 0) OnMoveForm(this, delta);
    };
    RectangleHeader->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, float, float) {
        if (!FDragging) return;
        FDragging = false;
        if (OnMoveFormEnd) OnMoveFormEnd(this);
    };
    LabelHeader = new TLabel(this);
    LabelHeader->SetParent(RectangleHeader);
    LabelHeader->SetAlign(TAlignLayout::Client);
    LabelHeader->SetText(u"Annotation Tools");
    LabelHeader->SetTextAlign(TTextAlign::Center);
    LabelHeader->SetHitTest(false);
    FNextTop = cHeaderHeight + 2;
    ButtonSelect = AddButton(u"ButtonSelect", u"Select", true);
    ButtonPen = AddButton(u"ButtonPen", u"Pen", true);
    ButtonHighlighter = AddButton(u"ButtonHighlighter", u"Highlighter", true);
    ButtonText = AddButton(u"ButtonText", u"Text", true);
    ButtonShapes = AddButton(u"ButtonShapes", u"Shape", false);
    ButtonPointers = AddButton(u"ButtonPointers", u"Pointers", false);
    ButtonImage = AddButton(u"ButtonImage", u"Import image file", false);
    ButtonChangeStyle = AddButton(u"ButtonChangeStyle", u"Style", false);
    ButtonDeleteSelection = AddButton(u"ButtonDeleteSelection", u"Delete", false);
    ButtonUndo = AddButton(u"ButtonUndo", u"Undo", false);
    ButtonRedo = AddButton(u"ButtonRedo", u"Redo", false);
    ButtonClose = AddButton(u"ButtonClose", u"Close", false);
    for (TSpeedButton* b : {ButtonSelect, ButtonPen, ButtonHighlighter, ButtonText})
        b->OnClick = MakeMethod(this, &TFormAnnotationTool::ModeButtonClick);

    PopupMenuShapes = new TPopupMenu(this);
    AddItem(PopupMenuShapes, u"Box", amBox)->OnClick = [this](TObject*) { ChooseShape(amBox); };
    AddItem(PopupMenuShapes, u"Ellipse", amEllipse)->OnClick = [this](TObject*) { ChooseShape(amEllipse); };
    AddItem(PopupMenuShapes, u"Line", amLine)->OnClick = [this](TObject*) { ChooseShape(amLine); };
    PopupMenuPointers = new TPopupMenu(this);
    for (const TAnnotationPointerChoice& c : cAnnotationPointerChoices) {
        const int32_t id = c.PointerID;
        AddItem(PopupMenuPointers, c.Text, id)->OnClick = [this, id](TObject*) { ChoosePointer(id); };
    }
    const auto below = [](TControl* lButton, TPopupMenu* lMenu) {
        const TPointF p = lButton->LocalToScreen(TPointF(0, lButton->GetHeight()));
        lMenu->Popup(p.X, p.Y);
    };
    ButtonShapes->OnClick = [this, below](TObject*) { below(ButtonShapes, PopupMenuShapes); };
    PopupMenuStyle = new TPopupMenu(this);
    ButtonChangeStyle->OnClick = [this, below](TObject*) {
        BuildStyleMenu();
        below(ButtonChangeStyle, PopupMenuStyle);
    };
    PopupMenuAnnotate = new TPopupMenu(this);
    const std::pair<const char16_t*, std::function<void()>> operations[] = {
        {u"Copy", [this] { FAnnotator->CopyToClipboard(); }},
        {u"Paste", [this] { FAnnotator->PasteFromClipboard(); }},
        {u"-", nullptr},
        {u"Undo", [this] { FAnnotator->Undo(); }},
        {u"Redo", [this] { FAnnotator->Redo(); }},
        {u"-", nullptr},
        {u"Delete Selection", [this] { FAnnotator->DeleteSelection(); }},
        {u"Delete All", [this] { FAnnotator->DeleteAll(); }},
        {u"-", nullptr},
        {u"Send To Back", [this] { FAnnotator->ReorderSelectedAnnotations(rmToBack); }},
        {u"Bring To Front", [this] { FAnnotator->ReorderSelectedAnnotations(rmToFront); }},
        {u"Back One", [this] { FAnnotator->ReorderSelectedAnnotations(rmBackOne); }},
        {u"Forward One", [this] { FAnnotator->ReorderSelectedAnnotations(rmForwardOne); }},
    };
    for (const auto& operation : operations) {
        const String text = operation.first;
        const std::function<void()> run = operation.second;
        TMenuItem* item = AddItem(PopupMenuAnnotate, text, 0);
        item->SetName(u"MenuItem" + StringReplace(text, u" ", u"", rfReplaceAll));
        if (run)
            item->OnClick = [this, run](TObject*) {
                if (FAnnotator) run();
                UpdateControl();
            };
    }
    ButtonPointers->OnClick = [this, below](TObject*) { below(ButtonPointers, PopupMenuPointers); };
    ButtonImage->OnClick = [this](TObject*) {
        AnnotationToolLogic().ImportImage(
            FAnnotator, FOnAction, FOnError, this, [this] { UpdateControl(); }, OnChooseImageFile);
    };
    ButtonDeleteSelection->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonDeleteSelectionMouseUp", [&] {
            if (FAnnotator) FAnnotator->DeleteSelection();
            UpdateControl();
        });
    };
    ButtonUndo->OnClick = [this](TObject*) {
        if (FAnnotator && FAnnotator->CanUndo()) FAnnotator->Undo();
        UpdateControl();
    };
    ButtonRedo->OnClick = [this](TObject*) {
        if (FAnnotator && FAnnotator->CanRedo()) FAnnotator->Redo();
        UpdateControl();
    };
    ButtonClose->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonCloseClick", [&] {
            if (OnButtonCloseClick) OnButtonCloseClick(this);
        });
    };
    OnClose = [this](TObject*, TCloseAction&) { DoAction(ataSetViewMode); };
    SetBounds(GetLeft(), GetTop(), cWidth, cHeight);
    UpdateAnnotator(lAnnotator, nullptr, nullptr);
}

TFormAnnotationTool::~TFormAnnotationTool() {
    Unbind();
}

TSpeedButton* TFormAnnotationTool::AddButton(const String& lName, const String& lText, bool lCheck) {
    auto* b = new TSpeedButton(this);
    b->SetName(lName);
    b->SetParent(LayoutContents);
    b->SetText(lText);
    b->SetBounds(2, FNextTop, float(cWidth - 4), cButtonHeight);
    if (lCheck) b->GroupName = u"AnnotationTools";
    FNextTop += cButtonHeight + 2;
    return b;
}

TMenuItem* TFormAnnotationTool::AddItem(TPopupMenu* lMenu, const String& lText, int32_t lTag) {
    auto* item = new TMenuItem(lMenu);
    item->SetParent(lMenu);
    item->SetText(lText);
    item->SetTagFloat(float(lTag));
    return item;
}

void TFormAnnotationTool::Unbind() {
    if (!FAnnotator) return;
    FAnnotator->OnSelectionChanged = nullptr;
    FAnnotator->OnShowPopup = nullptr;
    FAnnotator->OnModeChanged = nullptr;
    FAnnotator->OnTextEditorModeChanged = nullptr;
    FAnnotator->OnOperationStackChanged = nullptr;
    FAnnotator->OnWindowActivate = nullptr;
    FAnnotator = nullptr;
}

void TFormAnnotationTool::UpdateAnnotator(TvxAnnotator* lAnnotator, const TAnnotationToolbarActionEvent& lAction,
                                          const TAnnotationToolbarErrorEvent& lError) {
    if (lAnnotator != FAnnotator) {
        Unbind();
        FAnnotator = lAnnotator;
        if (FAnnotator) {
            FAnnotator->OnSelectionChanged = [this](TObject*, const TvxSelectedAnnotationList&) { UpdateControl(); };
            FAnnotator->OnModeChanged = [this](TObject*) { UpdateControl(); };
            FAnnotator->OnTextEditorModeChanged = [this](TObject*) { UpdateControl(); };
            FAnnotator->OnOperationStackChanged = [this](TObject*) { UpdateControl(); };
            FAnnotator->OnWindowActivate = [](TObject*, bool) {};
            FAnnotator->OnShowPopup = [this](TObject*, const TPointF& lScreen) {
                UpdateOperationsMenu();
                PopupMenuAnnotate->Popup(lScreen.X, lScreen.Y);
            };
        }
    }
    FOnAction = lAction;
    FOnError = lError;
    UpdateControl();
}

void TFormAnnotationTool::DoAction(TAnnotationToolbarAction lAction) {
    if (FOnAction) FOnAction(this, lAction);
}

void TFormAnnotationTool::ModeChanged() {
    UpdateControl();
}

void TFormAnnotationTool::ModeButtonClick(TObject* Sender) {
    if (!FAnnotator || FUpdating) return;
    const TvxAnnotationMode mode = Sender == ButtonSelect        ? amSelect
                                   : Sender == ButtonPen         ? amPen
                                   : Sender == ButtonHighlighter ? amHighlighter
                                                                 : amText;
    AnnotationToolLogic().EnterEditMode(FAnnotator, mode, FOnAction, this, [this] { ModeChanged(); });
}

void TFormAnnotationTool::ChooseShape(TvxAnnotationMode lMode) {
    if (!FAnnotator) return;
    FLastShape = lMode;
    AnnotationToolLogic().EnterEditMode(FAnnotator, lMode, FOnAction, this, [this] { ModeChanged(); });
}

void TFormAnnotationTool::ChoosePointer(int32_t lPointerID) {
    if (!FAnnotator) return;
    FLastPointer = lPointerID;
    // Through select mode, so a running pointer restarts with the new sprite.
    FAnnotator->SetAnnotationMode(amSelect);
    FAnnotator->SetPointerID(lPointerID);
    AnnotationToolLogic().EnterEditMode(FAnnotator, amPointer, FOnAction, this, [this] { ModeChanged(); });
}

TMenuItem* TFormAnnotationTool::FindItem(TPopupMenu* lMenu, const String& lText) const {
    for (int i = 0; i < lMenu->GetItemsCount(); ++i) {
        TMenuItem* item = lMenu->GetItem(i);
        if (item->GetText() == lText) return item;
        for (int k = 0; k < item->GetItemsCount(); ++k)
            if (item->GetItem(k)->GetText() == lText) return item->GetItem(k);
    }
    return nullptr;
}

void TFormAnnotationTool::UpdateOperationsMenu() {
    if (!FAnnotator) return;
    const TAnnotationOperationsState s = AnnotationOperationsState(*FAnnotator);
    for (int i = 0; i < PopupMenuAnnotate->GetItemsCount(); ++i) {
        TMenuItem* item = PopupMenuAnnotate->GetItem(i);
        const String name = item->GetName();
        if (name == u"MenuItemUndo") {
            item->SetText(s.UndoText);
            item->SetEnabled(s.Undo);
        } else if (name == u"MenuItemRedo") {
            item->SetText(s.RedoText);
            item->SetEnabled(s.Redo);
        } else if (name == u"MenuItemPaste") {
            item->SetEnabled(s.Paste);
        } else if (name == u"MenuItemDeleteAll") {
            item->SetEnabled(s.DeleteAll);
        } else if (!item->IsSeparator()) {
            item->SetEnabled(s.Selection);
        }
    }
}

void TFormAnnotationTool::BuildStyleMenu() {
    while (PopupMenuStyle->GetItemsCount())
        delete PopupMenuStyle->GetItem(0);
    if (!FAnnotator) return;
    const TvxAnnotationMode mode = FAnnotator->GetAnnotationMode();
    const auto sub = [this](const String& lText) {
        auto* item = new TMenuItem(PopupMenuStyle);
        item->SetParent(PopupMenuStyle);
        item->SetText(lText);
        return item;
    };
    const auto add = [](TMenuItem* lParent, const String& lText, std::function<void()> lRun) {
        auto* item = new TMenuItem(lParent);
        item->SetParent(lParent);
        item->SetText(lText);
        item->OnClick = [lRun](TObject*) { lRun(); };
    };
    if (TAnnotationToolLogic::IsUsingStrokeStyle(FAnnotator, mode)) {
        const PvxAnnotationPen pen = FAnnotator->CurrentLineStyle();
        TMenuItem* colours = sub(u"Outline Style");
        for (const TColorChoice& c : cColors) {
            const TAlphaColor colour = c.Color;
            add(colours, c.Text, [this, colour] { ChangeStroke(colour, -1); });
        }
        const std::vector<int32_t> widths = StrokeWidthChoices(mode, pen ? pen->GetWidth() : 0);
        for (size_t i = 0; i < widths.size(); ++i) {
            const int32_t w = widths[i];
            add(colours, StrokeWidthText(w, w == 20 && i + 1 == widths.size()), [this, w] { ChangeStroke(0, w); });
        }
    }
    if (TAnnotationToolLogic::IsUsingFillStyle(FAnnotator, mode)) {
        TMenuItem* fill = sub(u"Fill Style");
        for (const TColorChoice& c : cColors) {
            const TAlphaColor colour = c.Color;
            add(fill, c.Text, [this, colour] { ChangeFill(colour); });
        }
    }
    if (TAnnotationToolLogic::IsUsingFontStyle(FAnnotator, mode)) {
        TMenuItem* font = sub(u"Font Style");
        for (const int32_t size : cAnnotationFontSizes)
            add(font, StrokeWidthText(size, false), [this, size] { ChangeFontSize(size); });
    }
}

// A changed value, or the same for several shapes, goes to the selection and becomes the current style.
void TFormAnnotationTool::ChangeStroke(TAlphaColor lColor, int32_t lWidth) {
    const PvxAnnotationPen current = FAnnotator ? FAnnotator->CurrentLineStyle() : nullptr;
    if (!current) return;
    PvxAnnotationPen pen = NewAnnotationPen();
    pen->Assign(*current);
    if (lWidth >= 0)
        pen->SetWidth(float(lWidth));
    else
        pen->SetColor(lColor);
    if (pen->GetWidth() == current->GetWidth() && pen->GetColor() == current->GetColor() &&
        FAnnotator->GetSelectionCount() <= 1)
        return;
    FAnnotator->UpdateSelection(pen.get(), nullptr, nullptr);
}

void TFormAnnotationTool::ChangeFill(TAlphaColor lColor) {
    const PvxAnnotationBrush current = FAnnotator ? FAnnotator->CurrentFillStyle() : nullptr;
    if (!current) return;
    PvxAnnotationBrush brush = NewAnnotationBrush();
    brush->Assign(*current);
    brush->SetColor(lColor);
    brush->SetStyle(lColor == 0 ? bsClear : bsSolid);
    if (brush->GetColor() == current->GetColor() && brush->GetStyle() == current->GetStyle() &&
        FAnnotator->GetSelectionCount() <= 1)
        return;
    FAnnotator->UpdateSelection(nullptr, brush.get(), nullptr);
}

void TFormAnnotationTool::ChangeFontSize(int32_t lSize) {
    const PvxAnnotationTextFont current = FAnnotator ? FAnnotator->CurrentFontStyle() : nullptr;
    if (!current) return;
    PvxAnnotationTextFont font = NewAnnotationTextFont();
    font->Assign(*current);
    font->SetSize(float(lSize));
    FAnnotator->SetFontStyle(*font);
    FAnnotator->UpdateSelection(nullptr, nullptr, font.get());
}

void TFormAnnotationTool::UpdateControl() {
    FUpdating = true;
    const TvxAnnotationMode mode = FAnnotator ? FAnnotator->GetAnnotationMode() : amView;
    const std::pair<TSpeedButton*, TvxAnnotationMode> ticks[] = {
        {ButtonSelect, amSelect}, {ButtonPen, amPen}, {ButtonHighlighter, amHighlighter}, {ButtonText, amText}};
    for (const auto& [button, m] : ticks) {
        button->SetIsPressed(FAnnotator && mode == m);
        // A ticked tool takes no clicks.
        button->SetHitTest(!(FAnnotator && mode == m));
    }
    ButtonShapes->SetIsPressed(mode == amBox || mode == amEllipse || mode == amLine);
    ButtonPointers->SetIsPressed(mode == amPointer);
    ButtonImage->SetIsPressed(mode == amImage);
    ButtonDeleteSelection->SetEnabled(FAnnotator && FAnnotator->HasSelection());
    ButtonChangeStyle->SetEnabled(FAnnotator && (TAnnotationToolLogic::IsUsingStrokeStyle(FAnnotator, mode) ||
                                                 TAnnotationToolLogic::IsUsingFillStyle(FAnnotator, mode) ||
                                                 TAnnotationToolLogic::IsUsingFontStyle(FAnnotator, mode)));
    ButtonUndo->SetEnabled(FAnnotator && FAnnotator->CanUndo());
    ButtonRedo->SetEnabled(FAnnotator && FAnnotator->CanRedo());
    FUpdating = false;
}
