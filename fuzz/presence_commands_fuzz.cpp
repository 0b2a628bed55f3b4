// Feeds arbitrary bytes to the contact-list program's reader of the presence server's poll answers: the
// command elements above the XML reader (presence, messages, chats, contacts, settings) and the records
// read from them. Nothing may crash or hang; the session stays usable for the next answer.
#include <cstddef>
#include <cstdint>

#include "contacts/protocol/LQ.APSSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TAPSSession* session = [] {
        CreateAPSSession({}, {}, {}, {}, {});
        return GetAPSSession();
    }();
    if (size > 1 << 18) return 0;
    session->DeserializeCommands(TBytes(data, data + size));
    return 0;
}
