// One arrangement of the conference window: the screen layout, the dock site's size and its five panes.
#pragma once

#include <array>
#include <cstdint>

#include "common/vxConferenceTypes.h"

enum TLayoutPaneState : uint8_t { lpsDocked, lpsFloating, lpsHidden };

struct TLayoutPane {
    TLayoutPaneState State = lpsDocked;
    // Pixels, or fractions of the dock site (or of a floating pane's monitor) in the form that travels.
    float Width = 0, Height = 0;
    // A floating pane's position; 0 otherwise.
    float Left = 0, Top = 0;
    int32_t Monitor = 0;
};

// The panes by index.
inline constexpr size_t cLayoutPaneSideMenu = 0;
inline constexpr size_t cLayoutPaneVideo = 1;
inline constexpr size_t cLayoutPaneChat = 2;
// A further pane the main window does not use.
inline constexpr size_t cLayoutPaneFurther = 3;
inline constexpr size_t cLayoutPaneShare = 4;

struct TLayoutData {
    TScreenLayout Layout{};
    // The dock site in pixels.
    int32_t Width = 0, Height = 0;
    std::array<TLayoutPane, 5> Panes{};
};
