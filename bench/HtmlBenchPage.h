// The generated page of the HTML benchmarks: about 1 MB of paragraphs with inline spans and links, lists,
// headings and 200 style rules.
#pragma once

#include "platform/rtl/SysUtils.h"

namespace htmlbench {

// The lambda runs once, on the first call, and the function-local static keeps its result, so
// later calls cost nothing and hand out the same string.
inline const String& Page() {
    static const String page = [] {
        String css = u"<style>\n";
        for (int i = 0; i < 200; ++i) {
            const String n = IntToStr(i);
            // The remainder picks one of four selector shapes, 50 rules of each. The decimal
            // digits of 100000 + i also read as a six-digit hex colour: i = 4 gives #100004.
            switch (i % 4) {
            case 0:
                css += u"p.c" + n + u" { color: #" + IntToStr(100000 + i) + u"; margin: 4px 0 }\n";
                break;
            case 1:
                css += u"div .s" + n + u" { font-weight: bold; padding: 0 2px }\n";
                break;
            case 2:
                css += u"ul > li.l" + n + u" { list-style-type: square }\n";
                break;
            default:
                css += u"#id" + n + u", h2.h" + n + u" { font: italic 12pt Tahoma; border: 1px solid red }\n";
            }
        }
        css += u"</style>\n";
        String body;
        int i = 0;
        // The size is tested before a section is added, so the body ends at or just past the
        // limit, by less than one section.
        while (body.size() < 1000 * 1000) {
            // Names repeat every 200 sections, ids included. Each n has a rule of just one shape:
            // n = 5 gives 5 % 4 = 1, so .s5 matches the span while c5, l5 and h5 stay unstyled.
            const String n = IntToStr(i % 200);
            body += u"<h2 class=h" + n + u">Section " + IntToStr(i) + u"</h2>\n<div><p class='c" + n +
                    u"'>Lorem ipsum dolor sit amet, <span class=s" + n +
                    u">consectetur adipiscing</span> elit, sed do eiusmod tempor incididunt ut labore et dolore "
                    u"<a href='#x'>magna aliqua</a>. Ut enim ad minim veniam, quis nostrud exercitation &amp; "
                    u"ullamco laboris nisi ut aliquip ex ea commodo consequat.</p>\n<ul><li class=l" +
                    n + u">one item</li><li>two <b>items</b></li><li id=id" + n + u">three</li></ul></div>\n";
            ++i;
        }
        return u"<html><head>" + css + u"</head><body>" + body + u"</body></html>";
    }();
    return page;
}

} // namespace htmlbench
