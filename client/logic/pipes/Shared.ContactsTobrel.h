// The enumerator of the service's contacts: asks the contact-list program for them over the pipe and
// collects the answer.
#pragma once

#include <memory>

#include "client/logic/pipes/Shared.ContactServer.h"
#include "client/logic/pipes/Shared.Contacts.h"

// The contact-list program's single-instance lock.
inline constexpr const char* cLQInstanceLockName = "VXLQMTX";

class TTobrelContactEnumerator : public TContactEnumerator {
  public:
    TTobrelContactEnumerator(TContactServer* lServer, TDuplicates lDup, bool lSort);
    ~TTobrelContactEnumerator() override;

    // Whether the contact-list program runs (its instance lock is held).
    static bool IsAvailable();
    String Description() override;
    bool ShowEmailOrID() override { return false; }
    TContactMethod ContactMethod() override { return cmTobrel; }
    // Abandons the previous request and asks again; false after an error.
    bool StartEnumeration(int32_t lStartIndex, const TEnumeratorFinishedEvent& lOnFinished) override;
    // The main window forgets a server being freed by setting nil.
    void SetServer(TContactServer* Value);
    TContactServer* GetServer() const { return FServer; }

  private:
    void TobrelContactsCallback(const String& lOid, const String& lDisplayName, bool lIsGroup,
                                const String& lOrganization, const String& lDescription, const TBytes& lPicture,
                                TSharedContactState lState, TSharedContactGroupPriority lPriority, bool lFinished);
    TContactServer* FServer; // not owned
    std::unique_ptr<TAsyncResult> FAsyncResult;
};
