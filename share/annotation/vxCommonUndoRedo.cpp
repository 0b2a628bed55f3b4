/*
 * Keeps operations on two stacks, with the top at the end of each. Undo takes an operation off one
 * stack, reverses it and puts it on the other, and Redo goes the opposite way. Discarded
 * operations go through Free, which deletes them only when the manager owns them.
 */
#include "share/annotation/vxCommonUndoRedo.h"

#include <algorithm>

void TvxUndoManager::Remove(std::vector<TvxUndoableOperation*>& lStack, TvxUndoableOperation* lOperation) {
    const auto it = std::find(lStack.begin(), lStack.end(), lOperation);
    if (it != lStack.end()) lStack.erase(it);
}

void TvxUndoManager::AddOperation(TvxUndoableOperation* lOperation) {
    // At the default depth of 10, storing an eleventh operation first drops the oldest, at the
    // front.
    if (!FUndoStack.empty() && int(FUndoStack.size()) >= FMaxUndoLevel) {
        TvxUndoableOperation* oldest = FUndoStack.front();
        FUndoStack.erase(FUndoStack.begin());
        Free(oldest);
    }
    FUndoStack.push_back(lOperation);
    std::vector<TvxUndoableOperation*> redo;
    // Swapped out first, so FRedoStack is already empty while the operations are freed.
    redo.swap(FRedoStack);
    for (TvxUndoableOperation* op : redo)
        Free(op);
}

TvxUndoableOperation* TvxUndoManager::Undo() {
    TvxUndoableOperation* op = GetUndoOperation();
    if (!op) return nullptr;
    // GetUndoOperation is virtual and may pick one below the top, so the operation is searched
    // for, not popped.
    Remove(FUndoStack, op);
    op->Undo();
    FRedoStack.push_back(op);
    return op;
}

TvxUndoableOperation* TvxUndoManager::Redo() {
    TvxUndoableOperation* op = GetRedoOperation();
    if (!op) return nullptr;
    Remove(FRedoStack, op);
    op->Redo();
    FUndoStack.push_back(op);
    return op;
}

String TvxUndoManager::GetUndoText() {
    String text;
    if (TvxUndoableOperation* op = GetUndoOperation()) op->GetOperationText(text);
    return text;
}

String TvxUndoManager::GetRedoText() {
    String text;
    if (TvxUndoableOperation* op = GetRedoOperation()) op->GetOperationText(text);
    return text;
}

void TvxUndoManager::Reset() {
    std::vector<TvxUndoableOperation*> undo, redo;
    undo.swap(FUndoStack);
    redo.swap(FRedoStack);
    for (TvxUndoableOperation* op : undo)
        Free(op);
    for (TvxUndoableOperation* op : redo)
        Free(op);
}

void TvxUndoManager::SetMaxUndoLevel(int lValue) {
    lValue = std::max(lValue, 1);
    if (lValue == FMaxUndoLevel) return;
    Reset();
    FMaxUndoLevel = lValue;
}
