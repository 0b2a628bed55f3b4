/*
 * Reads a request body with libxml2 into plain strings, and decodes base64 text. The parse copies
 * the root and its direct child elements into the caller's structure, so nothing there points into
 * the libxml2 tree once that is freed. Deeper elements survive only as part of the text of the
 * child that holds them. The base64 decoder stands alone and shares no state with the parser.
 */
#include "testing/presence_server/vxPresenceRequest.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace {

std::string Text(const xmlChar* lText) {
    return lText ? std::string(reinterpret_cast<const char*>(lText)) : std::string();
}

TPresenceRequestElement ElementOf(xmlNode* lNode) {
    TPresenceRequestElement e;
    e.Name = Text(lNode->name);
    for (xmlAttr* a = lNode->properties; a; a = a->next) {
        xmlChar* value = xmlNodeListGetString(lNode->doc, a->children, 1);
        e.Attributes.emplace_back(Text(a->name), Text(value));
        xmlFree(value);
    }
    // xmlNodeGetContent gathers the text of all descendants, so the root's Text is its children's
    // texts run together. The returned copy belongs to the caller and is freed here.
    xmlChar* content = xmlNodeGetContent(lNode);
    e.Text = Text(content);
    xmlFree(content);
    return e;
}

} // namespace

std::string TPresenceRequestElement::Attribute(const std::string& lName) const {
    for (const auto& [name, value] : Attributes)
        if (name == lName) return value;
    return {};
}

bool ParsePresenceRequest(const std::string& lBody, TPresenceRequest& lRequest, std::string& lError) {
    // The server's request threads parse at once: the library is set up once, before the first of them.
    static const bool cInitialised = (xmlInitParser(), true);
    (void)cInitialised;
    lRequest = {};
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(lBody.data(), int(lBody.size()), "request.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    if (!doc) {
        const xmlError* error = xmlGetLastError();
        lError = error && error->message ? error->message : "not well-formed";
        xmlResetLastError();
        return false;
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) {
        lError = "no root element";
        return false;
    }
    lRequest.Root = ElementOf(root);
    for (xmlNode* child = root->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) lRequest.Children.push_back(ElementOf(child));
    return true;
}

std::vector<uint8_t> DecodeBase64(const std::string& lText) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : lText) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        if (c >= '0' && c <= '9') v = c - '0' + 52;
        if (c == '+') v = 62;
        if (c == '/') v = 63;
        if (c == '=') break;
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        if (v < 0) return {};
        // Six bits enter at the right, and a byte leaves once eight are held: "TWFu" gives 19, 22,
        // 5 and 46, which come out as the bytes 77, 97 and 110.
        bits = (bits << 6) | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(uint8_t((bits >> count) & 0xFF));
        }
    }
    return out;
}
