/*
 * Reads the screen's pixels, its changed areas, the cursor and the window tree from the X server
 * over one connection held in TImpl. The constructor opens that connection, then the shared
 * memory, then the optional DAMAGE and XFixes parts, and Status tells how far it came. Grab has
 * the server write into shared memory: straight into the caller's SharedBuffer when the rows fit,
 * else into a private segment from which they are copied. TakeDamage and CursorSerial both empty
 * the one event queue through DrainEvents, which keeps the cursor's serial on the way. Queries
 * about windows, monitors and the pointer need just the connection, so they also work with
 * xcsNoShm.
 */
#include "platform/screen/Capture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>
// Xlib names a type with this macro; our class has a member of that name.
#undef Status

#include <cstring>

#include "platform/screen/Composition.h"
#include "platform/screen/XConnection.h"

namespace {

// Windows vanish between a query and the next request; their errors must not end the program.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

struct TXScreenCapture::TImpl {
    Display* D = nullptr;
    Window Root = 0;
    TXCaptureStatus Status = xcsNoDisplay;
    int Width = 0, Height = 0, Depth = 0;
    Visual* Vis = nullptr;
    XShmSegmentInfo Shm{};
    bool ShmAttached = false;
    // The caller's image in a segment of its own (SharedBuffer), and its size.
    XShmSegmentInfo Buffer{};
    // Zero means there is no buffer; InBuffer, DropBuffer and SharedBuffer all go by this and not
    // by the address.
    size_t BufferBytes = 0;
    bool HasDamage = false;
    int DamageEvent = 0, FixesEvent = 0;
    Damage DamageHandle = 0;
    XserverRegion DamageRegion = 0;
    uint32_t CursorSerial = 0;
    // Set once a serial has come from a notice or a fetched image; until then CursorSerial is just
    // its initial 0.
    bool CursorKnown = false;
    Atom ActiveAtom = 0, StateAtom = 0, HiddenAtom = 0;
    std::atomic<bool> Lost{false}; // the server went away: requests fail from then on

    // Sized for the whole root at 4 bytes a pixel, so a source rectangle inside the root fits:
    // 1920 x 1080 takes 8,294,400 bytes.
    bool OpenShm() {
        int major, minor;
        Bool pixmaps;
        if (!XShmQueryVersion(D, &major, &minor, &pixmaps)) return false;
        ShmAttached = AttachSegment(Shm, size_t(Width) * Height * 4);
        return ShmAttached;
    }

    // Creates a segment, maps it into this process and asks the server to map it as well. On each
    // failure path shmaddr ends up null, which the destructor relies on when it decides whether to
    // unmap.
    bool AttachSegment(XShmSegmentInfo& lSegment, size_t lBytes) {
        lSegment = XShmSegmentInfo{};
        lSegment.shmid = shmget(IPC_PRIVATE, lBytes, IPC_CREAT | 0600);
        if (lSegment.shmid < 0) return false;
        lSegment.shmaddr = static_cast<char*>(shmat(lSegment.shmid, nullptr, 0));
        // shmat reports failure as -1, not as null.
        if (lSegment.shmaddr == reinterpret_cast<char*>(-1)) {
            shmctl(lSegment.shmid, IPC_RMID, nullptr);
            lSegment.shmaddr = nullptr;
            return false;
        }
        lSegment.readOnly = False;
        // The attach request is only queued here; XSync makes the server handle it before the
        // segment is marked for removal.
        const bool attached = XShmAttach(D, &lSegment);
        XSync(D, False);
        // Marked for removal at once, so the segment goes with the last process that holds it, even a crashed one.
        shmctl(lSegment.shmid, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(lSegment.shmaddr);
            lSegment.shmaddr = nullptr;
        }
        return attached;
    }

    // Detaches the server first and then this process. With the server gone no request is sent,
    // but the local mapping still has to be released.
    void DropBuffer(bool lServerGone) {
        if (!BufferBytes) return;
        if (!lServerGone) {
            XShmDetach(D, &Buffer);
            XSync(D, False);
        }
        shmdt(Buffer.shmaddr);
        Buffer = XShmSegmentInfo{};
        BufferBytes = 0;
    }

    // Whether lDest .. lDest + lBytes lies in the caller's shared buffer.
    bool InBuffer(const uint8_t* lDest, size_t lBytes) const {
        const auto* start = reinterpret_cast<const uint8_t*>(Buffer.shmaddr);
        // The size is compared before the subtraction, so BufferBytes - lBytes cannot wrap. With a
        // buffer of 1000 bytes and lBytes 400, offsets up to 600 pass and 601 fails.
        return BufferBytes && lDest >= start && lBytes <= BufferBytes && size_t(lDest - start) <= BufferBytes - lBytes;
    }
};

TXScreenCapture::TXScreenCapture() : FImpl(std::make_unique<TImpl>()) {
    TImpl& m = *FImpl;
    // Without a connection D stays null and Status stays xcsNoDisplay; the other methods test one
    // or the other before they send a request.
    if (!HasXDisplay() || !(m.D = XOpenDisplay(nullptr))) return;
    // Xlib keeps one error handler for the whole process, so this replaces the default one, which
    // exits, for other connections too.
    XSetErrorHandler(IgnoreXError);
    // A server that ends (a test's, or the session's) fails this connection's requests instead of ending the
    // program; a share freed later closes it quietly.
    KeepXConnectionOnLoss(m.D, &m.Lost);
    const int screen = DefaultScreen(m.D);
    m.Root = RootWindow(m.D, screen);
    m.Width = DisplayWidth(m.D, screen);
    m.Height = DisplayHeight(m.D, screen);
    m.Depth = DefaultDepth(m.D, screen);
    m.Vis = DefaultVisual(m.D, screen);
    // False creates the atom when nobody has named it yet, so the value stays right if a window
    // manager starts later.
    m.ActiveAtom = XInternAtom(m.D, "_NET_ACTIVE_WINDOW", False);
    m.StateAtom = XInternAtom(m.D, "_NET_WM_STATE", False);
    m.HiddenAtom = XInternAtom(m.D, "_NET_WM_STATE_HIDDEN", False);
    int error;
    // The connection stays open, but DAMAGE and the cursor notices are not set up, so HasDamage is
    // false and the cursor methods return nothing.
    if (!m.OpenShm()) {
        m.Status = xcsNoShm;
        return;
    }
    m.Status = xcsReady;
    if (XDamageQueryExtension(m.D, &m.DamageEvent, &error)) {
        // NonEmpty sends one notice when the damage goes from empty to not empty, not one for each
        // drawing. The areas themselves are fetched by TakeDamage.
        m.DamageHandle = XDamageCreate(m.D, m.Root, XDamageReportNonEmpty);
        m.DamageRegion = XFixesCreateRegion(m.D, nullptr, 0);
        m.HasDamage = m.DamageHandle != 0;
    }
    // FixesEvent stays 0 without XFixes, and the cursor methods use that as their test.
    if (XFixesQueryExtension(m.D, &m.FixesEvent, &error))
        XFixesSelectCursorInput(m.D, m.Root, XFixesDisplayCursorNotifyMask);
    XSync(m.D, False);
}

TXScreenCapture::~TXScreenCapture() {
    TImpl& m = *FImpl;
    if (!m.D) return;
    // On a lost connection the requests below are skipped; the server's side went with it, and
    // only local memory and the connection are left to release.
    const bool lost = m.Lost || XServerGone(m.D);
    m.DropBuffer(lost);
    if (!lost) {
        if (m.DamageHandle) XDamageDestroy(m.D, m.DamageHandle);
        if (m.DamageRegion) XFixesDestroyRegion(m.D, m.DamageRegion);
        if (m.ShmAttached) XShmDetach(m.D, &m.Shm);
        XSync(m.D, False);
    }
    if (m.Shm.shmaddr) shmdt(m.Shm.shmaddr);
    CloseXConnection(m.D, lost);
}

TXCaptureStatus TXScreenCapture::Status() const {
    return FImpl->Status;
}

TRect TXScreenCapture::RootBounds() const {
    return TRect{0, 0, FImpl->Width, FImpl->Height};
}

int TXScreenCapture::BitsPerPixel() const {
    // A depth of 24 is reported as 24 although each grabbed pixel takes 4 bytes; a depth of 30 is
    // reported as 32.
    return FImpl->Depth > 24 ? 32 : FImpl->Depth;
}

std::vector<TRect> TXScreenCapture::Monitors() {
    TImpl& m = *FImpl;
    std::vector<TRect> out;
    if (!m.D) return out;
    int count = 0;
    // True asks for active monitors only. Position and size become edges: x 1920 with width 1280
    // gives 1920 to 3200.
    if (XRRMonitorInfo* monitors = XRRGetMonitors(m.D, m.Root, True, &count)) {
        for (int i = 0; i < count; ++i)
            out.push_back(TRect{monitors[i].x, monitors[i].y, monitors[i].x + monitors[i].width,
                                monitors[i].y + monitors[i].height});
        XRRFreeMonitors(monitors);
    }
    if (out.empty()) out.push_back(RootBounds());
    return out;
}

bool TXScreenCapture::Grab(const TRect& lSource, uint8_t* lDest, int lPitch) {
    TImpl& m = *FImpl;
    // The server refuses an area that reaches outside the root, and the private segment has room
    // for no more than the root.
    if (m.Status != xcsReady || lSource.IsEmpty() || lSource.Left < 0 || lSource.Top < 0 || lSource.Right > m.Width ||
        lSource.Bottom > m.Height)
        return false;
    const size_t row = size_t(lSource.Width()) * 4;
    // Rows that follow one another in the caller's shared buffer are written there by the server.
    const bool direct = size_t(lPitch) == row && m.InBuffer(lDest, row * size_t(lSource.Height()));
    XShmSegmentInfo& segment = direct ? m.Buffer : m.Shm;
    // This allocates just the image header over existing memory. XShmGetImage sends the distance
    // of the data pointer from the segment's start, so a direct grab may begin anywhere inside the
    // caller's buffer.
    XImage* image =
        XShmCreateImage(m.D, m.Vis, m.Depth, ZPixmap, direct ? reinterpret_cast<char*>(lDest) : m.Shm.shmaddr, &segment,
                        lSource.Width(), lSource.Height());
    if (!image) return false;
    // The tests come before the request: nothing is fetched unless pixels are 4 bytes wide and,
    // for a direct grab, Xlib's line length equals the caller's row.
    bool ok = image->bits_per_pixel == 32 && (!direct || size_t(image->bytes_per_line) == row) &&
              XShmGetImage(m.D, m.Root, image, lSource.Left, lSource.Top, AllPlanes);
    if (ok && !direct) {
        // Copied row by row because the two pitches may differ: for a width of 100 and lPitch 512,
        // row 2 goes from offset 800 to offset 1024.
        for (int y = 0; y < lSource.Height(); ++y)
            std::memcpy(lDest + size_t(y) * lPitch, image->data + size_t(y) * image->bytes_per_line, row);
    }
    image->data = nullptr; // the segment is ours, not the image's
    XDestroyImage(image);
    return ok;
}

// The memory belongs to this object. A call that needs a larger segment unmaps the old one, so
// pointers from earlier calls must not be used after it.
uint8_t* TXScreenCapture::SharedBuffer(size_t lBytes) {
    TImpl& m = *FImpl;
    if (m.Status != xcsReady || lBytes == 0) return nullptr;
    // A region resized by its frame changes size on every tick: a segment large enough is kept.
    if (m.BufferBytes >= lBytes) return reinterpret_cast<uint8_t*>(m.Buffer.shmaddr);
    // The old segment goes first because both use the Buffer field. If the new attach fails,
    // BufferBytes is still 0 and the next call tries again.
    m.DropBuffer(m.Lost);
    if (m.Lost || !m.AttachSegment(m.Buffer, lBytes)) return nullptr;
    m.BufferBytes = lBytes;
    return reinterpret_cast<uint8_t*>(m.Buffer.shmaddr);
}

bool TXScreenCapture::HasDamage() const {
    return FImpl->HasDamage;
}

// Takes everything off the queue without waiting. Damage notices are simply dropped, since
// TakeDamage asks the server for the areas. Callers must have made sure that D is open.
void TXScreenCapture::DrainEvents() {
    TImpl& m = *FImpl;
    while (XPending(m.D)) {
        XEvent e;
        XNextEvent(m.D, &e);
        if (m.FixesEvent && e.type == m.FixesEvent + XFixesCursorNotify) {
            m.CursorSerial = reinterpret_cast<XFixesCursorNotifyEvent&>(e).cursor_serial;
            m.CursorKnown = true;
        }
    }
}

void TXScreenCapture::TakeDamage(std::vector<TRect>& lRects) {
    TImpl& m = *FImpl;
    lRects.clear();
    if (!m.HasDamage) return;
    // Moves all damage gathered so far into DamageRegion and clears it in one request, so whatever
    // is drawn afterwards counts for the next call.
    XDamageSubtract(m.D, m.DamageHandle, None, m.DamageRegion);
    int count = 0;
    XRectangle* rects = XFixesFetchRegion(m.D, m.DamageRegion, &count);
    for (int i = 0; i < count; ++i)
        lRects.push_back(TRect{rects[i].x, rects[i].y, rects[i].x + rects[i].width, rects[i].y + rects[i].height});
    if (rects) XFree(rects);
    XFixesSetRegion(m.D, m.DamageRegion, nullptr, 0);
    // Removes the damage notices, which would otherwise pile up in the queue.
    DrainEvents();
}

uint32_t TXScreenCapture::CursorSerial() {
    TImpl& m = *FImpl;
    if (m.Status != xcsReady || !m.FixesEvent) return 0;
    DrainEvents();
    // No notice has come since the start, so the serial is taken once from the full image; later
    // calls live on the notices.
    if (!m.CursorKnown) {
        TXCursorImage image;
        if (GetCursorImage(image)) {
            m.CursorSerial = image.Serial;
            m.CursorKnown = true;
        }
    }
    return m.CursorSerial;
}

bool TXScreenCapture::GetCursorImage(TXCursorImage& lImage) {
    TImpl& m = *FImpl;
    if (m.Status != xcsReady || !m.FixesEvent) return false;
    // Xlib allocates the image, so it is released with XFree once its pixels are copied.
    XFixesCursorImage* c = XFixesGetCursorImage(m.D);
    if (!c) return false;
    lImage.Serial = c->cursor_serial;
    lImage.Width = c->width;
    lImage.Height = c->height;
    lImage.HotX = c->xhot;
    lImage.HotY = c->yhot;
    lImage.Pixels.resize(size_t(c->width) * c->height);
    for (size_t i = 0; i < lImage.Pixels.size(); ++i)
        lImage.Pixels[i] = uint32_t(c->pixels[i]); // one pixel in each long
    XFree(c);
    return true;
}

// Button 2 is the middle one and button 3 the right one. XQueryPointer also fails when the pointer
// is on another screen of the display.
bool TXScreenCapture::QueryPointer(int& lX, int& lY, bool& lLeft, bool& lMiddle, bool& lRight) {
    TImpl& m = *FImpl;
    if (!m.D) return false;
    Window root, child;
    int wx, wy;
    unsigned int mask = 0;
    if (!XQueryPointer(m.D, m.Root, &root, &child, &lX, &lY, &wx, &wy, &mask)) return false;
    lLeft = mask & Button1Mask;
    lMiddle = mask & Button2Mask;
    lRight = mask & Button3Mask;
    return true;
}

std::vector<TXStackedWindow> TXScreenCapture::StackedWindows() {
    TImpl& m = *FImpl;
    std::vector<TXStackedWindow> out;
    if (!m.D) return out;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m.D, m.Root, &root, &parent, &children, &count)) return out;
    // XQueryTree lists children from bottom to top, so the walk runs backwards. The test comes
    // before the decrement: a count of 3 visits 2, 1, 0, and a count of 0 visits nothing.
    for (unsigned int i = count; i-- > 0;) {
        XWindowAttributes a;
        // Skips windows that vanished since the query, unmapped ones, and InputOnly windows, which
        // have no pixels.
        if (!XGetWindowAttributes(m.D, children[i], &a) || a.map_state != IsViewable || a.c_class == InputOnly)
            continue;
        // Width and height leave out the border while x and y are its outer corner: x 10, width
        // 100 and border 2 end at 114.
        const int b = a.border_width;
        out.push_back({uint32_t(children[i]), TRect{a.x, a.y, a.x + a.width + 2 * b, a.y + a.height + 2 * b}});
    }
    if (children) XFree(children);
    return out;
}

uint32_t TXScreenCapture::ActiveWindow() {
    TImpl& m = *FImpl;
    if (!m.D) return 0;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    uint32_t out = 0;
    // Xlib delivers items of format 32 as an array of long, whatever the size of long, hence the
    // cast below.
    if (XGetWindowProperty(m.D, m.Root, m.ActiveAtom, 0, 1, False, XA_WINDOW, &type, &format, &n, &after, &data) ==
            Success &&
        data && n == 1 && format == 32)
        out = uint32_t(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return out;
}

// A window that is gone makes the attribute request fail, and the ignored error turns into false
// here.
bool TXScreenCapture::WindowExists(uint32_t lWindow) {
    XWindowAttributes a;
    return FImpl->D && lWindow && XGetWindowAttributes(FImpl->D, lWindow, &a);
}

bool TXScreenCapture::WindowRect(uint32_t lWindow, TRect& lRect) {
    TImpl& m = *FImpl;
    XWindowAttributes a;
    if (!m.D || !lWindow || !XGetWindowAttributes(m.D, lWindow, &a) || a.map_state != IsViewable) return false;
    int x, y;
    Window child;
    // The attributes give a position relative to the parent, often a frame, so the window's own
    // origin is translated to the root. The border is left out, unlike in StackedWindows.
    if (!XTranslateCoordinates(m.D, lWindow, m.Root, 0, 0, &x, &y, &child)) return false;
    lRect = TRect{x, y, x + a.width, y + a.height};
    return true;
}

bool TXScreenCapture::WindowMinimized(uint32_t lWindow) {
    TImpl& m = *FImpl;
    if (!m.D || !lWindow) return false;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    bool hidden = false;
    // The state is a list of atoms, of which up to 64 are read; a window without the property
    // counts as not minimized.
    if (XGetWindowProperty(m.D, lWindow, m.StateAtom, 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) ==
            Success &&
        data && format == 32)
        for (unsigned long i = 0; i < n; ++i)
            hidden = hidden || reinterpret_cast<unsigned long*>(data)[i] == m.HiddenAtom;
    if (data) XFree(data);
    return hidden;
}

uint32_t TXScreenCapture::CardinalProperty(uint32_t lWindow, const char* lName) {
    TImpl& m = *FImpl;
    if (!m.D || !lWindow) return 0;
    // True only looks the name up and does not create it on the server.
    const Atom name = XInternAtom(m.D, lName, True);
    if (name == None) return 0; // no client ever named it
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    uint32_t out = 0;
    if (XGetWindowProperty(m.D, lWindow, name, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
            Success &&
        data && n == 1 && format == 32)
        out = uint32_t(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return out;
}

// Climbs from lWindow through its parents, with one round trip per level. A window counts as
// inside itself, and the climb ends at the root, so the root as lAncestor gives false unless
// lWindow is the root's own descendant named there.
bool TXScreenCapture::WindowInside(uint32_t lWindow, uint32_t lAncestor) {
    TImpl& m = *FImpl;
    if (!m.D || !lWindow || !lAncestor) return false;
    for (Window w = lWindow; w && w != m.Root;) {
        if (w == lAncestor) return true;
        Window root, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m.D, w, &root, &parent, &children, &count)) return false;
        // Each query also allocates the list of children, which is not needed here but must be
        // freed.
        if (children) XFree(children);
        w = parent;
    }
    return false;
}
