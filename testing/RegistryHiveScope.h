// For tests: the registry's two hives in files of a folder of the test's own for the scope's life, then the
// default ones again, also when the test ends early at a failed assertion (the later tests of the process
// would otherwise read and write a folder that is gone).
#pragma once

#include "platform/win/Registry.h"

namespace vxtest {

class RegistryHiveScope {
  public:
    // lFolder ends with a path delimiter.
    explicit RegistryHiveScope(const String& lFolder) {
        SetRegistryHiveFile(TRegistryRoot::CurrentUser, lFolder + u"user.ini");
        SetRegistryHiveFile(TRegistryRoot::LocalMachine, lFolder + u"machine.ini");
    }
    ~RegistryHiveScope() {
        SetRegistryHiveFile(TRegistryRoot::CurrentUser, u"");
        SetRegistryHiveFile(TRegistryRoot::LocalMachine, u"");
    }
    RegistryHiveScope(const RegistryHiveScope&) = delete;
    RegistryHiveScope& operator=(const RegistryHiveScope&) = delete;
};

} // namespace vxtest
