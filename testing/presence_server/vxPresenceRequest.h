// A command document of the contact-list program as the local presence server reads it: with libxml2, a
// parser that is not the client's own, so that a fault in how the client writes XML cannot hide behind the
// same reader on both sides.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TPresenceRequestElement {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Attributes; // in document order
    std::string Text;                                            // the element's text, entities resolved

    std::string Attribute(const std::string& lName) const; // empty when absent
};

struct TPresenceRequest {
    TPresenceRequestElement Root;
    std::vector<TPresenceRequestElement> Children; // the root's child elements, in order
};

// False (with the parser's message) for a body that is not well-formed XML; no DTD is loaded, no entity of
// one expanded and nothing fetched from the network.
bool ParsePresenceRequest(const std::string& lBody, TPresenceRequest& lRequest, std::string& lError);

// The bytes of a base64 text as the client writes binary values (white space ignored); empty when it is not
// base64.
std::vector<uint8_t> DecodeBase64(const std::string& lText);
