// The tool bar and the tool logic over one annotator: the tools' modes and actions, the pointer menu restarting
// the pointer, image import, and the rules of the style lists and of a selection's styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.SystemClipboard.h"
#include "share/annotation/FMX.frmAnnotationTool.h"
#include "share/annotation/FMX.vxAnnotationWindow.h"
#include "testing/TestSupport.h"

namespace {

// Joins one annotator to one tool bar and writes down what the two report as plain values: the
// tool bar's actions, its errors as "code text", and the pointer commands the annotator sends.
// Tests compare these lists as a whole, so a test clears a list after the steps whose reports it
// doesn't care about.
class AnnotationToolBar : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, because the fixture's members include a form
    // and need the application to exist when they are constructed.
    static void SetUpTestSuite() { InitOffscreenApplication(VX_FMX_FONTS_CONF); }
    AnnotationToolBar() {
        Ada.NewDocument(1, 800, 600);
        // Commands other than pointer commands fail the cast and leave no entry. A pointer command
        // that neither starts nor finishes adds an empty string, so a stray move or visibility
        // message would still make a comparison of the list fail.
        Ada.OnSendAnnotations = [this](TvxAnnotator*, const TBytes&, TvxAnnotationCustomCommand* lCommand) {
            if (auto* p = dynamic_cast<TvxAnnotationCommandMoveablePointer*>(lCommand))
                Pointer.push_back(p->Action() == paStart    ? "start " + std::to_string(p->PointerID())
                                  : p->Action() == paFinish ? "finish"
                                                            : "");
        };
        Tools.UpdateAnnotator(
            &Ada, [this](TObject*, TAnnotationToolbarAction a) { Actions.push_back(a); },
            [this](TObject*, int32_t lCode, const String& lText) {
                Errors.push_back(std::to_string(lCode) + " " + UTF8Encode(lText));
            });
    }
    // The tool bar is given the address of the annotator. Members are destroyed in reverse order,
    // so declaring the annotator first keeps it alive until the tool bar is gone.
    TvxAnnotator Ada{1, nullptr, false, 95, 65};
    TFormAnnotationTool Tools{nullptr};
    std::vector<TAnnotationToolbarAction> Actions;
    std::vector<std::string> Errors, Pointer;
};

TEST_F(AnnotationToolBar, ToolsSetTheModeAndTellTheOwnerAroundIt) {
    // Not editing yet: the owner is asked to open the editor first.
    Tools.ButtonSelect->Click();
    EXPECT_EQ(Actions, (std::vector{ataStartAnnotateMode, ataSetEditMode, ataSetAnnotateMode}));
    // From here on the editor is open, so the highlighter click below reports two actions where
    // the click above reported three: ataSetEditMode is missing.
    Ada.Show(nullptr, false);
    Actions.clear();
    Tools.ButtonHighlighter->Click();
    EXPECT_EQ(Actions, (std::vector{ataStartAnnotateMode, ataSetAnnotateMode}));
    EXPECT_EQ(Ada.GetAnnotationMode(), amHighlighter);
    EXPECT_TRUE(Tools.ButtonHighlighter->GetIsPressed());
    EXPECT_FALSE(Tools.ButtonPen->GetIsPressed());
    EXPECT_FALSE(Tools.ButtonUndo->GetEnabled());

    // Menu entries are reached by position, 0 for the box and 2 for the line, so a change in the
    // menu's order breaks these tests.
    Tools.PopupMenuShapes->GetItem(2)->Click(); // Line
    EXPECT_EQ(Ada.GetAnnotationMode(), amLine);
    EXPECT_TRUE(Tools.ButtonShapes->GetIsPressed());
    // No move is needed between press and release: MouseUp passes its own point through MouseMove
    // before it ends the gesture. The line runs 90 units across, far enough to be kept and
    // recorded.
    Ada.Window()->MouseDown(mbLeft, {}, 10, 10);
    Ada.Window()->MouseUp(mbLeft, {}, 100, 10);
    EXPECT_TRUE(Tools.ButtonUndo->GetEnabled()) << "told by the operation stack";
    // The line is the one shape on the page, so undoing it leaves the page empty and redoing it
    // fills the page again.
    Tools.ButtonUndo->Click();
    EXPECT_FALSE(Ada.HasAnnotations());
    EXPECT_TRUE(Tools.ButtonRedo->GetEnabled());
    Tools.ButtonRedo->Click();
    EXPECT_TRUE(Ada.HasAnnotations());

    bool closed = false;
    Tools.OnButtonCloseClick = [&](TObject*) { closed = true; };
    Tools.ButtonClose->Click();
    EXPECT_TRUE(closed);
}

TEST_F(AnnotationToolBar, AnotherPointerSpriteRestartsThePointer) {
    Ada.Show(nullptr, false);
    Tools.PopupMenuPointers->GetItem(0)->Click(); // Hand Pointer
    EXPECT_EQ(Ada.GetAnnotationMode(), amPointer);
    EXPECT_EQ(Ada.GetPointerID(), 8);
    // Forgets the start of the first pointer, so that the list below holds just what the change of
    // sprite sends.
    Pointer.clear();
    Tools.PopupMenuPointers->GetItem(1)->Click(); // Arrow Pointer
    // The mode stays amPointer, and SetMode returns at once for the mode already set, so a restart
    // has to be seen in the commands: the old pointer finishes before the new one starts with id
    // 6.
    EXPECT_EQ(Pointer, (std::vector<std::string>{"finish", "start 6"}));
    EXPECT_TRUE(Tools.ButtonPointers->GetIsPressed());
}

TEST_F(AnnotationToolBar, ImportedImagesMustExist) {
    vxtest::TempDir dir;
    Ada.Show(nullptr, false);
    String chosen;
    // The chooser captures the variable by reference, so the later assignments change its answer
    // without installing it again. An empty name stands for a cancelled dialog.
    Tools.OnChooseImageFile = [&] { return chosen; };
    Tools.ButtonImage->Click(); // cancelled
    // Even a cancelled choice tells the owner about both its start and its end, so whatever the
    // owner does around the dialog is undone too.
    EXPECT_EQ(Actions, (std::vector{ataStartFileChoise, ataEndFileChoice}));
    chosen = UTF8Decode(dir.File("gone.png"));
    Tools.ButtonImage->Click();
    // An ASSERT, since the next line reads the first element and would run past an empty vector.
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "100 " + dir.File("gone.png"));
    EXPECT_FALSE(Ada.HasAnnotations());

    TBitmap picture(30, 20);
    picture.Canvas().BeginScene();
    picture.Canvas().Clear(0xFF00FF00);
    picture.Canvas().EndScene();
    // A real file is written because the import reads from disk. Its content doesn't matter beyond
    // being a readable picture, as the checks below look at the shape's type, the mode and the
    // selection.
    ASSERT_TRUE(picture.SaveToFile(UTF8Decode(dir.File("green.png"))));
    chosen = UTF8Decode(dir.File("green.png"));
    Tools.ButtonImage->Click();
    ASSERT_TRUE(Ada.HasAnnotations());
    EXPECT_EQ(Ada.Document().GetPage(0)->GetItem(0)->ShapeType(), stImage);
    EXPECT_EQ(Ada.GetAnnotationMode(), amSelect) << "the new image is selected";
    EXPECT_EQ(Ada.GetSelectionCount(), 1);
}

// A click at the centre of a control, given to the window that shows it (the tool bar or a pop-up).
void ClickOn(TCommonCustomForm& lForm, TControl& lControl, TShiftState lExtra = {}) {
    // The middle of the control is turned into the form's coordinates, since the mouse methods
    // called below belong to the form and not to the control.
    const TPointF p = lControl.LocalToAbsolute({lControl.GetWidth() / 2, lControl.GetHeight() / 2});
    lForm.MouseMove({}, p.X, p.Y);
    // The press carries ssLeft plus whatever the caller adds, such as ssDouble, while the release
    // carries no state, as the button is then up.
    lForm.MouseDown(mbLeft, lExtra + TShiftState{ssLeft}, p.X, p.Y);
    lForm.MouseUp(mbLeft, {}, p.X, p.Y);
}

// The colour box's palette opened from the settings pop-up, and a click on the palette entry of lColor (0: the
// "No Color" button).
void ChooseColour(TCustomPopupForm& lSettings, TvxComboColorBox& lBox, TAlphaColor lColor) {
    ClickOn(lSettings, lBox);
    // A failed ASSERT in a helper leaves just the helper. The calling test goes on, so its later
    // checks may fail as well.
    ASSERT_TRUE(lBox.GetDroppedDown());
    TCustomPopupForm& palette = *lBox.GetPopup().GetPopupForm();
    // The picture is dropped. The call makes the palette draw once before the positions of its
    // controls are used for clicks.
    palette.MakeScreenshot(1);
    if (lColor == 0) {
        ClickOn(palette, lBox.GetButtonNoColor());
        return;
    }
    // The position of a colour in the palette array is also the index of its swatch, so a colour
    // outside the array cannot be picked and fails here.
    const auto at = std::find(cColorPalette.begin(), cColorPalette.end(), lColor);
    ASSERT_NE(at, cColorPalette.end());
    TRectangle& swatch = lBox.GetSwatch(int(at - cColorPalette.begin()));
    ClickOn(palette, swatch);
    // A double click reaches a form as two presses, the second marked ssDouble, so the plain click
    // on the line above has to come first.
    ClickOn(palette, swatch, {ssDouble});
}

// The entry of a list opened from the settings pop-up.
void ChooseEntry(TCustomPopupForm& lSettings, TComboBox& lBox, const String& lText) {
    ClickOn(lSettings, lBox);
    ASSERT_TRUE(lBox.GetDroppedDown());
    TCustomPopupForm& list = *lBox.GetPopup()->GetPopupForm();
    list.MakeScreenshot(1);
    for (int i = 0; i < lBox.GetCount(); ++i)
        if (lBox.GetListItem(i)->GetText() == lText) {
            // An entry further down the list may lie outside the visible part. It is scrolled into
            // view and the list is drawn again, so that its centre is a point the pop-up shows
            // when the click is worked out.
            lBox.GetListBox()->ScrollToItem(lBox.GetListItem(i));
            list.MakeScreenshot(1);
            ClickOn(list, *lBox.GetListItem(i));
            return;
        }
    // Reached when no entry has the wanted text, as a match returns from inside the loop.
    FAIL() << "no entry " << UTF8Encode(lText);
}

// Collects the texts in list order, so a test can look at the first and the last entry, where
// "None" and "Default(20)" are expected.
std::vector<String> Entries(const TComboBox& lBox) {
    std::vector<String> out;
    for (int i = 0; i < lBox.GetCount(); ++i)
        out.push_back(lBox.GetListItem(i)->GetText());
    return out;
}

// One long session whose steps build on each other: the styles picked for the box tool show up in
// the next box, that box is then selected and changed, and the pen, the highlighter and the text
// tool follow. Moving or removing a step changes what the later ones find.
TEST_F(AnnotationToolBar, TheStyleButtonShowsTheModesSettingsFramesAndTheirChoicesApply) {
    Ada.Show(nullptr, false);
    Tools.Show();
    Tools.PopupMenuShapes->GetItem(0)->Click(); // Box
    ClickOn(Tools, *Tools.ButtonChangeStyle);
    ASSERT_TRUE(Tools.PopupStyle->GetIsOpen());
    TCustomPopupForm& settings = *Tools.PopupStyle->GetPopupForm();
    settings.MakeScreenshot(1)->SaveToFile(UTF8Decode(std::string(VX_ANNOT_ARTEFACTS) + "/annotation-style-box.png"));
    // A box has an outline and a fill, no font; it may go without outline, and shows the current black width 3.
    EXPECT_TRUE(Tools.FrameStrokeSettings->ParentedVisible());
    EXPECT_TRUE(Tools.FrameFillSetting->ParentedVisible());
    EXPECT_FALSE(Tools.FrameFontSettings->ParentedVisible());
    TFrameAnnotationStrokeSettings& stroke = *Tools.FrameStrokeSettings;
    EXPECT_EQ(Entries(*stroke.ComboBoxStrokeWidth).front(), u"None");
    EXPECT_EQ(stroke.ComboColorBoxStrokeColor->GetColor(), Ada.CurrentLineStyle()->GetColor());
    EXPECT_EQ(stroke.ComboBoxStrokeWidth->GetSelected()->GetText(),
              StrokeWidthText(int32_t(Ada.CurrentLineStyle()->GetWidth()), false));

    // The same colour again changes nothing; red, 7 points and a blue fill go to the next box.
    const int undo = Ada.Window()->UndoManager().UndoCount();
    ChooseColour(settings, *stroke.ComboColorBoxStrokeColor, Ada.CurrentLineStyle()->GetColor());
    ChooseColour(settings, *stroke.ComboColorBoxStrokeColor, 0xFFFF0000);
    ChooseEntry(settings, *stroke.ComboBoxStrokeWidth, u"7 Points");
    ChooseColour(settings, *Tools.FrameFillSetting->ComboColorBoxFill, 0xFF3366FF);
    EXPECT_TRUE(Tools.PopupStyle->GetIsOpen()) << "the settings stay open while the user picks";
    // A second click on the same button closes the pop-up. It has to be closed before the drawing
    // that follows.
    ClickOn(Tools, *Tools.ButtonChangeStyle);
    EXPECT_FALSE(Tools.PopupStyle->GetIsOpen());
    EXPECT_EQ(Ada.Window()->UndoManager().UndoCount(), undo) << "without a selection nothing is recorded";
    // The mode is still amBox, so this drag draws a box of 50 by 50 with the styles just picked.
    Ada.Window()->MouseDown(mbLeft, {}, 300, 300);
    Ada.Window()->MouseUp(mbLeft, {}, 350, 350);
    const TvxAnnotationShape* box = Ada.Document().GetPage(0)->GetItem(0);
    EXPECT_EQ(box->LineStyle()->GetColor(), 0xFFFF0000u);
    EXPECT_EQ(box->LineStyle()->GetWidth(), 7);
    EXPECT_EQ(box->FillStyle()->GetColor(), 0xFF3366FFu);
    EXPECT_EQ(box->FillStyle()->GetStyle(), bsSolid);

    // The box chosen: its styles show, and "No Color" clears its fill.
    Tools.ButtonSelect->Click();
    // The point is the centre of the box from 300 to 350. Press and release are at the same place,
    // so the drag has no length and selects the box without recording a move.
    Ada.Window()->MouseDown(mbLeft, {}, 325, 325);
    Ada.Window()->MouseUp(mbLeft, {}, 325, 325);
    ASSERT_EQ(Ada.GetSelectionCount(), 1);
    ClickOn(Tools, *Tools.ButtonChangeStyle);
    // The form is asked for again after each opening whose controls the test uses, instead of
    // keeping the reference from an earlier opening.
    TCustomPopupForm& again = *Tools.PopupStyle->GetPopupForm();
    EXPECT_EQ(stroke.ComboColorBoxStrokeColor->GetColor(), 0xFFFF0000u);
    EXPECT_EQ(stroke.ComboBoxStrokeWidth->GetSelected()->GetText(), u"7 Points");
    ChooseColour(again, *Tools.FrameFillSetting->ComboColorBoxFill, 0);
    // The fill is changed in the existing shape, so the pointer taken when the box was drawn still
    // shows the result. "No Color" appears as style bsClear in the shape and as colour 0 in the
    // colour box.
    EXPECT_EQ(box->FillStyle()->GetStyle(), bsClear);
    EXPECT_EQ(Tools.FrameFillSetting->ComboColorBoxFill->GetColor(), 0u);
    ClickOn(Tools, *Tools.ButtonChangeStyle);

    // The pen has only an outline, without "None"; the highlighter's list ends with its default.
    Tools.ButtonPen->Click();
    ClickOn(Tools, *Tools.ButtonChangeStyle);
    EXPECT_TRUE(stroke.ParentedVisible());
    EXPECT_FALSE(Tools.FrameFillSetting->ParentedVisible());
    EXPECT_NE(Entries(*stroke.ComboBoxStrokeWidth).front(), u"None");
    ClickOn(Tools, *Tools.ButtonChangeStyle);
    Tools.ButtonHighlighter->Click();
    ClickOn(Tools, *Tools.ButtonChangeStyle);
    EXPECT_EQ(Entries(*stroke.ComboBoxStrokeWidth).back(), u"Default(20)");
    ClickOn(Tools, *Tools.ButtonChangeStyle);

    // Text: the font frame alone; its size and colour become the next text's.
    Tools.ButtonText->Click();
    ClickOn(Tools, *Tools.ButtonChangeStyle);
    TCustomPopupForm& font = *Tools.PopupStyle->GetPopupForm();
    EXPECT_TRUE(Tools.FrameFontSettings->ParentedVisible());
    EXPECT_FALSE(stroke.ParentedVisible());
    font.MakeScreenshot(1)->SaveToFile(UTF8Decode(std::string(VX_ANNOT_ARTEFACTS) + "/annotation-style-text.png"));
    ChooseEntry(font, *Tools.FrameFontSettings->ComboBoxFontSize, u"24 Points");
    ChooseColour(font, *Tools.FrameFontSettings->ComboColorBoxFontColor, 0xFF800080);
    // No text is drawn here. The current font style is read instead, as that is where a new text
    // gets its font from.
    EXPECT_EQ(Ada.CurrentFontStyle()->GetSize(), 24);
    EXPECT_EQ(Ada.CurrentFontStyle()->GetColor(), 0xFF800080u);
}

TEST_F(AnnotationToolBar, TheRightClickMenuFollowsTheEditorsState) {
    Ada.Show(nullptr, false);
    // The clipboard outlives a test, so it is emptied first for the Paste check and emptied again
    // at the end.
    SysClipboardClear();
    TAnnotationOperationsState s = AnnotationOperationsState(Ada);
    EXPECT_FALSE(s.Paste || s.Selection || s.DeleteAll || s.Undo || s.Redo);
    EXPECT_EQ(s.UndoText, u"Cannot undo");
    EXPECT_EQ(s.RedoText, u"Cannot redo");
    SysClipboardSetText(u"some text");
    Tools.PopupMenuShapes->GetItem(2)->Click(); // Line
    Ada.Window()->MouseDown(mbLeft, {}, 10, 10);
    Ada.Window()->MouseUp(mbLeft, {}, 100, 10);
    // The state is a snapshot taken by the call, so it has to be asked for again after the line is
    // drawn.
    s = AnnotationOperationsState(Ada);
    EXPECT_TRUE(s.Paste) << "text on the clipboard";
    EXPECT_TRUE(s.DeleteAll);
    EXPECT_EQ(s.UndoText, u"Undo \"Draw line\"");
    // The undo entry carries the name of the last operation in its text, so the menu must be
    // refreshed before that entry can be found by its text.
    Tools.UpdateOperationsMenu();
    EXPECT_NE(Tools.FindItem(Tools.PopupMenuAnnotate, u"Undo \"Draw line\""), nullptr);
    EXPECT_FALSE(Tools.FindItem(Tools.PopupMenuAnnotate, u"Copy")->GetEnabled()) << "nothing selected";
    Tools.FindItem(Tools.PopupMenuAnnotate, u"Delete All")->Click();
    EXPECT_FALSE(Ada.HasAnnotations());
    SysClipboardClear();
}

// These lists come from plain functions, so the test needs neither the fixture nor a form.
TEST(AnnotationStyleLists, WidthsAndSizesAsTheToolBarOffersThem) {
    const std::vector<int32_t> highlighter = StrokeWidthChoices(amHighlighter, 20);
    EXPECT_EQ(highlighter.back(), 20);
    EXPECT_EQ(StrokeWidthText(highlighter.back(), true), u"Default(20)");
    EXPECT_EQ(StrokeWidthIndex(highlighter, 20), int(highlighter.size()) - 1);
    const std::vector<int32_t> pen = StrokeWidthChoices(amPen, 5);
    EXPECT_EQ(pen.front(), 1) << "no None";
    EXPECT_EQ(pen.back(), 15) << "no Default(20)";
    EXPECT_EQ(pen[size_t(StrokeWidthIndex(pen, 5))], 5);
    const std::vector<int32_t> box = StrokeWidthChoices(amBox, 3);
    EXPECT_EQ(box.front(), 0);
    EXPECT_EQ(box[size_t(StrokeWidthIndex(box, 3))], 3);
    // Width 18 is not in the list, whose largest entry is 15, so the index falls on that last
    // entry and not past the end.
    EXPECT_EQ(box[size_t(StrokeWidthIndex(box, 18))], 15) << "capped";
    EXPECT_EQ(StrokeWidthText(1, false), u"1 Point");
    EXPECT_EQ(StrokeWidthText(7, false), u"7 Points");
    // A size that is not listed takes the next lower one: 13 gives 12, 30 gives 28 and 15 gives
    // 14. 72 is listed and stays, and 100 lies above the list and takes its last entry.
    for (auto [size, listed] : {std::pair{13.0f, 12}, {30.0f, 28}, {72.0f, 72}, {15.0f, 14}, {100.0f, 72}})
        EXPECT_EQ(cAnnotationFontSizes[FontSizeIndex(size)], listed) << size;
}

TEST(AnnotationStyleLists, ASelectionShowsTheFirstStrokeThatIsNotTheHighlightersWidth) {
    TvxAnnotationDocument doc(1, nullptr, 95);
    doc.PagesNeeded(1);
    auto* wide = new TvxAnnotationLine(*NewAnnotationPen(0xFF0000FF, 20), {0, 0}, {10, 10});
    auto* thin =
        new TvxAnnotationBox(*NewAnnotationPen(0xFFFF0000, 4), TRectF(0, 0, 10, 10), *NewAnnotationBrush(0xFF00FF00));
    auto* text =
        new TvxAnnotationText(TRectF(0, 0, 50, 20), *NewAnnotationTextFont({14, {}, u"Sans", 0xFF000000}), u"Hi");
    for (TvxAnnotationShape* s : std::vector<TvxAnnotationShape*>{wide, thin, text})
        doc.GetPage(0)->Add(s);
    TvxSelectedAnnotationList selection;
    // The order matters: the wide line is added before the thin box, so taking simply the first
    // stroke found would give blue and fail the check below.
    selection.Add(text);
    selection.Add(wide);
    selection.Add(thin);
    PvxAnnotationPen stroke;
    PvxAnnotationBrush fill;
    PvxAnnotationTextFont font;
    TAnnotationToolLogic::SelectionStyles(selection, stroke, fill, font);
    ASSERT_TRUE(stroke && fill && font);
    EXPECT_EQ(stroke->GetColor(), 0xFFFF0000u) << "the width-20 line gives way";
    EXPECT_EQ(fill->GetColor(), 0xFF00FF00u);
    EXPECT_EQ(font->GetSize(), 14);
    // Without the box only the line of width 20 has a stroke to offer, so it is used after all.
    // The variables still hold the earlier result, which shows that the fill is reset to null when
    // no selected shape has one.
    selection.Remove(thin);
    TAnnotationToolLogic::SelectionStyles(selection, stroke, fill, font);
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->GetColor(), 0xFF0000FFu) << "only width 20 left: the first one";
    EXPECT_FALSE(fill);
    selection.Clear();
}

} // namespace
