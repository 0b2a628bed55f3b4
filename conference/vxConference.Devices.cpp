// The engine's device database: the cache file the application logic names, and the newer database the
// server sends (command 1900, a zlib-compressed XDD document). And the notices of devices coming and going.
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "common/vxCommonZLib.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "platform/audio/PulseAudio.h"
#include "platform/video/VideoDevices.h"

namespace {

// Another program (a virus scanner, a second client) may hold the cache file for a moment.
constexpr auto cCacheCreateTimeout = std::chrono::milliseconds(1000);

// Null when the file could not be created within the timeout.
std::unique_ptr<TFileStream> CreateCacheFile(const String& lFilename) {
    std::error_code ignored;
    const std::filesystem::path path(ToNativePath(lFilename));
    if (std::filesystem::exists(path, ignored))
        std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                     ignored);
    const auto deadline = std::chrono::steady_clock::now() + cCacheCreateTimeout;
    for (;;) {
        try {
            return std::make_unique<TFileStream>(lFilename, fmCreate);
        } catch (const EFileStreamError&) {
            if (std::chrono::steady_clock::now() >= deadline) return nullptr;
            std::this_thread::yield();
        }
    }
}

} // namespace

void TvxConference::InitializeDeviceDatabase(const String& lFilename) {
    TLockGuard g(FDeviceDatabaseLock);
    FDeviceDatabaseFilename = lFilename;
    if (FileExists(lFilename))
        FDeviceDatabase->LoadFromFile(lFilename);
    else
        FDeviceDatabase->Clear();
}

std::shared_ptr<TvxDeviceInfo> TvxConference::GetDeviceInfo(TvxDeviceType lDeviceType, const String& lDeviceName,
                                                            int32_t lFailureStep) {
    return Guarded(this, u"GetDeviceInfo", std::shared_ptr<TvxDeviceInfo>(), [&] {
        TLockGuard g(FDeviceDatabaseLock);
        return FDeviceDatabase->GetDeviceInfo(lDeviceType, lDeviceName, lFailureStep);
    });
}

bool TvxConference::IsDeviceExcluded(TvxDeviceType lDeviceType, const String& lDeviceName) {
    const std::shared_ptr<TvxDeviceInfo> info = GetDeviceInfo(lDeviceType, lDeviceName);
    return info && info->GetSelection() == dsExclude;
}

int32_t TvxConference::GetDeviceDatabaseVersion() const {
    TLockGuard g(FDeviceDatabaseLock);
    return FDeviceDatabase->GetVersion();
}

String TvxConference::GetDeviceDatabaseFilename() const {
    TLockGuard g(FDeviceDatabaseLock);
    return FDeviceDatabaseFilename;
}

void TvxConference::InDeviceDatabase(const TBytes& lData) {
    Guarded(this, u"InDeviceDatabase", [&] {
        const String filename = GetDeviceDatabaseFilename();
        if (lData.empty() || filename.empty()) return;
        const TBytes xml = DecompressBytes(lData, cMaxDeviceDatabaseSize);
        // Read before the cache is replaced: a document that is no device database must not reach the
        // file, where it would fail every later start.
        auto loaded = std::make_unique<TvxDeviceDatabase>(nullptr);
        loaded->LoadFromXml(xml);
        std::unique_ptr<TFileStream> file = CreateCacheFile(filename);
        if (!file) return;
        if (!xml.empty()) file->WriteBuffer(xml.data(), int64_t(xml.size()));
        file.reset();
        TLockGuard g(FDeviceDatabaseLock);
        FDeviceDatabase = std::move(loaded);
    });
}

// ---------------------------------------------------------------- device notices

void TvxConference::RegisterDeviceNotifications() {
    FAudioDeviceNotification = PaAddChangeHandler([this](TPaKind, const String&, TPaChange lChange) {
        if (lChange == TPaChange::Added) FAudioDeviceState = dsAdded;
        if (lChange == TPaChange::Removed) FAudioDeviceState = dsRemoved;
        FAudioDeviceWake();
    });
    FVideoDeviceNotification = std::make_unique<TVideoDeviceMonitor>([this](TVideoDeviceChange lChange, const String&) {
        FVideoDeviceState = lChange == TVideoDeviceChange::Added ? dsAdded : dsRemoved;
        FVideoDeviceWake();
    });
}

void TvxConference::UnregisterDeviceNotifications() {
    if (FAudioDeviceNotification) PaRemoveChangeHandler(FAudioDeviceNotification);
    FAudioDeviceNotification = 0;
    FVideoDeviceNotification.reset();
}
