// The annotation controller of one share: owns its document, applies the messages that arrive for it, sends
// the local changes, answers the whole state as a key frame and draws the annotations into the share image.
// Messages: byte 1 then a saved document (key frame), or byte 2 then one command record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "conference/vxShares.h"
#include "platform/rtl/ThreadAnnotations.h"
#include "platform/rtl/Threads.h"
#include "share/annotation/vxAnnotationCommands.h"
#include "share/annotation/vxAnnotationDocument.h"
#include "share/annotation/vxAnnotationWindowCommon.h"

class TPaintBox;
class TFmxObject;
class TvxAnnotationWindow;
class TvxAnnotationPointerSprite;

inline constexpr uint8_t cAnnotationKeyFrame = 1;
inline constexpr uint8_t cAnnotationCommand = 2;

struct TvxAnnotatorUpdatePointerPosArgs {
    float InX = 0, InY = 0; // virtual units
    bool InForLoopback = false;
    int32_t OutScreenX = 0, OutScreenY = 0;
    bool OutShowInLoopback = false;
    int32_t UserID = 0;
};

// Another participant's shared pointer, as the annotator keeps it.
struct TvxAnnotationPointer {
    int32_t AnnotatorID = 0;
    int32_t PointerID = 0;
    String AnnotatorName;
    TPointF Virtual; // virtual units
    TPoint Screen;   // where the view's handler placed it
    bool Visible = false;
    // The sprite on the screen, while the annotator has a layer for pointers (main thread only).
    std::shared_ptr<TvxAnnotationPointerSprite> Sprite;
};

class TvxAnnotator : public TObject, public IvxShareAnnotator {
  public:
    using TSendAnnotationsEvent = std::function<void(TvxAnnotator*, const TBytes&, TvxAnnotationCustomCommand*)>;
    using TUpdatePointerPosEvent = std::function<void(TvxAnnotator*, TvxAnnotatorUpdatePointerPosArgs&)>;
    using TNotifyEvent = std::function<void(TvxAnnotator*)>;

    // The annotator id is the participant's numeric id in the meeting: it stamps every shape made here.
    TvxAnnotator(int32_t lAnnotatorID, TvxAnnotationDocument::TGetUserCNEvent lOnGetUserName, bool lFreehandSmoothing,
                 int lBitmapQuality, int32_t lPointerUpdateInterval);
    ~TvxAnnotator() override;
    TvxAnnotator(const TvxAnnotator&) = delete;
    TvxAnnotator& operator=(const TvxAnnotator&) = delete;

    void NewDocument(int32_t lPageCount) override;
    void NewDocument(int32_t lPageCount, int32_t lWidth, int32_t lHeight) override;
    void ResizeDocument(int32_t lWidth, int32_t lHeight) override;
    int32_t GetActivePage() override;
    void SetActivePage(int32_t lPage) override;
    int32_t PageCount();
    bool HasAnnotations(int32_t lPage) override;
    void ClearPage(int32_t lPage) override;
    TRectF GetTranspalentBoundsRect();

    TBytes GetAnnotations() override;
    // Applies one message and answers the changed area (client units; the whole virtual area for a key
    // frame). Raises for a message that cannot be read; what was applied before stays.
    TRectF SetAnnotations(const TBytes& lData, bool lForLoopback);
    TvxRectF SetAnnotations(const TBytes& lData) override;
    void SendKeyFrame();
    // Sends one local change to the others (the editor calls it for every command it makes).
    void SendCommand(TvxAnnotationCustomCommand& lCommand);
    static bool IsKeyframe(const TBytes& lData) { return !lData.empty() && lData[0] == cAnnotationKeyFrame; }
    void Activated();

    // The active page into the share image: view scale is view pixels per document unit; the source
    // rectangle (view pixels) limits the work to the shapes that meet it.
    void Draw(TvxBitmap& lTarget, float lScaleX, float lScaleY);
    void Draw(TvxBitmap& lTarget, float lScaleX, float lScaleY, const TRect& lSource) override;
    void Print(int32_t lPage, TvxAnnotationCanvas& lCanvas) override;
    static TPoint VirtualToView(const TPointF& lPoint, int32_t lViewLeft, int32_t lViewTop, int32_t lViewWidth,
                                int32_t lViewHeight);
    static TRect VirtualToView(const TRectF& lRect, int32_t lViewWidth, int32_t lViewHeight);
    TRectF ViewToVirtual(const TRect& lViewRect);

    // ---- editing: the overlay editor over a paint box, present only while the user annotates. Without it
    // every editing call does nothing and every query answers false, 0, none or an empty text.
    void Show(TPaintBox* lPaintBox, bool lForceViewMode);
    void Hide();
    bool GetEditMode() override { return FWindow != nullptr; }
    TvxAnnotationWindow* Window() const { return FWindow.get(); }
    TvxAnnotationMode GetAnnotationMode() const;
    void SetAnnotationMode(TvxAnnotationMode lMode);
    int32_t GetPointerID() const;
    void SetPointerID(int32_t lValue);
    bool GetKeepPointerOnTop() const;
    // Sets the open window's flag. Given a window of another program (a shared window kept on top), the other
    // participants' pointers stay above it while the flag holds; false lets them go.
    void SetKeepPointerOnTop(bool lValue, uint32_t lAboveWindow = 0);
    uint32_t GetPointersKeptAbove();
    void SetHidePointerOnAppMinimize(bool lValue);
    bool GetHidePointerOnAppMinimize() const { return FHidePointerOnAppMinimize; }
    void SetImageScale(float lValue);
    float GetImageScale() override { return FImageScale; }
    void ShowAnnotations();
    void HideAnnotations();
    void CopyToClipboard();
    void PasteFromClipboard();
    bool PasteImage(const String& lFileName);
    void DeleteAll();
    void DeleteSelection();
    void ReorderSelectedAnnotations(TvxAnnotationReorderMode lMode);
    void UpdateSelection(const IvxAnnotationPen* lPen, const IvxAnnotationBrush* lBrush,
                         const IvxAnnotationTextFont* lFont);
    void SetFontStyle(const IvxAnnotationTextFont& lFont);
    PvxAnnotationPen CurrentLineStyle() const;
    PvxAnnotationPen CurrentLineStylePen() const;
    PvxAnnotationPen CurrentLineStyleHighlighter() const;
    PvxAnnotationPen CurrentLineStyleShape() const;
    PvxAnnotationBrush CurrentFillStyle() const;
    PvxAnnotationBrush CurrentFillStyleShape() const { return CurrentFillStyle(); }
    PvxAnnotationTextFont CurrentFontStyle() const;
    bool HasAnnotations();
    bool HasSelection();
    int GetSelectionCount();
    bool IsTextEditingMode() const;
    void Undo();
    bool CanUndo();
    String GetUndoText();
    void Redo();
    bool CanRedo();
    String GetRedoText();
    void ChangeView(float lScaleX, float lScaleY) override;
    void ChangeViewRotate(int32_t lAngle);
    // The view's rotation the others' pointer sprites are turned by.
    int32_t GetViewRotate() const { return FRotateAngle; }
    bool IsAnnotationPointerVisible() const;
    bool IsAnnotationWindow(uintptr_t) const { return false; }
    void RecreateEditWindows(uintptr_t) {}
    void EmptyMessageQueue() {}
    // The layer that hosts the others' pointer sprites; without one they are kept as records only.
    void SetOwnerLayerOfPointer(TFmxObject* lLayer) { FOwnerLayerOfPointer = lLayer; }
    TFmxObject* GetOwnerLayerOfPointer() const { return FOwnerLayerOfPointer; }

    void UpdatePointers();
    void DeleteUser(int32_t lUserID) override;
    bool IsUserAnnotationPointerVisible(int32_t lUserID);
    std::vector<TvxAnnotationPointer> Pointers();

    TvxAnnotationDocument& Document() const { return *FDocument; }
    const PvxAnnotationPen& LineStylePen() const { return FLineStylePen; }
    const PvxAnnotationPen& LineStyleHighlighter() const { return FLineStyleHighlighter; }
    const PvxAnnotationPen& LineStyleShape() const { return FLineStyleShape; }
    const PvxAnnotationBrush& FillStyleShape() const { return FFillStyleShape; }
    bool IsLiveShare() const { return FIsLiveShare; }
    // What the overlay editor is opened with.
    int BitmapQuality() const { return FBitmapQuality; }
    int32_t PointerUpdateInterval() const { return FPointerUpdateInterval; }
    bool FreehandSmoothing() const { return FFreehandSmoothing; }

    TSendAnnotationsEvent OnSendAnnotations;
    TUpdatePointerPosEvent OnUpdatePointerPos;
    TNotifyEvent OnBeforeReceiveAnnotations;
    TNotifyEvent OnActivated;
    // Passed on from the open editor.
    std::function<void(TObject*)> OnModeChanged;
    std::function<void(TObject*, const TvxSelectedAnnotationList&)> OnSelectionChanged;
    std::function<void(TObject*, const TPointF& lScreen)> OnShowPopup;
    std::function<void(TObject*, bool lActivated)> OnWindowActivate;
    std::function<void(TObject*, int32_t lScreenX, int32_t lScreenY)> OnMouseMove;
    std::function<void(TObject*)> OnTextEditorModeChanged;
    std::function<void(TObject*)> OnOperationStackChanged;

  private:
    void ApplyPointer(const TvxAnnotationCommandMoveablePointer& lCommand, bool lForLoopback);
    void RestorePointers(const std::vector<TvxAnnotationPointerData>& lPointers);
    void StartPointer(int32_t lUserID, int32_t lPointerID, const String& lUserName) VX_EXCLUDES(FPointersLock);
    void MovePointer(int32_t lUserID, float lX, float lY, bool lForLoopback) VX_EXCLUDES(FPointersLock);

    // Main thread, the engine's network thread (key frames) and the views' paint threads, always under
    // the document's own lock.
    std::unique_ptr<TvxAnnotationDocument> FDocument;
    int FBitmapQuality;
    std::unique_ptr<TvxAnnotationWriter> FWriter; // main thread, under the document lock
    // Written on the main thread; the network thread reads it for key frames.
    TCriticalSection FPointersLock;
    std::unique_ptr<std::vector<TvxAnnotationPointer>> FMoveablePointers VX_GUARDED_BY(FPointersLock);
    uint32_t FPointersAbove VX_GUARDED_BY(FPointersLock) = 0; // the window the pointers stay above
    int32_t FPointerUpdateInterval;
    // The styles kept while no overlay window is open (main thread).
    PvxAnnotationPen FLineStylePen, FLineStyleHighlighter, FLineStyleShape;
    PvxAnnotationBrush FFillStyleShape;
    TvxAnnotationMode FLastMode = amPen;
    int32_t FLastPointerID = 0;
    // Drawing into the share image: under the document lock.
    std::unique_ptr<TvxAnnotationCanvas> FViewCanvas;
    float FViewScaleX = 1, FViewScaleY = 1, FViewInvScaleX = 1, FViewInvScaleY = 1;
    bool FIsLiveShare = false;
    bool FFreehandSmoothing;
    bool FDestroying = false;
    // Main thread; created and freed under the document lock, which key frames take to read its pointer.
    std::unique_ptr<TvxAnnotationWindow> FWindow;
    TFmxObject* FOwnerLayerOfPointer = nullptr;
    bool FHidePointerOnAppMinimize = true;
    float FImageScale = 1;
    int32_t FRotateAngle = 0;
};

// The maker the share list calls for every share that is annotated.
TShareAnnotatorMaker AnnotatorMaker();
