// The annotation document of a share: pages of z-ordered shapes drawn by the participants and the image
// resources their pictures share. Shapes keep the document's client coordinates; streams carry the virtual
// space of 4096 x 4096 units, so participants with different window sizes see the same annotations.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/vxBitmap.h"
#include "conference/vxShares.h"
#include "platform/rtl/Threads.h"
#include "share/annotation/vxAnnotationStream.h"
#include "share/annotation/vxAnnotationTypes.h"

// Models shared annotations as a document of pages, each an ordered list of shapes, plus a list of
// image resources that image shapes point to. A shape's type and capabilities come from virtual
// methods, and the base class keeps its ids, styles and cached bounds. Writing starts in the
// document and goes through pages to each shape, where SaveBody adds the class's own fields;
// loading creates empty shapes that LoadBody fills. Pages own shapes and the document owns pages
// and resources, so the raw pointers between them are links only. Callers must hold the document's
// lock throughout, since nothing below it locks for itself.
class TvxAnnotationDocument;
class TvxAnnotationPage;

// Both sides of the virtual space have this length, whatever the shape of the window. A client
// area of 1024 x 512 therefore needs factors of 4 across and 8 down to reach it, and 0.25 and
// 0.125 to come back. Changing the value would shift the annotations in streams written with the
// old one.
inline constexpr float cAnnotationVirtualSize = 4096;

// Shapes write their type into streams, so the existing order has to stay as it is; a new type
// belongs at the end.
enum TvxAnnotationShapeType : uint8_t { stFreehand, stBox, stEllipse, stLine, stText, stImage };
// Has to follow the enum above: its values run from 0 to 5, hence 6.
inline constexpr int cAnnotationShapeTypeCount = 6;
// The "supports" values say which styles a class takes, and the "requires" values say which it
// cannot do without. A class that needs one of two styles but not both uses
// acRequiresOutlineOrFill, as the rectangle shapes do.
enum TvxAnnotationCap : uint8_t {
    acSupportsOutline,
    acSupportsFill,
    acRequiresOutline,
    acRequiresFill,
    acRequiresOutlineOrFill,
    acSupportsText,
    acRequiresText
};
using TvxAnnotationCaps = TSet<TvxAnnotationCap>;
enum TvxAnnotationReorderMode : uint8_t { rmToBack, rmToFront, rmBackOne, rmForwardOne };

// A picture for an image resource: 32-bit pixels and whether their alpha byte counts.
struct TvxAnnotationBitmapResource {
    // Shared ownership: copying this struct copies the pointer, so both copies refer to the same
    // pixels and a change through one shows in the other.
    std::shared_ptr<TvxBitmap> Bitmap;
    bool HasAlpha = false;
};

// One image, stored as bitmap-codec streams of its colour and (when it has alpha) its alpha plane.
class TvxAnnotationResource : public TObject {
  public:
    // Pictures larger than 1024 x 768 are stored scaled down to fit.
    TvxAnnotationResource(TvxAnnotationDocument* lOwner, int lQuality, const TvxAnnotationBitmapResource& lBitmap,
                          int32_t lResourceID, int32_t lUserID);
    // Rebuilds a resource from a stream; the fields must be read in the order in which Save writes
    // them.
    TvxAnnotationResource(TvxAnnotationDocument* lOwner, TvxAnnotationReader& lReader);
    void Save(TvxAnnotationWriter& lWriter) const;
    // The picture at the resource's size; raises when the planes cannot be decoded.
    TvxAnnotationBitmapResource DecompressToBitmap() const;
    // A plain integer and not an atomic one, so the count is only right while the document's lock
    // is held.
    void AddRef() { ++FRefCount; }
    // Only lowers the count; reaching 0 frees nothing here. The document holds its resources in
    // unique_ptrs, so the object lives until it is taken off that list.
    void Release() { --FRefCount; }
    int32_t RefCount() const { return FRefCount; }
    int32_t UserID() const { return FUserID; }
    int32_t ResourceID() const { return FResourceID; }
    int32_t BitmapWidth() const { return FBitmapWidth; }
    int32_t BitmapHeight() const { return FBitmapHeight; }
    bool HasAlpha() const { return FHasAlpha; }

  private:
    // A plain back pointer, not ownership: the document has to outlive the resource.
    TvxAnnotationDocument* FOwner;
    // The two ids together identify a resource, as in the document's FindResource; the resource id
    // alone is not enough, because participants add resources of their own.
    int32_t FUserID = 0, FResourceID = 0;
    // The size of the stored picture, which can be smaller than the one handed in: 2048 x 1536
    // exceeds the limit and is kept as 1024 x 768. The size on the page is separate and comes from
    // the rectangle of the image shape.
    int32_t FBitmapWidth = 0, FBitmapHeight = 0;
    bool FHasAlpha = false;
    // The alpha plane is a stream of its own beside the colour and matters only when FHasAlpha is
    // set.
    TBytes FCompressedBitmap, FCompressedAlpha;
    int32_t FRefCount = 0;
};

class TvxAnnotationShape : public TObject {
  public:
    // Has to be virtual, because pages keep shapes of every class as base pointers and own them
    // through those.
    ~TvxAnnotationShape() override = default;
    // Writes the type, the ids, the styles the class supports and the class's own fields.
    void Save(TvxAnnotationWriter& lWriter) const;
    virtual TvxAnnotationShapeType ShapeType() const = 0;
    // Decides which styles are copied, accepted and saved. It must agree with what the
    // constructors and LoadBody of the class set up, as a style the class does not list is left
    // out of the stream.
    virtual TvxAnnotationCaps Caps() const = 0;
    virtual void Draw(TvxAnnotationCanvas& lCanvas) = 0;
    virtual bool Contains(TvxAnnotationCanvas& lCanvas, const TPointF& lPoint) = 0;
    virtual void Move(float lDX, float lDY);
    virtual void Scale(const TPointF& lAnchor, float lXScale, float lYScale);

    // A copy of the style when the class supports it, else none.
    PvxAnnotationPen GetLineStyle() const;
    PvxAnnotationBrush GetFillStyle() const;
    PvxAnnotationTextFont GetTextFontStyle() const;
    // Pen width can be part of the outer bounds, so a new pen also makes the cached bounds out of
    // date.
    void SetLineStyle(const IvxAnnotationPen& lPen);
    void SetFillStyle(const IvxAnnotationBrush& lBrush);
    void SetTextFontStyle(const IvxAnnotationTextFont& lFont);
    // Each given style is taken when the class supports it.
    void UpdateProperties(const IvxAnnotationPen* lPen, const IvxAnnotationBrush* lBrush,
                          const IvxAnnotationTextFont* lFont);
    // Unlike GetLineStyle, this lends the shape's own object without copying it. The pointer is
    // null when there is no pen and must not be kept beyond the next change of style or the life
    // of the shape.
    const IvxAnnotationPen* LineStyle() const { return FLineStyle.get(); }
    const IvxAnnotationBrush* FillStyle() const { return FFillStyle.get(); }
    const IvxAnnotationTextFont* TextFontStyle() const { return FTextFontStyle.get(); }

    void Reorder(TvxAnnotationReorderMode lMode);
    // With both ids back at -1 the shape counts as having none, so the next Add to a page gives it
    // the document's user and a fresh shape id. That lets a copied shape go in without clashing
    // with the one it came from.
    void ResetID() { FUserID = FShapeID = -1; }
    // Not const, because the bounds are worked out on demand and kept: a negative cached width
    // leads to CalculateBounds, otherwise the stored rectangle serves.
    TRectF GetBounds();
    // The tight bounds are those of the geometry alone. For a line or freehand shape they leave
    // out the pen, which GetBounds includes; classes that do not override CalculateTightBounds get
    // the same rectangle from both.
    TRectF GetTightBounds();
    TvxAnnotationPage* Owner() const { return FOwner; }
    int32_t UserID() const { return FUserID; }
    int32_t ShapeID() const { return FShapeID; }
    bool Visible() const { return FVisible; }
    // Sets the flag and nothing more; the caller has to see to the repaint. The same goes for
    // SetSelected.
    void SetVisible(bool v) { FVisible = v; }
    bool Selected() const { return FSelected; }
    void SetSelected(bool v) { FSelected = v; }

  protected:
    friend class TvxAnnotationPage;
    friend class TvxAnnotationReader;
    // Takes null for each style a class does not use. The choice lies with the derived
    // constructors, since Caps is pure virtual and cannot be called while the base is still being
    // built.
    TvxAnnotationShape(const IvxAnnotationPen* lPen, const IvxAnnotationBrush* lBrush,
                       const IvxAnnotationTextFont* lFont);
    virtual TRectF CalculateBounds() = 0;
    virtual TRectF CalculateTightBounds() { return CalculateBounds(); }
    // Comes after the type, ids and styles that Save has written. SaveBody and LoadBody must
    // handle the same fields in the same order, or everything after this shape in the stream is
    // misread.
    virtual void SaveBody(TvxAnnotationWriter& lWriter) const = 0;
    virtual void LoadBody(TvxAnnotationReader& lReader) = 0;
    // Marks the cached bounds as stale by giving them a negative width: an FBounds with Left 10
    // gets Right 9, a width of -1. Any change to geometry or pen has to end here, or hit tests and
    // repaints go on using the old rectangle.
    void InvalidateBounds() { FBounds.Right = FTightBounds.Right = FBounds.Left - 1; }
    // Falls back to 0 without a pen, so callers need no null test. This also covers shapes just
    // made for loading, which have no pen yet.
    float PenWidth() const { return FLineStyle ? FLineStyle->GetWidth() : 0; }
    // 0 has an alpha of 0 too, so a missing pen reads as a fully transparent outline.
    TAlphaColor PenColor() const { return FLineStyle ? FLineStyle->GetColor() : 0; }

    // The page that holds the shape, null as long as it is on none; the page owns the shape and
    // not the other way round.
    TvxAnnotationPage* FOwner = nullptr;
    // -1 stands for "not given yet", here and in FShapeID; Add on the page fills in what is
    // missing.
    int32_t FUserID = -1;
    int32_t FShapeID = -1;
    PvxAnnotationPen FLineStyle;
    PvxAnnotationBrush FFillStyle;
    PvxAnnotationTextFont FTextFontStyle;
    TRectF FBounds{0, 0, -1, 0}, FTightBounds{0, 0, -1, 0}; // a negative width: to be computed
    bool FVisible = true;
    bool FSelected = false;
};

class TvxAnnotationFreehand : public TvxAnnotationShape {
  public:
    explicit TvxAnnotationFreehand(const IvxAnnotationPen& lPen) : TvxAnnotationShape(&lPen, nullptr, nullptr) {}
    TvxAnnotationFreehand(const IvxAnnotationPen& lPen, const std::vector<TPointF>& lBezierCurves);
    TvxAnnotationShapeType ShapeType() const override { return stFreehand; }
    TvxAnnotationCaps Caps() const override { return {acSupportsOutline, acRequiresOutline}; }
    void Draw(TvxAnnotationCanvas& lCanvas) override;
    bool Contains(TvxAnnotationCanvas& lCanvas, const TPointF& lPoint) override;
    void Move(float lDX, float lDY) override;
    void Scale(const TPointF& lAnchor, float lXScale, float lYScale) override;
    void MoveTo(const TPointF& lPoint);
    void LineTo(const TPointF& lPoint);
    void SetBezierCurves(const std::vector<TPointF>& lPoints);
    // Returns a copy, so changing the result does not change the shape; SetBezierCurves puts
    // points back.
    std::vector<TPointF> GetPoints() const { return FPath.GetPoints(); }

  protected:
    friend class TvxAnnotationReader;
    // Leaves the shape without the pen that Caps requires. It is for the reader, which is a friend
    // and has to fill the shape before it is used; the other classes have a similar constructor.
    TvxAnnotationFreehand() : TvxAnnotationShape(nullptr, nullptr, nullptr) {}
    // Passing the pen widens the bounds by the stroke, so the repaint area covers the whole line
    // and not just its centre.
    TRectF CalculateBounds() override { return FPath.GetBounds(FLineStyle.get()); }
    TRectF CalculateTightBounds() override { return FPath.GetBounds(); }
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    void LoadBody(TvxAnnotationReader& lReader) override;

  private:
    TvxAnnotationPath FPath;
};

// Box and ellipse: a rectangle with an outline and a fill.
class TvxAnnotationRectShape : public TvxAnnotationShape {
  public:
    // Shared by box and ellipse: either style may be missing, but not both, as nothing would be
    // left to see.
    TvxAnnotationCaps Caps() const override { return {acSupportsOutline, acSupportsFill, acRequiresOutlineOrFill}; }
    void SetRect(const TRectF& lRect);
    const TRectF& GetRect() const { return FRect; }
    void Move(float lDX, float lDY) override;
    void Scale(const TPointF& lAnchor, float lXScale, float lYScale) override;

  protected:
    TvxAnnotationRectShape(const IvxAnnotationPen* lPen, const TRectF& lRect, const IvxAnnotationBrush* lBrush)
        : TvxAnnotationShape(lPen, lBrush, nullptr), FRect(lRect) {}
    TRectF CalculateBounds() override;
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    void LoadBody(TvxAnnotationReader& lReader) override;
    // The fill first (inside the outline when the outline has colour), then the outline.
    TRectF FillRectOf() const;
    // Hook for classes that keep something derived from FRect. The box has nothing of the kind and
    // keeps this empty version, while the ellipse drops its path. Code that changes FRect has to
    // call it.
    virtual void ShapeChanged() {}

    TRectF FRect;
};

class TvxAnnotationBox : public TvxAnnotationRectShape {
  public:
    TvxAnnotationBox(const IvxAnnotationPen& lPen, const TRectF& lRect, const IvxAnnotationBrush& lBrush)
        : TvxAnnotationRectShape(&lPen, lRect, &lBrush) {}
    TvxAnnotationShapeType ShapeType() const override { return stBox; }
    void Draw(TvxAnnotationCanvas& lCanvas) override;
    bool Contains(TvxAnnotationCanvas& lCanvas, const TPointF& lPoint) override;

  protected:
    friend class TvxAnnotationReader;
    TvxAnnotationBox() : TvxAnnotationRectShape(nullptr, {}, nullptr) {}
};

class TvxAnnotationEllipse : public TvxAnnotationRectShape {
  public:
    TvxAnnotationEllipse(const IvxAnnotationPen& lPen, const TRectF& lRect, const IvxAnnotationBrush& lBrush)
        : TvxAnnotationRectShape(&lPen, lRect, &lBrush) {}
    TvxAnnotationShapeType ShapeType() const override { return stEllipse; }
    void Draw(TvxAnnotationCanvas& lCanvas) override;
    bool Contains(TvxAnnotationCanvas& lCanvas, const TPointF& lPoint) override;

  protected:
    friend class TvxAnnotationReader;
    TvxAnnotationEllipse() : TvxAnnotationRectShape(nullptr, {}, nullptr) {}
    // The path describes the old rectangle, so it is thrown away here and built again when next
    // asked for.
    void ShapeChanged() override { FPath.reset(); }

  private:
    // Not const, since it may have to build FPath first. The reference is good only until the next
    // ShapeChanged, which destroys the path behind it.
    const TvxAnnotationPath& Path();
    std::unique_ptr<TvxAnnotationPath> FPath; // built on demand
};

class TvxAnnotationLine : public TvxAnnotationShape {
  public:
    TvxAnnotationLine(const IvxAnnotationPen& lPen, const TPointF& lStart, const TPointF& lStop)
        : TvxAnnotationShape(&lPen, nullptr, nullptr), FStart(lStart), FStop(lStop) {}
    TvxAnnotationShapeType ShapeType() const override { return stLine; }
    TvxAnnotationCaps Caps() const override { return {acSupportsOutline, acRequiresOutline}; }
    void Draw(TvxAnnotationCanvas& lCanvas) override;
    bool Contains(TvxAnnotationCanvas& lCanvas, const TPointF& lPoint) override;
    void Move(float lDX, float lDY) override;
    void Scale(const TPointF& lAnchor, float lXScale, float lYScale) override;
    void SetStart(const TPointF& lPoint);
    void SetStop(const TPointF& lPoint);
    const TPointF& GetStart() const { return FStart; }
    const TPointF& GetStop() const { return FStop; }

  protected:
    friend class TvxAnnotationReader;
    TvxAnnotationLine() : TvxAnnotationShape(nullptr, nullptr, nullptr) {}
    // Outer and tight bounds both come from the same path and differ only in the pen, as with the
    // freehand shape.
    TRectF CalculateBounds() override { return Path().GetBounds(FLineStyle.get()); }
    TRectF CalculateTightBounds() override { return Path().GetBounds(); }
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    void LoadBody(TvxAnnotationReader& lReader) override;

  private:
    const TvxAnnotationPath& Path();
    TPointF FStart, FStop;
    // Derived from FStart and FStop, so it has to be dropped whenever either of them changes;
    // otherwise drawing and bounds stay with the old line.
    std::unique_ptr<TvxAnnotationPath> FPath;
};

class TvxAnnotationText : public TvxAnnotationShape {
  public:
    // The outline pen is a new one of width 0.
    TvxAnnotationText(const TRectF& lRect, const IvxAnnotationTextFont& lFont, const String& lText);
    TvxAnnotationShapeType ShapeType() const override { return stText; }
    // Lists an outline as required even though text shows none of its own, which is why the
    // constructor supplies a pen of width 0.
    TvxAnnotationCaps Caps() const override {
        return {acSupportsOutline, acRequiresOutline, acSupportsText, acRequiresText};
    }
    void Draw(TvxAnnotationCanvas& lCanvas) override;
    // The whole rectangle counts as a hit, including the gaps between letters and any empty space
    // around the text.
    bool Contains(TvxAnnotationCanvas& lCanvas, const TPointF& lPoint) override { return FRect.Contains(lPoint); }
    void Move(float lDX, float lDY) override;
    void Scale(const TPointF& lAnchor, float lXScale, float lYScale) override;
    void SetRect(const TRectF& lRect);
    const TRectF& GetRect() const { return FRect; }
    void SetText(const String& lText);
    const String& GetText() const { return FText; }
    void SetFontName(const String& lValue);
    void SetFontSize(float lValue);
    void SetFontStyles(TFontStyles lValue);
    void SetFontColor(TAlphaColor lValue);

  protected:
    friend class TvxAnnotationReader;
    TvxAnnotationText();
    TRectF CalculateBounds() override { return FRect; }
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    void LoadBody(TvxAnnotationReader& lReader) override;

  private:
    String FText;
    TRectF FRect;
    float FScaleX = 1, FScaleY = 1;
};

class TvxAnnotationImage : public TvxAnnotationShape {
  public:
    // The shape points to the resource without owning it, and several images can use the same one;
    // the count in the resource keeps track of them.
    TvxAnnotationImage(TvxAnnotationResource* lResource, const TRectF& lRect);
    // Needed beyond the base destructor because the image holds a counted reference to its
    // resource.
    ~TvxAnnotationImage() override;
    TvxAnnotationShapeType ShapeType() const override { return stImage; }
    // No capabilities at all, so style getters return none and UpdateProperties leaves an image
    // unchanged.
    TvxAnnotationCaps Caps() const override { return {}; }
    void Draw(TvxAnnotationCanvas& lCanvas) override;
    // Tests the cached bounds and not FDstRect itself, so a move or scale that failed to
    // invalidate them would leave the clickable area in the old place. Transparent pixels count as
    // hits too.
    bool Contains(TvxAnnotationCanvas& lCanvas, const TPointF& lPoint) override { return GetBounds().Contains(lPoint); }
    void Move(float lDX, float lDY) override;
    void Scale(const TPointF& lAnchor, float lXScale, float lYScale) override;
    TvxAnnotationResource* Resource() const { return FResource; }
    // Read from a clipboard stream with a resource the document did not have: the others must be told.
    bool Dirty() const { return FDirty; }

  protected:
    friend class TvxAnnotationReader;
    TvxAnnotationImage() : TvxAnnotationShape(nullptr, nullptr, nullptr) {}
    TRectF CalculateBounds() override { return FDstRect; }
    void SaveBody(TvxAnnotationWriter& lWriter) const override;
    void LoadBody(TvxAnnotationReader& lReader) override;

  private:
    void SetResource(TvxAnnotationResource* lResource);
    // Stays null in an image made for loading until LoadBody has found its resource.
    TvxAnnotationResource* FResource = nullptr;
    TSizeF FDimensions;
    TRectF FDstRect;
    bool FDirty = false;
};

class TvxAnnotationPage : public TObject {
  public:
    TvxAnnotationPage(TvxAnnotationDocument* lDocument, int32_t lPageIndex)
        : FDocument(lDocument), FPageIndex(lPageIndex) {}
    ~TvxAnnotationPage() override;
    // A copy would hold the same raw shape pointers, and both pages would then delete them.
    TvxAnnotationPage(const TvxAnnotationPage&) = delete;
    TvxAnnotationPage& operator=(const TvxAnnotationPage&) = delete;

    // The page owns the shape from now on; missing ids are given (the document's user, the next shape id).
    void Add(TvxAnnotationShape* lShape);
    void Delete(TvxAnnotationShape* lShape);
    // Takes the shape off the page; the caller owns it.
    void Extract(TvxAnnotationShape* lShape);
    void Clear();
    int IndexOf(const TvxAnnotationShape* lShape) const;
    // Index 0 is the bottom shape. at() checks the range, and a negative index is caught as well:
    // -1 turns into a huge size_t and raises std::out_of_range.
    TvxAnnotationShape* GetItem(int lIndex) const { return FItems.at(size_t(lIndex)); }
    // Looks a shape up by both ids, because shape ids are given out separately by each participant
    // and two users can have the same number.
    TvxAnnotationShape* Get(int32_t lUserID, int32_t lShapeID) const;
    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    TvxAnnotationShape* Find(TvxAnnotationCanvas& lCanvas, const TPointF& lPoint) const;
    void Reorder(TvxAnnotationShape* lShape, TvxAnnotationReorderMode lMode);
    // Only the active page draws; Print draws any page.
    void Draw(TvxAnnotationCanvas& lCanvas, bool lDrawInvisible = false);
    void Print(TvxAnnotationCanvas& lCanvas);
    void Invalidate(TvxAnnotationCanvas& lCanvas, const TRectF& lDocRect, bool lNeedClear,
                    TvxAnnotationShape* lAdditionalShape = nullptr, bool lDrawInvisible = false);
    TRectF GetTranspalentBoundsRect() const;
    int32_t PageIndex() const { return FPageIndex; }
    TvxAnnotationDocument* Document() const { return FDocument; }
    void Save(TvxAnnotationWriter& lWriter) const;
    // Meant for a page that no longer holds shapes of this document's user. With some left,
    // counting from 0 would give out ids already in use, and Get could no longer tell the shapes
    // apart.
    void ResetShapeIDs() { FCurrentShapeID = 0; }

  private:
    bool IsActive() const;
    static void DrawShape(TvxAnnotationShape& lShape, TvxAnnotationCanvas& lCanvas);

    TvxAnnotationDocument* FDocument;
    std::vector<TvxAnnotationShape*> FItems; // owned; later items lie on top
    int32_t FPageIndex;
    // Counted per page, so equal ids on different pages are different shapes.
    int32_t FCurrentShapeID = 0;
};

// A pointer of a participant as a saved document carries it.
struct TvxAnnotationPointerData {
    int32_t UserID = 0;
    int32_t PointerID = 0;
    String UserName;
    TPointF Position;
    bool Visible = false;
    // Compares all five fields, the position by exact float values, so the slightest move makes
    // two records unequal.
    bool operator==(const TvxAnnotationPointerData&) const = default;
};

// The document takes no lock itself: its users hold Lock around every access (the share views draw it from
// their paint threads, the engine serialises it on its network thread, the main thread changes it).
class VX_CAPABILITY("mutex") TvxAnnotationDocument : public TObject {
  public:
    using TGetUserCNEvent = std::function<void(TvxAnnotationDocument*, String&)>;
    using TDeletePageEvent = std::function<void(TvxAnnotationDocument*, TvxAnnotationPage*)>;
    using TDeleteShapeEvent = std::function<void(TvxAnnotationDocument*, TvxAnnotationShape*)>;

    TvxAnnotationDocument(int32_t lUserID, TGetUserCNEvent lOnGetUserCN, int lBitmapQuality);
    ~TvxAnnotationDocument() override;
    TvxAnnotationDocument(const TvxAnnotationDocument&) = delete;
    TvxAnnotationDocument& operator=(const TvxAnnotationDocument&) = delete;

    // The client size (sides below 2 become 1). The first change after a document was loaded at the virtual
    // size scales its shapes to the new size once.
    void Initialize(float lWidth, float lHeight);
    void Clear();
    // All shapes of the page (-1: of every page); its shape ids start again.
    void ClearPage(int32_t lPage);
    void PagesNeeded(int32_t lCount);
    void SetActivePageIndex(int32_t lIndex);
    int32_t GetActivePageIndex() const;
    // Borrowed from FPages and possibly null; it must not be kept across a load or a clear, which
    // replace or remove pages.
    TvxAnnotationPage* ActivePage() const { return FActivePage; }
    TvxAnnotationPage* GetPage(int32_t lIndex) const;
    int32_t PageCount() const { return int32_t(FPages.size()); }
    bool HasAnnotations(int32_t lPageNum) const;
    bool IsEmpty() const;

    TBytes SaveToByteArray(const std::vector<TvxAnnotationPointerData>& lPointers) const;
    void Save(TStream& lStream, const std::vector<TvxAnnotationPointerData>& lPointers) const;
    void Save(const String& lFileName, const std::vector<TvxAnnotationPointerData>& lPointers) const;
    // Replaces the pages; resources read are added to those held. A stream cut short keeps what was read.
    void LoadFromString(const TBytes& lBytes, std::vector<TvxAnnotationPointerData>& lPointers);
    void Load(TvxAnnotationReader& lReader, std::vector<TvxAnnotationPointerData>& lPointers);
    void Load(const String& lFileName, std::vector<TvxAnnotationPointerData>& lPointers);

    // Builds the resource from the picture and returns a pointer that remains the document's; the
    // caller must not delete it.
    TvxAnnotationResource* AddSharedResource(const TvxAnnotationBitmapResource& lBitmap);
    void AddSharedResource(TvxAnnotationResource* lResource);
    // No image may still point to the resource by then, since shapes hold plain pointers that
    // would be left dangling.
    void DeleteSharedResource(TvxAnnotationResource* lResource);
    TvxAnnotationResource* FindResource(int32_t lUserID, int32_t lResourceID) const;
    int32_t ResourceCount() const { return int32_t(FResources.size()); }
    // Raises std::out_of_range for an index outside the list, negative ones included, and lends
    // the pointer without giving up ownership.
    TvxAnnotationResource* GetResource(int32_t lIndex) const { return FResources.at(size_t(lIndex)).get(); }

    String GetUserCN();
    void ShapeDeleted(TvxAnnotationShape* lShape);
    // Each call needs its Unlock on every way out, exceptions included, as nothing here releases
    // the lock by itself. The VX_ACQUIRE and VX_RELEASE marks let the compiler's thread analysis
    // check the pairing.
    void Lock() VX_ACQUIRE() { FLock.Enter(); }
    void Unlock() VX_RELEASE() { FLock.Leave(); }

    std::unique_ptr<TvxAnnotationReader> CreateReader(const TBytes& lBuffer) const;
    std::unique_ptr<TvxAnnotationWriter> CreateWriter() const;
    void UpdateWriter(TvxAnnotationWriter& lWriter) const;

    int32_t UserID() const { return FUserID; }
    TSizeF Size() const { return FSize; }
    float VirtualToClientScaleX() const { return FVirtualToClientScaleX; }
    float VirtualToClientScaleY() const { return FVirtualToClientScaleY; }
    float ClientToVirtualScaleX() const { return FClientToVirtualScaleX; }
    float ClientToVirtualScaleY() const { return FClientToVirtualScaleY; }
    int BitmapQuality() const { return FBitmapQuality; }
    TDeletePageEvent OnDeleteAnnotationPage;
    TDeleteShapeEvent OnDeleteAnnotationShape;

  private:
    void FreePages();

    // The client size from which the scale factors follow; the two must change together, or shapes
    // are written to streams at wrong places.
    TSizeF FSize;
    // Across and down have their own factors because the window seldom has the square shape of the
    // virtual space. All start at 1, which leaves coordinates unchanged until a size is known.
    float FVirtualToClientScaleX = 1, FVirtualToClientScaleY = 1, FVirtualToClientScale = 1;
    float FClientToVirtualScaleX = 1, FClientToVirtualScaleY = 1, FClientToVirtualScale = 1;
    // Held by unique_ptr, so the pages stay where they are in memory when the vector grows and
    // FActivePage and the shapes' owner pointers remain valid.
    std::vector<std::unique_ptr<TvxAnnotationPage>> FPages;
    int32_t FUserID;
    int FBitmapQuality;
    // Points into FPages and has to be reset whenever the pages are freed.
    TvxAnnotationPage* FActivePage = nullptr;
    TCriticalSection FLock;
    bool FScaledInitially = false;
    // Members are destroyed in reverse order, so this list would go before FPages. Images hold
    // plain pointers into it, so the pages have to be freed before the resources are.
    std::vector<std::unique_ptr<TvxAnnotationResource>> FResources;
    TGetUserCNEvent FOnGetUserCN;
};

// Whole pixels for repaint areas: left and top truncated, the size rounded.
TRectF SnapRectToPixels(const TRectF& lRect);
// The anchor is the point that stays put: with an anchor at x 10 and a scale of 2, a point at x 30
// lies 20 away, ends up 40 away and lands on 50.
TPointF ScalePointAbout(const TPointF& lPoint, const TPointF& lAnchor, float lXScale, float lYScale);
TRectF ScaleRectAbout(const TRectF& lRect, const TPointF& lAnchor, float lXScale, float lYScale);
