// For tests: live shares and a share annotator that do nothing and answer neutrally, for a test's fake to
// derive from and override only what it records or answers.
#pragma once

#include "conference/vxShares.h"

namespace vxtest {

class TNullLiveShares : public IvxLiveShares {
  public:
    void UpdateActiveShare() override {}
    void Delete(const String&) override {}
    void RequestSend(bool) override {}
    void InvalidateAnnotationMode() override {}
    void ValidateAnnotationMode() override {}
    void PutAnnotatorsInViewMode() override {}
};

class TNullShareAnnotator : public IvxShareAnnotator {
  public:
    void NewDocument(int32_t) override {}
    void NewDocument(int32_t, int32_t, int32_t) override {}
    TvxRectF SetAnnotations(const TBytes&) override { return {}; }
    bool GetEditMode() override { return false; }
    void ResizeDocument(int32_t, int32_t) override {}
    void Draw(TvxBitmap&, float, float, const TRect&) override {}
    void Print(int32_t, TvxAnnotationCanvas&) override {}
    TBytes GetAnnotations() override { return {}; }
    bool HasAnnotations(int32_t) override { return false; }
    void DeleteUser(int32_t) override {}
    void ChangeView(float, float) override {}
    void ClearPage(int32_t) override {}
    int32_t GetActivePage() override { return 0; }
    void SetActivePage(int32_t) override {}
};

} // namespace vxtest
