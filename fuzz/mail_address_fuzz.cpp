// Parses arbitrary text as one mail address and as a list, as the invitation dialogs do with what the user
// types or imports, and checks what the parser claims about the addresses it found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/logic/pipes/Shared.MailAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const String text = UTF8BytesToString(data, size);
    TMailAddress single;
    if (TMailAddressParser::ParseSingleAddress(text, single)) {
        if (single.FUserName.empty() || single.FDomainName.empty()) abort();
        if (single.FDomainName.size() > text.size() || single.FUserName.size() > text.size()) abort();
    }
    // A valid single address is its own normalized form, and reads back the same.
    if (TMailAddressOps::IsValidEmail(text)) {
        TMailAddressRecord again;
        if (!TMailAddressOps::ParseToString(TMailAddress(text).NormalizedAddress(), again)) abort();
        if (again.NormalizedAddress != text) abort();
    }
    TMailAddressList list;
    TMailAddressParser::ParseMultipleAddresses(text, &list);
    if (list.size() > text.size()) abort();
    for (const auto& a : list)
        if (a->FUserName.empty() || a->FDomainName.empty()) abort();
    TStringList strings(true);
    TMailAddressOps::ParseToStringList(text, &strings, true);
    return 0;
}
