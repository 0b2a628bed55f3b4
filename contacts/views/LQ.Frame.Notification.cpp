#include "contacts/views/LQ.Frame.Notification.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.Message.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/views/LQ.Form.ConfirmAddContactRequest.h"
#include "contacts/views/LQ.Form.ProgressWindow.h"
#include "contacts/views/LQ.View.Build.h"
#include "platform/fmx/FMX.Dialogs.h"

namespace {

using lqviews::Make;
using lqviews::Tr;

enum TNotificationGroup : int32_t { ngMeetings, ngFiles, ngRequests };

int32_t GroupOf(const TNotificationData* lData) {
    if (dynamic_cast<const TNotificationMeetingData*>(lData)) return ngMeetings;
    if (dynamic_cast<const TNotificationFileTransferData*>(lData)) return ngFiles;
    return ngRequests;
}

} // namespace

// ---------------------------------------------------------------- a row

TFrameNotificationListItem::TFrameNotificationListItem(TComponent* AOwner, TNotificationData* lData)
    : TvxLayout(AOwner) {
    SetHeight(78);
    GetPadding().SetRect({8, 6, 8, 6});
    auto* buttons = Make<TvxLayout>(this, this, u"LayoutButtons", TAlignLayout::Right, 180);
    ButtonMore = Make<TvxButton>(this, buttons, u"ButtonMore", TAlignLayout::Bottom, 20);
    ButtonMore->SetStyleLookup(u"ButtonLinkStyle");
    ButtonMore->OnClick = MakeMethod(this, &TFrameNotificationListItem::ButtonMoreClick);
    ButtonDecline = Make<TvxButton>(this, buttons, u"ButtonDecline", TAlignLayout::Right, 85);
    ButtonAccept = Make<TvxButton>(this, buttons, u"ButtonAccept", TAlignLayout::Right, 85);
    for (TvxButton* b : {ButtonAccept, ButtonDecline}) {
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
    SetData(lData);
}

void TFrameNotificationListItem::SetData(TNotificationData* lData) {
    FNotificationData = lData;
    if (!lData) return;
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

void TFrameNotificationListItem::ButtonAcceptClick(TObject*) {
    Guarded(this, u"ButtonAcceptClick", [&] {
        TNotificationData* data = FNotificationData;
        if (!data) return;
        TNotificationLogic& logic = NotificationLogic();
        if (logic.FViewNotification) logic.FViewNotification->SetAlreadyReadNotification(data);
        if (auto* meeting = dynamic_cast<TNotificationMeetingData*>(data)) {
            logic.JoinMeeting(meeting->FURL);
        } else if (auto* file = dynamic_cast<TNotificationFileTransferData*>(data)) {
            String name;
            if (logic.FViewNotification && logic.FViewNotification->GetFileName(file->FURL, name) && !name.empty())
                logic.DownloadFile(file->FURL, name);
        } else if (auto* request = dynamic_cast<TNotificationSubscriptionData*>(data)) {
            if (!logic.AnswerSubscription(request->FSenderID, request->GetTitle(), true)) return;
            const String id = request->FID;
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
        const String id = data->FID;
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
        auto* request = dynamic_cast<TNotificationSubscriptionData*>(FNotificationData);
        if (!request) return;
        TNotificationLogic& logic = NotificationLogic();
        if (!logic.FViewNotification) return;
        logic.FViewNotification->SetAlreadyReadNotification(request);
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
        const TModalResult answer = FConfirmAnswer ? FConfirmAnswer(*form) : form->ShowModal();
        form.reset();
        if (answer != TFormConfirmAddContactRequest::cApprove && answer != TFormConfirmAddContactRequest::cDecline)
            return; // postponed: the request stays
        TNotificationLogic& logic = NotificationLogic();
        const bool accept = answer == TFormConfirmAddContactRequest::cApprove;
        if (!logic.AnswerSubscription(lData->FSenderID, lData->GetTitle(), accept)) return;
        const String id = lData->FID;
        logic.DeleteSameNotification(*lData);
        logic.DeleteNotification(id);
    });
}

TFrameNotification::TFrameNotification(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameNotificationPage");
    LayoutNoNotification = Make<TvxLayout>(this, this, u"LayoutNoNotification", TAlignLayout::Center);
    LayoutNoNotification->SetWidth(340);
    LayoutNoNotification->SetHeight(120);
    auto* title = Make<TvxLabel>(this, LayoutNoNotification, u"LabelNoNotification", TAlignLayout::Top, 26);
    title->SetTextAlign(TTextAlign::Center);
    title->SetText(Tr(u"No notifications received"));
    auto* text = Make<TvxLabel>(this, LayoutNoNotification, u"LabelNoNotificationText", TAlignLayout::Client);
    text->SetWordWrap(true);
    text->SetTextAlign(TTextAlign::Center);
    text->SetText(Tr(u"If you receive meeting invitation, files , or contact requests, these notifications are shown "
                     u"here."));
    ListNotification = Make<TVertScrollBox>(this, this, u"TreeViewNotification", TAlignLayout::Client);
    ListNotification->SetVisible(false);
    NotificationLogic().FViewNotification = this;
    ShowNotificationList();
}

TFrameNotification::~TFrameNotification() {
    if (NotificationLogic().FViewNotification == this) NotificationLogic().FViewNotification = nullptr;
    const std::map<String, TFormProgressWindow*> forms = std::move(FProgressForms);
    for (const auto& [url, form] : forms)
        delete form;
}

// ---------------------------------------------------------------- downloads

bool TFrameNotification::GetFileName(const String& lURL, String& lFileName) {
    lFileName.clear();
    return Guarded(this, u"GetFileName", false, [&] {
        std::vector<TNotificationFileTransferData*> files;
        NotificationLogic().GetFileTransferNotificationList(files);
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
        if (const String ext = ExtractFileExt(offered); ext.size() > 1) {
            dialog.Filter = UpperCase(ext.substr(1)) + u"|*" + ext;
            dialog.DefaultExt = ext.substr(1);
        }
        if (!dialog.Execute() || dialog.FileName.empty()) return false;
        const String folder = ExtractFilePath(dialog.FileName);
        lFileName = IncludeTrailingPathDelimiter(folder) + ExtractFileName(dialog.FileName);
        dao->SetSaveToFolder(ExcludeTrailingPathDelimiter(folder));
        return true;
    });
}

TFormProgressWindow* TFrameNotification::FindProgressForm(const String& lURL) const {
    const auto it = FProgressForms.find(lURL);
    return it == FProgressForms.end() ? nullptr : it->second;
}

void TFrameNotification::ShowProgressForm(const String& lURL, const String& lFileName) {
    Guarded(this, u"ShowProgressForm", [&] {
        auto it = FProgressForms.find(lURL);
        if (it == FProgressForms.end()) {
            auto* form = new TFormProgressWindow(nullptr);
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

void TFrameNotification::UpdateProgressForm(TObject*, const String& lURL, bool& lInterrupt, int32_t lPercent) {
    Guarded(this, u"UpdateProgressForm", [&] {
        TFormProgressWindow* form = FindProgressForm(lURL);
        if (!form) return;
        form->SetPercent(lPercent);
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
        ShowNotificationList();
        TLQLogic* logic = LQLogic();
        if (!(logic && logic->GetDisconnecting()) && ListNotification->GetVisible()) FillNotificationList();
    });
}

void TFrameNotification::FillNotificationList() {
    Guarded(this, u"FillNotificationList", [&] {
        for (TFrameNotificationListItem* row : GetRows())
            if (row->GetData()) row->GetData()->FListItem = nullptr;
        ListNotification->GetContent()->DeleteChildren();
        TNotificationLogic& logic = NotificationLogic();
        std::vector<TNotificationMeetingData*> meetings;
        std::vector<TNotificationFileTransferData*> files;
        std::vector<TNotificationSubscriptionData*> requests;
        logic.GetMeetingNotificationList(meetings);
        logic.GetFileTransferNotificationList(files);
        logic.GetSubscriptionNotificationList(requests);
        float y = 0;
        const auto place = [&](TControl* c) {
            c->SetPosition({0, y});
            c->SetWidth(ListNotification->GetWidth());
            c->SetParent(ListNotification);
            c->SetAlign(TAlignLayout::Top);
            y += c->GetHeight();
        };
        const auto group = [&](const char16_t* lCaption, auto& lList) {
            if (lList.empty()) return;
            auto* header = new TvxLabel(this);
            header->SetHeight(28);
            header->GetMargins().SetLeft(8);
            TFont bold = header->GetFont();
            bold.Style = TFontStyles{TFontStyle::fsBold};
            header->SetFont(bold);
            header->SetText(Tr(lCaption));
            place(header);
            for (TNotificationData* data : lList) {
                auto* row = new TFrameNotificationListItem(this, data);
                data->FListItem = row;
                place(row);
            }
        };
        group(u"Meeting Invitations", meetings);
        group(u"Send File", files);
        group(u"Add contact requests", requests);
    });
}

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
        logic.PlayNotificationSound(lData->FSenderID);
        FLatestNotificationGroup = GroupOf(lData);
        if (FOnUpdateBadgCount) FOnUpdateBadgCount(logic.GetUnReadNotificationItemCount());
        ShowContent();
    });
}

void TFrameNotification::OnDeleteNotification(std::unique_ptr<TNotificationData> lData) {
    Guarded(this, u"OnDeleteNotification", [&] {
        if (lData && lData->FListItem) {
            auto* row = static_cast<TFrameNotificationListItem*>(lData->FListItem);
            row->SetData(nullptr);
            row->SetVisible(false);
        }
        lData.reset();
        if (FOnUpdateBadgCount) FOnUpdateBadgCount(NotificationLogic().GetUnReadNotificationItemCount());
        ShowNotificationList();
    });
}

void TFrameNotification::SetAlreadyReadNotification(TNotificationData* lData) {
    Guarded(this, u"SetAlreadyReadNotification", [&] {
        if (!lData) return;
        lData->FAlreadyRead = true;
        if (FOnUpdateBadgCount) FOnUpdateBadgCount(NotificationLogic().GetUnReadNotificationItemCount());
    });
}
