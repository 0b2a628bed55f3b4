// Test-only scopes over process-wide state of the data folder and the settings: environment variables
// and the data folder found, put back as they were at the end of the scope.
#pragma once

#include <cstdlib>
#include <map>
#include <string>

#include "common/Shared.DataFolder.h"
#include "common/Shared.Settings.h"

namespace vxtest {

// Sets (or, for a null value, unsets) variables and restores them.
class EnvScope {
  public:
    EnvScope() = default;
    EnvScope(std::initializer_list<std::pair<const char*, const char*>> lValues) {
        for (const auto& [name, value] : lValues)
            Set(name, value);
    }
    ~EnvScope() {
        for (const auto& [name, value] : FSaved)
            value.first ? setenv(name.c_str(), value.second.c_str(), 1) : unsetenv(name.c_str());
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;
    void Set(const std::string& lName, const char* lValue) {
        if (!FSaved.count(lName)) {
            const char* old = getenv(lName.c_str());
            FSaved[lName] = {old != nullptr, old ? old : ""};
        }
        lValue ? setenv(lName.c_str(), lValue, 1) : unsetenv(lName.c_str());
    }

  private:
    std::map<std::string, std::pair<bool, std::string>> FSaved;
};

// A data folder of the test's own (below lDataHome), no secret service, and no settings object left over.
class DataFolderScope {
  public:
    explicit DataFolderScope(const std::string& lDataHome, const char* lTemp = nullptr)
        : FEnv{{"XDG_DATA_HOME", lDataHome.c_str()}, {"DBUS_SESSION_BUS_ADDRESS", nullptr}} {
        if (lTemp) FEnv.Set("TMPDIR", lTemp);
        FreeSettings();
        ResetDataFolder();
    }
    ~DataFolderScope() {
        FreeSettings();
        ResetDataFolder();
    }
    EnvScope& Env() { return FEnv; }

  private:
    EnvScope FEnv;
};

} // namespace vxtest
