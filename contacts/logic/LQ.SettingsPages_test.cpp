// The settings pages' stored values as their controls show them and as the shown choice is saved again.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "contacts/logic/LQ.SettingsPages.h"
#include "testing/TestSupport.h"

using namespace lqsettings;

namespace {

// Puts a bool into words so that box states fit the same String columns as list items and numbers.
String Ticked(bool b) {
    return b ? u"ticked" : u"unticked";
}

// What a control shows for a stored value, and what showing it unchanged (or the given change) saves.
struct TShownSaved {
    String Shown, Saved;
};

// Each row runs one stored value or typed text through the page conversions and gives back what is
// shown and what is saved. The rows only describe the work; the loop at the end runs and compares
// them.
TEST(SettingsPages, AStoredValueIsShownAndSavedAgainAsTheTableSays) {
    // Declared before the rows because one lambda holds it by reference and its expected text is
    // built from its path; it has to outlive the loop.
    vxtest::TempDir dir;
    const struct {
        const char* Case;
        std::function<TShownSaved()> Run;
        String Shown, Saved;
    } rows[] = {
        {"ShowMainWindowAtStartUp true, then ticked",
         [] {
             // The two halves are separate: stored true shows an unticked box, while a ticked box
             // stores false, which is spelled "unticked" here too.
             return TShownSaved{Ticked(MinimizeBoxTicked(true)), Ticked(ShowMainWindowAtStartUpOf(true))};
         },
         u"unticked", u"unticked"},
        {"PopupMessageMaxCount 300",
         [] {
             // The list has no 300, so the fallback item is what gets saved: 300 turns into 100
             // even if the user changes nothing.
             const int32_t item = HistoryLimitItemOf(300);
             return TShownSaved{HistoryLimitItems()[size_t(item)], IntToStr(HistoryLimitOfItem(item))};
         },
         u"100 messages", u"100"},
        {"PopupMessageMaxCount 250, no item chosen",
         [] {
             // 250 is in the list and shows as itself; the -1 is a separate call standing for an
             // empty selection.
             return TShownSaved{HistoryLimitItems()[size_t(HistoryLimitItemOf(250))], IntToStr(HistoryLimitOfItem(-1))};
         },
         u"250 messages", u"100"},
        {"chat duration 5000",
         [] {
             // A shorter balloon time is not kept: 5000 selects the balloon item, which stores
             // 10000.
             const int32_t item = DisplayItemOf(ntChat, 5000, InitialDisplayItem(ntChat));
             return TShownSaved{DisplayItems(ntChat)[size_t(item)], IntToStr(DisplayDurationOfItem(ntChat, item))};
         },
         u"Show balloon", u"10000"},
        {"chat duration 20000",
         [] {
             // 20000 is above every balloon's time, so the item passed as current stays. The row
             // therefore also fixes which item is the initial one.
             const int32_t item = DisplayItemOf(ntChat, 20000, InitialDisplayItem(ntChat));
             return TShownSaved{DisplayItems(ntChat)[size_t(item)], IntToStr(DisplayDurationOfItem(ntChat, item))};
         },
         u"Show confirmation dialog box (first time only)", u"-1"},
        {"message duration 0",
         [] {
             const int32_t item = DisplayItemOf(ntPopup, 0, InitialDisplayItem(ntPopup));
             return TShownSaved{DisplayItems(ntPopup)[size_t(item)], IntToStr(DisplayDurationOfItem(ntPopup, item))};
         },
         u"Show balloon", u"10000"},
        {"other notifications duration 0, a dialog",
         [] {
             // Unlike in the message section, 0 means a dialog here and survives the round trip.
             const int32_t item = DisplayItemOf(ntInvite, 0, InitialDisplayItem(ntInvite));
             return TShownSaved{DisplayItems(ntInvite)[size_t(item)], IntToStr(DisplayDurationOfItem(ntInvite, item)) +
                                                                          u" type " +
                                                                          IntToStr(InviteDisplayTypeOfItem(item))};
         },
         u"Show notification dialog box", u"0 type 1"},
        {"other notifications duration -2",
         [] {
             // Type 0 comes only from item 2, so this row also fixes the balloon's place in the
             // list.
             const int32_t item = DisplayItemOf(ntInvite, -2, InitialDisplayItem(ntInvite));
             return TShownSaved{DisplayItems(ntInvite)[size_t(item)], IntToStr(DisplayDurationOfItem(ntInvite, item)) +
                                                                          u" type " +
                                                                          IntToStr(InviteDisplayTypeOfItem(item))};
         },
         u"Show balloon", u"10000 type 0"},
        {"presence duration -1",
         [] {
             // The current tick must be false here: a box already ticked stays ticked whatever is
             // stored.
             const bool ticked = PresenceBalloonTicked(-1, false);
             return TShownSaved{Ticked(ticked), IntToStr(PresenceDurationOf(ticked))};
         },
         u"unticked", u"-1"},
        {"presence duration 0",
         [] {
             const bool ticked = PresenceBalloonTicked(0, false);
             return TShownSaved{Ticked(ticked), IntToStr(PresenceDurationOf(ticked))};
         },
         u"ticked", u"10000"},
        {"a sound x/message.wav",
         [] {
             TSoundList list;
             // The remembered index 0 is "nudge.wav", so getting "message.wav" shows that the name
             // was matched and its folder dropped.
             const int32_t item = list.Choose(u"x/message.wav", 0);
             return TShownSaved{list.Items(u"Other...")[size_t(item)], list.FileOfItem(item)};
         },
         u"message.wav", u"message.wav"},
        {"a sound that is gone keeps the previous choice",
         [] {
             TSoundList list;
             // Index 3 is "presence.wav", the choice that stays when the file cannot be found.
             const int32_t item = list.Choose(u"/nowhere/ring.wav", 3);
             return TShownSaved{list.Items(u"Other...")[size_t(item)], list.FileOfItem(item)};
         },
         u"presence.wav", u"presence.wav"},
        {"a sound of the user's own is added before Other...",
         [&dir] {
             const String own = dir.UPath() + u"ring.wav";
             // The temporary stream closes at the end of this statement, so the file is on disk
             // before Choose looks for it.
             std::ofstream(dir.File("ring.wav")) << "RIFF";
             TSoundList list;
             const int32_t item = list.Choose(own, 0);
             const auto items = list.Items(u"Other...");
             return TShownSaved{items[size_t(item)] + u" then " + items.back(),
                                list.FileOfItem(item) == own ? u"its path" : list.FileOfItem(item)};
         },
         dir.UPath() + u"ring.wav then Other...", u"its path"},
        {"Other... saves no sound",
         [] {
             TSoundList list;
             // The brackets make an empty file name visible in a failure message.
             return TShownSaved{list.Items(u"Other...")[size_t(list.OtherIndex())],
                                u"[" + list.FileOfItem(list.OtherIndex()) + u"]"};
         },
         u"Other...", u"[]"},
        {"away time typed 123",
         [] {
             // The third digit is cut, leaving 12 minutes: 12 * 60 = 720.
             const String text = FilterAwayTimeText(u"123");
             return TShownSaved{text, IntToStr(AwaySecondsOf(text))};
         },
         u"12", u"720"},
        {"away time 5x9 typed",
         [] {
             // The letter is dropped and the digits around it join: 59 * 60 = 3540.
             const String text = FilterAwayTimeText(u"5x9");
             return TShownSaved{text, IntToStr(AwaySecondsOf(text))};
         },
         u"59", u"3540"},
        {"away time emptied",
         [] {
             const String text = FilterAwayTimeText(u"");
             return TShownSaved{u"[" + text + u"]", IntToStr(AwaySecondsOf(text))};
         },
         u"[]", u"600"},
        {"AwaySeconds 179",
         [] {
             // 179 / 60 gives 2 whole minutes, so saving the shown text stores 120 and loses 59
             // seconds.
             return TShownSaved{AwayTimeTextOf(179), IntToStr(AwaySecondsOf(u"2"))};
         },
         u"2", u"120"},
    };
    for (const auto& r : rows) {
        // Names the row in any failure below, since all rows share the same two checks.
        SCOPED_TRACE(r.Case);
        const TShownSaved got = r.Run();
        EXPECT_EQ(got.Shown, r.Shown);
        EXPECT_EQ(got.Saved, r.Saved);
    }
}

TEST(SettingsPages, RadioGroupsTickTheStoredButtonAndStoreTheLastForNone) {
    EXPECT_EQ(RadioOfValue(1), 1);
    // With the last check this gives the round trip of an unknown value: 7 ticks no button, and no
    // button stores 2.
    EXPECT_EQ(RadioOfValue(7), -1);
    EXPECT_EQ(ValueOfRadio(0), 0);
    EXPECT_EQ(ValueOfRadio(1), 1);
    EXPECT_EQ(ValueOfRadio(-1), 2);
}

} // namespace
