// Feeds an arbitrary byte string to the conference client's pipe reader, as another local program would
// send it, with a contact request and an address-book request pending so that their answers are read
// through; then to a request session's reply reader and the deserializer's look-ups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/logic/pipes/HX.Contents.h"
#include "client/logic/pipes/HX.HXPipeServer.h"
#include "client/logic/pipes/Shared.ContactServer.h"
#include "client/logic/pipes/Shared.ContentServer.h"
#include "client/logic/pipes/Shared.XMLSession.h"

namespace {

struct TSink {
    size_t Calls = 0;
    void Contact(const String&, const String&, bool, const String&, const String&, const TBytes&, TSharedContactState,
                 TSharedContactGroupPriority, bool) {
        ++Calls;
    }
    void Outlook(const String&, const String&, bool, bool, int32_t, int32_t) { ++Calls; }
    bool Document(const String&, const String&) { return ++Calls != 0; }
    bool Files(const std::vector<String>& lIds, const std::vector<String>& lNames, const std::vector<int64_t>& lSizes) {
        if (lIds.size() != lNames.size() || lIds.size() != lSizes.size()) abort();
        return ++Calls != 0;
    }
};

void PipeReader(const TBytes& lBytes) {
    TSink sink;
    TContactServer contacts(nullptr); // no pipe: requests go nowhere
    TContentServer content(nullptr);
    TContents contents(&content);
    contents.FOnShareDocumentCallback = MakeMethod(&sink, &TSink::Document);
    contents.FOnShareFilesCallback = MakeMethod(&sink, &TSink::Files);
    // Ids "1" and "2".
    auto tobrel = contacts.GetTobrelContacts(MakeMethod(&sink, &TSink::Contact));
    auto outlook = contacts.GetOutlookContacts(0, MakeMethod(&sink, &TSink::Outlook));
    THXPipeDeserializer reader;
    reader.FContactDeserializer = contacts.GetDeserializer();
    reader.FContentDeserializer = content.GetDeserializer();
    TBytesStream stream(lBytes);
    reader.Deserialize(stream, 1);
    // Every child can make at most one call, plus the final one of each answer.
    if (sink.Calls > lBytes.size() + 2) abort();
}

void Session(const TBytes& lBytes) {
    TvxPipeXmlSession session;
    String error;
    const int32_t result = session.Receive(lBytes, error);
    if (result == -2 && error.empty()) abort();
    session.AsString(u"a");
    session.AsInteger(u"b");
    session.AsGuid(u"c");
    session.AsBinary(u"d");
    session.AsByteArray(u"e");
    TvxDeserializer d;
    d.Deserialize(lBytes);
    d.GetNodeValueAsString(d.GetRoot(), u"a");
    d.GetNodeValueAsBool(d.GetRoot(), u"b");
    TMemoryStream m;
    d.GetNodeValueAsStream(d.GetRoot(), u"c", m);
    try {
        d.GetNodeValueAsDateTime(d.GetRoot(), u"e");
    } catch (const EConvertError&) {
        // an impossible date reaches the caller by design
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TBytes bytes(data, data + size);
    PipeReader(bytes);
    Session(bytes);
    return 0;
}
