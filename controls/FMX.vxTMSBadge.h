// The count badge (unread chats, people waiting): round for one digit, stretched for longer texts.
#pragma once

#include "platform/fmx/FMX.TMSControls.h"

class TvxTMSBadge : public TTMSFMXBaseControl {
  public:
    explicit TvxTMSBadge(TComponent* AOwner = nullptr);
    const String& GetText() const { return FText; }
    void SetText(const String& v);
    // Sizes the badge to its text.
    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);
    String GetVersion() const { return u"1.5.0.0"; }
    void SetVersion(const String&) {}
    // The style's body ("badge") and text ("text"); null before the style is applied.
    TControl* GetContent() const;
    TText* GetTextObject() const;

  protected:
    void ApplyStyle() override;
    // The size the text needs in the style's text object's font and wrapping.
    virtual TSizeF MeasureText(const TText& AText) const;

  private:
    void UpdateBadge();
    String FText;
    bool FAutoSize = true;
};
