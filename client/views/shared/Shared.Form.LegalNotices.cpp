// The legal notices window.
#include "client/views/shared/Shared.Form.LegalNotices.h"

#include "client/views/shared/Shared.Form.About.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

namespace {

// Adjacent literals are joined into one paragraph, so each piece but the last has to keep its
// trailing space; the memo's word wrap breaks the lines.
const char16_t* const cPdfLibraryNotice =
    u"This program uses MuPDF, Copyright (C) 2006-2023 Artifex Software, Inc. MuPDF is free software: you can "
    u"redistribute it and/or modify it under the terms of the GNU Affero General Public License as published by "
    u"the Free Software Foundation, either version 3 of the License, or (at your option) any later version.";

} // namespace

TFormLegalNotices::TFormLegalNotices(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormLegalNotices");
    SetCaption(u"Legal Notices");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetClientWidth(571);
    SetClientHeight(310);
    MemoNotices = new TvxMemo(this);
    MemoNotices->SetName(u"MemoNotices");
    MemoNotices->SetAlign(TAlignLayout::Top);
    MemoNotices->SetHeight(241);
    MemoNotices->GetMargins().SetRect({16, 16, 16, 0});
    MemoNotices->SetReadOnly(true);
    MemoNotices->SetWordWrap(true);
    MemoNotices->SetParent(this);
    auto* bar = new TvxLayout(this);
    bar->SetName(u"LayoutButtons");
    bar->SetAlign(TAlignLayout::Bottom);
    bar->SetHeight(54);
    bar->GetPadding().SetRect({16, 0, 16, 0});
    bar->SetParent(this);
    ButtonClose = new TvxButton(this);
    ButtonClose->SetName(u"ButtonClose");
    ButtonClose->SetText(u"Close");
    ButtonClose->SetAlign(TAlignLayout::Right);
    ButtonClose->SetWidth(80);
    // The bar is 54 high, so margins of 16 above and below leave the button 54 - 16 - 16 = 22.
    ButtonClose->GetMargins().SetRect({0, 16, 0, 16});
    // In a form shown modally this result closes it, so the button needs no OnClick handler.
    ButtonClose->ModalResult = mrOk;
    ButtonClose->SetParent(bar);
    ButtonCopy = new TvxButton(this);
    ButtonCopy->SetName(u"ButtonCopy");
    ButtonCopy->SetText(u"Copy");
    ButtonCopy->SetAlign(TAlignLayout::Right);
    ButtonCopy->SetWidth(80);
    ButtonCopy->GetMargins().SetRect({0, 16, 8, 16});
    ButtonCopy->SetParent(bar);
    ButtonCopy->OnClick = MakeMethod(this, &TFormLegalNotices::ButtonCopyClick);
    // FormCreate writes to MemoNotices without a null check, so the call has to come after the
    // memo is made.
    FormCreate();
    UILanguage().RegisterComponent(this, true);
}

TFormLegalNotices::~TFormLegalNotices() {
    // Pairs with RegisterComponent at the end of the constructor; a form registered there has to
    // be taken off before it is gone.
    UILanguage().UnregisterComponent(this);
}

void TFormLegalNotices::FormCreate() {
    Guarded(this, u"FormCreate", [&] {
        TStrings& lines = MemoNotices->GetLines();
        lines.BeginUpdate();
        lines.Clear();
        lines.Add(ProgramCopyrightText());
        lines.Add(String());
        lines.Add(cPdfLibraryNotice);
        lines.EndUpdate();
        MemoNotices->SetCaretPosition({0, 0});
    });
}

void TFormLegalNotices::ButtonCopyClick(TObject*) {
    Guarded(this, u"ButtonCopyClick", [&] {
        // The copy goes through the memo's selection: whatever the user had selected is replaced
        // by the whole text, and afterwards the selection is emptied at position 0.
        MemoNotices->SelectAll();
        MemoNotices->CopyToClipboard();
        MemoNotices->SetSelStart(0);
        MemoNotices->SetSelLength(0);
    });
}
