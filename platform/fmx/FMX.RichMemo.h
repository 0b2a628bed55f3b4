// A memo whose text carries formats: each run of text has its font, colours, styles and an optional link,
// and a picture may stand in the text. The program reads and writes the content as runs; what the runs
// become in a file or a message is the caller's business.
#pragma once

#include <memory>
#include <vector>

#include "platform/fmx/FMX.Memo.h"

// The format of a run; an empty family, a size of 0 and a colour of 0 mean the memo's own.
struct TRichTextFormat {
    String Family;
    float Size = 0;
    TAlphaColor Color = 0;
    TAlphaColor Background = 0;
    TFontStyles Style;
    String Href;
    bool operator==(const TRichTextFormat&) const = default;
};

// Text (no line breaks inside), a line break, or a picture.
struct TRichRun {
    enum TKind : uint8_t { rkText, rkBreak, rkPicture };
    TKind Kind = rkText;
    String Text;
    TRichTextFormat Format;
    std::shared_ptr<TBitmap> Picture;
};

class TRichMemo : public TCustomMemo {
  public:
    explicit TRichMemo(TComponent* AOwner = nullptr);
    ~TRichMemo() override;
    // The whole content, or only the selection's.
    std::vector<TRichRun> GetRuns(bool lSelectionOnly) const;
    // Adds the runs after the content.
    void AppendRuns(const std::vector<TRichRun>& lRuns);
    // Replaces the selection (or inserts at the caret) with the runs, as the user's edit (not when read-only).
    void InsertRuns(const std::vector<TRichRun>& lRuns);
    // Sets one attribute on every run of the content.
    void SetFamilyOfAll(const String& lFamily);
    void SetSizeOfAll(float lSize);
    void SetColorOfAll(TAlphaColor lColor);
    void SetBackgroundOfAll(TAlphaColor lColor);
    void SetStyleOfAll(TFontStyles lStyle);
    // The format at a text position (of the character after it).
    TRichTextFormat FormatAt(int lPos) const;
    // Removes the link of the characters from..to.
    void RemoveLink(int lFrom, int lTo);
    // Everything goes, text and pictures.
    void ClearContent();
    int PictureCount() const;
    // Prints the content on the program's printer (Printer()), laid out to the page with its formats and
    // pictures and broken into pages; false when there is no printer to print on.
    bool PrintContent(const String& lTitle) const;
};
