// Parsing a 10 MB settings-like document: our pull reader against libxml2's xmlTextReader and pugixml.
#include <benchmark/benchmark.h>

#include <string>

#include "common/vxXmlClasses.h"

#if __has_include(<libxml/xmlreader.h>)
#include <libxml/xmlreader.h>
// Set when the header is found, so that a machine without the library still builds the benchmark,
// merely without that row. VX_BENCH_PUGIXML works the same way.
#define VX_BENCH_LIBXML2 1
#endif
#if __has_include(<pugixml.hpp>)
#include <pugixml.hpp>
#define VX_BENCH_PUGIXML 1
#endif

namespace {

// Accounts of option elements with name/value attributes, item lists, escaped text and Base64 blobs,
// written by our own writer with indentation as the settings files are.
const TBytes& SettingsDocument() {
    // Built once, on the first call, and kept for the rest of the run, so the benchmarks that use
    // it parse identical bytes.
    static const TBytes doc = [] {
        TvxXmlWriter w(true);
        w.SetIndent(true);
        // 300 bytes become 400 Base64 characters in each account.
        const TBytes blob(300, 0x5A);
        w.WriteStartElement(u"HX");
        w.WriteAttribute(u"version", 3);
        int account = 0;
        size_t approx = 0;
        // The loop goes by the estimate, not by the real length: at 3000 a turn it stops after
        // 3334 accounts, when approx reaches 10002000.
        while (approx < 10 * 1000 * 1000) {
            w.WriteStartElement(u"account");
            w.WriteAttribute(u"dn", u"cn=user" + IntToStr(account) + u",o=Quorvane");
            for (int i = 0; i < 40; ++i) {
                w.WriteStartElement(u"option");
                w.WriteAttribute(u"name", u"Setting" + IntToStr(i));
                // Where i is a multiple of 3, 14 of the 40 options, the value holds an ampersand
                // and angle brackets, which makes the writer escape and the readers unescape. The
                // other 26 take the plain path.
                w.WriteAttribute(u"value", i % 3 ? String(u"True") : u"a & b <" + IntToStr(i) + u">");
                w.WriteEndElement();
            }
            w.WriteStartElement(u"option");
            w.WriteAttribute(u"name", u"RecentList");
            for (int i = 0; i < 10; ++i) {
                w.WriteStartElement(u"item");
                w.WriteAttribute(u"value", u"Meeting room " + IntToStr(i));
                w.WriteEndElement();
            }
            w.WriteEndElement();
            w.WriteStartElement(u"text");
            w.WriteContent(u"Welcome to \"the\" meeting & enjoy");
            w.WriteEndElement();
            w.WriteStartElement(u"blob");
            w.WriteContentBinary(blob);
            w.WriteEndElement();
            w.WriteEndElement();
            ++account;
            approx += 3000; // bytes per account, near enough; the exact size is reported as doc_MB
        }
        return w.AsXml();
    }();
    return doc;
}

// Called after the timing loop, when the iteration count is final. doc_MB is in decimal megabytes.
void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SettingsDocument().size()));
    state.counters["doc_MB"] = double(SettingsDocument().size()) / 1e6;
}

// Walks the nodes without asking for names or values, the base for the decoding variant below. The
// reader is made once, and SetXml puts it back at the start for each pass.
void BM_TvxXmlReader(benchmark::State& state) {
    const TBytes& doc = SettingsDocument();
    TvxXmlReader reader;
    for (auto _ : state) {
        reader.SetXml(doc);
        int64_t nodes = 0;
        while (reader.Read())
            ++nodes;
        benchmark::DoNotOptimize(nodes);
    }
    SetBytes(state);
}
BENCHMARK(BM_TvxXmlReader)->Unit(benchmark::kMillisecond);

// The same walk with every name and value decoded to a string, as a consumer of the reader does.
void BM_TvxXmlReaderDecodeAll(benchmark::State& state) {
    const TBytes& doc = SettingsDocument();
    TvxXmlReader reader;
    for (auto _ : state) {
        reader.SetXml(doc);
        size_t chars = 0;
        while (reader.Read())
            chars += reader.GetName().size() + reader.GetValue().size();
        // The summed lengths are handed on so that the fetched strings count as used.
        benchmark::DoNotOptimize(chars);
    }
    SetBytes(state);
}
BENCHMARK(BM_TvxXmlReaderDecodeAll)->Unit(benchmark::kMillisecond);

// The tree lives inside the loop body, so the time covers building it and also freeing it.
void BM_TvxXmlDocument(benchmark::State& state) {
    const TBytes& doc = SettingsDocument();
    for (auto _ : state) {
        TvxXmlDocument tree;
        tree.LoadFromXml(doc);
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    SetBytes(state);
}
BENCHMARK(BM_TvxXmlDocument)->Unit(benchmark::kMillisecond);

// One root with a million empty siblings (about 4 MB): the shape a peer can send to stall a tree that grows its
// child arrays linearly. Both trees and the pull reader, side by side.
const TBytes& SiblingsDocument() {
    // Assembled as plain text, not through TvxXmlWriter. The size is exactly 3 + 4 x 1000000 + 4 =
    // 4000007 bytes.
    static const TBytes doc = [] {
        std::string xml = "<r>";
        for (int i = 0; i < 1000 * 1000; ++i)
            xml += "<a/>";
        xml += "</r>";
        return TBytes(xml.begin(), xml.end());
    }();
    return doc;
}

// The counterpart of SetBytes for the siblings document; using SetBytes here would give a rate
// based on the wrong size.
void SetSiblingBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SiblingsDocument().size()));
}

// The parsing cost of this shape with no tree built; what the two tree benchmarks take beyond it
// is roughly the price of their nodes and child lists.
void BM_SiblingsTvxXmlReader(benchmark::State& state) {
    TvxXmlReader reader;
    for (auto _ : state) {
        reader.SetXml(SiblingsDocument());
        int64_t nodes = 0;
        while (reader.Read())
            ++nodes;
        benchmark::DoNotOptimize(nodes);
    }
    SetSiblingBytes(state);
}
BENCHMARK(BM_SiblingsTvxXmlReader)->Unit(benchmark::kMillisecond);

// Sensitive to how child lists grow. An array enlarged by one place at a time would copy about 500
// billion entries for a million siblings, one that doubles about a million.
void BM_SiblingsTvxXmlDocument(benchmark::State& state) {
    for (auto _ : state) {
        TvxXmlDocument tree;
        tree.LoadFromXml(SiblingsDocument());
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    SetSiblingBytes(state);
}
BENCHMARK(BM_SiblingsTvxXmlDocument)->Unit(benchmark::kMillisecond);

// The same steps as for TvxXmlDocument, so the two rows differ by the tree class alone.
void BM_SiblingsTvxXmlDocumentEx(benchmark::State& state) {
    for (auto _ : state) {
        TvxXmlDocumentEx tree;
        tree.LoadFromXml(SiblingsDocument());
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    SetSiblingBytes(state);
}
BENCHMARK(BM_SiblingsTvxXmlDocumentEx)->Unit(benchmark::kMillisecond);

#ifdef VX_BENCH_LIBXML2
// Unlike our reader, which is reused, this one is created and freed in every iteration, and both
// fall into the measured time.
void BM_LibXml2TextReader(benchmark::State& state) {
    const TBytes& doc = SettingsDocument();
    for (auto _ : state) {
        xmlTextReaderPtr reader = xmlReaderForMemory(reinterpret_cast<const char*>(doc.data()), int(doc.size()),
                                                     nullptr, "UTF-8", XML_PARSE_NONET);
        int64_t nodes = 0;
        // The call returns 1 for a node, 0 at the end and -1 on an error, so comparing with 1 ends
        // the loop in both other cases.
        while (xmlTextReaderRead(reader) == 1)
            ++nodes;
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(nodes);
    }
    SetBytes(state);
}
BENCHMARK(BM_LibXml2TextReader)->Unit(benchmark::kMillisecond);
#endif

#ifdef VX_BENCH_PUGIXML
// Builds a whole tree, so the row to compare it with is BM_TvxXmlDocument, not the pull readers.
void BM_Pugixml(benchmark::State& state) {
    const TBytes& doc = SettingsDocument();
    for (auto _ : state) {
        pugi::xml_document tree;
        // load_buffer parses a private copy and leaves the shared document unchanged for the next
        // iteration. The in-place variant would overwrite it.
        const pugi::xml_parse_result result = tree.load_buffer(doc.data(), doc.size());
        benchmark::DoNotOptimize(result.status);
    }
    SetBytes(state);
}
BENCHMARK(BM_Pugixml)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
