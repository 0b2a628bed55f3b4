// One handout in the handouts panel: the file's icon, its name and a button that opens the row's menu.
#pragma once

#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "controls/FMX.vxMultiSelectableCell.h"
#include "platform/fmx/FMX.Objects.h"

using TFrameFilesRowMoreEvent = TDelegate<void(TObject* Sender, const String& lFileDN)>;

class TFrameFilesRow : public TvxMSCell {
  public:
    explicit TFrameFilesRow(TComponent* AOwner);

    // The handout's file DN (the row's tag string) and its shown name (the row's text).
    const String& GetFileDN() const { return GetTagString(); }
    void SetFile(const String& lFileDN, const String& lFileName);
    const String& GetText() const { return FText; }

    TFrameFilesRowMoreEvent OnClickMore;

    TImage* ImageIcon = nullptr;
    TvxLabel* LabelName = nullptr;
    TvxMultiImageButton* ButtonMore = nullptr;

  private:
    void ButtonMoreMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    String FText;
};
