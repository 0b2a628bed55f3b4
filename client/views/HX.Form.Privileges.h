// The dialog in which a host grants or withdraws one attendee's privileges with fourteen boxes in five
// sections; OK writes every box, Cancel nothing. Main thread only.
#pragma once

#include <array>

#include "client/logic/HX.View.Privileges.h"
#include "client/model/HX.Privileges.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFrame2ButtonsFooter;

class TFormPrivileges : public TForm, public IViewPrivileges, public IvxGetText {
  public:
    explicit TFormPrivileges(TComponent* AOwner);
    ~TFormPrivileges() override;
    TFormPrivileges(const TFormPrivileges&) = delete;
    TFormPrivileges& operator=(const TFormPrivileges&) = delete;

    // IViewPrivileges
    void ShowPrivileges() override;
    void UpdatePrivileges(const String& lUserDN) override;
    void SetUserDN(const String& lUserDN) override;
    void Release() override { TForm::Release(); }

    void OnChangeLanguage(TObject*) override {}

    const String& GetUserDN() const { return FUserDN; }
    TvxCheckBox& CheckBox(TPrivilegeBoxIndex lIndex) { return *FCheckBoxes[lIndex]; }
    TFrame2ButtonsFooter& GetFooter() { return *Frame2ButtonsFooter; }

  private:
    void BuildControls();
    TPrivilegeBoxStates States() const;
    void Apply(const TPrivilegeBoxStates& lStates);
    void CheckBoxSyncViewChange(TObject* Sender);
    void CheckBoxViewAnyPageChange(TObject* Sender);
    void Frame2ButtonsFooterButtonOKClick(TObject* Sender);
    void Frame2ButtonsFooterButtonCancelClick(TObject* Sender);

    String FUserDN;
    std::array<TvxCheckBox*, cPrivilegeBoxCount> FCheckBoxes{};
    TFrame2ButtonsFooter* Frame2ButtonsFooter = nullptr;
    // While the boxes are set from the privileges, their change handlers stay quiet.
    bool FApplying = false;
};
