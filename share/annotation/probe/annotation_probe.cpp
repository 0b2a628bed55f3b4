// Two participants of one meeting on an in-process meeting server, each with a window showing page 1 of Bob's
// document share: "Share view A" (Ada's, with an Annotate button that opens the overlay and the tool bar over
// it) and "Share view B" (Bob's, with its annotations drawn into the page and a Save PDF button). It prints
// "ready", the views' screen rectangles, "clicked-view-a x y" for every press that reaches Ada's view,
// "b-shapes n" whenever Bob's page 1 changes its count of shapes and "saved" after Bob's save. Arguments: the
// stop file, the PDF to share, the file Bob saves to. It ends when the stop file appears, or after 300 s.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "share/annotation/FMX.frmAnnotationTool.h"
#include "share/annotation/FMX.vxAnnotationOverlay.h"
#include "share/annotation/vxAnnotator.h"
#include "testing/meeting_server/vxMeetingServer.h"

// LeakSanitizer looks this function up by its C name. A leak whose allocation stack passes through
// either library is left out of its report, so what the report still lists was allocated
// elsewhere.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

namespace {

// The paint box, the page bitmap, the announced share size and the pointer mapping all use this
// one size, which keeps a view pixel equal to a page pixel.
constexpr int cViewWidth = 480, cViewHeight = 360;
const String cDoc = u"doc";

// The flush matters when stdout is a pipe: a buffered line would otherwise stay in the process
// while a reader waits for it.
void Say(const std::string& lLine) {
    std::printf("%s\n", lLine.c_str());
    std::fflush(stdout);
}

// One participant: an engine and the flags its callbacks set, which main polls through WaitFor.
// The callbacks capture this, so a peer has to stay at its address for as long as the engine
// lives.
struct TPeer {
    explicit TPeer(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN);
        Engine->GetShares().SetAnnotatorMaker(AnnotatorMaker());
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        // Asking for the document as soon as its share is announced is what starts the download;
        // its end then sets HasDocument.
        Engine->OnShareAdd = [this](TObject*, const String& lDN, bool, TCSAction) {
            if (lDN == cDoc) Engine->GetShareDocument(lDN);
        };
        Engine->OnDocumentDownloadEnd = [this](TObject*, const String& lDN) { HasDocument = lDN == cDoc; };
    }
    // Null while there is no annotator for the document or when it is of another class. main waits
    // until both peers have one before it builds the views.
    TvxAnnotator* Annotator() { return dynamic_cast<TvxAnnotator*>(Engine->GetShares().GetAnnotator(cDoc)); }
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    bool Connected = false, Entered = false, HasDocument = false;
};

// The page as a share view shows it, the annotations drawn in unless the overlay shows them itself.
class TShareView : public TForm {
  public:
    TShareView(TPeer& lPeer, const String& lCaption, int lLeft) : TForm(nullptr), FPeer(lPeer) {
        SetCaption(lCaption);
        SetPosition(TFormPosition::Designed);
        // The extra 32 units hold the button below the page: it starts at 364 and ends at 388,
        // within the 392 of the form.
        SetBounds(lLeft, 60, cViewWidth, cViewHeight + 32);
        PaintBox = new TPaintBox(this);
        PaintBox->SetParent(this);
        PaintBox->SetBounds(0, 0, cViewWidth, cViewHeight);
        PaintBox->SetHitTest(true);
        PaintBox->OnPaint = [this](TObject*, TCanvas* lCanvas, const TRectF&) { Paint(*lCanvas); };
        Button = new TButton(this);
        Button->SetParent(this);
        Button->SetBounds(4, float(cViewHeight + 4), 120, 24);
        // No change notice reaches the view, so it redraws ten times a second; a shape from the
        // other participant shows with the next tick.
        FTimer.SetInterval(100);
        FTimer.OnTimer = [this](TObject*) { PaintBox->Repaint(); };
    }
    // Renders the page into a bitmap, lets the annotator draw onto the same bitmap and copies the
    // result to the canvas. The paint box and the overlay's backdrop both use it.
    void Paint(TCanvas& lCanvas) {
        TvxBitmap page(cViewWidth, -cViewHeight);
        FPeer.Engine->ShareRasterizePage(cDoc, 1, page);
        if (TvxAnnotator* a = FPeer.Annotator()) a->Draw(page, 1, 1);
        TBitmapData d;
        // Without a mapping nothing is drawn this time, and the next timer tick tries again.
        if (!page.Map(TMapAccess::Read, d)) return;
        lCanvas.DrawRawBitmap(d.Data, d.Width, d.Height, d.Pitch, TRectF(0, 0, cViewWidth, cViewHeight),
                              TRectF(0, 0, cViewWidth, cViewHeight), 1);
        page.Unmap(d);
    }
    // Asked anew at each use, so the result follows a window that has moved. An origin of (40, 60)
    // gives 40, 60, 520, 420.
    TRect ScreenRect() const {
        const TPointF o = PaintBox->LocalToScreen(TPointF(0, 0));
        return TRect{int(o.X), int(o.Y), int(o.X) + cViewWidth, int(o.Y) + cViewHeight};
    }
    TPaintBox* PaintBox;
    TButton* Button;

  private:
    // The view keeps only a reference, so the peer must outlive it; main declares the peers before
    // the views for that reason.
    TPeer& FPeer;
    TTimer FTimer;
};

// Prints left, top, width and height, not the right and bottom edges: 40, 60, 520, 420 becomes "40
// 60 480 360".
std::string RectText(const TRect& r) {
    return std::to_string(r.Left) + " " + std::to_string(r.Top) + " " + std::to_string(r.Width()) + " " +
           std::to_string(r.Height());
}

} // namespace

// The exit code tells how far the setup came: 2 for missing arguments, 3 for no connection, 4 for
// not entering the meeting, 5 for Ada's download, 6 for Bob's document or either annotator.
int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string stopFile = argv[1], pdfFile = argv[2], saveFile = argv[3];
    InitMainThread();
    Application->Initialize();

    TvxMeetingServer server;
    const int port = server.AddPort(TvxMeetingServer::pmPlain);
    TvxMeetingState::TMeetingConfig meeting;
    meeting.DN = u"m1";
    meeting.Hosts = {u"ada", u"bob"};
    server.Meetings().AddMeeting(meeting);
    {
        // The enclosing block destroys windows and peers before the wait for session threads at
        // the end, while the server outlives them.
        TPeer ada(u"ada"), bob(u"bob");
        for (TPeer* p : {&ada, &bob}) {
            p->Engine->Connect(u"127.0.0.1", port, false, false);
            if (!server.WaitFor([&] { return p->Connected; }, 30000)) return 3;
            p->Engine->Open(u"m1");
            if (!server.WaitFor([&] { return p->Entered; }, 30000)) return 4;
        }
        // Bob shares the document and uploads it in chunks of 32768 bytes, as the file uploader does.
        std::ifstream in(pdfFile, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration. An
        // unreadable file gives an empty array, and then no chunk is sent.
        const TBytes pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bob.Engine->OutShareAdd(cDoc, u"Slides", String(), u"slides.pdf", shDocument, cViewWidth, cViewHeight, false);
        // Rounds up: 70000 bytes make 3 chunks, two of 32768 and a last one of 4464.
        const int32_t count = int32_t((pdf.size() + 32767) / 32768);
        for (int32_t i = 0; i < count; ++i) {
            const size_t from = size_t(i) * 32768, to = std::min(pdf.size(), from + 32768);
            TvxExtensibleStringSetter w;
            w.SetUnicodeString(4110, cDoc);
            w.SetByteArray(4107, TBytes(pdf.begin() + ptrdiff_t(from), pdf.begin() + ptrdiff_t(to)));
            w.SetInteger(4105, i);
            w.SetInteger(4106, count);
            bob.Engine->OutData(w.ToByteArray(), 1390, tcpData);
        }
        if (!server.WaitFor([&] { return ada.HasDocument; }, 30000)) return 5;
        // Ada's download has ended by now, so the upload is complete when Bob asks for his own
        // copy.
        bob.Engine->GetShareDocument(cDoc);
        if (!server.WaitFor([&] { return bob.HasDocument && ada.Annotator() && bob.Annotator(); }, 30000)) return 6;

        TShareView viewA(ada, u"Share view A", 40), viewB(bob, u"Share view B", 720);
        viewA.Button->SetText(u"Annotate");
        viewB.Button->SetText(u"Save PDF");
        viewA.PaintBox->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, float x, float y) {
            Say("clicked-view-a " + std::to_string(int(x)) + " " + std::to_string(int(y)));
        };
        viewB.PaintBox->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, float x, float y) {
            Say("clicked-view-b " + std::to_string(int(x)) + " " + std::to_string(int(y)));
        };
        // Ada's pointer shows over Bob's view where it points on the page.
        bob.Annotator()->SetOwnerLayerOfPointer(&viewB);
        // Scales a position on a 4096 by 4096 page to the view and adds the view's screen origin:
        // InX 2048 lands 240 pixels from the left edge, InY 1024 lands 90 from the top. The
        // printed position leaves the origin out, so it does not depend on where the window
        // stands.
        bob.Annotator()->OnUpdatePointerPos = [&](TvxAnnotator*, TvxAnnotatorUpdatePointerPosArgs& a) {
            const TRect r = viewB.ScreenRect();
            a.OutScreenX = r.Left + int(a.InX * float(cViewWidth) / 4096);
            a.OutScreenY = r.Top + int(a.InY * float(cViewHeight) / 4096);
            Say("b-pointer " + std::to_string(a.OutScreenX - r.Left) + " " + std::to_string(a.OutScreenY - r.Top));
        };
        TFormAnnotationOverlay overlay(*ada.Annotator(), [&] { return viewA.ScreenRect(); });
        overlay.OnPaintBackdrop = [&](TCanvas& lCanvas, const TRectF&) { viewA.Paint(lCanvas); };
        TFormAnnotationTool tools(ada.Annotator());
        tools.SetBounds(560, 60, TFormAnnotationTool::cWidth, tools.GetHeight());
        const auto action = [&](TObject*, TAnnotationToolbarAction lAction) {
            Say("action " + std::to_string(int(lAction)));
        };
        tools.OnButtonCloseClick = [&](TObject*) {
            overlay.CloseOverlay();
            tools.Hide();
            Say("overlay closed");
        };
        viewA.Button->OnClick = [&](TObject*) {
            // A press while the overlay is open changes nothing; after the tool bar's close button
            // the same button opens it again.
            if (overlay.IsOpen()) return;
            overlay.Open();
            tools.UpdateAnnotator(ada.Annotator(), action, nullptr);
            tools.Show();
            Say("overlay open " + RectText(overlay.GetBounds()));
        };
        viewB.Button->OnClick = [&](TObject*) {
            bob.Engine->ShareSaveDocument(cDoc, UTF8Decode(saveFile));
            Say("saved");
        };
        viewA.Show();
        viewB.Show();

        // Starting at -1 makes the first tick print a count even when the page has no shapes.
        int shapes = -1, ticks = 0;
        bool ready = false;
        TTimer poll;
        poll.SetInterval(50);
        poll.OnTimer = [&](TObject*) {
            // The rectangles are printed only once both windows have handles, and "ready" comes
            // last so that a reader already has them.
            if (!ready && viewA.GetHandle() && viewB.GetHandle()) {
                ready = true;
                Say("view-a " + RectText(viewA.ScreenRect()));
                Say("view-b " + RectText(viewB.ScreenRect()));
                Say("ready");
            }
            TvxAnnotator* b = bob.Annotator();
            const int now = b && b->PageCount() > 0 && b->Document().GetPage(0) ? b->Document().GetPage(0)->Count() : 0;
            if (now != shapes) {
                shapes = now;
                Say("b-shapes " + std::to_string(now));
            }
            struct stat st {};
            // The tick count rises only while the stop file is absent; 6000 ticks of 50 ms make
            // the 300 s limit.
            if (stat(stopFile.c_str(), &st) == 0 || ++ticks > 6000) Application->Terminate();
        };
        poll.SetEnabled(true);
        Application->Run();
        overlay.CloseOverlay();
    }
    RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, 20000);
    Say("end");
    return 0;
}
