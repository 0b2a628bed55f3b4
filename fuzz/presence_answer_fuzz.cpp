// Feeds arbitrary bytes to the contact-list program's reader of a presence server's answer document, as the
// connect answer and every command's answer are read: the root's error code and the "elem" values by name.
// The values read write into a document of the same shape that reads back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/vxXmlWriter.h"
#include "contacts/protocol/LQ.XMLSession.h"

namespace {
const char16_t* const cTexts[] = {u"sid",      u"MinVersion",     u"CurrentVersion",     u"ContactUsURL",
                                  u"HostName", u"ClientSettings", u"SettingDefinitions", u"text"};
const char16_t* const cNumbers[] = {u"Retry", u"PollingInterval", u"MaxMessageSize", u"ScreenNameSource",
                                    u"UpdateMode"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    TvxXmlSession answer;
    String error;
    const int32_t code = answer.Receive(TBytes(data, data + size), error);
    if (code == -99 || code == -2) return 0;
    (void)answer.AsGuid(u"oid");
    (void)answer.AsBoolean(u"more");
    (void)answer.AsDateTime(u"timesent");
    (void)answer.AsBinary(u"picture");
    (void)answer.AsByteArray(u"picture");
    TvxXmlWriter writer(true);
    writer.WriteStartElement(u"result");
    const auto elem = [&](const char16_t* lName, const String& lValue) {
        writer.WriteStartElement(u"elem");
        writer.WriteAttribute(u"name", lName);
        writer.WriteContent(lValue);
        writer.WriteEndElement();
    };
    for (const char16_t* name : cTexts)
        if (answer.Exist(name)) elem(name, answer.AsString(name));
    for (const char16_t* name : cNumbers)
        if (answer.Exist(name)) elem(name, IntToStr(answer.AsInteger(name)));
    TvxXmlSession again;
    String againError;
    if (again.Receive(writer.AsXml(), againError) != 0) abort();
    for (const char16_t* name : cTexts)
        if (answer.Exist(name) && again.AsString(name) != answer.AsString(name)) abort();
    for (const char16_t* name : cNumbers)
        if (answer.Exist(name) && again.AsInteger(name) != answer.AsInteger(name)) abort();
    return 0;
}
