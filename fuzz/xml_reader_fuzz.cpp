// Feeds arbitrary bytes to the pull reader and to both element trees; malformed input must end in the
// reader's EInvalidOperation, never in a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>

#include "common/vxXmlClasses.h"

namespace {

void WalkReader(const TBytes& xml) {
    TvxXmlReader r;
    r.SetXml(xml);
    while (r.Read()) {
        (void)r.GetName();
        (void)r.GetNameOnly();
        (void)r.GetNamespace();
        (void)r.GetValue();
        (void)r.GetValueAsInteger();
        (void)r.GetValueAsUInt64();
        (void)r.GetValueAsDouble();
        (void)r.GetValueAsGuid();
        (void)r.GetValueAsBinary();
        try {
            (void)r.GetValueAsDateTime();
        } catch (const EConvertError&) {
        }
    }
}

void QueryTree(const TvxXmlElement* e, int budget) {
    if (!e || budget <= 0) return;
    (void)e->GetName();
    for (int i = 0; i < e->GetAttributeCount() && i < 16; ++i) {
        (void)e->GetAttributeValues(i);
        (void)e->GetAttributeAsDateTime(e->GetAttributeNames(i));
    }
    (void)e->GetContentAsString();
    (void)e->GetContentAsBinary();
    (void)e->ElementByName(u"a", true);
    (void)e->ElementByAttribute(u"a", u"b", u"c", false);
    for (int i = 0; i < e->GetChildCount() && i < 8; ++i)
        QueryTree(e->GetChildren(i), budget - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TBytes xml = data ? TBytes(data, data + size) : TBytes();
    try {
        WalkReader(xml);
    } catch (const EInvalidOperation&) {
    }
    try {
        TvxXmlDocument doc;
        doc.LoadFromXml(xml);
        QueryTree(doc.GetRoot(), 8);
    } catch (const EInvalidOperation&) {
    }
    TvxXmlDocumentEx doc;
    try {
        doc.LoadFromXml(xml);
    } catch (const EInvalidOperation&) {
        return 0;
    }
    // Whatever the editable tree loaded, it saves as a document that loads again (an escape is a finding).
    TvxXmlDocumentEx again;
    again.LoadFromXml(doc.SaveToXml(true, true));
    return 0;
}
