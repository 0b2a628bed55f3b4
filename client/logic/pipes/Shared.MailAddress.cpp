// The parser reads backwards: an address ends in its domain, and in a list every address ends just before a
// separator, so reading from the end finds each address without guessing where a display name stops. No
// step recurses and each character is looked at a bounded number of times, so any text is parsed in
// linear time.
#include "client/logic/pipes/Shared.MailAddress.h"

namespace {

bool IsWhite(Char c) {
    return c == u' ' || c == u'\t';
}

bool IsSpecial(Char c) {
    switch (c) {
    case u'"':
    case u'(':
    case u')':
    case u',':
    case u':':
    case u';':
    case u'<':
    case u'>':
    case u'@':
    case u'[':
    case u']':
    case u'\\':
        return true;
    default:
        return false;
    }
}

bool IsAtom(Char c) {
    return c >= 33 && c <= 126 && !IsSpecial(c);
}

bool IsLineChar(Char c) {
    return c == 0 || c == u'\n' || c == u'\r';
}

// The position where parsing stopped at an error inside a list: the list ends there.
constexpr int cErrorPosition = -2;

class TParser {
  public:
    TParser(const String& lText, bool lList) : S(lText), List(lList), P(int(lText.size()) - 1) {}

    // One address ending at P; P moves to the character before it.
    bool ParseAddress(TMailAddress& lAddress);
    int Position() const { return P; }
    void SetPosition(int lPos) { P = lPos; }

  private:
    // The number of backslashes right before i.
    int BackslashesBefore(int i) const {
        int n = 0;
        while (i - 1 - n >= 0 && S[size_t(i - 1 - n)] == u'\\')
            ++n;
        return n;
    }
    // A separator ends at i: its first position, or -1.
    int SeparatorStart(int i) const {
        if (!List || i < 0) return -1;
        const Char c = S[size_t(i)];
        if (c == u',' || c == u';') return i;
        if (c == u'\n' && i > 0 && S[size_t(i - 1)] == u'\r') return i - 1;
        return -1;
    }
    // Skips space, tab and comments leftwards; false on a broken comment.
    bool SkipCFWS();
    // The same, and false when nothing else remains (P then stays where it was).
    bool SkipCFWSNotEmpty() {
        const int start = P;
        if (!SkipCFWS()) return false;
        if (P < 0) {
            P = start;
            return false;
        }
        return true;
    }
    bool SkipComment();
    // A quoted string whose closing quote is at P; lFrom gets the position of the opening quote.
    bool ReadQuoted(bool lUnicode, int& lFrom);
    bool ReadDomainLiteral(int& lFrom);
    // Atom characters leftwards from P; lFrom is where they start (P + 1 when none).
    void ReadAtoms(int& lFrom);
    bool ReadDisplayName(String& lName);
    // Everything after the separators: angle brackets, domain, local part, display name.
    bool ParseBody(TMailAddress& lAddress);

    const String& S;
    const bool List;
    int P;
};

bool TParser::SkipComment() {
    int depth = 1;
    --P;
    while (P >= 0) {
        const int n = BackslashesBefore(P);
        if (n % 2 == 1) {
            P -= n + 1;
            continue;
        }
        const Char c = S[size_t(P)];
        if (IsLineChar(c) || c == u'\\') return false;
        --P;
        if (c == u')') ++depth;
        if (c == u'(' && --depth == 0) return true;
    }
    return false;
}

bool TParser::SkipCFWS() {
    while (P >= 0) {
        const Char c = S[size_t(P)];
        if (IsWhite(c)) {
            --P;
        } else if (c == u')' && BackslashesBefore(P) % 2 == 0) {
            if (!SkipComment()) return false;
        } else {
            break;
        }
    }
    return true;
}

bool TParser::ReadQuoted(bool lUnicode, int& lFrom) {
    int i = P - 1;
    while (i >= 0) {
        const int n = BackslashesBefore(i);
        if (n % 2 == 1) {
            if (!lUnicode && S[size_t(i)] > 127) return false;
            i -= n + 1;
            continue;
        }
        const Char c = S[size_t(i)];
        if (c == u'"') {
            lFrom = i;
            return true;
        }
        if (IsLineChar(c) || c == u'\\' || (!lUnicode && c > 127)) return false;
        --i;
    }
    return false;
}

bool TParser::ReadDomainLiteral(int& lFrom) {
    int i = P - 1;
    while (i >= 0) {
        const int n = BackslashesBefore(i);
        if (n % 2 == 1) {
            if (S[size_t(i)] > 127) return false;
            i -= n + 1;
            continue;
        }
        const Char c = S[size_t(i)];
        if (c == u'[') {
            lFrom = i;
            return true;
        }
        if (IsLineChar(c) || c == u']' || c == u'\\' || c > 127) return false;
        --i;
    }
    return false;
}

void TParser::ReadAtoms(int& lFrom) {
    int i = P;
    while (i >= 0 && IsAtom(S[size_t(i)]))
        --i;
    lFrom = i + 1;
}

bool TParser::ReadDisplayName(String& lName) {
    if (!SkipCFWS()) return false;
    if (P < 0) return true;
    if (S[size_t(P)] == u'"') {
        int from = 0;
        if (!ReadQuoted(true, from)) return false;
        const String content = S.substr(size_t(from + 1), size_t(P - from - 1));
        P = from - 1;
        if (!SkipCFWS()) return false;
        if (P >= 0 && SeparatorStart(P) < 0) return false;
        lName = content;
        return true;
    }
    const int end = P;
    while (P >= 0 && SeparatorStart(P) < 0) {
        const int n = BackslashesBefore(P);
        if (n % 2 == 1) {
            P -= n + 1;
            continue;
        }
        const Char c = S[size_t(P)];
        if (IsLineChar(c) || c == u'"' || c == u'\\') return false;
        --P;
    }
    String name = S.substr(size_t(P + 1), size_t(end - P));
    size_t b = 0, e = name.size();
    while (b < e && name[b] < 33)
        ++b;
    while (e > b && name[e - 1] < 33)
        --e;
    lName = name.substr(b, e - b);
    return true;
}

bool TParser::ParseAddress(TMailAddress& lAddress) {
    if (P < 0) {
        P = -1;
        return false;
    }
    // Separators (and the blanks and comments around them) before the address.
    for (;;) {
        if (!SkipCFWSNotEmpty()) return false;
        const int sep = SeparatorStart(P);
        if (sep < 0) break;
        P = sep - 1;
        if (P < 0) return false; // nothing but separators: the text is used up
    }
    // From here on a failure is a broken address, never a used-up text.
    if (!ParseBody(lAddress)) {
        P = cErrorPosition;
        return false;
    }
    return true;
}

bool TParser::ParseBody(TMailAddress& lAddress) {
    bool angle = false;
    if (S[size_t(P)] == u'>') {
        angle = true;
        --P;
    }
    // Domain.
    if (!SkipCFWSNotEmpty()) return false;
    String domain;
    if (S[size_t(P)] == u']') {
        int from = 0;
        if (!ReadDomainLiteral(from)) return false;
        domain = S.substr(size_t(from), size_t(P - from + 1));
        P = from - 1;
    } else {
        int from = 0;
        ReadAtoms(from);
        if (from > P || S[size_t(from)] == u'.') return false;
        domain = S.substr(size_t(from), size_t(P - from + 1));
        P = from - 1;
    }
    if (!SkipCFWSNotEmpty()) return false;
    if (S[size_t(P)] != u'@') return false;
    --P;
    // Local part.
    if (!SkipCFWSNotEmpty()) return false;
    String local;
    if (S[size_t(P)] == u'"') {
        int from = 0;
        if (!ReadQuoted(false, from)) return false;
        local = S.substr(size_t(from), size_t(P - from + 1));
        P = from - 1;
    } else {
        int from = 0;
        ReadAtoms(from);
        if (from > P || S[size_t(from)] == u'.') return false;
        local = S.substr(size_t(from), size_t(P - from + 1));
        P = from - 1;
        if (P >= 0) {
            const Char c = S[size_t(P)];
            const bool ok = IsWhite(c) || c == u'\r' || c == u'\n' || c == u')' || c == u'"' || (angle && c == u'<') ||
                            SeparatorStart(P) >= 0;
            if (!ok) return false;
        }
    }
    if (!SkipCFWS()) return false;
    if (angle) {
        if (P < 0 || S[size_t(P)] != u'<') return false;
        --P;
        while (P >= 0 && IsWhite(S[size_t(P)]))
            --P;
    }
    lAddress.FUserName = local;
    lAddress.FDomainName = domain;
    lAddress.FDisplayName.clear();
    if (P < 0 || SeparatorStart(P) >= 0) return true;
    String name;
    if (ReadDisplayName(name))
        lAddress.FDisplayName = name;
    else if (List)
        P = cErrorPosition;
    return true;
}

} // namespace

// ---------------------------------------------------------------- address

TMailAddress::TMailAddress(const String& lAddress) {
    if (lAddress.empty()) throw EArgumentException(u"MailAddress is Empty.");
    if (!TMailAddressParser::ParseSingleAddress(lAddress, *this)) throw EArgumentException(u"MailAddress is Invalid.");
}

TMailAddress::TMailAddress(const String& lUserName, const String& lDomainName, const String& lDisplayname)
    : FUserName(lUserName), FDomainName(lDomainName), FDisplayName(lDisplayname) {}

String TMailAddress::NormalizedAddress() const {
    const String& u = FUserName;
    if (u.size() < 2 || u.front() != u'"' || u.back() != u'"') return Address();
    String inner;
    bool dropped = false;
    for (size_t i = 1; i + 1 < u.size(); ++i) {
        if (u[i] == u'"' && !dropped) {
            dropped = true;
            continue;
        }
        dropped = false;
        inner += u[i];
    }
    return inner + u"@" + FDomainName;
}

String TMailAddress::ToString() const {
    if (FDisplayName.empty()) return Address();
    return u"\"" + FDisplayName + u"\" <" + Address() + u">";
}

// ---------------------------------------------------------------- operations

bool TMailAddressParser::ParseSingleAddress(const String& lAddress, TMailAddress& MailAddress) {
    TParser parser(lAddress, false);
    return parser.ParseAddress(MailAddress);
}

bool TMailAddressParser::ParseMultipleAddresses(const String& lAddresses, TMailAddressList* lObjList) {
    if (!lObjList) return false;
    TParser parser(lAddresses, true);
    TMailAddressList found; // last address first
    bool usedUp = true;
    while (parser.Position() >= 0) {
        const int before = parser.Position();
        auto address = std::make_unique<TMailAddress>();
        if (!parser.ParseAddress(*address) || parser.Position() == before) break;
        found.push_back(std::move(address));
    }
    usedUp = parser.Position() == -1;
    // In front of what the list held, in text order.
    lObjList->insert(lObjList->begin(), std::make_move_iterator(found.rbegin()), std::make_move_iterator(found.rend()));
    return usedUp;
}

bool TMailAddressOps::ParseToString(const String& lAddress, TMailAddressRecord& AddressRec) {
    TMailAddress address;
    if (!TMailAddressParser::ParseSingleAddress(lAddress, address)) return false;
    AddressRec.Address = address.Address();
    AddressRec.NormalizedAddress = address.NormalizedAddress();
    AddressRec.SmtpAddress = address.SmtpAddress();
    AddressRec.DomainName = address.FDomainName;
    AddressRec.UserName = address.FUserName;
    AddressRec.DisplayName = address.FDisplayName;
    return true;
}

bool TMailAddressOps::IsValidEmail(const String& lAddress, TMailAddressRecord& lAddressRec) {
    return ParseToString(lAddress, lAddressRec) && lAddress == lAddressRec.NormalizedAddress;
}

bool TMailAddressOps::IsValidEmail(const String& lAddress) {
    TMailAddressRecord rec;
    return IsValidEmail(lAddress, rec);
}

bool TMailAddressOps::IsValidEmailList(const String& lAddresses) {
    TMailAddressList list;
    return TMailAddressParser::ParseMultipleAddresses(lAddresses, &list);
}

bool TMailAddressOps::ParseToMultipleAddress(const String& lAddresses, TMailAddressList* lObjList) {
    return TMailAddressParser::ParseMultipleAddresses(lAddresses, lObjList);
}

bool TMailAddressOps::ParseToStringList(const String& lAddresses, TStringList* lStrList, bool lSetObject) {
    if (!lStrList) return false;
    bool added = false;
    try {
        lStrList->Clear();
        TMailAddressList list;
        TMailAddressParser::ParseMultipleAddresses(lAddresses, &list);
        for (const auto& address : list) {
            TObject* copy = lSetObject
                                ? new TMailAddress(address->FUserName, address->FDomainName, address->FDisplayName)
                                : nullptr;
            lStrList->AddObject(address->NormalizedAddress(), copy);
            added = true;
        }
    } catch (const std::exception&) {
        // The result reached so far stands.
    }
    return added;
}
