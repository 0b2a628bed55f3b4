// Every change to an annotation document as one command: an undoable operation on the editor's lists, one
// message for the other participants, and on their side rebuilt from the message and executed once.
// Commands refer to shapes by (user id, shape id), never by position.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "share/annotation/vxAnnotationDocument.h"
#include "share/annotation/vxCommonUndoRedo.h"

// The values are implicit, 0 for acAddShape up to 10 for acChangeTextFontStyle, and a saved record
// begins with this id. A new command therefore belongs at the end: inserted in the middle it would
// shift the ids after it, and participants with the former order would rebuild the wrong command.
enum TvxAnnotationCommand : uint8_t {
    acAddShape,
    acDeleteShapes,
    acMoveShapes,
    acScaleShapes,
    acChangeLineStyle,
    acChangeFillStyle,
    acMoveablePointer,
    acReorderShapes,
    acAddSharedResource,
    acChangeText,
    acChangeTextFontStyle
};
// Has to move along when an id is appended to the enum: it stands for 10 now, and a range check
// against it would turn away an 11.
inline constexpr int32_t cLastAnnotationCommand = acChangeTextFontStyle;
enum TvxAnnotationCommandMode : uint8_t { cmNormal, cmForUndo, cmForRedo };
enum TvxPointerAction : uint8_t { paStart, paMove, paFinish, paVisible };

// Received commands may name a page this far at most: a page index is a count of pages to create.
inline constexpr int32_t cMaxAnnotationPages = 10000;

class TvxAnnotationUndoManager;

// Base of the commands: it holds what they act on and leaves the body of the record to each class.
// The three pointers are plain references that no destructor here frees. Pointer commands pass
// null for all three, so code in this class that serves them too cannot count on a page, a
// document or a manager.
class TvxAnnotationCustomCommand : public TvxUndoableOperation {
  public:
    void DoOperation() override;
    // The shape leaves the document: the command must not refer to it any more.
    virtual void ForgetShape(TvxAnnotationShape* lShape) {}
    virtual TvxAnnotationCommand Command() const = 0;
    // The whole record: id, page index, mode, body.
    void Save(TvxAnnotationWriter& lWriter) const;
    TvxAnnotationCommandMode Mode() const { return FMode; }
    void SetMode(TvxAnnotationCommandMode lMode) { FMode = lMode; }
    const TRectF& DirtyRect() const { return FDirtyRect; }
    TvxAnnotationPage* Page() const { return FPage; }
    TvxAnnotationUndoManager* UndoManager() const { return FUndoManager; }

  protected:
    friend class TvxAnnotationUndoManager;
    TvxAnnotationCustomCommand(TvxAnnotationUndoManager* lUndoManager, TvxAnnotationDocument* lDocument,
                               TvxAnnotationPage* lPage)
        : FUndoManager(lUndoManager), FDocument(lDocument), FPage(lPage) {}
    // SaveBody and LoadBody are a pair: LoadBody has to read the same fields in the same order and
    // with the same types, as the body carries no names by which a shifted field could be
    // recognised.
    virtual void SaveBody(TvxAnnotationWriter& lWriter) const = 0;
    // False drops the command (what it refers to is not there).
    virtual bool LoadBody(TvxAnnotationReader& lReader) = 0;
    // Repaints the area on the active page and records it as the changed area.
    void InvalidateArea(const TRectF& lRect);
    // Empties the changed area at the start of an execution, so that DirtyRect tells what this run
    // touched and not what an earlier Undo or Redo of the same command left behind.
    void StartExecution() { FDirtyRect = TRectF(); }

    TvxAnnotationUndoManager* FUndoManager;
    TvxAnnotationDocument* FDocument;
    TvxAnnotationPage* FPage;
    // A command made in the editor starts as cmNormal; SetMode changes it before the record is
    // saved, as the mode is part of the record.
    TvxAnnotationCommandMode FMode = cmNormal;
    TRectF FDirtyRect;
};

// Adds one shape to a page. The shape exists before the command and is passed in, so undo and redo
// work with the same object and keep its user id and shape id valid for the commands that refer to
// it.
class TvxAnnotationCommandAddShape : public TvxAnnotationCustomCommand {
  public:
    TvxAnnotationCommandAddShape(TvxAnnotationUndoManager* lUndoManager, TvxAnnotationDocument* lDocument,
                                 TvxAnnotationPage* lPage, TvxAnnotationShape* lShape)
        : TvxAnnotationCustomCommand(lUndoManager, lDocument, lPage), FShape(lShape) {}
    ~TvxAnnotationCommandAddShape() override;
    TvxAnnotationCommand Command() const override { return acAddShape; }
    void Undo() override;
    void Redo() override;
    void GetOperationText(String& lText) override;
    void ForgetShape(TvxAnnotationShape* lShape) override;
    TvxAnnotationShape* Shape() const { return FShape; }

  protected:
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    bool LoadBody(TvxAnnotationReader& lReader) override;

  private:
    TvxAnnotationShape* FShape;
    // Tells whether the destructor has to free the shape. It starts false, whereas the deletion's
    // flag starts true. Undo and Redo must keep it in step with the page's list, since a shape
    // owned by both sides would be freed twice and one owned by neither would leak.
    bool FOwnsShape = false;
};

// Shared part of the commands that work on several shapes. FShapes gives the order, and a derived
// class may keep a second list with one entry per shape. AddShape, SetShapeCapacity and RemoveAt
// are virtual so that such a list grows and shrinks together with FShapes.
class TvxAnnotationCustomShapeListCommand : public TvxAnnotationCustomCommand {
  public:
    // Appends a shape (none is ignored) and answers its index, or -1.
    virtual int AddShape(TvxAnnotationShape* lShape);
    int ShapeCount() const { return int(FShapes.size()); }
    // An index outside the list raises std::out_of_range here and in SetShape, while RemoveAt does
    // not check its index and needs a valid one.
    TvxAnnotationShape* GetShape(int lIndex) const { return FShapes.at(size_t(lIndex)); }
    // Exchanges the pointer and nothing else: data paired with this index, such as a previous
    // style, stays as it was and then belongs to the new shape.
    void SetShape(int lIndex, TvxAnnotationShape* lShape) { FShapes.at(size_t(lIndex)) = lShape; }
    void ForgetShape(TvxAnnotationShape* lShape) override;

  protected:
    using TvxAnnotationCustomCommand::TvxAnnotationCustomCommand;
    // A hint before the list is filled. The default does nothing, as a class without paired data
    // has nothing to reserve.
    virtual void SetShapeCapacity(int lCount) {}
    // Drops the shape's paired data along with it.
    virtual void RemoveAt(int lIndex) { FShapes.erase(FShapes.begin() + lIndex); }
    // Writes the (user id, shape id) pairs that LoadReferences looks up again. A command whose
    // stream also holds data for each shape needs the flags LoadReferences answers: with three
    // pairs written and the second not on the page they are true, false, true, FShapes gets two
    // entries, and the second data entry must be read but dropped.
    void SaveReferences(TvxAnnotationWriter& lWriter) const;
    // Which listed pairs were found on the page, in stream order.
    std::vector<bool> LoadReferences(TvxAnnotationReader& lReader);
    TRectF UnionOfBounds() const;

    std::vector<TvxAnnotationShape*> FShapes; // not owned
};

// Takes shapes off a page but keeps them alive, as Undo has to put the same objects back. That is
// why ForgetShape does nothing here: a shape leaving the document is the normal state of this
// command, not a reason to drop the pointer.
class TvxAnnotationCommandDeleteShapes : public TvxAnnotationCustomShapeListCommand {
  public:
    TvxAnnotationCommandDeleteShapes(TvxAnnotationUndoManager* lUndoManager, TvxAnnotationDocument* lDocument,
                                     TvxAnnotationPage* lPage)
        : TvxAnnotationCustomShapeListCommand(lUndoManager, lDocument, lPage) {}
    ~TvxAnnotationCommandDeleteShapes() override;
    TvxAnnotationCommand Command() const override { return acDeleteShapes; }
    void Undo() override;
    void Redo() override;
    void GetOperationText(String& lText) override { lText = u"Delete annotation(s)"; }
    // A deletion keeps its shapes.
    void ForgetShape(TvxAnnotationShape*) override {}

  protected:
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    bool LoadBody(TvxAnnotationReader& lReader) override;

  private:
    // Starts true, so a deletion counts as the owner of its shapes from the beginning. Undo hands
    // them back to the page, and from then on the page must be the one to free them.
    bool FOwnsShapes = true;
};

class TvxAnnotationCommandMoveShapes : public TvxAnnotationCustomShapeListCommand {
  public:
    TvxAnnotationCommandMoveShapes(TvxAnnotationUndoManager* lUndoManager, TvxAnnotationDocument* lDocument,
                                   TvxAnnotationPage* lPage, float lDX, float lDY)
        : TvxAnnotationCustomShapeListCommand(lUndoManager, lDocument, lPage), FDX(lDX), FDY(lDY) {}
    TvxAnnotationCommand Command() const override { return acMoveShapes; }
    // A move is its own inverse with the signs turned: an offset of (10, -5) is undone by (-10,
    // 5). No former position is stored for it.
    void Undo() override { MoveBy(-FDX, -FDY); }
    void Redo() override { MoveBy(FDX, FDY); }
    void GetOperationText(String& lText) override { lText = u"Move annotation(s)"; }

  protected:
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    bool LoadBody(TvxAnnotationReader& lReader) override;

  private:
    void MoveBy(float lDX, float lDY);
    float FDX, FDY;
};

class TvxAnnotationCommandScaleShapes : public TvxAnnotationCustomShapeListCommand {
  public:
    TvxAnnotationCommandScaleShapes(TvxAnnotationUndoManager* lUndoManager, TvxAnnotationDocument* lDocument,
                                    TvxAnnotationPage* lPage, const TPointF& lAnchor, float lScaleX, float lScaleY)
        : TvxAnnotationCustomShapeListCommand(lUndoManager, lDocument, lPage), FAnchor(lAnchor), FScaleX(lScaleX),
          FScaleY(lScaleY) {}
    TvxAnnotationCommand Command() const override { return acScaleShapes; }
    // Not a one-line call like Redo, because the inverse of a scale is a division: a factor of 2
    // is undone by 0.5 about the same anchor, and a factor of 0 has no inverse.
    void Undo() override;
    void Redo() override { ScaleBy(FScaleX, FScaleY); }
    void GetOperationText(String& lText) override { lText = u"Resize annotation(s)"; }

  protected:
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    bool LoadBody(TvxAnnotationReader& lReader) override;

  private:
    void ScaleBy(float lScaleX, float lScaleY);
    TPointF FAnchor;
    float FScaleX, FScaleY;
};

// Line, fill and text-font styles: one new style for all, each shape's previous one kept for undo.
template <typename TStyle, TvxAnnotationCommand TId>
class TvxAnnotationCommandChangeStyle : public TvxAnnotationCustomShapeListCommand {
  public:
    using PStyle = std::shared_ptr<TStyle>;
    TvxAnnotationCommandChangeStyle(TvxAnnotationUndoManager* lUndoManager, TvxAnnotationDocument* lDocument,
                                    TvxAnnotationPage* lPage, int lShapeCount, PStyle lNewStyle)
        : TvxAnnotationCustomShapeListCommand(lUndoManager, lDocument, lPage), FNew(std::move(lNewStyle)) {
        // The lower bound matters: a negative count converted to size_t would become a huge
        // number, and reserve would raise std::length_error.
        FOld.reserve(size_t(std::max(lShapeCount, 0)));
    }
    // The id is a template argument, so one body serves pen, brush and text font; the three
    // aliases below choose style type and id together.
    TvxAnnotationCommand Command() const override { return TId; }
    int AddShape(TvxAnnotationShape* lShape) override;
    void Undo() override;
    void Redo() override;
    void GetOperationText(String& lText) override;
    const PStyle& NewStyle() const { return FNew; }
    const PStyle& OldStyle(int lIndex) const { return FOld.at(size_t(lIndex)); }

  protected:
    // Clamps the count to 0..1024, so -5 reserves nothing and 5,000,000 reserves 1024 entries.
    // This is no limit on the number of shapes: the vector still grows past it as entries are
    // added.
    void SetShapeCapacity(int lCount) override { FOld.reserve(size_t(std::min(std::max(lCount, 0), 1024))); }
    void RemoveAt(int lIndex) override;
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    bool LoadBody(TvxAnnotationReader& lReader) override;

  private:
    // Takes a pointer because a previous style can be absent: the getters of a shape answer null
    // when it has no such style.
    void Apply(TvxAnnotationShape& lShape, const TStyle* lStyle);
    PStyle FNew;
    // Entry i is the style shape i had before the change. Adding or removing in just one of the
    // two lists would give Undo the wrong style for each shape after that place.
    std::vector<PStyle> FOld; // index-paired with FShapes
};
using TvxAnnotationCommandChangeLineStyle = TvxAnnotationCommandChangeStyle<IvxAnnotationPen, acChangeLineStyle>;
using TvxAnnotationCommandChangeFillStyle = TvxAnnotationCommandChangeStyle<IvxAnnotationBrush, acChangeFillStyle>;
using TvxAnnotationCommandChangeTextFontStyle =
    TvxAnnotationCommandChangeStyle<IvxAnnotationTextFont, acChangeTextFontStyle>;

// Changes the stacking order of shapes on their page. It overrides DoOperation itself and, unlike
// the other list commands, declares no Undo, no Redo and no operation text.
class TvxAnnotationCommandReorderShapes : public TvxAnnotationCustomShapeListCommand {
  public:
    TvxAnnotationCommandReorderShapes(TvxAnnotationUndoManager* lUndoManager, TvxAnnotationDocument* lDocument,
                                      TvxAnnotationPage* lPage, TvxAnnotationReorderMode lMode)
        : TvxAnnotationCustomShapeListCommand(lUndoManager, lDocument, lPage), FReorderMode(lMode) {}
    TvxAnnotationCommand Command() const override { return acReorderShapes; }
    void DoOperation() override;

  protected:
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    bool LoadBody(TvxAnnotationReader& lReader) override;

  private:
    TvxAnnotationReorderMode FReorderMode;
};

// Tells the other participants about a picture before an image shape refers to it by id. The
// document owns the resource, so the command has no destructor that frees it and must not outlive
// it.
class TvxAnnotationCommandAddSharedResource : public TvxAnnotationCustomCommand {
  public:
    TvxAnnotationCommandAddSharedResource(TvxAnnotationUndoManager* lUndoManager, TvxAnnotationDocument* lDocument,
                                          TvxAnnotationPage* lPage, TvxAnnotationResource* lResource)
        : TvxAnnotationCustomCommand(lUndoManager, lDocument, lPage), FResource(lResource) {}
    TvxAnnotationCommand Command() const override { return acAddSharedResource; }
    TvxAnnotationResource* Resource() const { return FResource; }

  protected:
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    bool LoadBody(TvxAnnotationReader& lReader) override;

  private:
    TvxAnnotationResource* FResource; // the document's
};

// Changes text, font and rectangle of one text shape in a single step. Both the old and the new
// state are kept whole, so Undo and Redo each set all three without depending on what the shape
// holds at that moment.
class TvxAnnotationCommandChangeText : public TvxAnnotationCustomCommand {
  public:
    TvxAnnotationCommandChangeText(TvxAnnotationUndoManager* lUndoManager, TvxAnnotationDocument* lDocument,
                                   TvxAnnotationPage* lPage, TvxAnnotationText* lShape, PvxAnnotationPen lPen,
                                   const String& lText, PvxAnnotationTextFont lFont, const TRectF& lRect);
    TvxAnnotationCommand Command() const override { return acChangeText; }
    void Undo() override { Apply(FOldText, FOldFont, FOldRect); }
    void Redo() override { Apply(FText, FFont, FRect); }
    void GetOperationText(String& lText) override { lText = u"Change text"; }
    // This command has a single shape instead of a list, so it needs its own override to let go of
    // FShape.
    void ForgetShape(TvxAnnotationShape* lShape) override;

  protected:
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    bool LoadBody(TvxAnnotationReader& lReader) override;

  private:
    void Apply(const String& lText, const PvxAnnotationTextFont& lFont, const TRectF& lRect);
    TvxAnnotationText* FShape;
    PvxAnnotationPen FPen;
    String FText;
    PvxAnnotationTextFont FFont;
    TRectF FRect;
    PvxAnnotationPen FOldPen;
    String FOldText;
    PvxAnnotationTextFont FOldFont;
    TRectF FOldRect;
};

// Carries the state of a participant's pointer. It belongs to no page and no document, hence the
// three nulls given to the base, and it declares no Undo or Redo.
class TvxAnnotationCommandMoveablePointer : public TvxAnnotationCustomCommand {
  public:
    static std::unique_ptr<TvxAnnotationCommandMoveablePointer> CreateStart(int32_t lUserID, int32_t lPointerID,
                                                                            const String& lUserName);
    // Move, finish and visible name the pointer by user id alone. User name and pointer id are
    // given just at the start, so whoever handles the later actions has to remember them from
    // there.
    static std::unique_ptr<TvxAnnotationCommandMoveablePointer> CreateMove(int32_t lUserID, float lX, float lY);
    static std::unique_ptr<TvxAnnotationCommandMoveablePointer> CreateFinish(int32_t lUserID);
    static std::unique_ptr<TvxAnnotationCommandMoveablePointer> CreateVisible(int32_t lUserID, bool lVisible);
    TvxAnnotationCommand Command() const override { return acMoveablePointer; }
    TvxPointerAction Action() const { return FAction; }
    int32_t UserID() const { return FUserID; }
    const String& UserName() const { return FUserName; }
    int32_t PointerID() const { return FPointerID; }
    float X() const { return FX; }
    float Y() const { return FY; }
    bool Visible() const { return FVisible; }

  protected:
    friend class TvxAnnotationUndoManager;
    // Protected: instances come from the four factories or, through the friend declaration, from
    // the undo manager, which needs an empty one for LoadBody to fill.
    TvxAnnotationCommandMoveablePointer() : TvxAnnotationCustomCommand(nullptr, nullptr, nullptr) {}
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    bool LoadBody(TvxAnnotationReader& lReader) override;

  private:
    TvxPointerAction FAction = paStart;
    int32_t FUserID = 0;
    String FUserName;
    int32_t FPointerID = 0;
    float FX = 0, FY = 0; // virtual units
    bool FVisible = false;
};

// The overlay editor's lists: undo and redo work per page, on the document's active page.
class TvxAnnotationUndoManager : public TvxUndoManager {
  public:
    TvxAnnotationUndoManager(TvxAnnotationDocument* lDocument, TvxAnnotationCanvas* lBackgroundCanvas,
                             TAlphaColor lBackgroundColor);
    // Builds the command of one received record (the reader stands after the version), or none for an
    // unknown id or a command whose shape is not there. Raises EReadError for a record cut short.
    static std::unique_ptr<TvxAnnotationCustomCommand>
    LoadCommand(TvxAnnotationUndoManager* lUndoManager, TvxAnnotationDocument* lDocument, TvxAnnotationReader& lReader);
    void RepaintBackground(TvxAnnotationPage* lPage, const TRectF& lRect);
    void RemoveCommand(TvxAnnotationCustomCommand* lCommand);
    void PurgeShape(TvxAnnotationShape* lShape);
    TvxAnnotationDocument* Document() const { return FDocument; }

  protected:
    // All pages share the two stacks, so the operation answered need not be the last one. With
    // commands for pages 0, 1, 0 on the stack and page 1 active, undo takes the middle one and
    // leaves the later command of page 0 in place.
    TvxUndoableOperation* GetUndoOperation() override { return TopOnActivePage(FUndoStack); }
    TvxUndoableOperation* GetRedoOperation() override { return TopOnActivePage(FRedoStack); }

  private:
    TvxUndoableOperation* TopOnActivePage(const std::vector<TvxUndoableOperation*>& lStack) const;
    TvxAnnotationDocument* FDocument;
    TvxAnnotationCanvas* FBackgroundCanvas;
    TAlphaColor FBackgroundColor;
};
