// Makes a form's controls fit their (translated) texts: each Execute puts every recorded control back to
// its designed bounds, then grows text controls, combo boxes and their containers until every text
// fits, moving right-hand and lower neighbours so that the designed gaps stay. Nothing shrinks below
// its designed size. Main thread only.
#pragma once

#include <map>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.ListBox.h"

struct TControlIniData {
    // Left = x, Top = y, Right = width, Bottom = height, in the parent's coordinates.
    TRectF Pos;
    int ChildrenCount = 0;
};

struct TObjPosData {
    TPointF Pos;
    TFmxObject* Obj = nullptr;
};

using TSuggestedSizeEvent = TDelegate<void(TObject* Sender, TFmxObject* Ctrl, float& Width, float& Height)>;

struct TTextDecorations {
    float Width = 0, Height = 0;
    float PaddingX = 0, PaddingY = 0;
    float OffsetX = 0, OffsetY = 0;
};

struct TAutoSizeResult {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
    float GrowX = 0, GrowY = 0;
};

class TvxResizeManager : public TFmxObject, private IFreeNotification {
  public:
    explicit TvxResizeManager(TComponent* AOwner = nullptr);
    ~TvxResizeManager() override;
    // Records the designed bounds of the object and its descendants (those recorded already keep their
    // first record); the first object ever recorded is the root.
    void SetFMXObjInitialMemory(TFmxObject* lFmxOwner);
    // Puts every recorded descendant back to its designed bounds.
    void SetFMXOrignalSize(TFmxObject* lFmxOwner);
    void Execute(TFmxObject* lFmxOwner);
    // Makes a subtree created at run time (a scroll box's content) count for sizing.
    void ForceToMarkAsResizeTarget(TFmxObject* lTargetRoot);
    // Asked before a control's size is set; may change the two values.
    TSuggestedSizeEvent OnSuggestedSize;

    bool HasRecord(TFmxObject* AObject) const;

  private:
    static bool IsMenuObject(TFmxObject* AObject);
    static bool IsNotGrowingContainer(TFmxObject* AObject);
    void SetFMXAutoSizeByText(TFmxObject* AObject, TAutoSizeResult& AResult);
    static TRectF GetFMXObjBounds(TFmxObject* AObject);
    static int GetFMXChildCount(TFmxObject* AObject);
    static TFmxObject* GetFMXChild(TFmxObject* AObject, int AIndex);
    static bool IsResizeTarget(TFmxObject* AObject);
    static void CollectTextDecorations(TControl* AControl, TControl* ARoot, TTextDecorations& ADecorations);
    static void MeasureControlText(TControl* AControl, TTextDecorations& ADecorations, TSizeF& ATextSize);
    bool GrowControlToText(TControl* AControl, const TTextDecorations& ADecorations, const TSizeF& ATextSize);
    bool FitComboBoxToItems(TComboBox* AComboBox);
    static TText* FindItemText(TControl* AItem);
    static TText* FindWidestItem(TComboBox* AComboBox, TSizeF& ASize);
    static void AddContentInsets(TComboBox* AComboBox, TTextDecorations& ADecorations);
    static void AddItemTextInsets(TText* AText, TTextDecorations& ADecorations);
    // Grows a container by its children's growth when their new extent still meets it.
    void GrowContainer(TControl* AControl, const TAutoSizeResult& ASub, bool ASuggest);
    void RepositionChildren(std::vector<TObjPosData>& AList, TAutoSizeResult& AResult);
    const TControlIniData* Record(TFmxObject* AObject) const;
    void AddRecord(TFmxObject* AObject, const TControlIniData& AData);
    // A freed object's record goes, so that a new object at its address starts without one.
    void FreeNotification(TObject* AObject) override;

    TFmxObject* FRootObject = nullptr;
    std::map<TFmxObject*, TControlIniData> FDictionary;
};
