// The memo: the editing core of FMX.Edit over many lines, with word wrap, line-wise caret positions,
// Lines as a string list over the text, and wheel scrolling that stops at the ends (no animation).
#pragma once

#include <memory>

#include "platform/fmx/FMX.Edit.h"

struct TCaretPosition {
    int Line = 0;
    int Pos = 0;
    bool operator==(const TCaretPosition&) const = default;
};

class TCustomMemo;

// The memo's lines, read from and written to its text; objects are not kept.
class TMemoLines : public TStrings {
  public:
    explicit TMemoLines(TCustomMemo& AMemo) : FMemo(AMemo) {}
    int GetCount() const override;
    String Get(int index) const override;
    void Put(int index, const String& s) override;
    TObject* GetObject(int) const override { return nullptr; }
    void PutObject(int, TObject*) override {}
    void Insert(int index, const String& s) override;
    void Delete(int index) override;
    void Clear() override;
    String GetTextStr() const override;
    void SetTextStr(const String& text) override;

  private:
    TCustomMemo& FMemo;
};

class TCustomMemo : public TCustomTextEditor {
  public:
    explicit TCustomMemo(TComponent* AOwner = nullptr);
    ~TCustomMemo() override;
    TStrings& GetLines() { return *FLines; }
    bool GetWordWrap() const;
    void SetWordWrap(bool v);
    TCaretPosition GetCaretPosition() const;
    void SetCaretPosition(const TCaretPosition& v);
    // Between a text position (line breaks count one) and a line with a position in it.
    TCaretPosition TextPosToPos(int APos) const;
    int PosToTextPos(const TCaretPosition& APos) const;
    void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) override;

  private:
    friend class TMemoLines;
    int LineCount() const;
    String Line(int AIndex) const;
    // Replaces the code units from..to of the document as the program's own change.
    void ReplaceRange(int AFrom, int ATo, const String& AText);
    int LineStart(int AIndex) const;
    std::unique_ptr<TMemoLines> FLines;
};

class TMemo : public TCustomMemo {
  public:
    using TCustomMemo::TCustomMemo;
};
