// The two applications the user registers to share with one click (primary, secondary), kept in the client
// settings and written through on every change. Main thread only.
#pragma once

#include <array>
#include <memory>

#include "platform/fmx/FMX.Graphics.h"
#include "platform/rtl/TSet.h"

enum class TPAIconType : uint8_t { Small, Large };
using TIconTypes = TSet<TPAIconType>;

struct TPreferredApplication {
    String FCaption;
    String FPath;
    std::unique_ptr<TBitmap> FSmallIcon;
    std::unique_ptr<TBitmap> FLargeIcon;
    TBitmap* GetSmallIcon() const { return FSmallIcon.get(); }
    TBitmap* GetLargeIcon() const { return FLargeIcon.get(); }
};

class TPreferredApplications : public TObject {
  public:
    static constexpr int32_t cSlots = 2;

    // Loads both slots from the active settings.
    TPreferredApplications();
    void InitByCCSettings();
    // Indexes other than 0 and 1 are ignored.
    void RegisterApp(int32_t lIndex, const String& lCaption, const String& lPath);
    void UnregisterApp(int32_t lIndex);
    // False (and an empty record) for an empty slot.
    bool TryGetRegistered(int32_t lIndex, TPreferredApplication& lApp, TIconTypes lNeededIcons);

  private:
    struct TSlot {
        String Caption, Path;
    };
    void ReflectToCCSettings(int32_t lIndex);
    std::array<TSlot, cSlots> FApps;
};

// The one list, made on the first call; FreePreferredApplications lets the next call load it anew.
TPreferredApplications& PreferredApplications();
void FreePreferredApplications();
