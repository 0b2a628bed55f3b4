// Offscreen start-up and the render-to-PNG helper.
#include "platform/fmx/FMX.Offscreen.h"

#include <cstdlib>
#include <filesystem>

#include "platform/rtl/SysUtils.h"

void InitOffscreenApplication(const std::string& AFontConfigFile) {
    static bool done = false;
    if (done) return;
    done = true;
    // The environment must be complete before Initialize below starts the application. The last
    // argument 0 keeps a platform that is already set, whereas the font file replaces any earlier
    // value.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!AFontConfigFile.empty()) setenv("FONTCONFIG_FILE", AFontConfigFile.c_str(), 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        // Qt wants a private runtime folder; one per process, removed when the process exits.
        static std::string runtime = (std::filesystem::temp_directory_path() / "vx-fmx-XXXXXX").string();
        // mkdtemp writes the real folder name into the string. Being static, it is still there for
        // the exit handler, which is registered after its construction and so runs before its
        // destruction.
        if (mkdtemp(runtime.data())) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(runtime, ec);
            });
        }
    }
    Application->Initialize();
}

bool RenderFormToPNG(TCommonCustomForm& AForm, float AScale, const std::string& APath) {
    // An error in creating the folder is not reported here; the save's result decides.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(APath).parent_path(), ec);
    auto bmp = AForm.MakeScreenshot(AScale);
    return bmp->SaveToFile(UTF8Decode(APath));
}
