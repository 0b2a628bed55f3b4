// The body that the join window and the proxy credentials prompt share: a header with an icon and a title, a row
// of buttons at the bottom with OK and Cancel at its right, and a white client area with an instruction over two
// labelled boxes, the second one for a password.
#pragma once

#include "controls/FMX.vxControls.h"

// The sizes in which the two windows differ.
struct TCredentialsLook {
    float HeaderPaddingTop = 12;
    float IconWidth = 32;
    float TitleMargin = 10;
    float ButtonWidth = 80;
    float InstructionHeight = 26;
    float NameLabelMargin = 8;
};

// A fixed-size dialog kept above the other windows, centred on the screen.
void SetUpCredentialsForm(TForm& lForm, const char16_t* lName, const String& lCaption, int lClientWidth,
                          int lClientHeight);

struct TCredentialsHeader {
    TvxLayout* Layout = nullptr;
    TvxImage* Icon = nullptr;
    TvxLabel* Title = nullptr;
    TvxLayout* LayoutButtons = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;
};
// The header and the row of buttons, before the client area: a form may add to the row first.
TCredentialsHeader MakeCredentialsHeader(TForm& lForm, const TCredentialsLook& lLook, const String& lTitle);

struct TCredentialsBoxes {
    TvxRectangle* Client = nullptr;
    TvxLabel* Instruction = nullptr;
    TvxLabel* LabelName = nullptr;
    TvxEdit* EditName = nullptr;
    TvxLabel* LabelPassword = nullptr;
    TvxEdit* EditPassword = nullptr;
};
// The client area, its first box named by lNameLabel and lNameEdit and captioned lNameCaption.
TCredentialsBoxes MakeCredentialsBoxes(TForm& lForm, const TCredentialsLook& lLook, const String& lInstruction,
                                       const char16_t* lNameLabel, const char16_t* lNameEdit,
                                       const String& lNameCaption);
