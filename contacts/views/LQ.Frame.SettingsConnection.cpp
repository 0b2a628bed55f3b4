/*
 * Lets the user view, change and try out the proxy values, the proxy script address and the portal
 * host. The items frame builds its controls, loads them from the settings DAO and writes them back
 * on Save. A test stores the shown values too, after a snapshot of the old ones, hands them to the
 * shared HTTP client and sends a request whose answer is queued back to the main thread. Until
 * Save drops that snapshot, the destructor puts the old values back. The page frame wraps the
 * items, hides their test row and passes Save on.
 */
#include "contacts/views/LQ.Frame.SettingsConnection.h"

#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLSession.h"
#include "contacts/views/LQ.Settings.Layout.h"
#include "controls/FMX.vxTaskForms.h"
#include "net/vxHTTP.Requests.h"
#include "net/vxSocketTCP.h"

using namespace lqsettingsui;

namespace {

constexpr float cFieldLabelWidth = 90, cFieldWidth = 200;

// A null object or one of another class makes the cast give null, and the setting then counts as
// editable.
bool ReadOnly(TObject* lData) {
    const auto* setting = dynamic_cast<const TvxXMLSetting*>(lData);
    return setting && setting->GetReadOnly();
}

// A row of a label and an edit.
TvxEdit* Field(TComponent* lOwner, TFmxObject* lParent, const char16_t* lRowName, const char16_t* lLabelName,
               const char16_t* lEditName, const String& lCaption, TvxLabel** lLabel) {
    auto* row = Make<TvxLayout>(lOwner, lParent, lRowName, TAlignLayout::Top, 26);
    row->GetMargins().SetRect({cIndent, 3, 8, 0});
    auto* label = Make<TvxLabel>(lOwner, row, lLabelName, TAlignLayout::Left);
    label->SetWidth(cFieldLabelWidth);
    label->SetText(lCaption);
    auto* edit = Make<TvxEdit>(lOwner, row, lEditName, TAlignLayout::Left);
    edit->SetWidth(cFieldWidth);
    // Callers keep the label to grey it out together with its edit or to widen it; null is
    // accepted too.
    if (lLabel) *lLabel = label;
    return edit;
}

} // namespace

// The order matters: the controls must exist before they are filled, and the portal row's
// visibility is settled before SetSettingsData, which fills that row when it is visible.
TFrameSettingsConnectionItems::TFrameSettingsConnectionItems(TComponent* AOwner)
    : TFrame(AOwner), FSelf(std::make_shared<TFrameSettingsConnectionItems*>(this)) {
    SetName(u"FrameSettingsConnectionItems");
    BuildControls();
    Guarded(this, u"Create", [&] {
        const TLQLogic* logic = LQLogic();
        // Without a logic object the environment is unknown and the row stays visible. Loading and
        // storing both go by this visibility.
        LayoutDedicated->SetVisible(!logic || logic->GetConnectionEnvironment() != ceTobrelCloud);
        SetSettingsData();
    });
    UILanguage().RegisterComponent(this, true);
}

// The shared cell is cleared first, so a test answer that comes later finds null instead of a
// destroyed frame. A snapshot still present means that no Save followed the test: the old values
// go back to the settings first and then to the client, because ApplyToHTTP reads what is stored.
TFrameSettingsConnectionItems::~TFrameSettingsConnectionItems() {
    *FSelf = nullptr;
    Guarded(this, u"Destroy", [&] {
        if (!FBeforeTest) return;
        StoreValues(*FBeforeTest);
        ApplyToHTTP();
    });
    UILanguage().UnregisterComponent(this);
}

void TFrameSettingsConnectionItems::BuildControls() {
    const auto radio = [&](TFmxObject* lParent, const char16_t* lName, const char16_t* lGroup, const String& lText) {
        TvxRadioButton* r = Radio(this, lParent, lName, lGroup, lText);
        // UpdateControls reads controls that are created further down, so the buttons are first
        // checked in SetSettingsData, after the build.
        r->OnChange = [this](TObject*) { UpdateControls(); };
        return r;
    };
    RadioButtonNoProxy = radio(this, u"RadioButtonNoProxy", u"ConnectionProxyUse", Tr(u"No proxy"));
    RadioButtonAutoProxy =
        radio(this, u"RadioButtonAutoProxy", u"ConnectionProxyUse", Tr(u"Automatically detect proxy settings"));
    RadioButtonManualProxy =
        radio(this, u"RadioButtonManualProxy", u"ConnectionProxyUse", Tr(u"Manual proxy settings"));

    // The height is fixed and must hold the rows inside: 26 + 2 for the proxy kinds and four
    // fields of 26 + 3 make 144 of the 148. Another field needs a larger value.
    LayoutManualProxyOptions = Make<TvxLayout>(this, this, u"LayoutManualProxyOptions", TAlignLayout::Top, 148);
    LayoutManualProxyOptions->GetMargins().SetLeft(cIndent);
    auto* kinds = Make<TvxLayout>(this, LayoutManualProxyOptions, u"LayoutProxyKinds", TAlignLayout::Top, 26);
    kinds->GetMargins().SetRect({cIndent, 2, 8, 0});
    // The kinds form a group of their own, so choosing one leaves the choice between no, automatic
    // and manual proxy alone. They need no OnChange, as no enabled state depends on them.
    const auto kind = [&](const char16_t* lName, const String& lText) {
        auto* r = Make<TvxRadioButton>(this, kinds, lName, TAlignLayout::Left);
        r->SetWidth(125);
        r->GroupName = u"ConnectionProxyKind";
        r->SetText(lText);
        return r;
    };
    RadioButtonHTTP = kind(u"RadioButtonHTTP", Tr(u"HTTP Proxy"));
    RadioButtonSock4 = kind(u"RadioButtonSock4", Tr(u"SOCKS4 Proxy"));
    RadioButtonSock5 = kind(u"RadioButtonSock5", Tr(u"SOCKS5 Proxy"));
    EditAddress = Field(this, LayoutManualProxyOptions, u"LayoutAddress", u"LabelAddress", u"EditAddress",
                        Tr(u"Address"), &LabelAddress);
    EditPort = Field(this, LayoutManualProxyOptions, u"LayoutPort", u"LabelPort", u"EditPort", Tr(u"Port"), &LabelPort);
    EditPort->SetWidth(80);
    EditUser = Field(this, LayoutManualProxyOptions, u"LayoutUser", u"LabelUser", u"EditUser", Tr(u"User"), &LabelUser);
    EditPassword = Field(this, LayoutManualProxyOptions, u"LayoutPassword", u"LabelPassword", u"EditPassword",
                         Tr(u"Password"), &LabelPassword);
    EditPassword->SetPassword(true);

    CheckBoxProxyConfigurationURL = Choice<TvxCheckBox>(this, this, u"CheckBoxProxyConfigurationURL",
                                                        Tr(u"Automatic proxy configuration URL"), String());
    CheckBoxProxyConfigurationURL->GetMargins().SetTop(8);
    CheckBoxProxyConfigurationURL->OnChange = [this](TObject*) { UpdateControls(); };
    auto* pac = Make<TvxLayout>(this, this, u"LayoutProxyConfigurationURL", TAlignLayout::Top, 26);
    pac->GetMargins().SetRect({cIndent * 2, 2, 8, 0});
    EditProxyConfigurationURL = Make<TvxEdit>(this, pac, u"EditProxyConfigurationURL", TAlignLayout::Left);
    // Spans the label and edit columns of the manual fields, 90 + 200 = 290; the double indent
    // matches theirs, which comes from the layout and the row.
    EditProxyConfigurationURL->SetWidth(cFieldLabelWidth + cFieldWidth);

    LayoutDedicated = Make<TvxLayout>(this, this, u"LayoutDedicated", TAlignLayout::Top, 34);
    LayoutDedicated->GetMargins().SetTop(8);
    TvxLabel* dedicated = nullptr;
    EditDedicatedAddress = Field(this, LayoutDedicated, u"LayoutDedicatedAddress", u"LabelDedicatedAddress",
                                 u"EditDedicatedAddress", Tr(u"Web Portal Host Name"), &dedicated);
    dedicated->SetWidth(150);

    LayoutConnectionTest = Make<TvxLayout>(this, this, u"LayoutConnectionTest", TAlignLayout::Top, 36);
    LayoutConnectionTest->GetMargins().SetRect({cIndent, 8, 8, 0});
    ButtonConnectionTest = Make<TvxButton>(this, LayoutConnectionTest, u"ButtonConnectionTest", TAlignLayout::Left);
    ButtonConnectionTest->SetWidth(150);
    ButtonConnectionTest->SetText(Tr(u"Test Connection"));
    ButtonConnectionTest->OnClick = MakeMethod(this, &TFrameSettingsConnectionItems::ButtonConnectionTestClick);

    // The frame takes its height from its direct children and their margins. The sum is made
    // before the constructor or the page hides a row, so a row hidden later still has its share in
    // it.
    float height = 0;
    for (int i = 0; i < GetControlsCount(); ++i) {
        TControl* child = GetControl(i);
        height += child->GetHeight() + child->GetMargins().GetTop() + child->GetMargins().GetBottom();
    }
    SetHeight(height + 8);
}

// Works in two passes: first the read-only settings lock their controls, then the stored values
// are shown. UpdateControls comes last because it combines both.
void TFrameSettingsConnectionItems::SetSettingsData() {
    Guarded(this, u"SetSettingsData", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        const bool typeFixed = ReadOnly(dao->GetProxyTypeDataObject());
        // The type setting decides for both radio groups: when it is read-only, the choice of
        // automatic detection is locked as well.
        for (TvxRadioButton* r : {RadioButtonNoProxy, RadioButtonAutoProxy, RadioButtonManualProxy, RadioButtonHTTP,
                                  RadioButtonSock4, RadioButtonSock5})
            r->SetEnabled(!typeFixed);
        const bool addressFixed = ReadOnly(dao->GetProxyAddressDataObject());
        const bool portFixed = ReadOnly(dao->GetProxyPortDataObject());
        const bool userFixed = ReadOnly(dao->GetProxyUserDataObject());
        const bool passwordFixed = ReadOnly(dao->GetProxyPasswordDataObject());
        const bool pacFixed = ReadOnly(dao->GetProxyAutoConfigUrlDataObject());
        EditAddress->SetEnabled(!addressFixed), LabelAddress->SetEnabled(!addressFixed);
        EditPort->SetEnabled(!portFixed), LabelPort->SetEnabled(!portFixed);
        EditUser->SetEnabled(!userFixed), LabelUser->SetEnabled(!userFixed);
        EditPassword->SetEnabled(!passwordFixed), LabelPassword->SetEnabled(!passwordFixed);
        // UpdateControls later reads this box's enabled state as the lock of the address edit, so
        // the box must be set before that call.
        CheckBoxProxyConfigurationURL->SetEnabled(!pacFixed);
        EditProxyConfigurationURL->SetEnabled(!pacFixed);

        // The flag for automatic detection wins over the type in the first group. With the flag
        // off, type 0 checks "No proxy" and type 3 checks "Manual" and SOCKS5; with the flag on
        // and type 2, "Automatically detect" and SOCKS4 are checked.
        const bool autoProxy = dao->GetAutoProxy();
        const int32_t type = dao->GetProxyType();
        RadioButtonNoProxy->SetIsChecked(!autoProxy && type == 0);
        RadioButtonAutoProxy->SetIsChecked(autoProxy);
        RadioButtonManualProxy->SetIsChecked(!autoProxy && type != 0);
        // Type 0 has no kind, so HTTP is preselected and a switch to the manual settings starts
        // with a valid choice.
        RadioButtonHTTP->SetIsChecked(type == 0 || type == 1);
        RadioButtonSock4->SetIsChecked(type == 2);
        RadioButtonSock5->SetIsChecked(type == 3);
        EditAddress->SetText(dao->GetProxyAddress());
        EditPort->SetText(IntToStr(dao->GetProxyPort()));
        EditUser->SetText(dao->GetProxyUser());
        EditPassword->SetText(dao->GetProxyPassword());
        const String pac = dao->GetProxyAutoConfigUrl();
        // The tick has no setting of its own: a stored address means ticked. A box ticked over an
        // empty edit therefore comes back unticked.
        CheckBoxProxyConfigurationURL->SetIsChecked(!pac.empty());
        EditProxyConfigurationURL->SetText(pac);
        if (LayoutDedicated->GetVisible()) EditDedicatedAddress->SetText(dao->GetCustomHostAddress());
        // Called directly so that the enabled states also fit when loading changed no check mark
        // and raised no OnChange.
        UpdateControls();
    });
}

// Switches the manual block as a whole and leaves the locks that SetSettingsData put on single
// edits untouched. The script address needs both a ticked and an unlocked box.
void TFrameSettingsConnectionItems::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        LayoutManualProxyOptions->SetEnabled(RadioButtonManualProxy->GetIsChecked());
        EditProxyConfigurationURL->SetEnabled(CheckBoxProxyConfigurationURL->GetIsChecked() &&
                                              CheckBoxProxyConfigurationURL->GetEnabled());
    });
}

// Dropping the snapshot is what makes the values permanent; with it still there the destructor
// would write the old ones back.
void TFrameSettingsConnectionItems::Save() {
    Guarded(this, u"Save", [&] {
        StoreShownValues();
        FBeforeTest.reset();
    });
}

// Reads the settings, not the controls, and covers what StoreShownValues can overwrite. A setting
// added there belongs here and in StoreValues too, or a cancelled test would leave it changed.
TFrameSettingsConnectionItems::TConnectionValues TFrameSettingsConnectionItems::StoredValues() {
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    TConnectionValues v;
    v.AutoProxy = dao->GetAutoProxy();
    v.Type = dao->GetProxyType();
    v.Address = dao->GetProxyAddress();
    v.Port = dao->GetProxyPort();
    v.User = dao->GetProxyUser();
    v.Password = dao->GetProxyPassword();
    v.AutoConfigUrl = dao->GetProxyAutoConfigUrl();
    v.CustomHost = dao->GetCustomHostAddress();
    return v;
}

void TFrameSettingsConnectionItems::StoreValues(const TConnectionValues& lValues) {
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    dao->SetAutoProxy(lValues.AutoProxy);
    dao->SetProxyType(lValues.Type);
    dao->SetProxyAddress(lValues.Address);
    dao->SetProxyPort(lValues.Port);
    dao->SetProxyUser(lValues.User);
    dao->SetProxyPassword(lValues.Password);
    dao->SetProxyAutoConfigUrl(lValues.AutoConfigUrl);
    // The logic is told of a new access point address just when the host really differs, so
    // undoing a test of proxy values alone doesn't touch it.
    if (dao->GetCustomHostAddress() != lValues.CustomHost) {
        dao->SetCustomHostAddress(lValues.CustomHost);
        if (TLQLogic* logic = LQLogic()) logic->SetAccessPointServerAddress(lValues.CustomHost);
    }
}

// The shared client takes the stored values, and the controller's handler (the session's) answers a proxy's
// refusal.
void TFrameSettingsConnectionItems::ApplyToHTTP() {
    // The session passes the values on itself. It gets its own current handler back as the
    // argument, so the answer to a refused login stays the same.
    if (TAPSSession* session = GetAPSSession()) {
        session->AssignConnectionSettings(session->FOnHTTPUnauthorized);
        return;
    }
    // With no session the client is filled here field by field, from the settings and not from the
    // controls, so the caller must have stored the values first.
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    TvxHTTP& http = GlobalHTTP();
    http.SetAutoProxy(dao->GetAutoProxy());
    // The stored number is cast as it is, so the enumerators must keep the same numbers as the
    // stored types.
    http.SetProxyType(static_cast<TProxyTypes>(dao->GetProxyType()));
    http.SetProxyAddress(dao->GetProxyAddress());
    http.SetProxyPort(dao->GetProxyPort());
    http.SetProxyUser(dao->GetProxyUser());
    http.SetProxyPassword(dao->GetProxyPassword());
    http.SetProxyAutoConfigUrl(dao->GetProxyAutoConfigUrl());
}

// Shared by Save and the connection test, so a test runs with the same values that OK would keep.
void TFrameSettingsConnectionItems::StoreShownValues() {
    Guarded(this, u"StoreShownValues", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        dao->SetAutoProxy(RadioButtonAutoProxy->GetIsChecked());
        // With automatic detection chosen the kind still decides the stored type.
        int32_t type = 1;
        // Automatic detection with SOCKS5 stores the flag and type 3, and loading shows both
        // again. "No proxy" stores 0 and forgets the kind, so HTTP is preselected next time. HTTP
        // needs no branch, as 1 is the starting value.
        if (RadioButtonNoProxy->GetIsChecked())
            type = 0;
        else if (RadioButtonSock4->GetIsChecked())
            type = 2;
        else if (RadioButtonSock5->GetIsChecked())
            type = 3;
        dao->SetProxyType(type);
        dao->SetProxyAddress(EditAddress->GetText());
        // A text that is no port number (1…65535) stores the web port.
        int32_t port = 0;
        // "8080" is stored as 8080, while "0", "70000" and "abc" become 80. The edit keeps the
        // typed text; the replacement shows when the settings are loaded again.
        if (!TryStrToInt(EditPort->GetText(), port) || port < 1 || port > 65535) port = 80;
        dao->SetProxyPort(port);
        dao->SetProxyUser(EditUser->GetText());
        dao->SetProxyPassword(EditPassword->GetText());
        // Unticking the box stores an empty address, which is how loading recognises the unticked
        // state.
        dao->SetProxyAutoConfigUrl(CheckBoxProxyConfigurationURL->GetIsChecked() ? EditProxyConfigurationURL->GetText()
                                                                                 : String());
        // A hidden row was never loaded, so storing its edit would overwrite the host with a text
        // that doesn't come from the settings.
        if (LayoutDedicated->GetVisible()) {
            dao->SetCustomHostAddress(EditDedicatedAddress->GetText());
            if (TLQLogic* logic = LQLogic()) logic->SetAccessPointServerAddress(dao->GetCustomHostAddress());
        }
    });
}

void TFrameSettingsConnectionItems::ButtonConnectionTestClick(TObject*) {
    Guarded(this, u"ButtonConnectionTestClick", [&] {
        // One test at a time. The snapshot below is taken before the first test alone; a second
        // test would otherwise record the first one's values as the old ones.
        if (FTesting) return;
        // The test runs with the values shown; what was there comes back unless the user keeps them (OK).
        if (!FBeforeTest) FBeforeTest = std::make_unique<TConnectionValues>(StoredValues());
        // Storing comes before applying, because ApplyToHTTP takes its values from the settings.
        StoreShownValues();
        ApplyToHTTP();
        FTesting = true;
        ButtonConnectionTest->SetEnabled(false);
        // The request runs on the client's thread; its answer comes back to the main loop.
        const std::shared_ptr<TFrameSettingsConnectionItems*> self = FSelf;
        // The callback holds a copy of the shared cell and not the frame, which may be gone before
        // the answer or the timeout of 15 seconds.
        GlobalHTTP().Get(u"https://" + HostNameStr(), cConnectionTestTimeout,
                         THTTPResponseEvent([self](TObject* lSender) {
                             auto* request = dynamic_cast<THTTPRequest*>(lSender);
                             // A sender that is no request gives 0, which ShowTestResult reports
                             // as no response.
                             const int32_t status = request ? request->GetResponse().GetStatusCode() : 0;
                             // The status is read here and travels as a plain number, so the
                             // queued part doesn't need the request. The cell is read on the main
                             // thread, where the destructor clears it, so the frame can't vanish
                             // between the check and the call.
                             TThread::Queue(nullptr, [self, status] {
                                 if (*self) (*self)->ShowTestResult(status);
                             });
                         }),
                         THTTPProgressEvent());
    });
}

// Runs on the main thread. The tested values stay in the settings and in the client whatever the
// result; Save or the destructor decides about them.
void TFrameSettingsConnectionItems::ShowTestResult(int32_t lStatusCode) {
    Guarded(this, u"ButtonConnectionTestClick", [&] {
        // The flag and the button are released before the message appears, so a failure there
        // doesn't leave the test blocked.
        FTesting = false;
        ButtonConnectionTest->SetEnabled(true);
        TComponent* owner = Application->GetMainForm();
        if (!owner) owner = this;
        // No other code counts as success: 204, for example, ends in the default branch as "HTTP
        // error = 204".
        if (lStatusCode == 200) {
            TaskMessageDlg(itConfirmation, Tr(u"Success!"), Tr(u"This configuration works"), {}, {tbOK},
                           int(TFormPosition::MainFormCenter), owner);
            return;
        }
        String text;
        switch (lStatusCode) {
        case 0:
            text = Tr(u"No response from server");
            break;
        case 401:
            text = Tr(u"Proxy requires valid user name and password");
            break;
        case 404:
            text = Tr(u"No APS was found at the specified address");
            break;
        default:
            text = Tr(u"HTTP error = %s");
            // A translation may lack the placeholder; its text is then shown without the number.
            if (const size_t at = text.find(u"%s"); at != String::npos) text.replace(at, 2, IntToStr(lStatusCode));
            break;
        }
        TaskMessageDlg(itError, Tr(u"Test Failed"), text, {}, {tbOK}, int(TFormPosition::MainFormCenter), owner);
    });
}

// ---------------------------------------------------------------- the page

TFrameSettingsConnection::TFrameSettingsConnection(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameSettingsConnection");
    TVertScrollBox* p = Content(this, u"ScrollBoxContent");
    Title(this, p, u"LabelTitle", Tr(u"Connection settings"));
    Section(this, p, u"LabelSettings", Tr(u"Settings"));
    // The page is the owner, while the scroll box is the visual parent and gives the items their
    // place.
    FrameSettingsConnectionItems = new TFrameSettingsConnectionItems(this);
    FrameSettingsConnectionItems->SetAlign(TAlignLayout::Top);
    FrameSettingsConnectionItems->SetParent(p);
    // Without the button no test starts from this page, so the items have no old values to put
    // back when it closes.
    FrameSettingsConnectionItems->LayoutConnectionTest->SetVisible(false);
    UILanguage().RegisterComponent(this, true);
}

TFrameSettingsConnection::~TFrameSettingsConnection() {
    UILanguage().UnregisterComponent(this);
}

void TFrameSettingsConnection::Save() {
    Guarded(this, u"Save", [&] { FrameSettingsConnectionItems->Save(); });
}
