// The message body's rich editor: its content's byte form (a small HTML subset: text runs with font,
// size, colours, styles and links, line breaks, and pictures as data URIs), a paste that can keep the
// editor's own text format, links that stop being links once their text is no URL, and a focus border.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/fmx/FMX.RichMemo.h"

// The byte form is read only up to this size (a message's rich content travels within the message size
// limit, 5 MiB by default) and a picture only up to this side, so nothing large is allocated on a peer's
// word.
inline constexpr size_t cMaxRichContentBytes = 8u << 20;
inline constexpr int cMaxRichPictureSide = 4096;

// The runs as UTF-8 HTML of the subset: <span style>, <a href style>, <br>, <img src="data:...">.
TBytes RichRunsToHtml(const std::vector<TRichRun>& lRuns);
// Any HTML reduced to the subset: other tags are dropped (their text kept, but never that of script,
// style, head or title), links kept only for http, https and mailto, pictures only as PNG, JPEG, GIF or
// BMP data URIs. False (and no runs) for input over cMaxRichContentBytes.
bool RichRunsFromHtml(const TBytes& lHtml, std::vector<TRichRun>& lRuns);
// The runs as a standard RTF document (what saving and printing write): an empty family or a size of 0
// in a run stands for lFamily and lSize; text beyond ASCII goes as \u escapes, pictures as PNG.
std::string RichRunsToRtf(const std::vector<TRichRun>& lRuns, const String& lFamily, float lSize);
// A link the program opens: http, https or mailto.
bool IsOpenableLink(const String& lURL);

using TRichEditorLinkEvent = std::function<void(const String& lURL, const String& lText)>;

class TvxTMSRichEditor : public TRichMemo {
  public:
    explicit TvxTMSRichEditor(TComponent* AOwner = nullptr);

    TBytes GetContentAsRTEBytes() const { return ContentAsBytes(false); }
    // Adds the content after what the editor holds (callers clear first); false when the bytes are refused.
    bool SetContentAsRTEBytes(const TBytes& v);
    // The whole content as RTF.
    std::string ContentAsRTF() const;
    virtual TBytes ContentAsBytes(bool lSelectionOnly) const;

    bool GetAllowTextFormatChanges() const { return FAllowTextFormatChanges; }
    void SetAllowTextFormatChanges(bool v) { FAllowTextFormatChanges = v; }
    // The clipboard's HTML (reduced to the subset) or text at the caret; then the editor's own format
    // when format changes are not allowed; then OnPaste.
    void PasteFromClipboard();
    bool ClipboardHasContent() const;
    // "HTTP://" or "HTTPS://" anywhere (any case) and no blank at the end.
    static bool IsURL(const String& Value);
    // A text run with text, or a picture.
    bool HasContent() const;
    void DeleteLastCRLFElement();
    void AddContentFromRichEditor(const TvxTMSRichEditor& RichEditor);
    void ApplyOriginalTextFormat();
    void SetFontSize(float lSize) { SetSizeOfAll(lSize); }
    void SetFontName(const String& lFamily) { SetFamilyOfAll(lFamily); }
    void SetTextColor(TAlphaColor lColor) { SetColorOfAll(lColor); }
    void SetTextBkColor(TAlphaColor lColor) { SetBackgroundOfAll(lColor); }
    void SetFontStyle(TFontStyles lStyle) { SetStyleOfAll(lStyle); }
    void ResetScrollPosition();
    // The text without pictures, lines joined by CR LF.
    String GetPlainText() const;
    TAlphaColor GetBorderColor() const { return FBorderColor; }
    // The link under a text position, or empty.
    String LinkAt(int lPos) const { return FormatAt(lPos).Href; }

    TNotifyEvent OnPaste;
    // A double click on a link; unset: nothing opens.
    TRichEditorLinkEvent OnLinkClick;

  protected:
    bool HandleKey(Word Key, TShiftState Shift) override;
    void TextChanged(bool AByUser) override;
    void DoEnter() override;
    void DoExit() override;
    void DblClick() override;

  private:
    bool FAllowTextFormatChanges = true;
    int32_t FFontSize = 0;
    String FFamily;
    TAlphaColor FBkColor = 0;
    TAlphaColor FFontColor = 0;
    TFontStyles FFontStyle;
    TAlphaColor FBorderColor = 0;
    bool FCleaningLink = false;
};
