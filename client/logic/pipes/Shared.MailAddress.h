// Mail addresses typed or imported by the user: one or many in one text, split into local part, domain and
// display name. The text is read from its end towards its start.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"

class TMailAddress : public TObject {
  public:
    TMailAddress() = default;
    // Raises EArgumentException "MailAddress is Empty." or "MailAddress is Invalid.".
    explicit TMailAddress(const String& lAddress);
    TMailAddress(const String& lUserName, const String& lDomainName, const String& lDisplayname);

    String Address() const { return FUserName + u"@" + FDomainName; }
    // The local part without its surrounding quotes (a doubled quote inside becomes one).
    String NormalizedAddress() const;
    String SmtpAddress() const { return u"<" + Address() + u">"; }
    String ToString() const;

    String FUserName; // as written, quotes included
    String FDomainName;
    String FDisplayName;
};

struct TMailAddressRecord {
    String Address, NormalizedAddress, SmtpAddress, DomainName, UserName, DisplayName;
};

using TMailAddressList = std::vector<std::unique_ptr<TMailAddress>>;

namespace TMailAddressOps {
bool ParseToString(const String& lAddress, TMailAddressRecord& AddressRec);
// Only a bare address with nothing around it, exactly in its normalized form.
bool IsValidEmail(const String& lAddress);
bool IsValidEmail(const String& lAddress, TMailAddressRecord& lAddressRec);
bool IsValidEmailList(const String& lAddresses);
bool ParseToMultipleAddress(const String& lAddresses, TMailAddressList* lObjList);
// Clears lStrList and adds each address's normalized form in text order (with a copy of the address as
// the entry's object, owned by the caller, when lSetObject); true when at least one was added.
bool ParseToStringList(const String& lAddresses, TStringList* lStrList, bool lSetObject);
} // namespace TMailAddressOps

namespace TMailAddressParser {
bool ParseSingleAddress(const String& lAddress, TMailAddress& MailAddress);
// Addresses separated by ",", ";" or CR LF, in text order; false when one fails to parse.
bool ParseMultipleAddresses(const String& lAddresses, TMailAddressList* lObjList);
} // namespace TMailAddressParser
