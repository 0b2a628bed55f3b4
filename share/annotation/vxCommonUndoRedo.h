// Undo and redo stacks of operations with a bounded undo depth.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"

class TvxUndoableOperation : public TObject {
  public:
    ~TvxUndoableOperation() override = default;
    virtual void Undo() {}
    // Performs the operation again.
    virtual void Redo() {}
    virtual void GetOperationText(String& lText) { lText.clear(); }
    virtual void DoOperation() { Redo(); }
};

class TvxUndoManager : public TObject {
  public:
    explicit TvxUndoManager(bool lOwnsOperations) : FOwnsOperations(lOwnsOperations) {}
    ~TvxUndoManager() override { Reset(); }
    TvxUndoManager(const TvxUndoManager&) = delete;
    TvxUndoManager& operator=(const TvxUndoManager&) = delete;

    // Records an operation the caller has already performed; the redo side is dropped.
    void AddOperation(TvxUndoableOperation* lOperation);
    TvxUndoableOperation* Undo();
    TvxUndoableOperation* Redo();
    bool CanUndo() { return GetUndoOperation() != nullptr; }
    bool CanRedo() { return GetRedoOperation() != nullptr; }
    String GetUndoText();
    String GetRedoText();
    void Reset();
    int MaxUndoLevel() const { return FMaxUndoLevel; }
    // A new level empties both sides; a level below 1 is taken as 1.
    void SetMaxUndoLevel(int lValue);
    int UndoCount() const { return int(FUndoStack.size()); }
    int RedoCount() const { return int(FRedoStack.size()); }

  protected:
    virtual TvxUndoableOperation* GetUndoOperation() { return FUndoStack.empty() ? nullptr : FUndoStack.back(); }
    virtual TvxUndoableOperation* GetRedoOperation() { return FRedoStack.empty() ? nullptr : FRedoStack.back(); }
    void Free(TvxUndoableOperation* lOperation) {
        if (FOwnsOperations) delete lOperation;
    }
    static void Remove(std::vector<TvxUndoableOperation*>& lStack, TvxUndoableOperation* lOperation);

    bool FOwnsOperations;
    std::vector<TvxUndoableOperation*> FUndoStack; // the top is the last element
    std::vector<TvxUndoableOperation*> FRedoStack;
    int FMaxUndoLevel = 10;
};
