// Live-share options file, read with the pull reader: root "liveshareoptions" with "version" as its first
// attribute, then "launchwindowapps" / "windows" / "application name=...".
#include "common/vxLiveShareOptions.h"

#include <algorithm>

#include "common/Shared.DataFolder.h"
#include "platform/rtl/Classes.h"

namespace {
// An administrator's short list; anything larger is not an options file of ours.
constexpr int64_t cMaxLiveShareOptionsFileSize = 4096;
} // namespace

TLiveShareOptionsLoader::TLiveShareOptionsLoader() : FReader(std::make_unique<TvxXmlReader>()) {}

TLiveShareOptionsLoader::~TLiveShareOptionsLoader() = default;

void TLiveShareOptionsLoader::Reset() {
    FLaunchWindowApps.clear();
    FVersion = 0;
}

String TLiveShareOptionsLoader::NodeName() const {
    return LowerCase(FReader->GetName());
}

bool TLiveShareOptionsLoader::LoadFromFile(const String& FileName) {
    Reset();
    try {
        if (!FileExists(FileName)) return false;
        TBytes bytes;
        {
            TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
            const int64_t size = file.GetSize();
            if (size > cMaxLiveShareOptionsFileSize) return false;
            bytes.resize(size_t(size));
            file.ReadBuffer(bytes.data(), size);
        }
        FReader->SetXml(bytes);
        if (!FReader->Read() || FReader->GetNodeType() != ntElement || NodeName() != u"liveshareoptions") return false;
        if (!FReader->Read() || FReader->GetNodeType() != ntAttribute || NodeName() != u"version") return false;
        FVersion = FReader->GetValueAsInteger();
        if (FVersion == 0) return false;
        while (FReader->Read()) {
            if (FReader->GetNodeType() != ntElement) continue;
            const String name = NodeName();
            if (name == u"launchwindowapps")
                ReadLaunchWindowApps();
            else
                SkipElement(name);
        }
        return true;
    } catch (const std::exception&) {
        Reset(); // silently: a bad options file is the administrator's business, not the log's
        return false;
    }
}

// Runs to the next end tag of that name; an element closed by "/>" has a nameless end, so skipping one
// runs on to a later end tag of the same name or to the end of the document.
void TLiveShareOptionsLoader::SkipElement(const String& Name) {
    while (FReader->Read())
        if (FReader->GetNodeType() == ntEndElement && NodeName() == Name) return;
}

void TLiveShareOptionsLoader::ReadLaunchWindowApps() {
    try {
        std::vector<String> list;
        bool found = false;
        while (!found && FReader->Read()) {
            if (FReader->GetNodeType() != ntElement) continue;
            const String name = NodeName();
            if (name == u"windows")
                found = true;
            else
                SkipElement(name);
        }
        bool insideApplication = false;
        while (found && FReader->Read()) {
            switch (FReader->GetNodeType()) {
            case ntElement: {
                const String name = NodeName();
                insideApplication = name == u"application";
                if (!insideApplication) SkipElement(name);
                break;
            }
            case ntEndElement:
                insideApplication = false;
                if (NodeName() == u"launchwindowapps") found = false;
                break;
            case ntAttribute:
                if (insideApplication && NodeName() == u"name") {
                    const String app = AnsiLowerCase(FReader->GetValue());
                    if (!app.empty() && std::find(list.begin(), list.end(), app) == list.end()) list.push_back(app);
                }
                break;
            default:
                break;
            }
        }
        FLaunchWindowApps = std::move(list);
    } catch (const std::exception&) {
        // the list stays as it was before this element
    }
}

bool TAppNameListCondition::IsSatisfied(const TLiveShareAppInfo& AppInfo) {
    const String name = AnsiLowerCase(AppInfo.Name);
    return std::find(FAppNameList.begin(), FAppNameList.end(), name) != FAppNameList.end();
}

std::shared_ptr<ILiveShareApplicationCondition> ApplyLiveShareOptionsFile(const String& FileName) {
    TLiveShareOptionsLoader loader;
    if (!loader.LoadFromFile(FileName)) return nullptr;
    auto condition = std::make_shared<TAppNameListCondition>(loader.GetLaunchWindowApps());
    RegisterLaunchWindowAppCondition(condition);
    return condition;
}

std::shared_ptr<ILiveShareApplicationCondition> ApplyLiveShareOptionsFile() {
    return ApplyLiveShareOptionsFile(GetLiveShareOptionsFileName());
}
