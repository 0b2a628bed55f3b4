/*
 * Fills a contact list from the contact-list program's answer to a pipe request. Starting stores
 * the handler and sends the request; the server then calls back once per contact and once more to
 * finish. The request object ties the two together: while it lives, answers reach this enumerator.
 */
#include "client/logic/pipes/Shared.ContactsTobrel.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "platform/win/FileLock.h"
#include "platform/win/UserFolder.h"

TTobrelContactEnumerator::TTobrelContactEnumerator(TContactServer* lServer, TDuplicates lDup, bool lSort)
    : TContactEnumerator(lDup, lSort), FServer(lServer) {}

TTobrelContactEnumerator::~TTobrelContactEnumerator() {
    // Ends the request while the object is still whole, so no late answer calls into it.
    Guarded(this, u"Destroy", [&] { FAsyncResult.reset(); });
}

bool TTobrelContactEnumerator::IsAvailable() {
    return GuardedRoutine(u"IsAvailable", false, [] {
        // The lock file stays when its program ends; it runs while someone holds the lock.
        TFileLock probe(FromNativePath(PrivateUserFolder() + "/" + cLQInstanceLockName));
        // Getting the lock at once means nobody holds it, so the probe gives it back and answers
        // false.
        if (!probe.Acquire(0)) return true;
        probe.Release();
        return false;
    });
}

String TTobrelContactEnumerator::Description() {
    return Guarded(this, u"Description", String(), [] { return TLanguage::TranslateText(u"Quorvane Contacts"); });
}

bool TTobrelContactEnumerator::StartEnumeration(int32_t lStartIndex, const TEnumeratorFinishedEvent& lOnFinished) {
    return Guarded(this, u"StartEnumeration", false, [&] {
        TContactEnumerator::StartEnumeration(lStartIndex, lOnFinished);
        // The old request goes before the new one is made, so its late answer cannot mix into the
        // list.
        FAsyncResult.reset();
        // Without a server nothing is asked and the finish never comes, yet the result is true.
        if (FServer)
            FAsyncResult =
                FServer->GetTobrelContacts(MakeMethod(this, &TTobrelContactEnumerator::TobrelContactsCallback));
        return true;
    });
}

void TTobrelContactEnumerator::SetServer(TContactServer* Value) {
    FServer = Value;
    // A pending request has a server pointer of its own, which must change too.
    if (FAsyncResult) FAsyncResult->SetServer(Value);
}

void TTobrelContactEnumerator::TobrelContactsCallback(const String& lOid, const String& lDisplayName, bool lIsGroup,
                                                      const String& lOrganization, const String& lDescription,
                                                      const TBytes& lPicture, TSharedContactState lState,
                                                      TSharedContactGroupPriority lPriority, bool lFinished) {
    Guarded(this, u"TobrelContactsCallback", [&] {
        if (lFinished) {
            FinishEnumeration(0, 0);
            return;
        }
        auto contact = std::make_unique<TContact>(lOid, lDisplayName, cmTobrel, cssTobrel);
        contact->FIsGroup = lIsGroup;
        contact->FDepartment = lOrganization;
        contact->FDescription = lDescription;
        contact->FPicture = lPicture;
        contact->FState = lState;
        contact->FPriority = lPriority;
        // The list takes ownership and itself frees a refused duplicate.
        FContacts->Add(contact.release());
    });
}
