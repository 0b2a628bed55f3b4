/*
 * Carries out, reverses and serialises the edits made to annotation pages. A command can be run
 * locally or written with Save and rebuilt elsewhere by LoadCommand, which restores page and mode
 * before the body; DoOperation then plays it in the direction its mode gives. Streams name
 * existing shapes by user id and shape id and carry a shape in full only where the receiver has to
 * create it. Shapes move between page and command as they are added and deleted, and an ownership
 * flag tells who frees them. A deletion also purges the shape from the other commands on both
 * stacks, so that none keeps a pointer to it.
 */
#include "share/annotation/vxAnnotationCommands.h"

#include <algorithm>

#include "common/vxLog.h"

// ---------------------------------------------------------------- common part

void TvxAnnotationCustomCommand::DoOperation() {
    // A command in normal mode and one sent for redo both run forward; only cmForUndo runs
    // backward.
    if (FMode == cmForUndo)
        Undo();
    else
        Redo();
}

// LoadCommand reads this header in the same order: id, page index, mode, body. A command without a
// page writes -1, which the reader takes as no page.
void TvxAnnotationCustomCommand::Save(TvxAnnotationWriter& lWriter) const {
    lWriter.WriteInt(Command());
    lWriter.WriteInt(FPage ? FPage->PageIndex() : -1);
    lWriter.WriteInt(FMode);
    SaveBody(lWriter);
}

// Changes on a page that is not showing need no painting, so both the background and FDirtyRect
// are left alone for them.
void TvxAnnotationCustomCommand::InvalidateArea(const TRectF& lRect) {
    if (!FPage || !FDocument || FDocument->ActivePage() != FPage) return;
    if (FUndoManager) FUndoManager->RepaintBackground(FPage, lRect);
    FDirtyRect = lRect;
}

// ---------------------------------------------------------------- add shape

TvxAnnotationCommandAddShape::~TvxAnnotationCommandAddShape() {
    // The command owns the shape only while it is off the page: before the first Redo of a loaded
    // command, and after an Undo.
    if (FOwnsShape) delete FShape;
}

void TvxAnnotationCommandAddShape::Redo() {
    StartExecution();
    if (!FShape || !FPage) return;
    FPage->Add(FShape);
    FOwnsShape = false;
    // The new shape is painted over what is there: no repaint of the area behind it.
    if (FDocument && FDocument->ActivePage() == FPage) FDirtyRect = FShape->GetBounds();
}

// Extract takes the shape off the page without freeing it. The command then owns it, so dropping
// the command from the redo stack frees the shape too.
void TvxAnnotationCommandAddShape::Undo() {
    StartExecution();
    if (!FShape || !FPage) return;
    FPage->Extract(FShape);
    InvalidateArea(FShape->GetBounds());
    FOwnsShape = true;
}

void TvxAnnotationCommandAddShape::GetOperationText(String& lText) {
    // Indexed by ShapeType(), so the order must follow the shape type values, and a new type needs
    // a text here.
    static const char16_t* const cTexts[] = {u"Freehand drawing", u"Draw box",  u"Draw ellipse",
                                             u"Draw line",        u"Draw text", u"Draw image"};
    lText = FShape ? cTexts[FShape->ShapeType()] : u"";
}

void TvxAnnotationCommandAddShape::ForgetShape(TvxAnnotationShape* lShape) {
    // RemoveCommand frees this object, so nothing may touch a member after the call.
    if (lShape == FShape && FUndoManager) FUndoManager->RemoveCommand(this);
}

void TvxAnnotationCommandAddShape::SaveBody(TvxAnnotationWriter& lWriter) const {
    // Undoing an addition only has to name the shape, as the receiver has it on its page; every
    // other mode sends the whole shape.
    if (FMode == cmForUndo) {
        lWriter.WriteInt(FShape ? FShape->UserID() : -1);
        lWriter.WriteInt(FShape ? FShape->ShapeID() : -1);
    } else if (FShape) {
        FShape->Save(lWriter);
    } else {
        throw EWriteError(u"An add-shape command needs its shape");
    }
}

bool TvxAnnotationCommandAddShape::LoadBody(TvxAnnotationReader& lReader) {
    if (FMode == cmForUndo) {
        const int32_t user = lReader.ReadInt();
        const int32_t id = lReader.ReadInt();
        // The shape found stays the property of the page. When it is not there the load fails, and
        // LoadCommand returns null.
        FShape = FPage ? FPage->Get(user, id) : nullptr;
        FOwnsShape = false;
        return FShape != nullptr;
    }
    FShape = lReader.ReadShape();
    FOwnsShape = true;
    return FShape != nullptr;
}

// ---------------------------------------------------------------- shape lists

int TvxAnnotationCustomShapeListCommand::AddShape(TvxAnnotationShape* lShape) {
    // A null shape is not listed and gives -1. LoadReferences relies on this to pass over shapes
    // that are not on the page.
    if (!lShape) return -1;
    FShapes.push_back(lShape);
    return int(FShapes.size()) - 1;
}

// Drops one shape from the list and keeps the command for the others. Once the list is empty the
// command removes and frees itself, so that call has to stay last.
void TvxAnnotationCustomShapeListCommand::ForgetShape(TvxAnnotationShape* lShape) {
    const auto it = std::find(FShapes.begin(), FShapes.end(), lShape);
    if (it == FShapes.end()) return;
    RemoveAt(int(it - FShapes.begin()));
    if (FShapes.empty() && FUndoManager) FUndoManager->RemoveCommand(this);
}

void TvxAnnotationCustomShapeListCommand::SaveReferences(TvxAnnotationWriter& lWriter) const {
    lWriter.WriteInt(int32_t(FShapes.size()));
    for (TvxAnnotationShape* s : FShapes) {
        lWriter.WriteInt(s->UserID());
        lWriter.WriteInt(s->ShapeID());
    }
}

// Returns one flag for each pair read, found or not, so that a caller can match data that follows
// the list. With the second of three shapes missing the flags are true, false, true, while FShapes
// holds two entries.
std::vector<bool> TvxAnnotationCustomShapeListCommand::LoadReferences(TvxAnnotationReader& lReader) {
    const int32_t n = lReader.ReadInt();
    SetShapeCapacity(n);
    std::vector<bool> found;
    for (int32_t i = 0; i < n; ++i) { // each pair costs two bytes: a false count ends in EReadError
        const int32_t user = lReader.ReadInt();
        const int32_t id = lReader.ReadInt();
        TvxAnnotationShape* s = FPage ? FPage->Get(user, id) : nullptr;
        found.push_back(s != nullptr);
        AddShape(s);
    }
    return found;
}

TRectF TvxAnnotationCustomShapeListCommand::UnionOfBounds() const {
    TRectF r;
    for (TvxAnnotationShape* s : FShapes)
        r = TRectF::Union(r, s->GetBounds());
    return r;
}

// ---------------------------------------------------------------- delete shapes

TvxAnnotationCommandDeleteShapes::~TvxAnnotationCommandDeleteShapes() {
    // The shapes belong to the command from Redo until Undo, or from loading an undo until it is
    // played; at other times the page frees them.
    if (FOwnsShapes)
        for (TvxAnnotationShape* s : FShapes)
            delete s;
}

void TvxAnnotationCommandDeleteShapes::Redo() {
    StartExecution();
    if (FShapes.empty() || !FPage) return;
    TRectF area;
    for (TvxAnnotationShape* s : FShapes) {
        area = TRectF::Union(area, s->GetBounds());
        FPage->Extract(s);
        // Earlier commands that refer to the shape must let go of it here. After a shape is added,
        // moved alone and then deleted, the add and move commands are gone and only the deletion
        // can be undone.
        if (FUndoManager) FUndoManager->PurgeShape(s);
        if (FDocument) FDocument->ShapeDeleted(s);
    }
    // Repainting comes after the loop, when all the shapes have left the page; earlier it would
    // draw some of them back into the background.
    InvalidateArea(area);
    FOwnsShapes = true;
}

// Puts the shapes back on the page and hands their ownership over with them. Commands purged by
// the deletion do not come back.
void TvxAnnotationCommandDeleteShapes::Undo() {
    StartExecution();
    if (FShapes.empty() || !FPage) return;
    TRectF area;
    for (TvxAnnotationShape* s : FShapes) {
        FPage->Add(s);
        area = TRectF::Union(area, s->GetBounds());
        s->SetVisible(true);
    }
    InvalidateArea(area);
    FOwnsShapes = false;
}

void TvxAnnotationCommandDeleteShapes::SaveBody(TvxAnnotationWriter& lWriter) const {
    // A deletion names shapes the receiver holds. Its undo carries them in full, as a page that
    // has dropped them has nothing to look up.
    if (FMode != cmForUndo) {
        SaveReferences(lWriter);
        return;
    }
    lWriter.WriteInt(int32_t(FShapes.size()));
    for (TvxAnnotationShape* s : FShapes)
        s->Save(lWriter);
}

bool TvxAnnotationCommandDeleteShapes::LoadBody(TvxAnnotationReader& lReader) {
    if (FMode != cmForUndo) {
        FOwnsShapes = false;
        // Shapes that are not on the page are passed over and the load still succeeds; with none
        // left, Redo does nothing.
        LoadReferences(lReader);
        return true;
    }
    // Set before reading, so that if a later shape fails to load, the destructor frees those
    // already listed.
    FOwnsShapes = true;
    const int32_t n = lReader.ReadInt();
    for (int32_t i = 0; i < n; ++i)
        AddShape(lReader.ReadShape());
    return true;
}

// ---------------------------------------------------------------- move and scale

void TvxAnnotationCommandMoveShapes::MoveBy(float lDX, float lDY) {
    StartExecution();
    if (FShapes.empty()) return;
    // Must be taken before the shapes move, since the old position needs repainting as well.
    TRectF area = UnionOfBounds();
    for (TvxAnnotationShape* s : FShapes)
        s->Move(lDX, lDY);
    // Stretching the old bounds by the offset covers both positions: a span of 10 to 30 moved by
    // -5 becomes 5 to 30, which includes the new span of 5 to 25.
    if (lDX < 0)
        area.Left += lDX;
    else
        area.Right += lDX;
    if (lDY < 0)
        area.Top += lDY;
    else
        area.Bottom += lDY;
    InvalidateArea(area);
}

// The body is the same in each mode: the offset is stored as it is, and the mode in the header
// tells the reader which way to play the command.
void TvxAnnotationCommandMoveShapes::SaveBody(TvxAnnotationWriter& lWriter) const {
    lWriter.WriteX(FDX);
    lWriter.WriteY(FDY);
    SaveReferences(lWriter);
}

bool TvxAnnotationCommandMoveShapes::LoadBody(TvxAnnotationReader& lReader) {
    FDX = lReader.ReadX();
    FDY = lReader.ReadY();
    LoadReferences(lReader);
    return true;
}

void TvxAnnotationCommandScaleShapes::ScaleBy(float lScaleX, float lScaleY) {
    StartExecution();
    if (FShapes.empty()) return;
    TRectF area;
    Guarded(this, u"ScaleShapes", [&] {
        for (TvxAnnotationShape* s : FShapes) {
            // Scaling about an anchor can shift any edge, so the bounds are joined both before and
            // after each shape is scaled.
            area = TRectF::Union(area, s->GetBounds());
            s->Scale(FAnchor, lScaleX, lScaleY);
            area = TRectF::Union(area, s->GetBounds());
        }
    });
    InvalidateArea(area);
}

void TvxAnnotationCommandScaleShapes::Undo() {
    // A factor of 0 flattened the shapes: there is nothing to scale back.
    if (FScaleX == 0 || FScaleY == 0) {
        StartExecution();
        return;
    }
    // Uses the reciprocal factors about the same anchor: a scaling by 2 is undone by 0.5, exact up
    // to float rounding.
    ScaleBy(1 / FScaleX, 1 / FScaleY);
}

void TvxAnnotationCommandScaleShapes::SaveBody(TvxAnnotationWriter& lWriter) const {
    lWriter.WriteX(FAnchor.X);
    lWriter.WriteY(FAnchor.Y);
    lWriter.WriteHighPrecisionFloat(FScaleX);
    lWriter.WriteHighPrecisionFloat(FScaleY);
    SaveReferences(lWriter);
}

bool TvxAnnotationCommandScaleShapes::LoadBody(TvxAnnotationReader& lReader) {
    FAnchor.X = lReader.ReadX();
    FAnchor.Y = lReader.ReadY();
    FScaleX = lReader.ReadHighPrecisionFloat();
    FScaleY = lReader.ReadHighPrecisionFloat();
    LoadReferences(lReader);
    return true;
}

// ---------------------------------------------------------------- styles

namespace {

// The unnamed pointer only selects the overload and is never read. These helpers let the one
// template below serve pens, brushes and text fonts.
PvxAnnotationPen CurrentStyle(const TvxAnnotationShape& s, const IvxAnnotationPen*) {
    return s.GetLineStyle();
}
PvxAnnotationBrush CurrentStyle(const TvxAnnotationShape& s, const IvxAnnotationBrush*) {
    return s.GetFillStyle();
}
PvxAnnotationTextFont CurrentStyle(const TvxAnnotationShape& s, const IvxAnnotationTextFont*) {
    return s.GetTextFontStyle();
}
void UpdateStyle(TvxAnnotationShape& s, const IvxAnnotationPen* p) {
    s.UpdateProperties(p, nullptr, nullptr);
}
void UpdateStyle(TvxAnnotationShape& s, const IvxAnnotationBrush* b) {
    s.UpdateProperties(nullptr, b, nullptr);
}
void UpdateStyle(TvxAnnotationShape& s, const IvxAnnotationTextFont* f) {
    s.UpdateProperties(nullptr, nullptr, f);
}
// The reader expects a style in this place in any case, so a missing one is written as a new
// default pen; leaving it out would shift all that follows in the stream.
void WriteStyle(TvxAnnotationWriter& w, const IvxAnnotationPen* p) {
    w.WritePen(p ? *p : *NewAnnotationPen());
}
void WriteStyle(TvxAnnotationWriter& w, const IvxAnnotationBrush* b) {
    w.WriteBrush(b ? *b : *NewAnnotationBrush());
}
void WriteStyle(TvxAnnotationWriter& w, const IvxAnnotationTextFont* f) {
    w.WriteFont(f ? *f : *NewAnnotationTextFont());
}
void ReadStyle(TvxAnnotationReader& r, PvxAnnotationPen& p) {
    p = r.ReadPen();
}
void ReadStyle(TvxAnnotationReader& r, PvxAnnotationBrush& b) {
    b = r.ReadBrush();
}
void ReadStyle(TvxAnnotationReader& r, PvxAnnotationTextFont& f) {
    f = r.ReadFont();
}

} // namespace

template <typename TStyle, TvxAnnotationCommand TId>
int TvxAnnotationCommandChangeStyle<TStyle, TId>::AddShape(TvxAnnotationShape* lShape) {
    // The old style is taken at the moment the shape is added, so shapes have to be listed before
    // Redo changes them. FOld and FShapes share their indexes.
    const int i = TvxAnnotationCustomShapeListCommand::AddShape(lShape);
    if (i >= 0) {
        FOld.resize(FShapes.size());
        FOld[size_t(i)] = CurrentStyle(*lShape, static_cast<const TStyle*>(nullptr));
    }
    return i;
}

// Erases the same index from both lists; otherwise Undo would give the shapes after it their
// neighbours' old styles.
template <typename TStyle, TvxAnnotationCommand TId>
void TvxAnnotationCommandChangeStyle<TStyle, TId>::RemoveAt(int lIndex) {
    FShapes.erase(FShapes.begin() + lIndex);
    if (size_t(lIndex) < FOld.size()) FOld.erase(FOld.begin() + lIndex);
}

template <typename TStyle, TvxAnnotationCommand TId>
void TvxAnnotationCommandChangeStyle<TStyle, TId>::Apply(TvxAnnotationShape& lShape, const TStyle* lStyle) {
    // A null style leaves the shape as it is.
    if (lStyle) UpdateStyle(lShape, lStyle);
}

template <typename TStyle, TvxAnnotationCommand TId> void TvxAnnotationCommandChangeStyle<TStyle, TId>::Redo() {
    StartExecution();
    if (FShapes.empty()) return;
    TRectF area;
    for (TvxAnnotationShape* s : FShapes) {
        area = TRectF::Union(area, s->GetBounds());
        Apply(*s, FNew.get());
        area = TRectF::Union(area, s->GetBounds());
    }
    InvalidateArea(area);
}

// Where Redo gives all shapes the one new style, this gives each shape back its own.
template <typename TStyle, TvxAnnotationCommand TId> void TvxAnnotationCommandChangeStyle<TStyle, TId>::Undo() {
    StartExecution();
    if (FShapes.empty()) return;
    TRectF area;
    for (size_t i = 0; i < FShapes.size(); ++i) {
        TvxAnnotationShape* s = FShapes[i];
        area = TRectF::Union(area, s->GetBounds());
        Apply(*s, i < FOld.size() ? FOld[i].get() : nullptr);
        area = TRectF::Union(area, s->GetBounds());
    }
    InvalidateArea(area);
}

template <typename TStyle, TvxAnnotationCommand TId>
void TvxAnnotationCommandChangeStyle<TStyle, TId>::GetOperationText(String& lText) {
    lText = TId == acChangeLineStyle   ? u"Change line style"
            : TId == acChangeFillStyle ? u"Change fill style"
                                       : u"Change text font style";
}

template <typename TStyle, TvxAnnotationCommand TId>
void TvxAnnotationCommandChangeStyle<TStyle, TId>::SaveBody(TvxAnnotationWriter& lWriter) const {
    SaveReferences(lWriter);
    // An undo writes one previous style per shape, in list order; the other modes write the single
    // new style.
    if (FMode == cmForUndo)
        for (size_t i = 0; i < FShapes.size(); ++i)
            WriteStyle(lWriter, i < FOld.size() ? FOld[i].get() : nullptr);
    else
        WriteStyle(lWriter, FNew.get());
}

template <typename TStyle, TvxAnnotationCommand TId>
bool TvxAnnotationCommandChangeStyle<TStyle, TId>::LoadBody(TvxAnnotationReader& lReader) {
    const std::vector<bool> found = LoadReferences(lReader);
    if (FMode == cmForUndo) {
        // One previous style per listed pair; the style of a shape that is not here goes with it.
        size_t slot = 0;
        // With flags true, false, true, three styles are read: the first goes to slot 0, the
        // second is dropped and the third goes to slot 1.
        for (bool f : found) {
            PStyle style;
            ReadStyle(lReader, style);
            if (f) FOld.at(slot++) = style;
        }
    } else {
        // FOld keeps the current styles that AddShape recorded while the references were loaded,
        // so the loaded command can be undone here.
        ReadStyle(lReader, FNew);
    }
    return true;
}

// The template bodies exist only in this source file, so other units can link just the kinds
// instantiated here; a new style kind needs its own line.
template class TvxAnnotationCommandChangeStyle<IvxAnnotationPen, acChangeLineStyle>;
template class TvxAnnotationCommandChangeStyle<IvxAnnotationBrush, acChangeFillStyle>;
template class TvxAnnotationCommandChangeStyle<IvxAnnotationTextFont, acChangeTextFontStyle>;

// ---------------------------------------------------------------- reorder, resources, text

void TvxAnnotationCommandReorderShapes::DoOperation() {
    // Replaces the common DoOperation, so the command mode plays no part: the reorder mode alone
    // decides what happens.
    StartExecution();
    if (FShapes.empty()) return;
    TRectF area;
    for (TvxAnnotationShape* s : FShapes) {
        area = TRectF::Union(area, s->GetBounds());
        s->Reorder(FReorderMode);
    }
    InvalidateArea(area);
}

void TvxAnnotationCommandReorderShapes::SaveBody(TvxAnnotationWriter& lWriter) const {
    lWriter.WriteInt(FReorderMode);
    SaveReferences(lWriter);
}

bool TvxAnnotationCommandReorderShapes::LoadBody(TvxAnnotationReader& lReader) {
    const int32_t mode = lReader.ReadInt();
    // Checked before the cast so that only known modes reach Reorder. The test relies on rmToBack
    // and rmForwardOne staying the first and last values.
    if (mode < rmToBack || mode > rmForwardOne) throw EReadError(u"Invalid annotation reorder mode");
    FReorderMode = TvxAnnotationReorderMode(mode);
    LoadReferences(lReader);
    return true;
}

void TvxAnnotationCommandAddSharedResource::SaveBody(TvxAnnotationWriter& lWriter) const {
    if (!FResource) throw EWriteError(u"An add-resource command needs its resource");
    FResource->Save(lWriter);
}

bool TvxAnnotationCommandAddSharedResource::LoadBody(TvxAnnotationReader& lReader) {
    // The resource has to be read in full before its ids can be compared. A duplicate is freed on
    // return, while a new one is released to the document.
    auto resource = std::make_unique<TvxAnnotationResource>(FDocument, lReader);
    // The same resource announced again keeps the one held.
    FResource = FDocument->FindResource(resource->UserID(), resource->ResourceID());
    if (!FResource) {
        FResource = resource.release();
        FDocument->AddSharedResource(FResource);
    }
    return true;
}

TvxAnnotationCommandChangeText::TvxAnnotationCommandChangeText(TvxAnnotationUndoManager* lUndoManager,
                                                               TvxAnnotationDocument* lDocument,
                                                               TvxAnnotationPage* lPage, TvxAnnotationText* lShape,
                                                               PvxAnnotationPen lPen, const String& lText,
                                                               PvxAnnotationTextFont lFont, const TRectF& lRect)
    : TvxAnnotationCustomCommand(lUndoManager, lDocument, lPage), FShape(lShape), FPen(std::move(lPen)), FText(lText),
      FFont(std::move(lFont)), FRect(lRect) {
    // Remembers the state before the edit, so the command has to be built before the text changes.
    // LoadCommand passes no shape, and LoadBody fills these fields instead.
    if (FShape) {
        FOldText = FShape->GetText();
        FOldFont = FShape->GetTextFontStyle();
        FOldRect = FShape->GetRect();
    }
}

void TvxAnnotationCommandChangeText::Apply(const String& lText, const PvxAnnotationTextFont& lFont,
                                           const TRectF& lRect) {
    StartExecution();
    if (!FShape) return;
    // The bounds before and after are joined because new text, font or rectangle can each change
    // the area covered. A null font keeps the present one.
    TRectF area = FShape->GetBounds();
    FShape->SetText(lText);
    if (lFont) FShape->SetTextFontStyle(*lFont);
    FShape->SetRect(lRect);
    area = TRectF::Union(area, FShape->GetBounds());
    InvalidateArea(area);
}

void TvxAnnotationCommandChangeText::ForgetShape(TvxAnnotationShape* lShape) {
    if (lShape == FShape && FUndoManager) FUndoManager->RemoveCommand(this);
}

void TvxAnnotationCommandChangeText::SaveBody(TvxAnnotationWriter& lWriter) const {
    lWriter.WriteInt(FShape ? FShape->UserID() : -1);
    lWriter.WriteInt(FShape ? FShape->ShapeID() : -1);
    lWriter.WritePen(FPen ? *FPen : *NewAnnotationPen());
    // The mode chooses between the old and the new text, font and rectangle; the three have to
    // come from the same side.
    const bool undo = FMode == cmForUndo;
    lWriter.WriteUnicodeString(undo ? FOldText : FText);
    const PvxAnnotationTextFont& font = undo ? FOldFont : FFont;
    lWriter.WriteFont(font ? *font : *NewAnnotationTextFont());
    lWriter.WriteRect(undo ? FOldRect : FRect);
}

bool TvxAnnotationCommandChangeText::LoadBody(TvxAnnotationReader& lReader) {
    const int32_t user = lReader.ReadInt();
    const int32_t id = lReader.ReadInt();
    FPen = lReader.ReadPen();
    FOldPen.reset();
    String text = lReader.ReadUnicodeString();
    PvxAnnotationTextFont font = lReader.ReadFont();
    const TRectF rect = lReader.ReadRect();
    // Looked up only after the whole body is read, so the reader stands at the end of the command
    // even when the shape is missing or is not a text.
    FShape = FPage ? dynamic_cast<TvxAnnotationText*>(FPage->Get(user, id)) : nullptr;
    if (!FShape) return false;
    const String current = FShape->GetText();
    const PvxAnnotationTextFont currentFont = FShape->GetTextFontStyle();
    const TRectF currentRect = FShape->GetRect();
    // The stream brings one side and the shape as it now stands supplies the other. For an undo,
    // the received text becomes the old one and the current text the one that Redo would restore.
    if (FMode == cmForUndo) {
        FText = current;
        FFont = currentFont;
        FRect = currentRect;
        FOldText = std::move(text);
        FOldFont = std::move(font);
        FOldRect = rect;
    } else {
        FText = std::move(text);
        FFont = std::move(font);
        FRect = rect;
        FOldText = current;
        FOldFont = currentFont;
        FOldRect = currentRect;
    }
    return true;
}

// ---------------------------------------------------------------- pointer

std::unique_ptr<TvxAnnotationCommandMoveablePointer>
TvxAnnotationCommandMoveablePointer::CreateStart(int32_t lUserID, int32_t lPointerID, const String& lUserName) {
    // Each of the four factories sets just the fields of its action, and SaveBody writes just
    // those.
    std::unique_ptr<TvxAnnotationCommandMoveablePointer> c(new TvxAnnotationCommandMoveablePointer());
    c->FAction = paStart;
    c->FUserID = lUserID;
    c->FPointerID = lPointerID;
    c->FUserName = lUserName;
    return c;
}

std::unique_ptr<TvxAnnotationCommandMoveablePointer>
TvxAnnotationCommandMoveablePointer::CreateMove(int32_t lUserID, float lX, float lY) {
    std::unique_ptr<TvxAnnotationCommandMoveablePointer> c(new TvxAnnotationCommandMoveablePointer());
    c->FAction = paMove;
    c->FUserID = lUserID;
    c->FX = lX;
    c->FY = lY;
    return c;
}

std::unique_ptr<TvxAnnotationCommandMoveablePointer>
TvxAnnotationCommandMoveablePointer::CreateFinish(int32_t lUserID) {
    std::unique_ptr<TvxAnnotationCommandMoveablePointer> c(new TvxAnnotationCommandMoveablePointer());
    c->FAction = paFinish;
    c->FUserID = lUserID;
    return c;
}

std::unique_ptr<TvxAnnotationCommandMoveablePointer> TvxAnnotationCommandMoveablePointer::CreateVisible(int32_t lUserID,
                                                                                                        bool lVisible) {
    std::unique_ptr<TvxAnnotationCommandMoveablePointer> c(new TvxAnnotationCommandMoveablePointer());
    c->FAction = paVisible;
    c->FUserID = lUserID;
    c->FVisible = lVisible;
    return c;
}

void TvxAnnotationCommandMoveablePointer::SaveBody(TvxAnnotationWriter& lWriter) const {
    lWriter.WriteInt(FAction);
    lWriter.WriteInt(FUserID);
    // The fields depend on the action written first, so LoadBody has to keep the same cases in the
    // same order.
    switch (FAction) {
    case paStart:
        lWriter.WriteInt(FPointerID);
        lWriter.WriteUnicodeString(FUserName);
        break;
    case paMove:
        // Pointer positions are virtual units already.
        lWriter.WriteLowPrecisionFloat(FX);
        lWriter.WriteLowPrecisionFloat(FY);
        break;
    case paFinish:
        break;
    case paVisible:
        lWriter.WriteBool(FVisible);
        break;
    }
}

bool TvxAnnotationCommandMoveablePointer::LoadBody(TvxAnnotationReader& lReader) {
    const int32_t action = lReader.ReadInt();
    // An unknown action makes the load fail with its fields unread, as their layout cannot be
    // known.
    if (action < paStart || action > paVisible) return false;
    FAction = TvxPointerAction(action);
    FUserID = lReader.ReadInt();
    switch (FAction) {
    case paStart:
        FPointerID = lReader.ReadInt();
        FUserName = lReader.ReadUnicodeString();
        break;
    case paMove:
        FX = lReader.ReadLowPrecisionFloat();
        FY = lReader.ReadLowPrecisionFloat();
        break;
    case paFinish:
        break;
    case paVisible:
        FVisible = lReader.ReadBool();
        break;
    }
    return true;
}

// ---------------------------------------------------------------- undo manager

TvxAnnotationUndoManager::TvxAnnotationUndoManager(TvxAnnotationDocument* lDocument,
                                                   TvxAnnotationCanvas* lBackgroundCanvas, TAlphaColor lBackgroundColor)
    : TvxUndoManager(true), FDocument(lDocument), FBackgroundCanvas(lBackgroundCanvas),
      FBackgroundColor(lBackgroundColor) {
    SetMaxUndoLevel(50);
}

// Builds an empty command of the right kind with neutral values, such as a scale of 1, and lets
// its body fill them in. Returns null for an unknown id or a body that refuses to load, and throws
// EReadError for a bad page or mode.
std::unique_ptr<TvxAnnotationCustomCommand>
TvxAnnotationUndoManager::LoadCommand(TvxAnnotationUndoManager* lUndoManager, TvxAnnotationDocument* lDocument,
                                      TvxAnnotationReader& lReader) {
    // Only the low byte counts: 0x0103 selects the same command as 3.
    const int32_t id = lReader.ReadInt() & 0xFF;
    std::unique_ptr<TvxAnnotationCustomCommand> c;
    TvxAnnotationUndoManager* um = lUndoManager;
    TvxAnnotationDocument* doc = lDocument;
    switch (id) {
    case acAddShape:
        c.reset(new TvxAnnotationCommandAddShape(um, doc, nullptr, nullptr));
        break;
    case acDeleteShapes:
        c.reset(new TvxAnnotationCommandDeleteShapes(um, doc, nullptr));
        break;
    case acMoveShapes:
        c.reset(new TvxAnnotationCommandMoveShapes(um, doc, nullptr, 0, 0));
        break;
    case acScaleShapes:
        c.reset(new TvxAnnotationCommandScaleShapes(um, doc, nullptr, {}, 1, 1));
        break;
    case acChangeLineStyle:
        c.reset(new TvxAnnotationCommandChangeLineStyle(um, doc, nullptr, 0, nullptr));
        break;
    case acChangeFillStyle:
        c.reset(new TvxAnnotationCommandChangeFillStyle(um, doc, nullptr, 0, nullptr));
        break;
    case acMoveablePointer:
        c.reset(new TvxAnnotationCommandMoveablePointer());
        break;
    case acReorderShapes:
        c.reset(new TvxAnnotationCommandReorderShapes(um, doc, nullptr, rmToFront));
        break;
    case acAddSharedResource:
        c.reset(new TvxAnnotationCommandAddSharedResource(um, doc, nullptr, nullptr));
        break;
    case acChangeText:
        c.reset(new TvxAnnotationCommandChangeText(um, doc, nullptr, nullptr, nullptr, String(), nullptr, {}));
        break;
    case acChangeTextFontStyle:
        c.reset(new TvxAnnotationCommandChangeTextFontStyle(um, doc, nullptr, 0, nullptr));
        break;
    default:
        return nullptr;
    }
    c->FUndoManager = um;
    c->FDocument = doc;
    const int32_t page = lReader.ReadInt();
    // Tested before PagesNeeded, so a number from the stream cannot ask the document for pages
    // beyond the limit. A negative page leaves the command without one.
    if (page >= cMaxAnnotationPages) throw EReadError(u"Annotation page out of range");
    if (page >= 0 && doc) {
        doc->PagesNeeded(page + 1);
        c->FPage = doc->GetPage(page);
    }
    const int32_t mode = lReader.ReadInt();
    if (mode < cmNormal || mode > cmForRedo) throw EReadError(u"Invalid annotation command mode");
    // Page and mode must be set before LoadBody, which looks shapes up on the page and picks its
    // layout by the mode.
    c->FMode = TvxAnnotationCommandMode(mode);
    if (!c->LoadBody(lReader)) return nullptr;
    return c;
}

void TvxAnnotationUndoManager::RepaintBackground(TvxAnnotationPage* lPage, const TRectF& lRect) {
    if (!FBackgroundCanvas || !lPage) return;
    // A scene that is already open is used and left open for its owner; only one begun here is
    // ended here.
    const bool scene = FBackgroundCanvas->GetInScene();
    if (!scene) {
        const TvxBitmap& target = FBackgroundCanvas->GetTarget();
        FBackgroundCanvas->BeginScene(Rect(0, 0, target.Width(), target.Height()));
    }
    // The cleared area is one unit larger on each side but does not go below zero: a left edge of
    // 10 becomes 9, and one of 0.5 becomes 0. The page's shapes are then drawn again over the
    // cleared colour.
    TRectF area = lRect.Inflate(1, 1);
    area.Left = std::max(area.Left, 0.0f);
    area.Top = std::max(area.Top, 0.0f);
    FBackgroundCanvas->ClearRect(area, FBackgroundColor);
    lPage->Invalidate(*FBackgroundCanvas, lRect, false);
    if (!scene) FBackgroundCanvas->EndScene();
}

// Takes the command off whichever stack holds it before freeing it. Commands call this on
// themselves and must return straight afterwards.
void TvxAnnotationUndoManager::RemoveCommand(TvxAnnotationCustomCommand* lCommand) {
    Remove(FUndoStack, lCommand);
    Remove(FRedoStack, lCommand);
    Free(lCommand);
}

void TvxAnnotationUndoManager::PurgeShape(TvxAnnotationShape* lShape) {
    // A command may remove itself: walk copies, and skip what is no longer listed.
    for (auto* stack : {&FUndoStack, &FRedoStack}) {
        const std::vector<TvxUndoableOperation*> ops(stack->rbegin(), stack->rend());
        for (TvxUndoableOperation* op : ops) {
            // Compares the pointer only: an operation no longer listed may have been freed, and
            // the cast below would read it.
            if (std::find(stack->begin(), stack->end(), op) == stack->end()) continue;
            if (auto* c = dynamic_cast<TvxAnnotationCustomCommand*>(op)) c->ForgetShape(lShape);
        }
    }
}

// Finds the newest command for the page being shown and passes over later ones on other pages.
// With page 1 active and a stack of A on page 1, then B on page 2, the result is A. Null means
// nothing on the stack belongs to that page.
TvxUndoableOperation*
TvxAnnotationUndoManager::TopOnActivePage(const std::vector<TvxUndoableOperation*>& lStack) const {
    const TvxAnnotationPage* active = FDocument ? FDocument->ActivePage() : nullptr;
    for (auto it = lStack.rbegin(); it != lStack.rend(); ++it) {
        const auto* c = dynamic_cast<const TvxAnnotationCustomCommand*>(*it);
        if (c && c->Page() == active) return *it;
    }
    return nullptr;
}
