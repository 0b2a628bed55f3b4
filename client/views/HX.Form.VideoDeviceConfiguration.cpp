/*
 * Lets the user pick a video format file for the capture device and applies the choice to the
 * settings and the running conference. The dialog merges three sources into FRows: the default
 * settings, the files in the local folder and the server's list. Grid row n shows FRows[n - 1], as
 * row 0 holds the titles. Default and local rows close the dialog at once, while a server row is
 * first downloaded by way of a timer. Requests answer on another thread and are posted to the main
 * thread, where they are dropped if the dialog has gone.
 */
#include "client/views/HX.Form.VideoDeviceConfiguration.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/views/HX.Frame.Build.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.Settings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxConference.h"
#include "conference/vxVideoDeviceConfiguration.h"
#include "controls/FMX.vxTaskForms.h"
#include "net/vxHTTP.Requests.h"
#include "net/vxHTTP.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Threads.h"

namespace {

// How long after the user's choice the download starts; the timer fires once per choice.
constexpr uint32_t cDownloadDelayMs = 1000;
// A format file is a few kilobytes; an answer beyond this is not written.
constexpr size_t cMaxFormatFileBytes = 1 << 20;
// The version the server's winversion limits are compared with: the desktop family the formats are made for.
constexpr TFormatVersion cRunningSystemVersion{10, 0};
constexpr const char16_t* cDefaultServer = u"config.quorvane.com";
constexpr int cColumnFile = 7;
// One width per grid column; the constructor loops over the grid's column count, so the two must
// agree. A width of 0 hides a column, and the five visible ones come to 704.
constexpr std::array<float, 8> cColumnWidths = {378, 58, 100, 100, 68, 0, 0, 0};
constexpr std::array<const char16_t*, 5> cColumnTitles = {u"Name", u"Format", u"Version", u"Date", u"Status"};

// The configuration server's host, a root value of the client's settings file.
String ConfigurationServer() {
    String host = cDefaultServer;
    if (TXMLHXSettingsData* data = Settings().GetHXSettingsData()) data->Read(String(), u"VideoFormatServer", host);
    // The default stands in both when there are no settings data and when the stored value is
    // empty, so a request does not go out without a host.
    return host.empty() ? String(cDefaultServer) : host;
}

// A format outside the three gives an empty text, and so an empty cell in the grid.
String CaptureFormatText(TvxVideoCaptureFormat lFormat) {
    switch (lFormat) {
    case cfPAL:
        return u"PAL";
    case cfNTSC:
        return u"NTSC";
    case cfSECAM:
        return u"SECAM";
    default:
        return {};
    }
}

// "yyyy-mm-dd…" in the machine's short date form; other texts as they are.
String DateText(const String& lXmlDate) {
    TDateTime date;
    // Only the first ten characters count, so a time after the date is ignored. A part that is not
    // a number becomes 0, which is no valid month or day, and the text then comes back unchanged.
    if (lXmlDate.size() >= 10 && lXmlDate[4] == u'-' && lXmlDate[7] == u'-' &&
        TryEncodeDate(StrToIntDef(lXmlDate.substr(0, 4), 0), StrToIntDef(lXmlDate.substr(5, 2), 0),
                      StrToIntDef(lXmlDate.substr(8, 2), 0), date))
        return DateToStr(date);
    return lXmlDate;
}

// What came of one request: the status (0 without an answer) and the body, never more than
// cMaxFormatFileBytes of it (the read stops there, and the answer counts as none).
struct TAnswer {
    int32_t Status = 0;
    TBytes Body;
};

// Asks the configuration server on a request thread; lDone runs on the main thread, unless lAlive has gone by
// then (the dialog closed).
void HttpsGet(const String& lPath, const std::weak_ptr<bool>& lAlive, std::function<void(const TAnswer&)> lDone) {
    // Both are shared because the callbacks run after this function has returned, and atomic
    // because they are used off the main thread.
    auto tooLarge = std::make_shared<std::atomic<bool>>(false);
    auto received = std::make_shared<std::atomic<size_t>>(0);
    const THTTPChunkEvent onChunk = [tooLarge, received](TObject*, const TBytes& lData, bool, bool& lInterrupt) {
        // fetch_add gives the total before this chunk, so the chunk is added once more for the
        // test. With 1,048,000 bytes received, a chunk of 1,000 makes 1,049,000, above the limit
        // of 1,048,576, and the transfer is stopped.
        if (received->fetch_add(lData.size()) + lData.size() > cMaxFormatFileBytes) {
            tooLarge->store(true);
            lInterrupt = true;
        }
    };
    const THTTPResponseEvent onResponse = [tooLarge, lAlive, lDone](TObject* lSender) {
        // An interrupted or unusable answer keeps status 0 and an empty body, so the callers
        // handle it like any other failed request.
        TAnswer answer;
        if (auto* request = dynamic_cast<THTTPRequest*>(lSender); request && !tooLarge->load()) {
            answer.Status = request->GetResponse().GetStatusCode();
            answer.Body = request->GetResponse().GetContent();
        }
        // Whether the dialog still lives is checked on the main thread, right before the call.
        // Checked on the request thread, it could close between the check and the call. The answer
        // is copied along, so it does not depend on the request.
        TThreadQueue::Main()->Post([lAlive, lDone, answer] {
            if (lAlive.lock()) lDone(answer);
        });
    };
    GlobalHTTP().Get(u"https://" + ConfigurationServer() + lPath, TFormVideoDeviceConfiguration::cTimeoutSeconds,
                     onResponse, {}, onChunk, {}, {});
}

} // namespace

// Shows the dialog and, when a format was chosen, stores it and restarts the video with it.
// Without a device record or a conference module there is nothing to configure, and it returns
// without showing anything.
void VideoDeviceConfiguration(const String& lDeviceName) {
    Guarded(nullptr, u"VideoDeviceConfiguration", [&] {
        TXMLVideoDeviceData& data = *Settings().GetVideoDeviceData();
        TXMLVideoDevice* record = data.GetDevice();
        TDataModuleConference* module = DataModuleConference();
        if (!record || !module) return;
        TvxConference& engine = module->GetConference();
        TvxVideoDeviceConfiguration& current = engine.GetVideoDeviceConfiguration();
        // The minor version comes before the major one in this constructor, the reverse of their
        // order in FCurrentVersion.
        auto* dialog = new TFormVideoDeviceConfiguration(Application, current.GetVersionMinor(),
                                                         current.GetVersionMajor(), current.GetConfigurationFilename());
        // The OK button also appears after a failed download and still gives mrOk, so the error
        // count must be 0 as well.
        const bool chosen = dialog->ShowModal() == mrOk && dialog->GetErrorCount() == 0;
        // Read before Release, after which the dialog must not be used. An empty name is a valid
        // choice: it stands for the default settings.
        const String file = dialog->GetFileName();
        dialog->Release();
        if (!chosen) return;
        // The file is stored and given to the configuration before the device is set and the video
        // reset, so that both of these find the new choice.
        record->SetConfigurationFile(file);
        current.SetConfigurationFilename(file);
        engine.SetVideoDevice(lDeviceName, false);
        engine.ResetVideo();
    });
}

// Of the current file only the name is kept, without its folder, because it is compared with the
// names found in the folder and those in the server's list.
TFormVideoDeviceConfiguration::TFormVideoDeviceConfiguration(TComponent* AOwner, int32_t lMinor, int32_t lMajor,
                                                             const String& lFileName)
    : TForm(AOwner), FCurrentFile(ExtractFileName(lFileName)), FCurrentVersion{lMajor, lMinor},
      FFolder(GetXvfFolder()) {
    SetName(u"FormVideoDeviceConfiguration");
    SetCaption(Tr(u"Available Video Formats"));
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    SetClientWidth(782);
    SetClientHeight(500);
    auto* back = Make<TvxRectangle>(this, this, u"RectangleBack", TAlignLayout::Client);
    back->SetFillColor(0xFFFFFFFF);
    back->SetStrokeColor(0x00000000);
    back->GetPadding().SetRect({12, 8, 12, 0});
    auto* header = Make<TvxLabel>(this, back, u"LabelHeader", TAlignLayout::Top, 30);
    header->SetText(Tr(u"Available Customized Video Formats"));
    TFont bold;
    bold.Size = 15;
    bold.Style = TFontStyles{fsBold};
    header->SetFont(bold);
    for (const char16_t* text : {u"If you have problems with your video device, you can use a customized video format.",
                                 u"Some video devices such as capture cards and cameras usually require a customized "
                                 u"video format"}) {
        auto* l = Make<TvxLabel>(this, back, nullptr, TAlignLayout::Top, 20);
        l->SetText(Tr(text));
    }
    auto* buttons = Make<TvxLayout>(this, back, u"LayoutButtons", TAlignLayout::Bottom, 48);
    buttons->GetPadding().SetRect({0, 10, 0, 10});
    // Buttons given mrNone do not close the dialog by themselves; Select sets the modal result
    // once a file is settled.
    const auto button = [&](const char16_t* lName, const String& lText, TAlignLayout lAlign, TModalResult lResult) {
        auto* b = Make<TvxButton>(this, buttons, lName, lAlign);
        b->SetWidth(100);
        b->SetText(lText);
        b->ModalResult = lResult;
        b->GetMargins().SetRect({6, 0, 0, 0});
        return b;
    };
    ButtonCancel = button(u"ButtonCancel", Tr(u"Cancel"), TAlignLayout::Right, mrCancel);
    ButtonOK = button(u"ButtonOK", Tr(u"OK"), TAlignLayout::Right, mrOk);
    // Hidden until a download has ended, when Downloaded shows it in place of Cancel.
    ButtonOK->SetVisible(false);
    ButtonSelect = button(u"ButtonSelect", Tr(u"Select"), TAlignLayout::Right, mrNone);
    ButtonRefreshList = button(u"ButtonRefreshList", Tr(u"Refresh List"), TAlignLayout::Left, mrNone);
    ButtonSelect->OnClick = [this](TObject*) { Select(); };
    ButtonRefreshList->OnClick = [this](TObject*) { DownloadConfigurations(); };
    Pages = Make<TTabControl>(this, back, u"Pages", TAlignLayout::Client);
    // There are no tabs to click: the page shown follows the state, from waiting to the list to
    // the download log.
    Pages->SetTabPosition(TTabPosition::None);
    TabSheetInitializing = Pages->AddTab(u"Initializing");
    auto* wait = Make<TvxLabel>(this, TabSheetInitializing, u"LabelInitializing", TAlignLayout::Client);
    wait->SetText(Tr(u"Updating list of available configurations..."));
    wait->SetTextAlign(TTextAlign::Center);
    TabSheetConfigurations = Pages->AddTab(u"Configurations");
    GridConfigurations = Make<TvxTMSGrid>(this, TabSheetConfigurations, u"GridConfigurations", TAlignLayout::Client);
    GridConfigurations->SetColumnCount(8);
    // Row 0 holds the titles; the columns past "Status" (the file name in the last) are hidden.
    GridConfigurations->SetHeaderVisible(false);
    GridConfigurations->FixedRows = 1;
    for (int c = 0; c < GridConfigurations->GetColumnCount(); ++c)
        GridConfigurations->SetColumnWidths(c, cColumnWidths[size_t(c)]);
    // Row 0 is the title row, so a double click there chooses nothing.
    GridConfigurations->OnCellDblClick = [this](TObject*, int, int lRow) {
        if (lRow > 0) Select();
    };
    TabSheetDownload = Pages->AddTab(u"Download");
    MemoLog = Make<TvxMemo>(this, TabSheetDownload, u"MemoLog", TAlignLayout::Client);
    FTimerDownload = std::make_unique<TvxTimer>();
    FTimerDownload->SetEnabled(false);
    FTimerDownload->SetInterval(cDownloadDelayMs);
    FTimerDownload->OnTimer = MakeMethod(this, &TFormVideoDeviceConfiguration::TimerDownloadTimer);
    // The first listing starts only now because it uses the buttons, the pages and the grid made
    // above. Its answer is posted to the main thread, so it is not handled inside this
    // constructor.
    DownloadConfigurations();
    UILanguage().RegisterComponent(this, false);
}

TFormVideoDeviceConfiguration::~TFormVideoDeviceConfiguration() {
    // The timer goes first, so it cannot fire into a form that is being taken down.
    FTimerDownload.reset();
    UILanguage().UnregisterComponent(this);
}

// Rows are only appended, so a row's grid number is its index in FRows plus 1.
void TFormVideoDeviceConfiguration::AddConfigufationRow(TRow lRow) {
    Guarded(this, u"AddConfigufationRow", [&] { FRows.push_back(std::move(lRow)); });
}

// Adds a row for each format file in the folder that can be loaded, and notes which of them is in
// use. A missing folder is normal and simply adds nothing.
void TFormVideoDeviceConfiguration::EnumerateLocalConfigurations() {
    Guarded(this, u"EnumerateLocalConfigurations", [&] {
        std::error_code ec;
        const std::filesystem::path folder(UTF8Encode(FFolder));
        if (!std::filesystem::is_directory(folder, ec)) return;
        // Without conference logic the feature counts as off.
        const bool enabled = HasConferenceLogic() && ConferenceLogic()->GetConferenceFeatures().FVideoXvf;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            // The extension is compared in lower case, so a file ending in ".XVF" is found too.
            if (!entry.is_regular_file(ec) || LowerCase(UTF8Decode(entry.path().extension().string())) != u".xvf")
                continue;
            const String name = UTF8Decode(entry.path().filename().string());
            TvxVideoDeviceConfiguration config(enabled);
            // A file that cannot be read as a format is left out of the list and does not stop the
            // search.
            if (!config.LoadFromFile(UTF8Decode(entry.path().string()))) continue;
            // Worked out before the row is added: with only the default row in FRows the size is
            // 1, so the file will be in grid row 2.
            if (SameText(name, FCurrentFile)) FNodeToFocus = int32_t(FRows.size()) + 1;
            AddConfigufationRow({rkLocal, config.GetDisplayName(), CaptureFormatText(config.GetCaptureFormat()),
                                 Format(u"%d.%d", {config.GetVersionMajor(), config.GetVersionMinor()}),
                                 DateToStr(config.GetDate()), String(), name});
        }
    });
}

// Starts a new listing. Both buttons stay disabled until ListConfigurations enables them, so the
// user can neither pick from a list about to be replaced nor start a second refresh.
void TFormVideoDeviceConfiguration::DownloadConfigurations() {
    ButtonSelect->SetEnabled(false);
    ButtonRefreshList->SetEnabled(false);
    Pages->SetActiveTab(TabSheetInitializing);
    // The server's list comes on a request thread; the dialog stays responsive meanwhile.
    const int32_t listing = ++FListing;
    HttpsGet(u"/xvf/xvf.xml", FAlive, [this, listing](const TAnswer& lAnswer) {
        if (listing == FListing) ListConfigurations(lAnswer.Status, lAnswer.Body);
    });
}

// Rebuilds the rows from scratch: default first, then local files, then server formats. Any status
// but 200 only leaves out the server's part, so the dialog also works without a connection.
void TFormVideoDeviceConfiguration::ListConfigurations(int32_t lStatus, const TBytes& lList) {
    FRows.clear();
    GridConfigurations->BeginUpdate();
    Guarded(this, u"DownloadConfigurations", [&] {
        // The default row is the current one unless EnumerateLocalConfigurations finds the file in
        // use.
        FNodeToFocus = 1;
        AddConfigufationRow({rkDefault, Tr(u"Default settings"), {}, {}, {}, {}, {}});
        EnumerateLocalConfigurations();
        // Taken before server rows are added, so each server format is compared with local files
        // only. The loop starts at 1 to pass over the default row.
        const size_t lastLocal = FRows.size();
        if (lStatus == 200) {
            for (const TServerFormat& f : ParseServerFormats(lList)) {
                if (!FormatAppliesTo(f, cRunningSystemVersion)) continue;
                bool known = false;
                // Both name and version text must match. The same file in another version gets a
                // row of its own beside the local one, which is how an update becomes visible.
                for (size_t i = 1; i < lastLocal; ++i)
                    known = known || (SameText(FRows[i].FileName, f.FileName) && FRows[i].Version == f.Version);
                if (known) continue;
                // Only the file in use can be marked as new, and only by a later version: with 1.2
                // in use, a server version of 1.3 gets the mark and 1.1 does not.
                const bool isNew = SameText(f.FileName, FCurrentFile) &&
                                   IsNewerVersion(ParseFormatVersion(f.Version, {1, 0}), FCurrentVersion);
                AddConfigufationRow({rkServer, f.Name, f.CaptureFormat, f.Version, DateText(f.Date),
                                     isNew ? Tr(u"New") : String(), f.FileName});
            }
        }
        Pages->SetActiveTab(TabSheetConfigurations);
    });
    // These steps stand outside the guarded block; EndUpdate has to match the BeginUpdate above,
    // and the buttons disabled by DownloadConfigurations must come back.
    ShowRows();
    GridConfigurations->EndUpdate();
    ButtonSelect->SetEnabled(true);
    ButtonRefreshList->SetEnabled(true);
}

// Writes FRows to the grid and marks the current row. FNodeToFocus is a grid row, hence the minus
// 1: with the default row and two local files, 3 means FRows[2], the second file.
void TFormVideoDeviceConfiguration::ShowRows() {
    if (FNodeToFocus >= 1 && size_t(FNodeToFocus) <= FRows.size())
        FRows[size_t(FNodeToFocus - 1)].Status = Tr(u"Current");
    GridConfigurations->SetRowCount(0); // nothing of an earlier list stays, its bold row neither
    GridConfigurations->SetRowCount(int(FRows.size()) + 1);
    for (size_t c = 0; c < cColumnTitles.size(); ++c)
        GridConfigurations->SetCells(int(c), 0, Tr(cColumnTitles[c]));
    for (size_t i = 0; i < FRows.size(); ++i) {
        const TRow& r = FRows[i];
        const int row = int(i) + 1;
        const String cells[] = {r.Name, r.Format, r.Version, r.Date, r.Status};
        for (int c = 0; c < 5; ++c)
            GridConfigurations->SetCells(c, row, cells[c]);
        // The file name goes into a hidden column; Select and the download take it from FRows, not
        // from this cell.
        GridConfigurations->SetCells(cColumnFile, row, r.FileName);
    }
    // Done after the row count is set, since the row to select and make bold has to exist.
    GridConfigurations->SelectRow(FNodeToFocus);
    for (int c = 0; c < 5; ++c)
        GridConfigurations->SetFontStyles(c, FNodeToFocus, TFontStyles{fsBold});
}

void TFormVideoDeviceConfiguration::SelectRow(int32_t lRow) {
    GridConfigurations->SelectRow(lRow);
}

// Acts on the focused row. The default and local rows end the dialog with OK, and a server row
// leads to a download, after a question if a file of that name is already there.
void TFormVideoDeviceConfiguration::Select() {
    Guarded(this, u"Select", [&] {
        const int row = GridConfigurations->GetFocusedCell().Row;
        if (row < 1 || size_t(row) > FRows.size()) return;
        const TRow& r = FRows[size_t(row - 1)];
        if (r.Kind != rkServer) {
            // The default row gives an empty name, which the caller stores as "no file".
            FFilename = r.Kind == rkLocal ? r.FileName : String();
            FErrorCount = 0;
            SetModalResult(mrOk);
            return;
        }
        // This can happen although ListConfigurations leaves out known formats, because it lists a
        // server file whose version differs from the local one.
        if (FileExists(IncludeTrailingPathDelimiter(FFolder) + r.FileName)) {
            const int answer = TaskMessageDlg(
                itConfirmation, Tr(u"Configuration already exists"),
                Tr(u"There is already a local configuration for this device.\r\nYou can download this configuration "
                   u"anyway and overwrite your current configuration.\r\nOr you can use your current configuration "
                   u"for this device."),
                {Tr(u"Download update"), Tr(u"Use current")}, TvxTaskButtons{tbCancel},
                int(TFormPosition::ScreenCenter), this);
            // The two custom buttons answer 100 and 101 in the order they are listed: 101 keeps
            // the local file and closes the dialog, 100 downloads over it. Cancel matches neither,
            // so the list stays open.
            if (answer == 101) {
                FFilename = r.FileName;
                FErrorCount = 0;
                SetModalResult(mrOk);
            } else if (answer == 100) {
                FTimerDownload->SetEnabled(true);
            }
            return;
        }
        // The download is started by the timer's tick, so this click handler ends first.
        FTimerDownload->SetEnabled(true);
    });
}

void TFormVideoDeviceConfiguration::TimerDownloadTimer(TObject*) {
    Guarded(this, u"TimerDownloadTimer", [&] {
        // Switched off at once, so that one choice starts one download.
        FTimerDownload->SetEnabled(false);
        const int row = GridConfigurations->GetFocusedCell().Row;
        if (row < 1 || size_t(row) > FRows.size()) return;
        // A copy, not a reference: the answer arrives after this method has returned, and by then
        // FRows may have been rebuilt.
        const TRow r = FRows[size_t(row - 1)];
        ButtonSelect->SetEnabled(false);
        MemoLog->GetLines().Clear();
        Pages->SetActiveTab(TabSheetDownload);
        // Errors of an earlier attempt must not count against this one, because the caller takes
        // the file only when the count is 0.
        FErrorCount = 0;
        MemoLog->GetLines().Add(Format(u"%s \"%s\"", {Tr(u"Downloading"), r.Name}));
        ButtonRefreshList->SetEnabled(false);
        // The name is escaped because a space or another special character in it would break the
        // request's path.
        HttpsGet(u"/xvf/" + EscapeUriComponent(r.FileName), FAlive,
                 [this, r](const TAnswer& lAnswer) { Downloaded(r, lAnswer.Status, lAnswer.Body); });
    });
}

// Stores the downloaded file and reports the outcome in the log. An empty body counts as a failure
// even with status 200, so an empty file does not replace a usable one.
void TFormVideoDeviceConfiguration::Downloaded(const TRow& r, int32_t lStatus, const TBytes& body) {
    Guarded(this, u"Downloaded", [&] {
        try {
            // The name came from the server: only a plain name is written, and only into the folder.
            if (lStatus == 200 && !body.empty() && body.size() <= cMaxFormatFileBytes && IsPlainFileName(r.FileName)) {
                std::filesystem::create_directories(std::filesystem::path(UTF8Encode(FFolder)));
                const std::string target = UTF8Encode(IncludeTrailingPathDelimiter(FFolder) + r.FileName);
                // The bytes go to a ".part" file beside the target, and only a rename gives it the
                // real name. If writing throws, an existing file of that name is left as it was.
                // The inner block ends the stream, which closes the file before it is renamed.
                const std::string temporary = target + ".part";
                {
                    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
                    out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
                    if (!out) throw Exception(u"The file could not be written");
                }
                std::filesystem::rename(temporary, target);
            } else {
                MemoLog->GetLines().Add(Tr(u"Download failed"));
                ++FErrorCount;
            }
        } catch (const std::exception& e) {
            MemoLog->GetLines().Add(Format(u"%s (%s)", {Tr(u"Download failed"), UTF8Decode(e.what())}));
            ++FErrorCount;
        }
        if (FErrorCount > 0) {
            // After an error no name is left for the caller, and the count above 0 makes it ignore
            // the OK that closes the dialog.
            FFilename.clear();
            MemoLog->GetLines().Add(Tr(u"There were errors during download"));
        } else {
            FFilename = r.FileName;
            MemoLog->GetLines().Add(Tr(u"Download finished successfully"));
        }
        // Shown after success and failure alike, since the log has to be read before the dialog is
        // closed.
        ButtonOK->SetVisible(true);
        ButtonCancel->SetVisible(false);
        ButtonSelect->SetEnabled(false);
        // Refreshing leads back from the log to the list, where ListConfigurations enables Select
        // again for another try.
        ButtonRefreshList->SetEnabled(true);
    });
}
