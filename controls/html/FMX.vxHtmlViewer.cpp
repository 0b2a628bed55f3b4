/*
 * Connects a document container, which parses, lays out, paints and answers input, to a scroll
 * box. Assigned text goes to the container, then a realign lays it out at the viewport's width and
 * sizes a child view to the result, which gives the scroll box its range. That view passes mouse
 * input on in document coordinates and paints the part in sight. Requests come back through
 * callbacks set in the constructor, which realign, repaint, scroll or call the host's events. One
 * flag, shared by realigning and destruction, keeps a layout from starting inside another or
 * during teardown.
 */
#include "controls/html/FMX.vxHtmlViewer.h"

#include <cfloat>
#include <cmath>

#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Selection.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.SystemClipboard.h"

// The document inside the scroll box's content: its local coordinates are document coordinates, so the
// container paints without a scroll offset and the canvas moves with the content.
class TvxHtmlDocumentView : public TControl {
  public:
    // SetStored(false) keeps this internal child out of a streamed form; the hit test lets it take
    // presses before the scroll box behind it.
    explicit TvxHtmlDocumentView(TvxHtmlViewer& AViewer) : TControl(nullptr), FViewer(AViewer) {
        SetStored(false);
        SetHitTest(true);
    }

  protected:
    // Paints just the part in sight: with the page scrolled to 400 and a viewport 200 high, the
    // rectangle runs from 400 to 600 in document coordinates.
    void Paint() override {
        TCanvas* canvas = GetCanvas();
        if (!canvas) return;
        const TPointF position = FViewer.GetViewportPosition();
        const TSizeF size = FViewer.GetViewportSize();
        TvxHtmlContainer& container = FViewer.GetHtmlContainer();
        container.SetScrollOffset({0, 0});
        TCanvasSaveState* state = canvas->SaveState();
        try {
            container.PerformPaint(*canvas, TRectF(position, size.Width, size.Height));
        } catch (...) {
            // The canvas is shared with other controls, so its state must go back even when
            // painting fails.
            canvas->RestoreState(state);
            throw;
        }
        canvas->RestoreState(state);
    }
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        TControl::MouseDown(Button, Shift, X, Y);
        // Focus goes to the viewer, not to this view, because the scrolling keys are handled
        // there.
        FViewer.SetFocus();
        FLeftDown = Button == TMouseButton::mbLeft;
        const TPointF p{std::nearbyint(X), std::nearbyint(Y)};
        // The double press is tested before the button, so it reaches the double-click handler
        // whichever button made it.
        if (Shift.Contains(ssDouble))
            FViewer.GetHtmlContainer().HandleMouseDoubleClick(p);
        else
            FViewer.GetHtmlContainer().HandleMouseDown(p, Button);
        Repaint();
        // The menu comes last, so its Copy item sees the selection as the press left it.
        if (Button == TMouseButton::mbRight) FViewer.PopupDocumentMenu(p);
    }
    void MouseMove(TShiftState Shift, float X, float Y) override {
        TControl::MouseMove(Shift, X, Y);
        const TPointF p{std::nearbyint(X), std::nearbyint(Y)};
        TvxHtmlContainer& container = FViewer.GetHtmlContainer();
        container.HandleMouseMove(p, FLeftDown);
        // During a drag the selection may change with each move, so the view repaints and leaves
        // the cursor alone.
        if (FLeftDown) {
            Repaint();
            return;
        }
        // The hand over a link, the I-beam over text that can be selected.
        TCursor cursor = crDefault;
        // Links are tested first because a link's words are text too and would otherwise get the
        // I-beam.
        if (container.FindLinkAt(p)) {
            cursor = crHandPoint;
        } else if (container.GetSelectionHandler() && container.GetSelectionHandler()->IsTextAt(p)) {
            cursor = crIBeam;
        }
        SetCursor(cursor);
    }
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        TControl::MouseUp(Button, Shift, X, Y);
        // Cleared before the container gets the release: a link handler may raise from there, and
        // the drag must be over by then.
        FLeftDown = false;
        FViewer.GetHtmlContainer().HandleMouseUp({std::nearbyint(X), std::nearbyint(Y)}, Button);
        Repaint();
    }

  private:
    TvxHtmlViewer& FViewer;
    // Set by each press and cleared by the release of any button; a right press during a left drag
    // therefore ends the drag.
    bool FLeftDown = false;
};

namespace {

// Asks where to save an image, proposing the name and the extension of its address, and saves it in the
// format the chosen name's extension gives.
void SaveImageAs(const TBitmap& ABitmap, const String& ASrc) {
    // For "img/pic.JPG?w=80" the steps give "img/pic.JPG", then "pic.JPG", and the extension
    // "jpg". A name without a dot gets "png".
    String name = ASrc;
    // An address keeps its query and fragment out of the name.
    const size_t cut = name.find_first_of(u"?#");
    if (cut != String::npos && !StartsText(u"data:", name)) name.resize(cut);
    // A data address holds the picture itself and no name, so the dialog proposes "image" with the
    // extension png.
    if (StartsText(u"data:", name)) name.clear();
    const size_t slash = name.find_last_of(u"/\\");
    if (slash != String::npos) name = name.substr(slash + 1);
    const size_t dot = name.rfind(u'.');
    String ext = dot != String::npos ? LowerCase(name.substr(dot + 1)) : String();
    if (ext.empty()) ext = u"png";
    TSaveDialog dialog;
    dialog.DefaultExt = ext;
    dialog.FileName = name.empty() ? String(u"image") : name;
    dialog.Filter = u"Images|*.png;*.bmp;*.jpg";
    dialog.Options = TOpenOptions{ofHideReadOnly, ofOverwritePrompt, ofEnableSizing};
    if (!dialog.Execute()) return;
    // Raised inside a menu item's action, whose wrapper reports it as a context menu error.
    if (!ABitmap.SaveToFile(dialog.FileName)) throw Exception(u"The image could not be saved to " + dialog.FileName);
}

} // namespace

TvxHtmlViewer::TvxHtmlViewer(TComponent* AOwner)
    : TScrollBox(AOwner), FHtmlContainer(std::make_unique<TvxHtmlContainer>()) {
    SetStyleLookup(u"memostyle");
    SetCanFocus(true);
    // The view has no owner; its parent frees it. FDocument is set before SetParent because a
    // realign from there already uses it.
    FDocument = new TvxHtmlDocumentView(*this);
    FDocument->SetParent(this);
    TvxHtmlContainer& c = *FHtmlContainer;
    // The callbacks look the viewer's event up at call time, so a host may assign or replace its
    // handler whenever it likes.
    c.OnLinkClicked = [this](const String& ALink, const TvxSimpleCIStringDictionary& AAttributes, bool& AHandled) {
        if (OnLinkClicked) OnLinkClicked(ALink, AAttributes, AHandled);
    };
    c.OnError = [this](TvxHtmlErrorType AType, const std::exception* AException) {
        if (OnError) OnError(AType, AException);
    };
    c.OnStylesheetLoad = [this](const String& ASrc, const TvxSimpleCIStringDictionary& AAttributes,
                                TvxStylesheetAnswer& AAnswer) {
        if (OnStylesheetLoad) OnStylesheetLoad(ASrc, AAttributes, AAnswer);
    };
    c.OnImageLoad = [this](const String& ASrc, const TvxSimpleCIStringDictionary& AAttributes, bool& AHandled,
                           const TvxHtmlImageLoadCallback& ACallback) {
        if (OnImageLoad) OnImageLoad(ASrc, AAttributes, AHandled, ACallback);
    };
    c.OnRefresh = [this](bool ALayout) {
        if (ALayout)
            Realign();
        else
            Repaint();
    };
    c.OnScrollChange = [this](const TPoint& ALocation) { ScrollToLocation(ALocation); };
}

TvxHtmlViewer::~TvxHtmlViewer() {
    // The menu leaves the viewer while every member still lives, and no layout runs for it.
    FLayingOut = true;
    FContextMenu.reset();
}

// Builds a new menu for each press from the word and the link at the point. Each group of items
// ends with a separator, and a trailing one is removed before the menu opens.
void TvxHtmlViewer::PopupDocumentMenu(const TPointF& APoint) {
    TvxHtmlContainer& c = *FHtmlContainer;
    TvxSelectionHandler* selection = c.GetSelectionHandler();
    std::shared_ptr<IFMXMouseService> mouse = MouseService();
    if (!selection || !mouse) return;
    try {
        const IvxCssRect word = selection->FindWordAt(APoint);
        TvxCssBox* link = c.FindLinkAt(APoint);
        const String href = link ? link->GetHrefLink() : String();
        const bool selectable = c.GetIsSelectionEnabled();
        // Replaces the menu of the press before. The new one is kept after closing, so
        // GetContextMenu still returns it.
        FContextMenu = std::make_unique<::TPopupMenu>(nullptr);
        FContextMenu->SetParent(this);
        auto add = [&](const String& AText, bool AEnabled, std::function<void()> AAction) {
            auto* item = new ::TMenuItem(nullptr);
            item->SetText(AText);
            item->SetEnabled(AEnabled);
            if (AAction) {
                item->OnClick = [this, action = std::move(AAction)](TObject*) {
                    try {
                        // A link handler's failure must reach the application as its own
                        // exception; other failures end in the error event.
                        action();
                    } catch (const EvxHtmlLinkClickedException&) {
                        throw;
                    } catch (const std::exception& e) {
                        FHtmlContainer->ReportError(TvxHtmlErrorType::ContextMenu, &e);
                    }
                };
            }
            item->SetParent(FContextMenu.get());
        };
        if (word && link) {
            add(u"Open link", !href.empty(), [this, link] { FHtmlContainer->ClickLink(link); });
            if (selectable) add(u"Copy link address", !href.empty(), [href] { SysClipboardSetText(href); });
            add(cMenuSeparatorText, true, nullptr);
        }
        if (word && word->GetIsImage()) {
            auto* box = dynamic_cast<TvxCssBoxImage*>(word->GetOwnerBox());
            const IvxHtmlImagePtr image = word->GetImage();
            // The save and copy actions dereference the image unchecked, which holds because a
            // missing or empty bitmap disables their items.
            const bool has = image && image->GetBitmap() && !image->GetBitmap()->IsEmpty();
            const String src = box ? box->GetAttribute(u"src") : String();
            add(u"Save image as...", has, [image, src] { SaveImageAs(*image->GetBitmap(), src); });
            if (selectable) {
                add(u"Copy image URL", !src.empty(), [src] { SysClipboardSetText(src); });
                add(u"Copy image", has, [image] { SysClipboardSetImage(*image->GetBitmap()); });
            }
            add(cMenuSeparatorText, true, nullptr);
        }
        if (word && selectable) add(u"Copy", word->GetSelected(), [selection] { selection->CopySelectedHtml(); });
        if (selectable)
            add(u"Select all", true, [this, selection] {
                selection->SelectAll();
                FDocument->Repaint();
            });
        const int count = FContextMenu->GetItemsCount();
        // With selection switched off, a press on a link leaves "Open link" and a separator; the
        // separator goes.
        if (count > 0 && FContextMenu->GetItem(count - 1)->GetText() == cMenuSeparatorText)
            delete FContextMenu->GetItem(count - 1);
        if (FContextMenu->GetItemsCount() == 0) return;
        FContextMenu->PopupComponent = this;
        // Popup wants screen coordinates, while APoint is a document point.
        const TPointF at = mouse->GetMousePos();
        FContextMenu->Popup(std::nearbyint(at.X), std::nearbyint(at.Y));
        // A press on a word outside the selection clears the selection.
        if (!word || !word->GetSelected()) selection->ClearSelection();
        FDocument->Repaint();
    } catch (const EvxHtmlLinkClickedException&) {
        throw;
    } catch (const std::exception& e) {
        c.ReportError(TvxHtmlErrorType::ContextMenu, &e);
    }
}

void TvxHtmlViewer::SetHtml(const String& AValue) {
    if (AValue == FHtml) return;
    FHtml = AValue;
    // The vertical position returns to the top before the new text arrives; the horizontal one is
    // kept.
    SetViewportPosition({GetViewportPosition().X, 0});
    FHtmlContainer->SetHtml(AValue);
    Realign();
    Repaint();
}

void TvxHtmlViewer::LayoutDocument() {
    // A viewport 300 wide lays out at 297. The result is kept from going negative, and a limit of
    // 0 means the natural width.
    const float width = GetViewportSize().Width - 3;
    FHtmlContainer->SetMaxSize({std::max(width, 0.0f), 0});
    FHtmlContainer->PerformLayout(&FMeasure.Canvas());
    // Without a root there is no document, so the view shrinks to nothing and leaves no range to
    // scroll.
    const TSizeF size = FHtmlContainer->GetRoot() ? FHtmlContainer->GetActualSize() : TSizeF{0, 0};
    FDocument->SetBounds(0, 0, std::ceil(size.Width), std::ceil(size.Height));
}

void TvxHtmlViewer::DoRealign() {
    // Sizing the view makes its parent realign, which arrives here again; the nested call arranges
    // the scroll box without another document layout.
    if (FLayingOut || !FDocument) {
        TScrollBox::DoRealign();
        return;
    }
    FLayingOut = true;
    try {
        // A scroll bar that comes or goes changes the width the document has: lay out once more then.
        for (int round = 0; round < 2; ++round) {
            // If a bar 16 wide appears in a viewport of 300, the first round lays out at 297 and
            // the second at 281. Two rounds are the limit, so a bar that comes and goes cannot
            // loop forever.
            const float before = GetViewportSize().Width;
            LayoutDocument();
            TScrollBox::DoRealign();
            if (GetViewportSize().Width == before) break;
        }
    } catch (...) {
        // Left set, the flag would make later realigns skip the document.
        FLayingOut = false;
        throw;
    }
    FLayingOut = false;
}

void TvxHtmlViewer::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    TScrollBox::KeyDown(Key, KeyChar, Shift);
    FHtmlContainer->HandleKeyDown(Key, Shift);
    if (Key == 65 || Key == 67) FDocument->Repaint();
    // Positive means towards the top, and the sign is turned at the call: vkNext gives -400, which
    // moves the viewport down by 400.
    float delta = 0;
    switch (Key) {
    case vkPrior:
        delta = 400;
        break;
    case vkNext:
        delta = -400;
        break;
    case vkUp:
        delta = 70;
        break;
    case vkDown:
        delta = -70;
        break;
    case vkHome:
        // Larger than any page; the scroll box stops at its own limit.
        delta = FLT_MAX;
        break;
    case vkEnd:
        delta = -FLT_MAX;
        break;
    default:
        return;
    }
    ScrollBy(0, -delta);
}

void TvxHtmlViewer::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TScrollBox::MouseDown(Button, Shift, X, Y);
    // Adds the scroll position to get a document point: a press at 150 with the page scrolled to
    // 400 is at 550.
    const TPointF p{std::nearbyint(X + GetViewportPosition().X), std::nearbyint(Y + GetViewportPosition().Y)};
    FHtmlContainer->HandleMouseDown(p, Button);
    FDocument->Repaint();
}

void TvxHtmlViewer::ScrollToLocation(const TPoint& ALocation) {
    // A location too near the page's end stops at the last scroll position instead of reaching the
    // top of the viewport.
    SetViewportPosition({float(ALocation.X), float(ALocation.Y)});
}
