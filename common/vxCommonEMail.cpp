// The desktop's mail hand-off is xdg-email, which opens the user's mailto handler with a new message.
// It gets the subject and body as arguments, never through a shell.
#include "common/vxCommonEMail.h"

#include <vector>

#include "common/vxHtmlReferences.h"
#include "common/vxLog.h"
#include "platform/win/ProgramLauncher.h"

String HtmlToPlainText(const String& lHtml) {
    String text;
    bool inTag = false;
    for (size_t i = 0; i < lHtml.size(); ++i) {
        const char16_t c = lHtml[i];
        if (c == u'\r' || c == u'\n') continue;
        if (inTag) {
            if (c == u'>') inTag = false;
            continue;
        }
        if (c == u'<') {
            inTag = true;
            continue;
        }
        if ((c == u'\t' || c == u' ') && i + 1 < lHtml.size()) {
            const char16_t next = lHtml[i + 1];
            if (next == u'\t' || next == u'\n' || next == u'\r' || next == u' ' || next == u'<') continue;
        }
        text += c;
    }
    return DecodeHtmlReferences(text);
}

bool SendEMail(const String& lSubject, const String& lBody, uint8_t lFormat, String& lErrorMsg) {
    lErrorMsg.clear();
    return GuardedRoutine(u"SendEMail", false, [&] {
        const String mailer = FindProgramOnPath(u"xdg-email");
        if (mailer.empty()) {
            lErrorMsg = u"Cannot launch email client";
            return false;
        }
        const String body = lFormat == 1 ? HtmlToPlainText(lBody) : lBody;
        std::vector<String> args{mailer, u"--utf8"};
        if (!lSubject.empty()) args.insert(args.end(), {u"--subject", lSubject});
        if (!body.empty()) args.insert(args.end(), {u"--body", body});
        // The mail program's windows stay with it: the launch does not wait for them.
        String error;
        if (LaunchProgram(args, false, error)) return true;
        lErrorMsg = error;
        return false;
    });
}
