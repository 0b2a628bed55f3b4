// The "liveshare_options.xml" file that an administrator may place in the data folder to name applications
// whose windows get the launch-window treatment when shared live; read once, never written.
#pragma once

#include <memory>
#include <vector>

#include "common/vxLiveShareAppConditions.h"
#include "common/vxXmlReader.h"

class TLiveShareOptionsLoader : public TObject {
  public:
    TLiveShareOptionsLoader();
    ~TLiveShareOptionsLoader() override;

    // True for a valid options file; false otherwise, with version 0 and an empty list. Never raises.
    bool LoadFromFile(const String& FileName);

    int32_t GetVersion() const { return FVersion; }
    // Lower-cased, without duplicates, in file order.
    const std::vector<String>& GetLaunchWindowApps() const { return FLaunchWindowApps; }

  private:
    void Reset();
    String NodeName() const; // lower-cased
    void SkipElement(const String& Name);
    void ReadLaunchWindowApps();

    std::unique_ptr<TvxXmlReader> FReader;
    std::vector<String> FLaunchWindowApps;
    int32_t FVersion = 0;
};

class TAppNameListCondition : public ILiveShareApplicationCondition {
  public:
    explicit TAppNameListCondition(const std::vector<String>& AppNameList) : FAppNameList(AppNameList) {}
    bool IsSatisfied(const TLiveShareAppInfo& AppInfo) override;

  private:
    const std::vector<String> FAppNameList;
};

// Loads the options file and, when it is valid, registers a condition over its application names.
// A missing, oversized, malformed or version-0 file registers nothing and leaves no trace. Answers the
// registered condition (null when none), so that it can be unregistered again.
std::shared_ptr<ILiveShareApplicationCondition> ApplyLiveShareOptionsFile(const String& FileName);
// The same for the options file of the data folder.
std::shared_ptr<ILiveShareApplicationCondition> ApplyLiveShareOptionsFile();
