// The task-dialog form (one task panel on a light background) and the dialog functions that fill one,
// show it modally and answer what the user chose. Main thread only.
#pragma once

#include <vector>

#include "controls/FMX.vxTaskControls.h"

class TvxTaskForm : public TForm {
  public:
    explicit TvxTaskForm(TComponent* AOwner = nullptr);
    TvxTaskPanel& GetTaskPanel() { return *FTaskPanel; }
    TRectangle& GetRectangleBackground() { return *FRectangleBackground; }
    TModalResult Execute() { return ShowModal(); }
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;

  private:
    TRectangle* FRectangleBackground;
    TvxTaskPanel* FTaskPanel;
};

// The shown text and the link target of a text with one "<a href=...>...</a>" tag.
struct TvxLinkText {
    String Text;
    String Target;
};
TvxLinkText ParseLinkText(const String& lText);
// A link label at the top of the panel's container; a click on a label with a target runs lOnClick
// (the label is the sender, its TagString the target). Room for it is made in the container.
TLabel* AddLinkLabel(TvxTaskPanel& lPanel, const String& lText, TNotifyEvent lOnClick);
// Opens a link label's target with the desktop's handler.
void OpenLinkLabel(TObject* lSender);

int TaskMessageDlgEx(TvxTaskIconType lIconType, const String& lInstruction, const String& lText,
                     const std::vector<String>& lRadioCaptions, int& lRadioIndex, const String& lExpandedText,
                     const String& lVerificationText, bool& lVerificationChecked, const String& lFooterText,
                     const std::vector<String>& lCustomCaptions, TvxTaskButtons lCommonButtons, int lPosition,
                     TComponent* lOwner, const String& lLinkText, int lIgnored = 0);
int TaskMessageDlg(TvxTaskIconType lIconType, const String& lInstruction, const String& lText,
                   const std::vector<String>& lCustomCaptions, TvxTaskButtons lCommonButtons, int lPosition,
                   TComponent* lOwner, int lIgnored = 0);
int TaskMessageDlg(TvxTaskIconType lIconType, const String& lInstruction, const String& lText,
                   const std::vector<String>& lCustomCaptions, int lIgnoredIndex, TvxTaskButtons lCommonButtons,
                   int lPosition, TComponent* lOwner, int lIgnored);
int TaskMessageDlgWithVerification(TvxTaskIconType lIconType, const String& lInstruction, const String& lText,
                                   const String& lVerificationText, bool& lVerificationChecked,
                                   const std::vector<String>& lCustomCaptions, TvxTaskButtons lCommonButtons,
                                   int lPosition, TComponent* lOwner);
