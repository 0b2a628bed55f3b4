// The chat panel's rules: which chat stays shown when a tab closes, and what counts as text to send.
#include "client/model/HX.Chat.Rules.h"

#include <gtest/gtest.h>

TEST(ChatRules, ClosingATabKeepsOrMovesTheSelection) {
    struct {
        int32_t Selected, Closing, Count;
        bool LastChat;
        int32_t NewIndex;
    } const cases[] = {
        {0, 0, 1, true, -1},  // the only chat
        {-1, 0, 1, true, -1}, // the only chat, never shown
        {1, 0, 3, false, 0},  // another chat left of the shown one: the shown one moves left
        {1, 2, 3, false, 1},  // right of it: the shown one stays
        {1, 1, 3, false, 0},  // the shown one: its left neighbour
        {0, 0, 3, false, 0},  // the shown first one: the new first one
        {-1, 1, 3, false, -1},
    };
    for (const auto& c : cases) {
        const TChatTabClose r = CloseChatTab(c.Selected, c.Closing, c.Count);
        EXPECT_EQ(r.LastChat, c.LastChat) << c.Selected << c.Closing << c.Count;
        EXPECT_EQ(r.NewIndex, c.NewIndex) << c.Selected << c.Closing << c.Count;
    }
    for (const String& blank : {String(), String(u"   "), String(u"\r\n\t "), String(u"\x01\x1F")})
        EXPECT_FALSE(IsChatTextToSend(blank));
    for (const String& text : {String(u"x"), String(u"  a b \n")})
        EXPECT_TRUE(IsChatTextToSend(text));
}
