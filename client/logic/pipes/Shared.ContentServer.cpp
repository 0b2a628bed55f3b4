/*
 * Turns command messages from share-content clients into state changes and callbacks. The
 * deserializer accepts a root element named `command` and picks the action from its `name`
 * attribute. Connect and disconnect messages update the server's list of pipes, while the two
 * share messages gather the child elements and pass them to the server's callback.
 */
#include "client/logic/pipes/Shared.ContentServer.h"

#include <algorithm>

#include "common/vxLog.h"

TContentServer::TContentServer(TvxPipeServer* lServer)
    : FServer(lServer), FDeserializer(std::make_unique<TContentDeserializer>(*this)) {}

TContentServer::~TContentServer() = default;

void TContentServer::ChangeConnectedStateWithSC(bool lConnected, uintptr_t lPipe) {
    // Looking the pipe up first makes repeats harmless: a second connect adds no duplicate, and a
    // disconnect for an unknown pipe changes nothing.
    auto it = std::find(FConnectedSCInstances.begin(), FConnectedSCInstances.end(), lPipe);
    if (lConnected && it == FConnectedSCInstances.end()) FConnectedSCInstances.push_back(lPipe);
    if (!lConnected && it != FConnectedSCInstances.end()) FConnectedSCInstances.erase(it);
}

bool TContentDeserializer::Deserialize(const TvxXmlElement* lNode, uintptr_t lPipe) {
    return Guarded(this, u"Deserialize", true, [&] {
        if (!lNode || lNode->GetName() != u"command") return false;
        const String name = lNode->GetAttributeAsString(u"name");
        if (name == u"SCConnected" || name == u"SCDisconnected")
            FServer.ChangeConnectedStateWithSC(name == u"SCConnected", lPipe);
        else if (name == u"SetShareDocument")
            DeserializeSetShareContents(*lNode, lscDocument);
        else if (name == u"SetFiles")
            DeserializeSetShareContents(*lNode, lscFiles);
        else
            return false;
        return true;
    });
}

void TContentDeserializer::DeserializeSetShareContents(const TvxXmlElement& lNode, TLaunchSCKind lKind) {
    Guarded(this, u"DeserializeSetShareContents", [&] {
        // Without a callback the children are not read.
        if (!FServer.FOnContentsCallback) return;
        std::vector<String> ids, names;
        std::vector<int64_t> sizes;
        // Each child adds one entry to every vector, so equal indexes describe the same item. A
        // size that is not a number becomes 0.
        for (const TvxXmlElement* child : lNode) {
            ids.push_back(child->GetAttributeAsString(u"ContentId"));
            names.push_back(child->GetAttributeAsString(u"ContentName"));
            sizes.push_back(StrToInt64Def(child->GetAttributeAsString(u"ContentSize"), 0));
        }
        const TContentsCallback callback = FServer.FOnContentsCallback;
        callback(lKind, ids, names, sizes);
    });
}
