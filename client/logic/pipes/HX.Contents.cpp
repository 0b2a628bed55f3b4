/*
 * Installs itself as the content server's callback and passes a selection on by its kind: for a
 * document only the first id and name, for files the whole lists.
 */
#include "client/logic/pipes/HX.Contents.h"

#include "common/vxLog.h"

TContents::TContents(TContentServer* lServer) : FServer(lServer) {
    if (FServer) FServer->FOnContentsCallback = MakeMethod(this, &TContents::ContentsCallback);
}

// The controller frees the content server first; the server is not touched here.
TContents::~TContents() = default;

void TContents::ContentsCallback(TLaunchSCKind lKind, const std::vector<String>& lIds,
                                 const std::vector<String>& lNames, const std::vector<int64_t>& lSizes) {
    Guarded(this, u"ContentsCallback", [&] {
        // Guards the front() below; a missing name is allowed and goes out as an empty text.
        if (lIds.empty()) return;
        if (lKind == lscDocument && FOnShareDocumentCallback)
            FOnShareDocumentCallback(lIds.front(), lNames.empty() ? String() : lNames.front());
        else if (lKind == lscFiles && FOnShareFilesCallback)
            FOnShareFilesCallback(lIds, lNames, lSizes);
    });
}
