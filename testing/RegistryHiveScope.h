// For tests: the registry's two hives in files of a folder of the test's own for the scope's life, then the
// default ones again, also when the test ends early at a failed assertion (the later tests of the process
// would otherwise read and write a folder that is gone).
#pragma once

#include "platform/win/Registry.h"

namespace vxtest {

class RegistryHiveScope {
  public:
    // lFolder ends with a path delimiter.
    explicit RegistryHiveScope(const String& lFolder)
        : RegistryHiveScope(lFolder + u"user.ini", lFolder + u"machine.ini") {}
    // The hives in these files; an empty name keeps that hive's default file.
    RegistryHiveScope(const String& lUserFile, const String& lMachineFile) {
        SetRegistryHiveFile(TRegistryRoot::CurrentUser, lUserFile);
        SetRegistryHiveFile(TRegistryRoot::LocalMachine, lMachineFile);
    }
    ~RegistryHiveScope() {
        SetRegistryHiveFile(TRegistryRoot::CurrentUser, u"");
        SetRegistryHiveFile(TRegistryRoot::LocalMachine, u"");
    }
    RegistryHiveScope(const RegistryHiveScope&) = delete;
    RegistryHiveScope& operator=(const RegistryHiveScope&) = delete;
};

} // namespace vxtest
