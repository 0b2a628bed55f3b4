// Feeds arbitrary bytes, as the device database the server sends, to the database reader and looks a few
// devices up in whatever it loaded; anything but a well-formed database ends in the reader's
// EInvalidOperation, never in a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>

#include "conference/vxDeviceDatabase.h"

namespace {

void Walk(const std::shared_ptr<TvxDeviceInfo>& info) {
    if (!info) return;
    (void)info->GetSelection();
    for (const auto& m : {info->GetMessageOnFail(), info->GetMessageOnSelect()})
        if (m) {
            (void)m->GetMessageText();
            (void)m->GetInfoUrl();
            (void)m->GetDownloadUrl();
        }
    for (int32_t i = 0; i < info->GetOptionCount(); ++i)
        (void)info->GetOption(i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TvxDeviceDatabase db(nullptr);
    try {
        db.LoadFromXml(data ? TBytes(data, data + size) : TBytes());
    } catch (const EInvalidOperation&) {
        return 0;
    }
    (void)db.GetVersion();
    for (TvxDeviceType type : {dtAudio, dtVideo})
        for (const char16_t* name : {u"Logitech Webcam", u"Cam", u"", u"[x]"})
            for (int32_t step = 0; step < 4; ++step)
                Walk(db.GetDeviceInfo(type, name, step));
    return 0;
}
