/*
 * Shows pending notifications as rows under three foldable headers and as pop-up messages, and
 * turns their buttons into calls on the notification logic. The logic holds the data; a row and
 * its data point at each other, while a pop-up's click goes by ID, so it can outlast its
 * notification. OnAddNotification shows the pop-up and rebuilds the list. A deletion arrives in
 * OnDeleteNotification, which empties and hides the row but leaves it in place until the next
 * fill. Rows reach the page through the logic's FViewNotification, which the constructor sets.
 * Download windows are kept by URL.
 */
#include "contacts/views/LQ.Frame.Notification.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.Message.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/views/LQ.Form.ConfirmAddContactRequest.h"
#include "contacts/views/LQ.Form.ProgressWindow.h"
#include "controls/FMX.vxDisplayMessage.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Dialogs.h"

namespace {

// The values index cGroupCaptions, so both must keep the same order: ngFiles is 1 and picks "Send
// File".
enum TNotificationGroup : int32_t { ngMeetings, ngFiles, ngRequests };
const char16_t* const cGroupCaptions[] = {u"Meeting Invitations", u"Send File", u"Add contact requests"};

// Goes by the object's class. Whatever is neither a meeting nor a file transfer counts as a
// request.
int32_t GroupOf(const TNotificationData* lData) {
    if (dynamic_cast<const TNotificationMeetingData*>(lData)) return ngMeetings;
    if (dynamic_cast<const TNotificationFileTransferData*>(lData)) return ngFiles;
    return ngRequests;
}

} // namespace

// ---------------------------------------------------------------- a row

TFrameNotificationListItem::TFrameNotificationListItem(TComponent* AOwner, TNotificationData* lData)
    : TvxLayout(AOwner) {
    // The padding takes 12 of the 78, which leaves 66 for the three labels of 22 + 20 + 20 = 62.
    SetHeight(78);
    GetPadding().SetRect({8, 6, 8, 6});
    // Wide enough for both buttons with their left margins: 2 * (85 + 4) = 178 of 180.
    auto* buttons = Make<TvxLayout>(this, this, u"LayoutButtons", TAlignLayout::Right, 180);
    ButtonMore = Make<TvxButton>(this, buttons, u"ButtonMore", TAlignLayout::Bottom, 20);
    ButtonMore->SetStyleLookup(u"ButtonLinkStyle");
    ButtonMore->OnClick = MakeMethod(this, &TFrameNotificationListItem::ButtonMoreClick);
    ButtonDecline = Make<TvxButton>(this, buttons, u"ButtonDecline", TAlignLayout::Right, 85);
    ButtonAccept = Make<TvxButton>(this, buttons, u"ButtonAccept", TAlignLayout::Right, 85);
    for (TvxButton* b : {ButtonAccept, ButtonDecline}) {
        // Above the 20 of ButtonMore there are 66 - 20 = 46 left; the margins of 14 and 6 make the
        // buttons 26 high.
        b->GetMargins().SetRect({4, 14, 0, 6});
        b->SetStyleLookup(u"buttonwithframestyle");
    }
    ButtonAccept->OnClick = MakeMethod(this, &TFrameNotificationListItem::ButtonAcceptClick);
    ButtonDecline->OnClick = MakeMethod(this, &TFrameNotificationListItem::ButtonDeclineClick);
    auto* texts = Make<TvxLayout>(this, this, u"LayoutTexts", TAlignLayout::Client);
    LabelName = Make<TvxLabel>(this, texts, u"LabelName", TAlignLayout::Top, 22);
    TFont bold = LabelName->GetFont();
    bold.Style = TFontStyles{TFontStyle::fsBold};
    LabelName->SetFont(bold);
    LabelDate = Make<TvxLabel>(this, texts, u"LabelDate", TAlignLayout::Top, 20);
    LabelFrom = Make<TvxLabel>(this, texts, u"LabelFrom", TAlignLayout::Top, 20);
    // Comes last, as it writes into the labels and buttons made above.
    SetData(lData);
}

void TFrameNotificationListItem::SetData(TNotificationData* lData) {
    FNotificationData = lData;
    // Null cuts the row off from its data and leaves the old texts standing; OnDeleteNotification
    // hides the row right after.
    if (!lData) return;
    // A request shows its title as the name and the introduction message below it. The other kinds
    // show the description as the name and put the title behind "From: ".
    if (dynamic_cast<TNotificationSubscriptionData*>(lData)) {
        LabelName->SetText(lData->GetTitle());
        LabelFrom->SetText(lData->FIntroductionMessage);
    } else {
        LabelFrom->SetText(Tr(u"From: ") + u" " + lData->GetTitle());
        LabelName->SetText(lData->GetDescription());
    }
    LabelDate->SetText(lData->GetTimeStr());
    ButtonAccept->SetText(lData->GetTranslatedButtonAcceptTitle());
    ButtonDecline->SetText(lData->GetTranslatedButtonDeclineTitle());
    ButtonMore->SetText(lData->GetTranslatedButtonMoreTitle());
    ButtonMore->SetVisible(lData->IsButtonMoreVisible());
}

void TFrameNotificationListItem::OnChangeLanguage() {
    TNotificationData* data = FNotificationData;
    if (!data) return;
    // In a request's row this label holds the introduction message, which must not be overwritten
    // with the "From: " text.
    if (!dynamic_cast<TNotificationSubscriptionData*>(data))
        LabelFrom->SetText(Tr(u"From: ") + u" " + data->GetTitle());
    if (dynamic_cast<TNotificationFileTransferData*>(data)) LabelName->SetText(data->GetDescription());
    if (dynamic_cast<TNotificationMeetingData*>(data)) LabelName->SetText(Tr(u"Web meeting invite"));
    ButtonAccept->SetText(data->GetTranslatedButtonAcceptTitle());
    ButtonDecline->SetText(data->GetTranslatedButtonDeclineTitle());
    ButtonMore->SetText(data->GetTranslatedButtonMoreTitle());
}

void TFrameNotificationListItem::ButtonAcceptClick(TObject*) {
    Guarded(this, u"ButtonAcceptClick", [&] {
        TNotificationData* data = FNotificationData;
        if (!data) return;
        TNotificationLogic& logic = NotificationLogic();
        if (logic.FViewNotification) logic.FViewNotification->SetAlreadyReadNotification(data);
        if (auto* meeting = dynamic_cast<TNotificationMeetingData*>(data)) {
            logic.JoinMeetingInvitation(*meeting);
        } else if (auto* file = dynamic_cast<TNotificationFileTransferData*>(data)) {
            String name;
            // A cancelled save dialog gives false, so nothing is downloaded and the notification
            // stays.
            if (logic.FViewNotification && logic.FViewNotification->GetFileName(file->FURL, name) && !name.empty())
                logic.DownloadFile(file->FURL, name);
        } else if (auto* request = dynamic_cast<TNotificationSubscriptionData*>(data)) {
            // If the answer can't be given, the request and its pop-up stay, so that the user can
            // try again.
            if (!logic.AnswerSubscription(request->FSenderID, request->GetTitle(), true)) return;
            // Copied because the deletions below still need the ID, and DeleteNotification frees
            // the object it is stored in.
            const String id = request->FID;
            // Takes the request itself, so it has to run before DeleteNotification frees it.
            logic.DeleteSameNotification(*request);
            logic.DeleteDisplayMessage(id);
            logic.DeleteNotification(id); // frees this row's data and hides the row
        }
    });
}

void TFrameNotificationListItem::ButtonDeclineClick(TObject*) {
    Guarded(this, u"ButtonDeclineClick", [&] {
        TNotificationData* data = FNotificationData;
        if (!data) return;
        TNotificationLogic& logic = NotificationLogic();
        if (logic.FViewNotification) logic.FViewNotification->SetAlreadyReadNotification(data);
        // Copied before anything is deleted, as the last two calls go by ID and the data doesn't
        // outlive them.
        const String id = data->FID;
        // A request is answered with a refusal before it goes; a meeting or a file is just
        // removed.
        if (auto* request = dynamic_cast<TNotificationSubscriptionData*>(data)) {
            // A refused answer keeps the request.
            if (!logic.AnswerSubscription(request->FSenderID, request->GetTitle(), false)) return;
            logic.DeleteSameNotification(*request);
        }
        logic.DeleteDisplayMessage(id);
        logic.DeleteNotification(id);
    });
}

void TFrameNotificationListItem::ButtonMoreClick(TObject*) {
    Guarded(this, u"ButtonMoreClick", [&] {
        // The cast also covers an emptied row: null data gives null, and the click ends here.
        auto* request = dynamic_cast<TNotificationSubscriptionData*>(FNotificationData);
        if (!request) return;
        TNotificationLogic& logic = NotificationLogic();
        if (!logic.FViewNotification) return;
        logic.FViewNotification->SetAlreadyReadNotification(request);
        // Taken before the form opens, because an answer given there deletes the request while its
        // pop-up still has to be removed by ID.
        const String id = request->FID;
        logic.FViewNotification->ShowConfirmAddContactRequestForm(request);
        logic.DeleteDisplayMessage(id);
    });
}

// ---------------------------------------------------------------- the page

void TFrameNotification::ShowConfirmAddContactRequestForm(TNotificationSubscriptionData* lData) {
    Guarded(this, u"ShowConfirmAddContactRequestForm", [&] {
        if (!lData) return;
        auto form = std::make_unique<TFormConfirmAddContactRequest>(this, lData);
        form->SetPosition(TFormPosition::MainFormCenter);
        // FConfirmAnswer, when set, supplies the answer in place of the modal dialog.
        const TModalResult answer = FConfirmAnswer ? FConfirmAnswer(*form) : form->ShowModal();
        // The form was built on lData, so it is destroyed before the code below can delete that
        // request.
        form.reset();
        if (answer != TFormConfirmAddContactRequest::cApprove && answer != TFormConfirmAddContactRequest::cDecline)
            return; // postponed: the request stays
        TNotificationLogic& logic = NotificationLogic();
        const bool accept = answer == TFormConfirmAddContactRequest::cApprove;
        // A failed answer leaves the request in the list, just as postponing does.
        if (!logic.AnswerSubscription(lData->FSenderID, lData->GetTitle(), accept)) return;
        const String id = lData->FID;
        // Needs the request alive, so it precedes DeleteNotification, which goes by the copied ID.
        logic.DeleteSameNotification(*lData);
        logic.DeleteNotification(id);
    });
}

TFrameNotification::TFrameNotification(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameNotificationPage");
    LayoutNoNotification = Make<TvxLayout>(this, this, u"LayoutNoNotification", TAlignLayout::Center);
    LayoutNoNotification->SetWidth(340);
    LayoutNoNotification->SetHeight(120);
    LabelNoNotification = Make<TvxLabel>(this, LayoutNoNotification, u"LabelNoNotification", TAlignLayout::Top, 26);
    LabelNoNotification->SetTextAlign(TTextAlign::Center);
    LabelNoNotificationText =
        Make<TvxLabel>(this, LayoutNoNotification, u"LabelNoNotificationText", TAlignLayout::Client);
    LabelNoNotificationText->SetWordWrap(true);
    LabelNoNotificationText->SetTextAlign(TTextAlign::Center);
    ApplyTexts();
    ListNotification = Make<TVertScrollBox>(this, this, u"TreeViewNotification", TAlignLayout::Client);
    ListNotification->SetVisible(false);
    // From here on the logic and the rows reach this page through the pointer; the destructor
    // takes it back.
    NotificationLogic().FViewNotification = this;
    // Chooses between the empty note and the list. The rows themselves are built later, by
    // ShowContent.
    ShowNotificationList();
    UILanguage().RegisterComponent(this, true);
}

void TFrameNotification::ApplyTexts() {
    LabelNoNotification->SetText(Tr(u"No notifications received"));
    LabelNoNotificationText->SetText(
        Tr(u"If you receive meeting invitation, files , or contact requests, these notifications are shown here."));
}

TFrameNotification::~TFrameNotification() {
    UILanguage().UnregisterComponent(this);
    // Cleared just when it still points here, so that a page which has registered since keeps its
    // place.
    if (NotificationLogic().FViewNotification == this) NotificationLogic().FViewNotification = nullptr;
    // The messages can outlive the page, so both callbacks are cut before Hide; otherwise they
    // would call into a destroyed object.
    for (const TShownMessage& m : FDisplayMessageList) {
        m.Message->OnFree = {};
        m.Message->OnButtonClick = {};
        m.Message->Hide();
    }
    // Moved into a local map, so that a RemoveProgressForm call while the forms are being deleted
    // can't erase from the map this loop walks.
    const std::map<String, TFormProgressWindow*> forms = std::move(FProgressForms);
    for (const auto& [url, form] : forms)
        delete form;
}

// ---------------------------------------------------------------- downloads

bool TFrameNotification::GetFileName(const String& lURL, String& lFileName) {
    // Emptied first, so that after a cancel the caller gets an empty name along with false.
    lFileName.clear();
    return Guarded(this, u"GetFileName", false, [&] {
        std::vector<TNotificationFileTransferData*> files;
        NotificationLogic().GetFileTransferNotificationList(files);
        // Stays empty when no file notification has this URL; the dialog then opens with whatever
        // DownloadTargetFile makes of an empty name.
        String offered;
        for (const TNotificationFileTransferData* f : files)
            if (f->FURL == lURL) offered = f->GetDescription();
        // The sender names the file: only a plain name of it is proposed, never a folder.
        offered = DownloadTargetFile(u"", offered);
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        TSaveDialog dialog(nullptr);
        dialog.Title = Tr(u"Save file to");
        dialog.Options = {ofOverwritePrompt, ofHideReadOnly, ofEnableSizing};
        dialog.InitialDir = dao->GetSaveToFolder();
        dialog.FileName = offered;
        // For "report.pdf" the extension is ".pdf", which gives the filter "PDF|*.pdf" and the
        // default extension "pdf". The size test skips a missing extension and a lone dot.
        if (const String ext = ExtractFileExt(offered); ext.size() > 1) {
            dialog.Filter = UpperCase(ext.substr(1)) + u"|*" + ext;
            dialog.DefaultExt = ext.substr(1);
        }
        if (!dialog.Execute() || dialog.FileName.empty()) return false;
        const String folder = ExtractFilePath(dialog.FileName);
        lFileName = IncludeTrailingPathDelimiter(folder) + ExtractFileName(dialog.FileName);
        // Remembers the chosen folder, without its trailing delimiter, as the starting folder of
        // the next save dialog.
        dao->SetSaveToFolder(ExcludeTrailingPathDelimiter(folder));
        return true;
    });
}

// Gives null for a URL without a window, so callers have to check.
TFormProgressWindow* TFrameNotification::FindProgressForm(const String& lURL) const {
    const auto it = FProgressForms.find(lURL);
    return it == FProgressForms.end() ? nullptr : it->second;
}

void TFrameNotification::ShowProgressForm(const String& lURL, const String& lFileName) {
    Guarded(this, u"ShowProgressForm", [&] {
        auto it = FProgressForms.find(lURL);
        // There is one window per URL: a repeated download of the same URL reuses the window found
        // here.
        if (it == FProgressForms.end()) {
            auto* form = new TFormProgressWindow(nullptr);
            // The number is the map's size before the insertion, so the first window ends in 0.
            form->SetName(u"TFormProgressWindow" + IntToStr(int32_t(FProgressForms.size())));
            form->SetPosition(TFormPosition::MainFormCenter);
            it = FProgressForms.emplace(lURL, form).first;
        }
        TFormProgressWindow* form = it->second;
        if (!form) return;
        form->Initialize();
        form->SetCaption(Tr(u"File download"));
        form->SetLabelCaption(Format(Tr(u"Downloading %s"), {ExtractFileName(lFileName)}));
        form->SetButtonCaption(Tr(u"Cancel"));
        form->SetDownloadURL(lURL);
        form->Show();
    });
}

// Called with a download's progress. It reports a cancel back through lInterrupt, which is set to
// true here and otherwise left as the caller passed it.
void TFrameNotification::UpdateProgressForm(TObject*, const String& lURL, bool& lInterrupt, int32_t lPercent) {
    Guarded(this, u"UpdateProgressForm", [&] {
        TFormProgressWindow* form = FindProgressForm(lURL);
        if (!form) return;
        form->SetPercent(lPercent);
        // Tested before the percentage: if the user cancelled and 100 arrives, the download is
        // interrupted and not marked as done.
        if (form->GetCancel()) {
            lInterrupt = true;
            form->Hide();
        } else if (lPercent >= 100) {
            form->SetDone(true);
            form->Hide();
        }
    });
}

void TFrameNotification::RemoveProgressForm(const String& lURL) {
    Guarded(this, u"RemoveProgressForm", [&] {
        // Forgets the window without deleting it. Once the entry is gone, UpdateProgressForm
        // ignores further progress for that URL.
        if (!FProgressForms.empty()) FProgressForms.erase(lURL);
    });
}

void TFrameNotification::ShowNotificationList() {
    const int32_t count = NotificationLogic().GetNotificationItemCount();
    LayoutNoNotification->SetVisible(count == 0);
    ListNotification->SetVisible(count > 0);
}

void TFrameNotification::ShowContent() {
    Guarded(this, u"ShowContent", [&] {
        // Has to come first, since the test below reads the list's visibility that this call sets.
        ShowNotificationList();
        TLQLogic* logic = LQLogic();
        // An empty list needs no rows, and during a disconnect the existing rows are left as they
        // are.
        if (!(logic && logic->GetDisconnecting()) && ListNotification->GetVisible()) FillNotificationList();
    });
}

void TFrameNotification::FillNotificationList() {
    Guarded(this, u"FillNotificationList", [&] {
        // Groups open before stay open; the others are closed, but the group of the newest notification.
        std::map<int32_t, bool> expanded;
        for (const TGroupRows& g : FGroups)
            expanded[g.Group] = g.Expanded;
        // The rows are about to be destroyed, so the data must let go of them first; otherwise
        // OnDeleteNotification would follow a dangling FListItem.
        for (TFrameNotificationListItem* row : GetRows())
            if (row->GetData()) row->GetData()->FListItem = nullptr;
        // The groups hold plain pointers to the headers and rows deleted on the next line, so they
        // go too.
        FGroups.clear();
        ListNotification->GetContent()->DeleteChildren();
        TNotificationLogic& logic = NotificationLogic();
        std::vector<TNotificationMeetingData*> meetings;
        std::vector<TNotificationFileTransferData*> files;
        std::vector<TNotificationSubscriptionData*> requests;
        logic.GetMeetingNotificationList(meetings);
        logic.GetFileTransferNotificationList(files);
        logic.GetSubscriptionNotificationList(requests);
        float y = 0;
        // Stacks the controls from the top: a header of 28 sits at 0, its first row at 28 and the
        // second at 28 + 78 = 106. The position is set before the alignment, so that the order is
        // already given when aligning starts.
        const auto place = [&](TControl* c) {
            c->SetPosition({0, y});
            c->SetWidth(ListNotification->GetWidth());
            c->SetParent(ListNotification);
            c->SetAlign(TAlignLayout::Top);
            y += c->GetHeight();
        };
        const auto group = [&](int32_t lGroup, const char16_t* lCaption, auto& lList) {
            // A kind without notifications gets no header.
            if (lList.empty()) return;
            TGroupRows g;
            g.Group = lGroup;
            // A group that wasn't there before reads as false from the map and starts closed. The
            // newest notification's group opens even if the user had closed it.
            g.Expanded = expanded[lGroup] || lGroup == FLatestNotificationGroup;
            g.Header = new TvxLabel(this);
            g.Header->SetHeight(28);
            g.Header->SetTag(lGroup);
            // Keeps the caption without its arrow; ApplyGroup builds the visible text from it at
            // every fold.
            g.Header->SetTagString(Tr(lCaption));
            g.Header->GetMargins().SetLeft(8);
            g.Header->SetHitTest(true);
            g.Header->SetCursor(crHandPoint);
            TFont bold = g.Header->GetFont();
            bold.Style = TFontStyles{TFontStyle::fsBold};
            g.Header->SetFont(bold);
            // Captures the group's number and no reference to g, which is a local that gets copied
            // into FGroups.
            g.Header->OnClick = [this, lGroup](TObject*) { ToggleGroup(lGroup); };
            place(g.Header);
            for (TNotificationData* data : lList) {
                auto* row = new TFrameNotificationListItem(this, data);
                // The link back lets OnDeleteNotification find the row from the data alone.
                data->FListItem = row;
                place(row);
                g.Rows.push_back(row);
            }
            FGroups.push_back(g);
            // Applied to the stored copy, which is the one ToggleGroup changes later.
            ApplyGroup(FGroups.back());
        };
        group(ngMeetings, cGroupCaptions[ngMeetings], meetings);
        group(ngFiles, cGroupCaptions[ngFiles], files);
        group(ngRequests, cGroupCaptions[ngRequests], requests);
    });
}

void TFrameNotification::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        ApplyTexts();
        for (TGroupRows& g : FGroups) {
            // The tag has to hold the new caption before ApplyGroup puts it into the header.
            g.Header->SetTagString(Tr(cGroupCaptions[g.Group]));
            ApplyGroup(g);
            for (TFrameNotificationListItem* row : g.Rows)
                row->OnChangeLanguage();
        }
    });
}

void TFrameNotification::ApplyGroup(TGroupRows& lGroup) {
    // The arrow points down for an open group and to the right for a closed one.
    lGroup.Header->SetText((lGroup.Expanded ? u"\u25BE " : u"\u25B8 ") + lGroup.Header->GetTagString());
    // A row whose notification was deleted stays hidden even in an open group, as it remains in
    // Rows until the next fill.
    for (TFrameNotificationListItem* row : lGroup.Rows)
        row->SetVisible(lGroup.Expanded && row->GetData());
}

void TFrameNotification::ToggleGroup(int32_t lGroup) {
    Guarded(this, u"ToggleGroup", [&] {
        for (TGroupRows& g : FGroups)
            if (g.Group == lGroup) {
                g.Expanded = !g.Expanded;
                ApplyGroup(g);
            }
    });
}

// Rows outlive their notifications, so a group counts as empty when none of its rows has data
// left, not when Rows is empty.
void TFrameNotification::HideEmptyGroups() {
    for (const TGroupRows& g : FGroups) {
        bool any = false;
        for (const TFrameNotificationListItem* row : g.Rows)
            any = any || row->GetData();
        g.Header->SetVisible(any);
    }
}

// Collects the rows from the list's children and passes over the headers, which fail the cast.
// Emptied rows are included, so callers check GetData.
std::vector<TFrameNotificationListItem*> TFrameNotification::GetRows() const {
    std::vector<TFrameNotificationListItem*> rows;
    TFmxObject* content = ListNotification->GetContent();
    for (int i = 0; i < content->GetChildrenCount(); ++i)
        if (auto* row = dynamic_cast<TFrameNotificationListItem*>(content->GetChild(i))) rows.push_back(row);
    return rows;
}

void TFrameNotification::OnAddNotification(TNotificationData* lData) {
    Guarded(this, u"OnAddNotification", [&] {
        if (!lData) return;
        TNotificationLogic& logic = NotificationLogic();
        const int32_t duration = logic.GetDisplayDuration(lData->FSenderID);
        // A negative duration means no pop-up for this sender; zero still shows one.
        if (duration >= 0) ShowDisplayMessage(lData, duration);
        logic.PlayNotificationSound(lData->FSenderID);
        // Set before ShowContent, because the fill reads it to open this group.
        FLatestNotificationGroup = GroupOf(lData);
        if (FOnUpdateBadgCount) FOnUpdateBadgCount(logic.GetUnReadNotificationItemCount());
        ShowContent();
    });
}

// Takes over the data, which lives until the reset below. The row is emptied and hidden but not
// deleted, since the deletion can come from a click handler of that same row, which is still
// running.
void TFrameNotification::OnDeleteNotification(std::unique_ptr<TNotificationData> lData) {
    Guarded(this, u"OnDeleteNotification", [&] {
        if (lData && lData->FListItem) {
            auto* row = static_cast<TFrameNotificationListItem*>(lData->FListItem);
            // Must precede the reset, or the row would keep a pointer to freed data.
            row->SetData(nullptr);
            row->SetVisible(false);
        }
        lData.reset();
        if (FOnUpdateBadgCount) FOnUpdateBadgCount(NotificationLogic().GetUnReadNotificationItemCount());
        // Runs after the row was emptied, because it judges the headers by the data their rows
        // still have.
        HideEmptyGroups();
        ShowNotificationList();
    });
}

void TFrameNotification::SetAlreadyReadNotification(TNotificationData* lData) {
    Guarded(this, u"SetAlreadyReadNotification", [&] {
        if (!lData) return;
        // Set before the unread count is fetched, so that the badge already reflects it.
        lData->FAlreadyRead = true;
        if (FOnUpdateBadgCount) FOnUpdateBadgCount(NotificationLogic().GetUnReadNotificationItemCount());
    });
}

// ---------------------------------------------------------------- display messages

namespace {

// The notification of that ID still held by the logic (null once it went).
TNotificationData* FindNotification(const String& lID) {
    // Asks the logic for fresh lists at each call, so a pop-up's ID is matched against what exists
    // now and not against a kept pointer.
    std::vector<TNotificationMeetingData*> meetings;
    std::vector<TNotificationFileTransferData*> files;
    std::vector<TNotificationSubscriptionData*> requests;
    TNotificationLogic& logic = NotificationLogic();
    logic.GetMeetingNotificationList(meetings);
    logic.GetFileTransferNotificationList(files);
    logic.GetSubscriptionNotificationList(requests);
    for (TNotificationData* d : meetings)
        if (d->FID == lID) return d;
    for (TNotificationData* d : files)
        if (d->FID == lID) return d;
    for (TNotificationData* d : requests)
        if (d->FID == lID) return d;
    return nullptr;
}

} // namespace

void TFrameNotification::ShowDisplayMessage(TNotificationData* lData, int32_t lDuration) {
    auto message = std::make_unique<TvxDisplayMessage>();
    message->SetIconType(ditInformation);
    message->SetDuration(lDuration);
    message->SetUserData(lData);
    // The kind of pop-up is chosen by sender: a dialog in the middle of the main form or a
    // balloon.
    if (NotificationLogic().GetDisplayMessageType(lData->FSenderID) == mdTaskDialog) {
        message->SetMessageType(dmtTaskDialog);
        message->SetPosition(dmpMainFormCenter);
    } else {
        // Above the notification area; without one the corner of the screen it sits in.
        message->SetMessageType(dmtBalloon);
        message->SetPosition(dmpAboveControl);
        message->SetAssociate(u"TrayIcon");
    }
    const String title = lData->GetTitle();
    switch (GroupOf(lData)) {
    case ngMeetings:
        message->SetHeader(Tr(u"Web Meeting"));
        message->SetMessage(Format(Tr(u"%s has invited you to a web meeting.  Do you want to join?"), {title}));
        // The order of the captions is the button's number in DisplayMessageButtonClick: "Join"
        // arrives as 0 and "Decline" as 1. A reordering here needs the same change there.
        message->SetButton(Tr(u"Join") + u"," + Tr(u"Decline"));
        break;
    case ngFiles:
        message->SetHeader(Tr(u"File download"));
        message->SetMessage(Format(Tr(u"%s wants to send you the file %s."), {title, lData->GetDescription()}));
        message->SetButton(Tr(u"Download") + u"," + Tr(u"Decline"));
        break;
    default:
        message->SetHeader(Tr(u"Add contact request"));
        message->SetMessage(Format(Tr(u"%s has requested permission to add you to his/her contact list."), {title}));
        // Unlike the other kinds, the second button deletes nothing: DisplayMessageButtonClick
        // acts on 0 alone for requests.
        message->SetButton(Tr(u"More Info") + u"," + Tr(u"Postpone"));
        break;
    }
    // The click handler captures this copy and not lData, as the notification may be gone by the
    // time a button is pressed.
    const String id = lData->FID;
    message->OnButtonClick = [this, id](TvxDisplayMessage*, int lButton, bool&) {
        DisplayMessageButtonClick(id, lButton);
    };
    message->OnFree = MakeMethod(this, &TFrameNotification::OnDisplayMessageFree);
    // From here no smart pointer owns the message: it frees itself after it is hidden, and OnFree
    // tells the page to drop its entry.
    TvxDisplayMessage* shown = message.release();
    // Listed before Show, so that a callback already finds the entry.
    FDisplayMessageList.push_back({shown, id});
    shown->Show(true);
}

void TFrameNotification::DisplayMessageButtonClick(const String& lID, int32_t lButton) {
    Guarded(this, u"OnDisplayMessageButtonClick", [&] {
        TNotificationData* data = FindNotification(lID);
        // The notification may have been answered or deleted from its row in the meantime; the
        // click then does nothing.
        if (!data) return;
        // Any button counts as reading, even if the save dialog or the form that follows is
        // cancelled.
        SetAlreadyReadNotification(data);
        TNotificationLogic& logic = NotificationLogic();
        if (auto* meeting = dynamic_cast<TNotificationMeetingData*>(data)) {
            if (lButton == 0) logic.JoinMeetingInvitation(*meeting);
            if (lButton == 1) logic.DeleteNotification(lID);
        } else if (auto* file = dynamic_cast<TNotificationFileTransferData*>(data)) {
            String name;
            // The save dialog opens just for button 0. Cancelling it leaves the notification in
            // the list.
            if (lButton == 0 && GetFileName(file->FURL, name) && !name.empty()) logic.DownloadFile(file->FURL, name);
            if (lButton == 1) logic.DeleteNotification(lID);
        } else if (auto* request = dynamic_cast<TNotificationSubscriptionData*>(data)) {
            // "Postpone" (1) leaves the request as it is, read.
            if (lButton == 0) ShowConfirmAddContactRequestForm(request);
        }
    });
}

void TFrameNotification::OnDeleteDisplayMessage(const String& lID) {
    Guarded(this, u"OnDeleteDisplayMessage", [&] {
        // Walks backwards, so that erasing an entry moves just those already looked at. With three
        // entries the order is 2, 1, 0.
        for (size_t i = FDisplayMessageList.size(); i-- > 0;) {
            // The size is checked again because the list may have become shorter since the loop
            // started.
            if (i >= FDisplayMessageList.size() || FDisplayMessageList[i].ID != lID) continue;
            TvxDisplayMessage* m = FDisplayMessageList[i].Message;
            // Taken off the list before Hide, so that the page no longer knows a message that is
            // about to free itself.
            FDisplayMessageList.erase(FDisplayMessageList.begin() + ptrdiff_t(i));
            // Hidden, it frees itself from the main loop (also when it is already on its way out).
            m->OnButtonClick = {};
            m->OnFree = {};
            m->Hide();
        }
    });
}

void TFrameNotification::OnDisplayMessageFree(TObject* Sender) {
    Guarded(this, u"OnDisplayMessageFree", [&] {
        String id;
        for (const TShownMessage& m : FDisplayMessageList)
            if (m.Message == Sender) id = m.ID;
        // No entry means the message was already taken off the list, so nothing is left to do.
        if (id.empty()) return;
        // Every message of that notification leaves the list; none of them calls back any more.
        std::erase_if(FDisplayMessageList, [&](const TShownMessage& m) {
            if (m.ID != id) return false;
            // The sender is already being freed, but its siblings live on untracked and must not
            // report back to the page.
            if (m.Message != Sender) m.Message->OnFree = {};
            return true;
        });
    });
}
