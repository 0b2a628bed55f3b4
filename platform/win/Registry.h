// The registry's keys and string values, kept in one file per hive: the current user's in
// <config folder>halvern/registry.ini, the machine's in /etc/xdg/halvern/registry.ini (written by the
// installer). Each key is one section of its hive's file; key paths and value names compare ignoring case,
// as the registry's do. Values hold one line of text.
#pragma once

#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

enum class TRegistryRoot : uint8_t { CurrentUser, LocalMachine };

class ERegistryException : public Exception {
  public:
    using Exception::Exception;
};

class TMemIniFile;

class TRegistry : public TObject {
  public:
    explicit TRegistry(TRegistryRoot lRoot = TRegistryRoot::CurrentUser);
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    bool KeyExists(const String& lKey) const;
    // Opens an existing key for reading; false when it is missing.
    bool OpenKeyReadOnly(const String& lKey);
    // Opens a key for writing, creating it when lCanCreate; false when it is missing and not created.
    bool OpenKey(const String& lKey, bool lCanCreate);
    void CloseKey();
    bool ValueExists(const String& lName) const;
    // Empty when the value is missing.
    String ReadString(const String& lName) const;
    // Raises ERegistryException without a key open for writing, for a value of more than one line, or when
    // the hive's file cannot be written (it is replaced whole, never left half-written).
    void WriteString(const String& lName, const String& lValue);

  private:
    TRegistryRoot FRoot;
    std::unique_ptr<TMemIniFile> FHive;
    String FKey; // the open key's section; empty when none is open
    bool FWritable = false;
};

// The file of a hive, and (for tests) another one in its place; empty restores the default.
String GetRegistryHiveFile(TRegistryRoot lRoot);
void SetRegistryHiveFile(TRegistryRoot lRoot, const String& lFile);
