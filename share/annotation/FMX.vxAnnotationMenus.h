// The outline, fill and font settings frames that the annotation tool bar's Style button shows: colour boxes, the
// outline width and the font size. Each shows the style forced on it (the selection's) or the annotator's
// current one, and sends a change to the selection and the annotator. Main thread only.
#pragma once

#include <vector>

#include "controls/FMX.vxColors.h"
#include "platform/fmx/FMX.ListBox.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "share/annotation/vxAnnotator.h"

// What the three frames share: the title, the annotator and the guard against their own updates.
class TFrameAnnotationSettings : public TLayout {
  public:
    static constexpr float cWidth = 200;
    TFrameAnnotationSettings(TComponent* AOwner, const String& lName, const String& lTitle, float lHeight);
    TvxAnnotator* GetAnnotator() const { return FAnnotator; }
    void SetAnnotator(TvxAnnotator* lAnnotator);
    // Reads the style shown again (the forced one, else the annotator's current one for its mode).
    virtual void Refresh() = 0;
    // Closes the frame's drop-downs.
    virtual void Close() = 0;

    TLabel* LabelTitle = nullptr;

  protected:
    // A row below the title: its caption and the control.
    template <class T> T* AddRow(const String& lName, const String& lCaption, float lTop);
    // Several shapes get a value even where it equals the shown one: it is theirs only in part.
    bool ManyShapes() const { return FAnnotator && FAnnotator->GetSelectionCount() > 1; }

    TvxAnnotator* FAnnotator = nullptr;
    bool FUpdating = false;
};

class TFrameAnnotationStrokeSettings : public TFrameAnnotationSettings {
  public:
    explicit TFrameAnnotationStrokeSettings(TComponent* AOwner = nullptr);
    void ForceApplyStyle(const PvxAnnotationPen& lStyle);
    void Refresh() override;
    void Close() override;
    TAlphaColor GetStrokeColor() const { return FStyle ? FStyle->GetColor() : 0; }
    int32_t GetStrokeWidth() const { return FStyle ? int32_t(FStyle->GetWidth()) : 0; }
    // The widths the list offers, in its order.
    const std::vector<int32_t>& GetWidths() const { return FWidths; }

    TvxComboColorBox* ComboColorBoxStrokeColor = nullptr;
    TComboBox* ComboBoxStrokeWidth = nullptr;

  private:
    void Apply();
    PvxAnnotationPen FStyle, FForced;
    std::vector<int32_t> FWidths;
};

class TFrameAnnotationFillSetting : public TFrameAnnotationSettings {
  public:
    explicit TFrameAnnotationFillSetting(TComponent* AOwner = nullptr);
    void ForceApplyStyle(const PvxAnnotationBrush& lStyle);
    void Refresh() override;
    void Close() override;
    // 0 for a clear brush.
    TAlphaColor GetColor() const;

    TvxComboColorBox* ComboColorBoxFill = nullptr;

  private:
    PvxAnnotationBrush FStyle, FForced;
};

class TFrameAnnotationFontSettings : public TFrameAnnotationSettings {
  public:
    explicit TFrameAnnotationFontSettings(TComponent* AOwner = nullptr);
    void ForceApplyStyle(const PvxAnnotationTextFont& lStyle);
    void Refresh() override;
    void Close() override;
    TAlphaColor GetColor() const { return FFormat ? FFormat->GetColor() : 0; }
    float GetSize() const { return FFormat ? FFormat->GetSize() : 0; }

    TvxComboColorBox* ComboColorBoxFontColor = nullptr;
    TComboBox* ComboBoxFontSize = nullptr;

  private:
    void Apply(bool lSetFontStyle);
    PvxAnnotationTextFont FFormat, FForced;
};
