// The join window: asks for a meeting id and its password when the program was started without a join link.
#pragma once

#include <functional>

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"

class TFormJoin : public TForm, public IvxGetText {
  public:
    explicit TFormJoin(TComponent* AOwner);
    ~TFormJoin() override;
    TFormJoin(const TFormJoin&) = delete;
    TFormJoin& operator=(const TFormJoin&) = delete;

    void OnChangeLanguage(TObject* Sender) override {}

    TvxEdit& GetEditId() { return *EditId; }
    TvxEdit& GetEditPassword() { return *EditPassword; }
    TvxButton& GetButtonOK() { return *ButtonOK; }
    TvxButton& GetButtonCancel() { return *ButtonCancel; }

  private:
    void BuildControls();

    TvxLayout* LayoutHeader = nullptr;
    TvxImage* ImageIcon = nullptr;
    TvxLabel* LabelHeader = nullptr;
    TvxRectangle* RectangleClient = nullptr;
    TvxLabel* LabelInstruction = nullptr;
    TvxLabel* LabelID = nullptr;
    TvxEdit* EditId = nullptr;
    TvxLabel* LabelPassword = nullptr;
    TvxEdit* EditPassword = nullptr;
    TvxLayout* LayoutButtons = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;
};

// Answers the join window in place of a user while set: it gets the window before it would show and returns
// its modal result, and the window never shows. For runs without anyone at the screen (the test binaries);
// null shows the window modally again. Main thread only.
using TFormJoinAnswer = std::function<TModalResult(TFormJoin& lForm)>;
void SetFormJoinAnswer(TFormJoinAnswer lAnswer);
// The answer set, or the window shown modally.
TModalResult ExecuteFormJoin(TFormJoin& lForm);
