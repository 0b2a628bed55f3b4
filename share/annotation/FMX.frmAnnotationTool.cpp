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

constexpr float cHeaderHeight = 22;

} // namespace

TFormAnnotationTool::TFormAnnotationTool(TvxAnnotator* lAnnotator, TComponent* lOwner) : TForm(lOwner) {
    SetCaption(u"Annotation Tools");
    SetBorderStyle(TFormBorderStyle::None);
    SetFormStyle(TFormStyle::StayOnTop);
    SetSkipTaskbar(true);
    SetShowActivated(false);
    OnChooseImageFile = ImageFileByDialog;
    RectangleHeader = new TRectangle(this);
    RectangleHeader->SetName(u"RectangleHeader");
    RectangleHeader->SetParent(this);
    RectangleHeader->SetBounds(0, 0, float(cWidth), cHeaderHeight);
    RectangleHeader->SetFillColor(0xFF3C6E9E);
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
    SetBounds(GetLeft(), GetTop(), cWidth, int(FNextTop + 2));
    UpdateAnnotator(lAnnotator, nullptr, nullptr);
}

TFormAnnotationTool::~TFormAnnotationTool() {
    Unbind();
}

TSpeedButton* TFormAnnotationTool::AddButton(const String& lName, const String& lText, bool lCheck) {
    auto* b = new TSpeedButton(this);
    b->SetName(lName);
    b->SetParent(this);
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
    ButtonUndo->SetEnabled(FAnnotator && FAnnotator->CanUndo());
    ButtonRedo->SetEnabled(FAnnotator && FAnnotator->CanRedo());
    FUpdating = false;
}
