// Per-user protection of stored secrets in place of the system's data protection: the desktop's secret
// service (libsecret) where one runs, otherwise a file that only the user can read. That file holds the
// secrets unencrypted; its protection is its permissions (0600 in a folder of the user's), nothing more.
#pragma once

#include <string>

#include "platform/rtl/Types.h"

// The secret service of the session: items are found by the pair (section, setting).
bool SecretServiceStore(const String& lSection, const String& lSetting, const std::string& lSecret);
// False when the service cannot be reached; lFound tells whether an item exists.
bool SecretServiceLookup(const String& lSection, const String& lSetting, std::string& lSecret, bool& lFound);
bool SecretServiceClear(const String& lSection, const String& lSetting);

// The fallback: one file, mode 0600, rewritten whole through a private temporary file. Keys are free text.
class TUserSecretFile {
  public:
    explicit TUserSecretFile(const String& lFileName) : FFileName(lFileName) {}
    bool Store(const String& lKey, const std::string& lSecret);
    bool Lookup(const String& lKey, std::string& lSecret) const;
    bool Remove(const String& lKey);

  private:
    String FFileName;
};
