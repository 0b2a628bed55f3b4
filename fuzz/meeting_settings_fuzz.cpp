// Feeds arbitrary bytes, as the presence server's meeting client settings, profile layer and meeting list, to
// a meeting definition and writes its document back; only the reader's failure may escape the profile layer.
#include <cstddef>
#include <cstdint>

#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ConferenceData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const String text = UTF8BytesToString(data, size);
    TLQConferenceData meeting;
    meeting.SetMeetingClientSettings(text);
    try {
        meeting.ApplyProfileSettingsXML(text);
    } catch (const EInvalidOperation&) {
    } catch (const EConvertError&) {
    }
    (void)meeting.GetMeetingClientSettings();
    (void)meeting.GetRTTIValueAsString(u"FeatureChat");
    TAPSSession session;
    std::vector<std::unique_ptr<TLQConferenceData>> entries;
    (void)session.DeserializeConferenceList(TBytes(data, data + size), entries);
    for (const auto& e : entries)
        (void)e->GetMeetingClientSettings();
    return 0;
}
