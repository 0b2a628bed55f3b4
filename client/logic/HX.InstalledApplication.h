// The installed applications the client offers to share (the desktop's menu entries as the engine lists
// them): a getter over the engine's list, a caching and a filtering variant, the filter of the design
// market's drawing programs, the factory that picks the getter for the meeting's market, and the live-share
// condition that keeps those programs' windows from owning the share frame. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/vxConferenceTypes.h"
#include "common/vxLiveShareAppConditions.h"
#include "platform/fmx/FMX.Graphics.h"

class TvxConference;

enum class TIconType : uint8_t { Small, Large };

class IInstalledApplicationGetter {
  public:
    virtual ~IInstalledApplicationGetter() = default;
    // The number of applications; the list is (re)built here.
    virtual int32_t GetApplications() = 0;
    virtual String GetCaption(int32_t lIndex) = 0;
    // The program file.
    virtual String GetPath(int32_t lIndex) = 0;
    // The menu entry's file.
    virtual String GetLnk(int32_t lIndex) = 0;
    // The index of the same application in the engine's list (what ShareInstalledApplication takes).
    virtual int32_t GetInstalledIndex(int32_t lIndex) = 0;
    // The icon theme's picture of the program file; null when there is none.
    virtual std::unique_ptr<TBitmap> GetIcon(int32_t lIndex, TIconType lIconType) = 0;
};
using TInstalledApplicationGetter = std::shared_ptr<IInstalledApplicationGetter>;

// The icon of a program file in the desktop's icon theme (null for an empty path or none found).
std::unique_ptr<TBitmap> ApplicationIcon(const String& lPath, TIconType lIconType);

// The engine's list itself (the data module's engine when none is given).
class TInstalledApplications : public IInstalledApplicationGetter, public TObject {
  public:
    explicit TInstalledApplications(TvxConference* lConference = nullptr) : FConference(lConference) {}
    int32_t GetApplications() override;
    String GetCaption(int32_t lIndex) override;
    String GetPath(int32_t lIndex) override;
    String GetLnk(int32_t lIndex) override;
    int32_t GetInstalledIndex(int32_t lIndex) override { return lIndex; }
    std::unique_ptr<TBitmap> GetIcon(int32_t lIndex, TIconType lIconType) override;

  private:
    TvxConference* Engine() const;
    TvxConference* const FConference;
};

// The source's list copied once; an empty result is fetched again on the next call.
class TCachableInstalledApplications : public IInstalledApplicationGetter, public TObject {
  public:
    explicit TCachableInstalledApplications(TInstalledApplicationGetter lSource = nullptr);
    int32_t GetApplications() override;
    String GetCaption(int32_t lIndex) override;
    String GetPath(int32_t lIndex) override;
    String GetLnk(int32_t lIndex) override;
    int32_t GetInstalledIndex(int32_t lIndex) override { return lIndex; }
    std::unique_ptr<TBitmap> GetIcon(int32_t lIndex, TIconType lIconType) override;

  private:
    struct TAppInfo {
        String Caption, Path, Lnk;
    };
    const TAppInfo* At(int32_t lIndex) const;
    TInstalledApplicationGetter FSource;
    std::vector<TAppInfo> FAppList;
};

struct TFilterCondition {
    String Path;
    String Name; // the file name of Path
};

// The source's entries that Accept keeps, in the source's order; indexes map back to the source's.
class TFilteredInstalledApplications : public IInstalledApplicationGetter, public TObject {
  public:
    explicit TFilteredInstalledApplications(TInstalledApplicationGetter lSource = nullptr);
    int32_t GetApplications() override;
    String GetCaption(int32_t lIndex) override;
    String GetPath(int32_t lIndex) override;
    String GetLnk(int32_t lIndex) override;
    int32_t GetInstalledIndex(int32_t lIndex) override;
    std::unique_ptr<TBitmap> GetIcon(int32_t lIndex, TIconType lIconType) override;

  protected:
    virtual bool Accept(const TFilterCondition& lCondition) = 0;

  private:
    // -1 outside the filtered list.
    int32_t Map(int32_t lIndex) const;
    TInstalledApplicationGetter FSource;
    std::vector<int32_t> FIndexMap;
};

// The design market's drawing programs: "acad.exe" and "acadlt.exe".
class TInstalledAutoCadApplications : public TFilteredInstalledApplications {
  public:
    using TFilteredInstalledApplications::TFilteredInstalledApplications;

  protected:
    bool Accept(const TFilterCondition& lCondition) override;
};

class TInstalledApplicationGetterFactory {
  public:
    static TInstalledApplicationGetter CreateAllAppGetter(bool lCacheEnabled, TvxConference* lConference = nullptr);
    // Null for a market that has no list of its own.
    static TInstalledApplicationGetter CreateVirticalSpecificAppGetter(TVerticalMarket lVirtType, bool lCacheEnabled,
                                                                       TvxConference* lConference = nullptr);
};

// Satisfied by the program files of the drawing programs found when it was made (case ignored).
class TAutoCadCondition : public ILiveShareApplicationCondition {
  public:
    explicit TAutoCadCondition(TvxConference* lConference = nullptr);
    bool IsSatisfied(const TLiveShareAppInfo& AppInfo) override;
    const std::vector<String>& GetTargets() const { return FTargets; }

  private:
    std::vector<String> FTargets;
};

// Registers the drawing programs' condition with the live shares, so their windows never own the share frame;
// answers it (null on failure, which is logged).
std::shared_ptr<ILiveShareApplicationCondition> ActivateAutoCadSupport(TvxConference* lConference = nullptr);
