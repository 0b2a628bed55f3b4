// Text editors: the editing core shared by the one-line edit and the memo (caret, selection, undo,
// clipboard, input methods, filters and limits), and TEdit itself. The text lives in a QTextDocument
// behind the core; nothing of Qt shows here. Main thread only.
#pragma once

#include <memory>

#include "platform/fmx/FMX.Controls.h"
#include "platform/fmx/FMX.TextInput.h"

class TText;
struct TTextEditorCore;

// The caret's look; a colour of 0 (TAlphaColors::Null) draws it in the font colour.
struct TCaret {
    TAlphaColor Color = 0;
    float Width = 1;
};

using TValidateTextEvent = TDelegate<void(TObject* Sender, String& Text)>;

// Positions, lengths and limits count UTF-16 code units; a line break inside the text counts one.
class TCustomTextEditor : public TStyledControl, public ITextInput {
  public:
    explicit TCustomTextEditor(TComponent* AOwner, bool AMultiLine);
    ~TCustomTextEditor() override;

    String GetText() const;
    // Replaces the text (cut to MaxLength) and the undo history; the caret goes to the end. Raises
    // OnChangeTracking and OnChange when the text differs.
    virtual void SetText(const String& v);
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    // 0: no limit. Typed and pasted text is cut to fit; a shorter limit cuts the text.
    int GetMaxLength() const { return FMaxLength; }
    void SetMaxLength(int v);
    // The characters the user may type or paste; empty: any.
    const String& GetFilterChar() const { return FFilterChar; }
    void SetFilterChar(const String& v) { FFilterChar = v; }

    int GetSelStart() const;
    void SetSelStart(int v);
    int GetSelLength() const;
    void SetSelLength(int v);
    String GetSelText() const;
    // Replaces the selection (or inserts at the caret) as the program's own change: no filter, no
    // read-only check, but MaxLength holds.
    void SetSelText(const String& v);
    void SelectAll();
    // Deletes the selected text (a user's edit: nothing when read-only).
    void DeleteSelection();
    // Collapses the selection at the caret.
    void ResetSelection();
    void GoToTextBegin();
    void GoToTextEnd();

    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();
    // Composing text of an input method is shown but not yet part of the text.
    bool IsComposing() const;

    // Font and colour come from the style's "text" object unless set here.
    const TFont& GetFont() const { return FFont; }
    void SetFont(const TFont& v);
    TAlphaColor GetFontColor() const { return FFontColor; }
    void SetFontColor(TAlphaColor v);
    TCaret& GetCaret() { return FCaret; }
    void SetCaret(const TCaret& v);
    TAlphaColor GetSelectionColor() const { return FSelectionColor; }
    void SetSelectionColor(TAlphaColor v);

    // The caret's rectangle in local coordinates.
    TRectF GetCaretRect() const;
    // The text position nearest to a local point.
    int PositionAtPoint(float X, float Y) const;
    // Where the text is laid out, in local coordinates (the style's "content", else the whole control).
    TRectF GetContentRect() const;
    // How far the text is scrolled: the text point shown at the content's top left.
    TPointF GetScrollOffset() const { return FScroll; }
    // Scrolls within the text's bounds; false when it could not move.
    bool ScrollBy(float dx, float dy);

    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DblClick() override;

    // On Return (one-line editors), on leaving the control and when the program sets the text, once the
    // text differs from what the last OnChange saw.
    TNotifyEvent OnChange;
    // After every change of the text.
    TNotifyEvent OnChangeTracking;
    // After every change the user typed, pasted, cut, deleted or undid.
    TNotifyEvent OnTyping;
    // Before OnChange after the user's edit (not after SetText): the handler may change the text kept.
    TValidateTextEvent OnValidate;

    // ---- ITextInput
    bool InputMethodEnabled() const override;
    bool InputMethodHidesText() const override { return MasksText(); }
    bool InputMethodMultiLine() const override { return FMultiLine; }
    String InputMethodSurroundingText() const override;
    int InputMethodCursor() const override;
    int InputMethodAnchor() const override;
    String InputMethodSelection() const override;
    TRectF InputMethodCaretRect() const override;
    void InputMethodEvent(const String& lCommit, int lReplaceStart, int lReplaceLength, const String& lPreedit,
                          int lPreeditCursor) override;

  protected:
    TTextEditorCore& Core() const { return *FCore; }
    // The text is drawn as bullets, one per code unit, and never leaves the control.
    virtual bool MasksText() const { return false; }
    // Inserts as the user would: read-only, filter and MaxLength apply. False when nothing changed.
    bool UserInsert(const String& AText);
    // Raises OnValidate (when asked) and OnChange when the text differs from what OnChange saw last.
    void Change(bool AValidate = true);
    virtual void DoChange();
    // After every change of the text (AByUser: typed, pasted, deleted, undone).
    virtual void TextChanged(bool AByUser);
    // Horizontal alignment of a single line narrower than the content.
    TTextAlign FTextAlign = TTextAlign::Leading;
    // The masked text or the empty state changed: shows or hides the style's prompt.
    virtual void UpdatePrompt() {}
    void ScrollToCaret();
    // The scroll that keeps the caret inside the content as it is now wide, without painting.
    void KeepCaretShown();
    void ApplyStyle() override;
    void FreeStyle() override;
    void AfterPaint() override;
    void Resize() override;
    void DoEnter() override;
    void DoExit() override;
    // A key that moves the caret or edits; false for keys the control leaves to others.
    virtual bool HandleKey(Word Key, TShiftState Shift);
    TText* FPromptObject = nullptr;

  private:
    void MoveCaret(int AOperation, bool AExtend, int ACount = 1);
    void SyncLayout() const;
    void SyncShown();
    String PrepareInsert(const String& AText, bool AUser) const;
    TPointF TextOrigin() const;

    std::unique_ptr<TTextEditorCore> FCore;
    const bool FMultiLine;
    bool FReadOnly = false;
    // The first half of a character that comes as two key messages.
    Char FHighSurrogate = 0;
    int FMaxLength = 0;
    String FFilterChar;
    TFont FFont;
    TAlphaColor FFontColor = TAlphaColors::Black;
    bool FFontSet = false;
    bool FFontColorSet = false;
    TCaret FCaret;
    TAlphaColor FSelectionColor = 0xFFB4D5FE;
    TControl* FContentObject = nullptr;
    String FTextAtChange;
    String FTextTracked;
    TPointF FScroll;
    float FScrolledWidth = -1; // the content's width the scroll was last fitted to
    bool FSelecting = false;
};

class TCustomEdit : public TCustomTextEditor {
  public:
    explicit TCustomEdit(TComponent* AOwner = nullptr);
    int GetCaretPosition() const;
    void SetCaretPosition(int v);
    bool GetPassword() const { return FPassword; }
    void SetPassword(bool v);
    // Shown in the style's "prompt" while the text is empty.
    const String& GetTextPrompt() const { return FTextPrompt; }
    void SetTextPrompt(const String& v);
    // Return takes the focus away (after OnChange).
    bool KillFocusByReturn = false;
    TTextAlign GetTextAlign() const { return FTextAlign; }
    void SetTextAlign(TTextAlign v);

  protected:
    bool MasksText() const override { return FPassword; }
    bool HandleKey(Word Key, TShiftState Shift) override;
    void UpdatePrompt() override;

  private:
    bool FPassword = false;
    String FTextPrompt;
};

class TEdit : public TCustomEdit {
  public:
    using TCustomEdit::TCustomEdit;
};
