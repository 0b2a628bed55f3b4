// The read-only HTML viewer control: a scroll box that shows a formatted HTML text, scrolls with the keys
// and the wheel and follows same-document links. It works with no handler assigned.
#pragma once

#include <memory>

#include "controls/html/FMX.vxHtmlViewer.Container.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.StdCtrls.h"

class TvxHtmlDocumentView;

class TvxHtmlViewer : public TScrollBox {
  public:
    explicit TvxHtmlViewer(TComponent* AOwner = nullptr);
    ~TvxHtmlViewer() override;

    // Reads back exactly what was assigned. The same text again changes nothing; another text scrolls to
    // the top.
    const String& GetHtml() const { return FHtml; }
    void SetHtml(const String& AValue);
    TvxHtmlContainer& GetHtmlContainer() const { return *FHtmlContainer; }
    // The menu of the last right-button press on the document; nil before the first.
    ::TPopupMenu* GetContextMenu() const { return FContextMenu.get(); }

    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;
    // A press beside the document (the document view takes those on it) clears the selection.
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;

    TvxHtmlContainer::TvxHtmlLinkClickedEvent OnLinkClicked;
    TvxHtmlContainer::TvxHtmlErrorEvent OnError;
    TvxHtmlContainer::TvxHtmlStylesheetLoadEvent OnStylesheetLoad;
    TvxHtmlContainer::TvxHtmlImageLoadEvent OnImageLoad;

  protected:
    void DoRealign() override;

  private:
    friend class TvxHtmlDocumentView;
    // Lays the document out at the viewport's width and sizes the document view to it.
    void LayoutDocument();
    void ScrollToLocation(const TPoint& ALocation);
    // Open link and Copy link address over a link, Copy over a word, Select all; at the mouse.
    void PopupDocumentMenu(const TPointF& APoint);

    String FHtml;
    std::unique_ptr<TvxHtmlContainer> FHtmlContainer;
    std::unique_ptr<::TPopupMenu> FContextMenu;
    TvxHtmlDocumentView* FDocument = nullptr;
    // Text is measured on this canvas, which measures as the screen does.
    TBitmap FMeasure{1, 1};
    bool FLayingOut = false;
};
