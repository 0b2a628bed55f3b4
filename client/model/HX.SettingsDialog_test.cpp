// The settings dialog's rules: openings, bound controls, share quality and frames, proxy choice and port, the
// export name and the sound lists with their single custom entry.
#include "client/model/HX.SettingsDialog.h"

#include <gtest/gtest.h>

#include <set>

TEST(SettingsDialogRules, OpeningsBindingsQualityFramesAndVolume) {
    const struct {
        int32_t Kind;
        TSettingsTabKind Page;
        bool SaveAndConnect, OK;
    } openings[] = {{0, stkGeneral, false, true}, {1, stkConnection, true, false}, {2, stkSharing, false, true}};
    for (const auto& o : openings) {
        const TSettingsOpening got = SettingsOpening(o.Kind);
        EXPECT_EQ(got.Page, o.Page) << o.Kind;
        EXPECT_EQ(got.SaveAndConnect, o.SaveAndConnect) << o.Kind;
        EXPECT_EQ(got.OK, o.OK) << o.Kind;
    }
    // Read-only with ShowVisible 0 hides, 1 disables, anything else leaves visibility; writable enables.
    const struct {
        bool ReadOnly;
        int32_t ShowVisible;
        TBoundControlState State;
    } bindings[] = {{true, 0, {true, false, false}},
                    {true, 1, {true, true, false}},
                    {true, 2, {false, true, false}},
                    {false, 0, {false, true, true}}};
    for (const auto& b : bindings) {
        const TBoundControlState got = BoundControlState(b.ReadOnly, b.ShowVisible);
        EXPECT_EQ(got.SetVisible, b.State.SetVisible) << b.ShowVisible;
        EXPECT_EQ(got.Visible, b.State.Visible) << b.ShowVisible;
        EXPECT_EQ(got.Enabled, b.State.Enabled) << b.ShowVisible;
    }
    for (const auto& [stored, index] : {std::pair{34, 0}, {35, 1}, {74, 1}, {75, 2}, {0, 0}, {100, 2}})
        EXPECT_EQ(ShareQualityIndex(stored), index) << stored;
    const TShareFramesSlider lowered = ShareFramesSlider(10, 5);
    EXPECT_EQ(lowered.Position, 5);
    EXPECT_EQ(lowered.Maximum, 5);
    EXPECT_EQ(ShareFramesLabel(lowered.Position, u"Off"), u"[5]");
    EXPECT_EQ(ShareFramesLabel(0, u"Off"), u"[Off]");
    EXPECT_EQ(ShareFramesSlider(10, 0).Maximum, 30);
    EXPECT_EQ(ShareFramesSlider(10, 0).Position, 10);
    EXPECT_EQ(ShareFramesRate(0), 4);
    EXPECT_EQ(ShareFramesRate(7), 7);
    EXPECT_EQ(VolumeSliderValue(-1), 65535);
    EXPECT_EQ(VolumeSliderValue(1200), 1200);
}

TEST(SettingsDialogRules, ProxyChoiceAndPort) {
    // AutoProxy with ProxyType 2: automatic and "SOCKS4 Proxy"; types 0 and 1 tick "HTTP Proxy".
    const struct {
        bool Auto;
        int32_t Type;
        TProxyChoice Choice;
        TManualProxyKind Kind;
    } loads[] = {{true, 2, TProxyChoice::Automatic, TManualProxyKind::Socks4},
                 {false, 0, TProxyChoice::None, TManualProxyKind::Http},
                 {false, 1, TProxyChoice::Manual, TManualProxyKind::Http},
                 {false, 3, TProxyChoice::Manual, TManualProxyKind::Socks5}};
    for (const auto& l : loads) {
        const TProxyControls got = ProxyControls(l.Auto, l.Type);
        EXPECT_EQ(got.Choice, l.Choice) << l.Type;
        EXPECT_EQ(got.Kind, l.Kind) << l.Type;
    }
    // "No Proxy" stores 0 whatever kind is ticked; automatic keeps the manual kind.
    EXPECT_EQ(ProxyTypeOf({TProxyChoice::None, TManualProxyKind::Socks5}), 0);
    EXPECT_EQ(ProxyTypeOf({TProxyChoice::Automatic, TManualProxyKind::Socks4}), 2);
    EXPECT_EQ(ProxyTypeOf({TProxyChoice::Manual, TManualProxyKind::Http}), 1);
    for (const auto& [text, port] : {std::pair<String, int32_t>{u"3128", 3128},
                                     {u" 1080 ", 1080},
                                     {u"65535", 65535},
                                     {u"65536", 80},
                                     {u"0", 80},
                                     {u"-5", 80},
                                     {u"http", 80},
                                     {u"", 80},
                                     {u"99999999999", 80}})
        EXPECT_EQ(ProxyPortOf(text), port) << UTF8Encode(text);
}

TEST(SettingsDialogRules, ExportNameKeepsLettersDigitsBlanksAndUnderscores) {
    EXPECT_EQ(VideoFormatExportName(u"Cam #1/2"), u"Cam 12.xvf");
    EXPECT_EQ(VideoFormatExportName(u"../../etc/x_y"), u"etcx_y.xvf");
    EXPECT_EQ(VideoFormatExportName(u"Kamera \u00e9"), u"Kamera .xvf");
}

TEST(SettingsDialogRules, SoundListsKeepOneCustomEntryBeforeOther) {
    const String folder = u"/opt/hx/";
    std::set<String> files = {folder + u"join1.wav", folder + u"join3.wav", u"/home/a/ding.wav", u"/home/a/dong.wav"};
    const auto exists = [&](const String& f) { return files.count(f) > 0; };
    TNotifySoundList join({u"join1.wav", u"join2.wav", u"join3.wav", u"join4.wav"}, folder, u"Other...", exists);
    ASSERT_EQ(join.GetItems().size(), 5u);
    EXPECT_EQ(join.GetOtherIndex(), 4);
    // A stored file that no longer exists selects the first entry; a built-in one its own.
    EXPECT_EQ(join.IndexOfStoredFile(folder + u"join2.wav"), 0);
    EXPECT_EQ(join.IndexOfStoredFile(folder + u"join3.wav"), 2);
    EXPECT_EQ(join.GetPrevIndex(), 2);
    // A custom file is listed once, just before "Other...".
    EXPECT_EQ(join.IndexOfStoredFile(u"/home/a/ding.wav"), 4);
    EXPECT_EQ(join.GetItems()[4], u"/home/a/ding.wav");
    EXPECT_EQ(join.GetOtherIndex(), 5);
    EXPECT_EQ(join.FileOf(4), u"/home/a/ding.wav");
    EXPECT_EQ(join.FileOf(1), folder + u"join2.wav");
    // A second custom file replaces the first.
    EXPECT_EQ(join.SetChosenFile(u"/home/a/dong.wav"), 4);
    EXPECT_EQ(join.GetItems().size(), 6u);
    EXPECT_EQ(join.GetItems()[4], u"/home/a/dong.wav");
    // A bare name lies in the program folder; a missing file gives 0; a listed one its index.
    EXPECT_EQ(join.SetChosenFile(u"join3.wav"), 2);
    EXPECT_EQ(join.SetChosenFile(u"/home/a/none.wav"), 0);
    EXPECT_EQ(join.SetChosenFile(u""), 0);
    EXPECT_EQ(join.SetChosenFile(u"/HOME/a/DONG.wav"), 0); // the file system tells case apart
    EXPECT_EQ(join.SetChosenFile(u"/home/a/dong.wav"), 4);
    EXPECT_EQ(join.GetPrevIndex(), 4);

    TNotifySoundList leave({u"leave1.wav"}, folder, u"Other...", exists);
    EXPECT_EQ(leave.GetCustomPosition(), 1);
    EXPECT_EQ(leave.IndexOfStoredFile(u"/home/a/ding.wav"), 1);
    EXPECT_EQ(leave.FileOf(1), u"/home/a/ding.wav");
    EXPECT_EQ(leave.FileOf(0), folder + u"leave1.wav");
}
