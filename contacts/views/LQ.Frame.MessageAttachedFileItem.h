// One attachment row of the compose and received-message windows: the icon of the file's type and its name.
#pragma once

#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiSelectableCell.h"
#include "platform/fmx/FMX.ListBox.h"

class TFrameMessageAttachedFileItem : public TvxMSCell {
  public:
    static constexpr float cHeight = 24;
    explicit TFrameMessageAttachedFileItem(TComponent* AOwner);
    String GetAttachedFileName() const { return LabelAttachedFileName->GetText(); }
    void SetAttachedFileName(const String& v) { LabelAttachedFileName->SetText(v); }
    TBitmap& GetAttachedIcon() { return ImageAttachedFileIcon->GetBitmap(); }
    void SetAttachedIcon(const TBitmap& v);

    TvxImage* ImageAttachedFileIcon = nullptr;
    TvxLabel* LabelAttachedFileName = nullptr;
};

// A new last row of the list for the file lFileName (its icon by the name alone; the file need not exist),
// keeping lTag in its tag string.
TListBoxItem* AddAttachedFileRow(TListBox& lList, const String& lFileName, const String& lTag);
// The row's cell, or null for a row without one.
TFrameMessageAttachedFileItem* AttachedFileCell(TListBoxItem* lRow);
