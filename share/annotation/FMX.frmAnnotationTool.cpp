/*
 * Builds a borderless tool window in code and ties it to one annotator at a time. A click goes to
 * the annotator directly or through the tool logic, and the annotator's events come back through
 * handlers that end in UpdateControl, which reads the button states afresh. The set of styles on
 * offer comes from the selection, or from the mode when the selection gives none, and decides both
 * whether the Style button is enabled and which settings frames its pop-up stacks. The window does
 * not own the annotator: a bound one has to stay alive until Unbind has removed the handlers, at
 * the latest in the destructor.
 */
#include "share/annotation/FMX.frmAnnotationTool.h"

#include "common/vxLog.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "platform/rtl/Threads.h"

#include <utility>

namespace {

// Captions and patterns alternate, parted by a bar, and one pattern may list several extensions
// with semicolons. The first pair repeats the extensions of all the later ones, so a new format
// has to be added in both places.
const char16_t* const cImageFilter =
    u"All supported formats|*.bmp;*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.png|Windows Bitmap (*.bmp)|*.bmp|JPEG "
    u"(*.jpg;*.jpeg)|*.jpg;*.jpeg|CompuServer GIF (*.gif)|*.gif|TIFF (*.tif;*.tiff)|*.tif;*.tiff|PNG (*.png)|*.png";

// Returns an empty string when the user cancels.
String ImageFileByDialog() {
    TOpenDialog dialog;
    dialog.Title = u"Import image file";
    dialog.Filter = cImageFilter;
    return dialog.Execute() ? dialog.FileName : String();
}

} // namespace

// The controls, menus and frames must all exist before the closing UpdateAnnotator call, since
// that ends in UpdateControl, which touches nearly every button without a null check.
TFormAnnotationTool::TFormAnnotationTool(TvxAnnotator* lAnnotator, TComponent* lOwner) : TForm(lOwner) {
    SetCaption(u"Annotation Tools");
    SetBorderStyle(TFormBorderStyle::None);
    SetFormStyle(TFormStyle::StayOnTop);
    SetSkipTaskbar(true);
    SetShowActivated(false);
    // Just the default: the Image button reads this member at the time of the click, so an owner
    // may replace it after construction.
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
    // Three outcomes for a left press: without OnMoveForm the window manager takes over, with it a
    // drag starts if OnIsMoveForm is unset or agrees, and otherwise the press does nothing.
    // FDragging is set in the second case alone.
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
        // Each step is measured from the previous pointer position, not from the start of the
        // drag: from (100, 50) to (104, 50) and on to (109, 50) reports 4 and then 5. A receiver
        // has to add the steps up.
        const TPointF delta{at.X - FDragLast.X, at.Y - FDragLast.Y};
        FDragLast = at;
        if (delta.X != 0 || delta.Y != 0) OnMoveForm(this, delta);
    };
    // Only a drag that began through OnMoveForm is reported as ended; a move by the window manager
    // never set FDragging.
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
    // The label fills the whole header, so it has to let the pointer through or the rectangle's
    // drag handlers would get no presses.
    LabelHeader->SetHitTest(false);
    // The running top for AddButton: the first button sits at 22 + 2 = 24 and each next one 28 + 2
    // = 30 lower, so the twelfth starts at 354 and ends at 382, inside the window height of 386.
    // The order of the calls is the order on screen, and another button needs cButtonCount raised.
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
    // These four share one handler that tells them apart by Sender; the other buttons get handlers
    // of their own further down.
    for (TSpeedButton* b : {ButtonSelect, ButtonPen, ButtonHighlighter, ButtonText})
        b->OnClick = MakeMethod(this, &TFormAnnotationTool::ModeButtonClick);

    PopupMenuShapes = new TPopupMenu(this);
    AddItem(PopupMenuShapes, u"Box", amBox)->OnClick = [this](TObject*) { ChooseShape(amBox); };
    AddItem(PopupMenuShapes, u"Ellipse", amEllipse)->OnClick = [this](TObject*) { ChooseShape(amEllipse); };
    AddItem(PopupMenuShapes, u"Line", amLine)->OnClick = [this](TObject*) { ChooseShape(amLine); };
    PopupMenuPointers = new TPopupMenu(this);
    for (const TAnnotationPointerChoice& c : cAnnotationPointerChoices) {
        // Copied into a local so that the click handler holds the number itself and not a
        // reference to the loop variable.
        const int32_t id = c.PointerID;
        AddItem(PopupMenuPointers, c.Text, id)->OnClick = [this, id](TObject*) { ChoosePointer(id); };
    }
    // Opens a menu at the lower left corner of a button. The click handlers capture this helper by
    // value, because it is a local that ends with the constructor.
    const auto below = [](TControl* lButton, TPopupMenu* lMenu) {
        const TPointF p = lButton->LocalToScreen(TPointF(0, lButton->GetHeight()));
        lMenu->Popup(p.X, p.Y);
    };
    ButtonShapes->OnClick = [this, below](TObject*) { below(ButtonShapes, PopupMenuShapes); };
    PopupStyle = new TPopup(this);
    PopupStyle->SetName(u"PopupStyle");
    PopupStyle->SetParent(this);
    PopupStyle->SetPlacementTarget(ButtonChangeStyle);
    PopupStyle->SetPlacement(TPlacement::Bottom);
    LayoutFrames = new TLayout(this);
    LayoutFrames->SetName(u"LayoutFrames");
    LayoutFrames->SetParent(PopupStyle);
    LayoutFrames->SetAlign(TAlignLayout::Client);
    FrameStrokeSettings = new TFrameAnnotationStrokeSettings(this);
    FrameFillSetting = new TFrameAnnotationFillSetting(this);
    FrameFontSettings = new TFrameAnnotationFontSettings(this);
    for (TFrameAnnotationSettings* f : {static_cast<TFrameAnnotationSettings*>(FrameStrokeSettings),
                                        static_cast<TFrameAnnotationSettings*>(FrameFillSetting),
                                        static_cast<TFrameAnnotationSettings*>(FrameFontSettings)}) {
        f->SetParent(LayoutFrames);
        f->SetAlign(TAlignLayout::Top);
    }
    PopupStyle->OnClosePopup = [this](TObject*) {
        // A press on the Style button closes the open pop-up before the button sees it: that press must not
        // open it again.
        FStyleClosedByPress = true;
        // The queued call may run after the tool bar is gone, for instance when the destructor's
        // Unbind closed the pop-up, so it holds a weak reference and tests it before use.
        TFmxWeakRef self(this);
        TThread::ForceQueue(nullptr, [self] {
            if (auto* tool = static_cast<TFormAnnotationTool*>(self.Get())) tool->FStyleClosedByPress = false;
        });
        // A colour or size list that is still dropped down would otherwise be left behind when the
        // pop-up around it closes.
        for (TFrameAnnotationSettings* f : {static_cast<TFrameAnnotationSettings*>(FrameStrokeSettings),
                                            static_cast<TFrameAnnotationSettings*>(FrameFillSetting),
                                            static_cast<TFrameAnnotationSettings*>(FrameFontSettings)})
            f->Close();
    };
    ButtonChangeStyle->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, float, float) {
        // The flag is copied at the press because the queued reset may run before the button is
        // released; the click then goes by the copy.
        FSkipStyleClick = FStyleClosedByPress;
    };
    ButtonChangeStyle->OnClick = [this](TObject*) {
        // Reading and clearing in one step makes a press swallow one click at most; the next click
        // opens the pop-up again.
        if (std::exchange(FSkipStyleClick, false)) return;
        ShowStyles();
    };
    PopupMenuAnnotate = new TPopupMenu(this);
    // The right-click menu in display order. An entry without a function is a separator, and the
    // functions use FAnnotator unchecked, so their caller has to test it first.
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
        // The name is the caption without its blanks, such as MenuItemDeleteAll for "Delete All".
        // UpdateOperationsMenu finds its items by these names, so changing a caption here means
        // changing the name there too.
        item->SetName(u"MenuItem" + StringReplace(text, u" ", u"", rfReplaceAll));
        if (run)
            item->OnClick = [this, run](TObject*) {
                // The menu can outlive a binding, so the annotator is tested here once for all the
                // operations.
                if (FAnnotator) run();
                UpdateControl();
            };
    }
    ButtonPointers->OnClick = [this, below](TObject*) { below(ButtonPointers, PopupMenuPointers); };
    ButtonImage->OnClick = [this](TObject*) {
        // The callbacks are handed over as they are at the click, so events set by a later
        // UpdateAnnotator are used without wiring the button again.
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
    // The button only informs the owner and leaves the window open; reporting the switch to view
    // mode is left to OnClose below.
    ButtonClose->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonCloseClick", [&] {
            if (OnButtonCloseClick) OnButtonCloseClick(this);
        });
    };
    OnClose = [this](TObject*, TCloseAction&) { DoAction(ataSetViewMode); };
    SetBounds(GetLeft(), GetTop(), cWidth, cHeight);
    // The action and error events start out empty. An owner that wants them calls UpdateAnnotator
    // again, and with the same annotator that call merely sets the events.
    UpdateAnnotator(lAnnotator, nullptr, nullptr);
}

TFormAnnotationTool::~TFormAnnotationTool() {
    // The annotator's handlers capture this window, so they must be gone before its members are.
    Unbind();
}

// Owned by the form but placed in LayoutContents, so the buttons travel along when a view moves
// that layout elsewhere. Buttons made with lCheck share one group name, which makes them exclude
// each other.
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

// The menu owns the item. The tag carries the mode or pointer number, but the click handlers in
// this code use their captured value instead.
TMenuItem* TFormAnnotationTool::AddItem(TPopupMenu* lMenu, const String& lText, int32_t lTag) {
    auto* item = new TMenuItem(lMenu);
    item->SetParent(lMenu);
    item->SetText(lText);
    item->SetTagFloat(float(lTag));
    return item;
}

// Returns at once when nothing is bound, so it may be called repeatedly. FOnAction and FOnError
// are left as they are; UpdateAnnotator replaces them.
void TFormAnnotationTool::Unbind() {
    if (!FAnnotator) return;
    // The pop-up goes first, while the annotator is still set, so that no frame stays open on
    // styles of an annotator that is being released.
    if (PopupStyle->GetIsOpen()) PopupStyle->ClosePopup();
    FSelectedStyles = {};
    // The forced styles came from the old annotator's selection; null drops them before the frames
    // lose the annotator itself.
    FrameStrokeSettings->ForceApplyStyle(nullptr);
    FrameFillSetting->ForceApplyStyle(nullptr);
    FrameFontSettings->ForceApplyStyle(nullptr);
    for (TFrameAnnotationSettings* f : {static_cast<TFrameAnnotationSettings*>(FrameStrokeSettings),
                                        static_cast<TFrameAnnotationSettings*>(FrameFillSetting),
                                        static_cast<TFrameAnnotationSettings*>(FrameFontSettings)})
        f->SetAnnotator(nullptr);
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
    // Binding again happens only for a different annotator. With the same one the handlers and the
    // selection's styles stay, and only the two events below change.
    if (lAnnotator != FAnnotator) {
        // Has to run before FAnnotator is overwritten, because it clears the handlers of the
        // annotator that FAnnotator still names.
        Unbind();
        FAnnotator = lAnnotator;
        for (TFrameAnnotationSettings* f : {static_cast<TFrameAnnotationSettings*>(FrameStrokeSettings),
                                            static_cast<TFrameAnnotationSettings*>(FrameFillSetting),
                                            static_cast<TFrameAnnotationSettings*>(FrameFontSettings)})
            f->SetAnnotator(FAnnotator);
        if (FAnnotator) {
            FAnnotator->OnSelectionChanged = [this](TObject*, const TvxSelectedAnnotationList& lSelection) {
                // Comes before UpdateControl, which enables the Style button from the
                // FSelectedStyles set here.
                SelectionChanged(lSelection);
                UpdateControl();
            };
            FAnnotator->OnModeChanged = [this](TObject*) { ModeChanged(); };
            FAnnotator->OnTextEditorModeChanged = [this](TObject*) { UpdateControl(); };
            FAnnotator->OnOperationStackChanged = [this](TObject*) { UpdateControl(); };
            FAnnotator->OnWindowActivate = [](TObject*, bool) {};
            FAnnotator->OnShowPopup = [this](TObject*, const TPointF& lScreen) {
                // The captions and enabled states are worked out just before the menu opens, so
                // nothing has to keep them current in between.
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

// Serves both as the annotator's mode event and as the callback given to the tool logic. Running
// it twice for one change does no harm, as it only clears a set and reads the state again.
void TFormAnnotationTool::ModeChanged() {
    // A new tool offers its own settings until a selection names others.
    FSelectedStyles = {};
    UpdateControl();
}

void TFormAnnotationTool::ModeButtonClick(TObject* Sender) {
    // FUpdating is set while UpdateControl presses and releases buttons, so a click raised by that
    // does not switch the mode.
    if (!FAnnotator || FUpdating) return;
    // Text is the fallback for any other sender, so a further button wired to this handler needs a
    // branch of its own.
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

// Looks two levels deep, each item before its children, and returns the first match or null. It
// compares the current captions, so Undo and Redo must be sought by the text UpdateOperationsMenu
// last gave them.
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
        // Items are matched by name because the captions of Undo and Redo change with the
        // annotator's state.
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
            // What remains, such as Copy, Delete Selection and the four reordering items, acts on
            // selected shapes and so needs a selection.
            item->SetEnabled(s.Selection);
        }
    }
}

void TFormAnnotationTool::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    // The inherited handling runs before the flags are cleared, so a click delivered during it
    // still finds FSkipStyleClick set.
    TForm::MouseUp(Button, Shift, X, Y);
    // The press that closed the style pop-up has ended.
    FStyleClosedByPress = FSkipStyleClick = false;
}

void TFormAnnotationTool::SelectionChanged(const TvxSelectedAnnotationList& lSelection) {
    PvxAnnotationPen stroke;
    PvxAnnotationBrush fill;
    PvxAnnotationTextFont font;
    // A style stays null when the selection yields none of that kind. The frame then falls back to
    // the annotator's current style, and the kind is left out of FSelectedStyles.
    TAnnotationToolLogic::SelectionStyles(lSelection, stroke, fill, font);
    FrameStrokeSettings->ForceApplyStyle(stroke);
    FrameFillSetting->ForceApplyStyle(fill);
    FrameFontSettings->ForceApplyStyle(font);
    FSelectedStyles = {};
    if (stroke) FSelectedStyles.Include(TAnnotationPopupType::StrokeSetting);
    if (fill) FSelectedStyles.Include(TAnnotationPopupType::FillSetting);
    if (font) FSelectedStyles.Include(TAnnotationPopupType::FontSetting);
}

TAnnotationPopupTypes TFormAnnotationTool::GetStyleSet() const {
    if (!FAnnotator) return {};
    // The selection wins over the mode: with a selected shape that has only a font style, the pen
    // mode still offers just the font settings. An empty set means that the mode decides.
    if (!FSelectedStyles.Empty()) return FSelectedStyles;
    const TvxAnnotationMode mode = FAnnotator->GetAnnotationMode();
    TAnnotationPopupTypes set;
    if (TAnnotationToolLogic::IsUsingStrokeStyle(FAnnotator, mode)) set.Include(TAnnotationPopupType::StrokeSetting);
    if (TAnnotationToolLogic::IsUsingFillStyle(FAnnotator, mode)) set.Include(TAnnotationPopupType::FillSetting);
    if (TAnnotationToolLogic::IsUsingFontStyle(FAnnotator, mode)) set.Include(TAnnotationPopupType::FontSetting);
    return set;
}

void TFormAnnotationTool::ShowStyles() {
    Guarded(this, u"ButtonChangeStyleMouseUp", [&] {
        if (PopupStyle->GetIsOpen()) {
            PopupStyle->ClosePopup();
            return;
        }
        const TAnnotationPopupTypes set = GetStyleSet();
        if (set.Empty()) return;
        const std::pair<TFrameAnnotationSettings*, TAnnotationPopupType> frames[] = {
            {FrameStrokeSettings, TAnnotationPopupType::StrokeSetting},
            {FrameFillSetting, TAnnotationPopupType::FillSetting},
            {FrameFontSettings, TAnnotationPopupType::FontSetting}};
        float height = 0, top = 0;
        // Hidden frames take up no room. With outline and fill shown, the outline frame (22 + 2 *
        // 26 + 4 = 78 high) sits at 0, the fill frame (22 + 26 + 4 = 52) at 78, and the pop-up
        // becomes 130 high.
        for (const auto& [frame, type] : frames) {
            const bool shown = set.Contains(type);
            frame->SetVisible(shown);
            if (!shown) continue;
            // Refreshed on each opening, since the annotator's current style may have changed
            // while the pop-up was closed.
            frame->Refresh();
            // Top-aligned frames keep the order of their tops.
            frame->SetPosition({0, top});
            top += frame->GetHeight();
            height += frame->GetHeight();
        }
        PopupStyle->SetSize(TFrameAnnotationSettings::cWidth, height);
        PopupStyle->Popup();
    });
}

void TFormAnnotationTool::UpdateControl() {
    FUpdating = true;
    // Without an annotator the mode counts as view, which matches none of the tool buttons, so the
    // shape, pointer and image buttons below need no null check.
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
    // Uses the same set as ShowStyles, so the button is enabled exactly when the pop-up would have
    // a frame to show.
    ButtonChangeStyle->SetEnabled(!GetStyleSet().Empty());
    ButtonUndo->SetEnabled(FAnnotator && FAnnotator->CanUndo());
    ButtonRedo->SetEnabled(FAnnotator && FAnnotator->CanRedo());
    FUpdating = false;
}
