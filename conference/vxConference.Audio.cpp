// Voice in the meeting: the voice engine started on the chosen devices, its packets sent as 1100 on the
// audio session with the codec quality following the send queue, and received 1100 played per talker with
// a latency from both ends' ping jitter; a talker's backlog beyond 1500 ms is dropped.
#include <cmath>
#include <limits>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxConferenceEvents.h"
#include "conference/vxParticipants.h"
#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioMixerControl.h"
#include "media/audio/vxAudioVoIP.h"

namespace {
constexpr uint16_t cCmdAudioPacket = 1100;
// Up to this much voice waiting to be sent the codec quality may rise, beyond it the quality
// falls.
constexpr int32_t cMaxQueuedSendMs = 100;
constexpr int32_t cMaxQueuedReceiveMs = 1500;
constexpr uint8_t cMaxQuality = 7;
// 3001 and 3002 are also passed to OnAudioFailed. A cancelled start is only reported as a step.
constexpr int32_t cStepStart = 3000, cStepFailed = 3001, cStepNoSpeaker = 3002, cStepCancelled = 3003,
                  cStepStarted = 3099;

// Returns null for an unknown device. OpenAudio gives up without a playback device but goes on
// without a recording device.
TvxAudioMixerDevice* FindAudioDevice(TvxAudioMixerDeviceList& lList, const String& lId) {
    TvxAudioMixerDevice* d = nullptr;
    return lList.FindDevice(lId, d) ? d : nullptr;
}

// The milliseconds of voice in the 1100 commands of one talker (all talkers for -1) that a queue holds.
int32_t QueuedVoiceMs(const TTCPCommand& lCommand, int32_t lTalker, int32_t& lSum) {
    // Serves as a filter for counting queued commands and adds up their playing time in lSum as a
    // side effect. The sum is therefore complete only after the queue has been walked.
    const TBytes& p = lCommand.GetData();
    const int32_t size = int32_t(p.size());
    int32_t index = 0, cmd = 0;
    // For -1 the header is not parsed, so each command counts whoever speaks.
    if (lTalker >= 0 && ParseVoIPPacketHeader(p.data(), size, index, cmd) != lTalker) return 0;
    lSum += PlaybackGetPacketTime(p.data(), size);
    return 1;
}
} // namespace

// Can be called again while a voice engine exists: the engine is kept and only its devices and
// settings are replaced. Capture starts paused, and DoAudioCheck decides at the end whether it may
// run.
void TvxConference::OpenAudio(const String& lSourceDeviceId, const String& lDestinationDeviceId) {
    if (!IsDoDUDLoaded()) return;
    TLockGuard g(FAudioLock);
    // Declared outside the try block so that a failure can be reported with the devices found up
    // to then.
    String details;
    try {
        auto& devices = AudioMixerDeviceManager();
        devices.InitializeIfNeeded();
        ValidateAudioDevices();
        OutStep(cStepStart, {}, {});
        bool abort = false;
        if (OnAudioStart) OnAudioStart(this, lDestinationDeviceId, lSourceDeviceId, abort);
        // A handler that cancels leaves the stored device ids as they were.
        if (abort) {
            OutStep(cStepCancelled, {}, {});
            return;
        }
        // Stored before the devices are looked up, so ResetAudio can try the same ids again even
        // if no speaker was found now.
        FAudioSourceDeviceId = lSourceDeviceId;
        FAudioDestinationDeviceId = lDestinationDeviceId;
        if (!FAudioVoIP) {
            OutStep(cStepStart, u"CreateAudioVoIP", {});
            FAudioVoIP =
                std::make_unique<TvxAudioVoIP>(GetSelfUID(), MakeMethod(this, &TvxConference::OnAudioPacketReady));
            FAudioVoIP->SetOnMixedBufferMix(MakeMethod(this, &TvxConference::OnAudioMixedBufferMix));
            FAudioVoIP->SetOnMixedBufferAvailable(MakeMethod(this, &TvxConference::OnAudioMixedBufferAvailable));
            // Recording may have begun before there was a voice engine. DoAudioStartMixing then
            // only sets the flag, and it is passed on here.
            FAudioVoIP->SetRecordingTakesSound(FRecordingAudioMixing);
            FAudioVoIP->SetSignalStrengthWatch(FAudioStrengthWatchLevel, FAudioStrengthWatchWake);
            HoldAudioListenerMute();
        }
        OutStep(cStepStart, u"FindPlaybackDevice", {});
        TvxAudioMixerDevice* playback = FindAudioDevice(devices.GetPlaybackDevices(), lDestinationDeviceId);
        if (!playback) {
            OutStep(cStepNoSpeaker, {}, {});
            if (OnAudioFailed) OnAudioFailed(this, cStepNoSpeaker);
            return;
        }
        details = u"; DestDeviceId = " + playback->GetDescription();
        OutStep(cStepStart, u"FindRecordingDevice", {});
        TvxAudioMixerDevice* recording = FindAudioDevice(devices.GetRecordingDevices(), lSourceDeviceId);
        if (recording) {
            recording->Select();
            details = u"; SourceDeviceId = " + recording->GetDescription() + details;
        }
        FAudioVoIP->SetPlaybackDeviceID(playback->GetMixerSourceName());
        // Without a microphone an empty id is set and the start goes on, so the user can still
        // listen.
        FAudioVoIP->SetCaptureDeviceID(recording ? recording->GetMixerSourceName() : String());
        FAudioVoIP->SetCaptureProcessingOptions(FAudioProcessingOptions);
        FAudioVoIP->SetCaptureMaximumPacketLatency(50);
        FAudioVoIP->SetCaptureCodecQuality(FAudioCodecQuality);
        FAudioVoIP->SetSaveDiagnostics(FAECSaveDiagnostic);
        FAudioVoIP->SetDiagnosticsPath(FAECSaveFilePath);
        FAudioVoIP->OnAudioLockup = OnAudioLockup;
        OutStep(cStepStart, u"StartAudioVoIP", {});
        FAudioVoIP->StartPaused();
        FAudioVoIP->CapturePause();
        OutAudioDevicesSelf();
        OutStep(cStepStarted, {}, {});
        if (OnAudioStarted) OnAudioStarted(this);
        // Only an unknown state is turned into muted. A state that was set earlier survives the
        // opening.
        if (FUsers->GetAudioState(GetDN()) == asUnknown) SetUserAudioState(GetDN(), asMuted);
        // Takes FAudioLock again while this method still holds it, so that lock has to be
        // reentrant.
        DoAudioCheck();
    } catch (const std::exception& E) {
        OutStep(cStepFailed, String(UTF8Decode(E.what())) + details, {});
        if (OnAudioFailed) OnAudioFailed(this, cStepFailed);
        LogMethodException(this, E, u"OpenAudio");
    }
}

// The proxy variant hands the voice engine a playback handler instead of one for recorded packets,
// and it chooses no devices.
void TvxConference::OpenAudioForProxy(TvxAudioProxyPlaybackEvent lOnAudioPlayback) {
    Guarded(this, u"OpenAudioForProxy", [&] {
        TLockGuard g(FAudioLock);
        if (!FAudioVoIP) {
            FAudioVoIP = std::make_unique<TvxAudioVoIP>(std::move(lOnAudioPlayback));
            FAudioVoIP->SetSignalStrengthWatch(FAudioStrengthWatchLevel, FAudioStrengthWatchWake);
        }
        HoldAudioListenerMute();
        FAudioVoIP->StartPaused();
    });
}

void TvxConference::CloseAudio() {
    Guarded(this, u"CloseAudio", [&] {
        std::unique_ptr<TvxAudioVoIP> voip;
        {
            TLockGuard g(FAudioLock);
            // Taken out under the lock but stopped without it. Other methods see null at once and
            // return, and a thread waiting for the lock is not held up by Stop.
            voip = std::move(FAudioVoIP);
        }
        if (!voip) return;
        // The mixing handlers are removed before the stop, so no more mixed sound is passed to the
        // conference during it.
        voip->SetOnMixedBufferAvailable(nullptr);
        voip->SetOnMixedBufferMix(nullptr);
        voip->Stop();
        TLockGuard g(FAudioLock);
        HoldAudioListenerMute();
    });
}

// The lock is let go before CloseAudio and OpenAudio, which take it themselves.
void TvxConference::ResetAudio() {
    Guarded(this, u"ResetAudio", [&] {
        bool paused = true;
        {
            TLockGuard g(FAudioLock);
            if (!FAudioVoIP) return;
            // Remembered because OpenAudio leaves capture paused unless DoAudioCheck lets it run.
            paused = FAudioVoIP->GetCapturePaused();
        }
        CloseAudio();
        TAudioRecordingSettings settings;
        settings.AEC = FAudioProcessingOptions.Contains(apoAcousticEchoCancellation);
        settings.ANC = FAudioProcessingOptions.Contains(apoAdaptiveNoiseCancellation);
        // The settings go in with the present values and are read back afterwards, so without a
        // handler the options stay the same.
        if (OnUserAudioRecordingDevice) OnUserAudioRecordingDevice(this, GetDN(), FAudioSourceDeviceId, settings);
        TvxAudioProcessingOptions options = FAudioProcessingOptions;
        settings.AEC ? options.Include(apoAcousticEchoCancellation) : options.Exclude(apoAcousticEchoCancellation);
        settings.ANC ? options.Include(apoAdaptiveNoiseCancellation) : options.Exclude(apoAdaptiveNoiseCancellation);
        FAudioProcessingOptions = options;
        // Copies are needed because OpenAudio takes its arguments by reference and writes to these
        // same fields.
        const String source = FAudioSourceDeviceId, destination = FAudioDestinationDeviceId;
        OpenAudio(source, destination);
        TLockGuard g(FAudioLock);
        // The pointer is tested again: CloseAudio emptied it, and OpenAudio may have returned
        // before creating a new voice engine.
        if (!paused && FAudioVoIP) FAudioVoIP->CaptureResume();
    });
}

// The running voice engine's own options take precedence, and the stored ones answer only while
// there is none.
TvxAudioProcessingOptions TvxConference::GetAudioProcessingOptions() {
    TLockGuard g(FAudioLock);
    return FAudioVoIP ? FAudioVoIP->GetCaptureProcessingOptions() : FAudioProcessingOptions;
}

void TvxConference::SetAudioProcessingOptions(TvxAudioProcessingOptions lProcessingOptions) {
    Guarded(this, u"SetAudioProcessingOptions", [&] {
        {
            TLockGuard g(FAudioLock);
            FAudioProcessingOptions = lProcessingOptions;
            if (FAudioVoIP) FAudioVoIP->SetCaptureProcessingOptions(lProcessingOptions);
        }
        // Voice activity detection is one of the options and can replace the talk key, so a change
        // may have to start or stop capture. The inner block has released the lock by then.
        DoAudioCheck();
    });
}

bool TvxConference::GetAudioPhoneConferenceMode() {
    TLockGuard g(FAudioLock);
    return FAudioVoIP && FAudioVoIP->GetPhoneConferenceMode();
}

// Without a voice engine the value is not kept, and the getter goes on returning false.
void TvxConference::SetAudioPhoneConferenceMode(bool lValue) {
    TLockGuard g(FAudioLock);
    if (FAudioVoIP) FAudioVoIP->SetPhoneConferenceMode(lValue);
}

void TvxConference::InAudioStateSync(const TBytes& lData) {
    Guarded(this, u"InAudioStateSync", [&] {
        constexpr int32_t cAudioStateKey = 1204;
        const int32_t value = TvxExtensibleStringGetter(lData).GetInteger(cAudioStateKey);
        // Only 0 (muted) and 1 (unmuted) are accepted. With other values neither the state nor the
        // handler is touched.
        if (value != 0 && value != 1) return;
        const String self = GetDN();
        FUsers->SetAudioState(self, value == 0 ? asMuted : asUnmuted);
        DoAudioCheck();
        if (OnUserAudioState) OnUserAudioState(this, self, FUsers->GetAudioState(self));
    });
}

// ---------------------------------------------------------------- the recording mix

void TvxConference::SetRecorderAudioSink(TRecorderAudioSink lSink) {
    // The sink is called under this same lock, so once this method returns the former sink is not
    // running and will not be called again.
    TLockGuard g(FRecorderAudioLock);
    FRecorderAudioSink = std::move(lSink);
}

void TvxConference::DoAudioStartMixing() {
    TLockGuard g(FAudioLock);
    // The flag is kept even without a voice engine, and OpenAudio applies it when it creates one.
    FRecordingAudioMixing = true;
    if (FAudioVoIP) FAudioVoIP->SetRecordingTakesSound(true);
}

void TvxConference::DoAudioStopMixing() {
    TLockGuard g(FAudioLock);
    FRecordingAudioMixing = false;
    if (FAudioVoIP) FAudioVoIP->SetRecordingTakesSound(false);
}

void TvxConference::OnAudioMixedBufferMix(TObject*, bool& lMuteSelf) {
    // The own voice enters the mix only while recording, with FPublishedVoIP set and the own state
    // not muted. An unknown state counts as not muted here, unlike in DoAudioCheck, which resumes
    // only for unmuted.
    lMuteSelf = !(FRecordingAudioMixing && FPublishedVoIP && FUsers->GetAudioState(GetDN()) != asMuted);
}

void TvxConference::OnAudioMixedBufferAvailable(TObject*, const void* lBuffer, int32_t lSize) {
    Guarded(this, u"OnAudioMixedBufferAvailable", [&] {
        if (!FRecordingAudioMixing || lSize <= 0) return;
        // The size is in bytes and a sample takes two, so 1920 bytes give 960 samples. The copy is
        // made before the lock is taken, which keeps the time under it short.
        const std::vector<int16_t> samples(static_cast<const int16_t*>(lBuffer),
                                           static_cast<const int16_t*>(lBuffer) + lSize / 2);
        TLockGuard g(FRecorderAudioLock);
        if (FRecorderAudioSink) FRecorderAudioSink(samples.data(), int32_t(samples.size()));
    });
}

// This state is separate from the attendee state of the own user. Both must be unmuted before
// DoAudioCheck resumes capture.
void TvxConference::SetAudioState(TAudioState lAudioState) {
    FAudioState = lAudioState;
    DoAudioCheck();
}

void TvxConference::SetAudioCodecQuality(uint8_t lCodecQuality) {
    Guarded(this, u"SetAudioCodecQuality", [&] {
        TLockGuard g(FAudioLock);
        if (FAudioVoIP) FAudioVoIP->SetCaptureCodecQuality(lCodecQuality);
    });
}

// The single place that weighs the mute states, the talk key and the audio sources. Methods that
// change one of them call it afterwards instead of switching capture themselves.
void TvxConference::DoAudioCheck() {
    Guarded(this, u"DoAudioCheck", [&] {
        TLockGuard g(FAudioLock);
        if (!FAudioVoIP) return;
        const TAudioSources sources = FData ? FData->GetAudioSources() : TAudioSources{};
        // True when both sources are offered but the conference type is not VoIP. Capture is then
        // held off even if the talk key is down.
        const bool providerOnly = sources.Contains(asVoIP) && sources.Contains(asCallProvider) && FData &&
                                  FData->GetAudioConferenceType() != actVoIP;
        const bool speak =
            (FAudioPTTKeyDown || FAudioProcessingOptions.Contains(apoVoiceActivityDetection)) && !providerOnly;
        const TAudioState own = FUsers->GetAudioState(GetDN());
        // The two branches are not mirror images: resuming needs both states to be unmuted,
        // pausing needs one of them muted or no permission to speak. An unknown state therefore
        // leaves capture as it is, unless speaking is not allowed.
        if (FAudioVoIP->GetCapturePaused()) {
            if (own == asUnmuted && FAudioState == asUnmuted && speak) FAudioVoIP->CaptureResume();
        } else if (own == asMuted || FAudioState == asMuted || !speak)
            FAudioVoIP->CapturePause();
    });
}

void TvxConference::OnAudioPacketReady(TObject* Sender, const uint8_t* lPacket, int32_t lSize, int32_t,
                                       bool lHasSpeech) {
    Guarded(this, u"OnAudioPacketReady", [&] {
        auto* voip = dynamic_cast<TvxAudioVoIP*>(Sender);
        if (lSize <= 0 || !voip) return;
        // Without an active audio session the packet is dropped, as old voice is of no use once
        // the session is back.
        bool established = false;
        WithActive(tcpAudio, [&](TvxTCPSession&) { established = true; });
        if (!established) return;
        OutAudioPacket(TBytes(lPacket, lPacket + lSize), *voip);
        // The own packets count in the attendee statistics only when they contain speech, although
        // silent ones are sent too.
        if (lHasSpeech) FUsers->AddAudioPacket(GetDN(), voip->GetCaptureSignalStrength());
    });
}

void TvxConference::OutAudioPacket(const TBytes& lPacket, TvxAudioVoIP& lVoIP) {
    int32_t count = 0, queuedMs = 0;
    WithActive(tcpAudio, [&](TvxTCPSession& s) {
        // The filter also fills queuedMs with the playing time of the voice that is still waiting
        // to be sent.
        count = s.OutCount(cCmdAudioPacket, [&](const TTCPCommand& c) { return QueuedVoiceMs(c, -1, queuedMs) > 0; });
    });
    const uint8_t before = FAudioCodecQuality;
    // The quality moves one step per packet. From 4, with 60 ms waiting, it goes to 5, and with
    // 180 ms to 3. It stays between 0 and 7.
    const uint8_t after = count == 0 || queuedMs <= cMaxQueuedSendMs ? std::min<uint8_t>(before + 1, cMaxQuality)
                                                                     : uint8_t(before > 0 ? before - 1 : 0);
    if (after != before) {
        // Not under the engine's audio lock: the voice engine holds its own lock here, and OpenAudio takes the
        // two the other way round.
        FAudioCodecQuality = after;
        lVoIP.SetCaptureCodecQuality(after);
    }
    // This packet is already encoded, so a new quality affects only later ones.
    OutData(lPacket, cCmdAudioPacket, tcpAudio);
}

void TvxConference::InAudioPacket(TvxTCPSession& lSession, const TBytes& lData) {
    try {
        TLockGuard g(FAudioLock);
        if (!FAudioVoIP) return;
        int32_t index = 0, cmd = 0;
        const int32_t talker = ParseVoIPPacketHeader(lData.data(), int32_t(lData.size()), index, cmd);
        // A negative talker means that the header could not be read, and the packet is ignored.
        if (talker < 0) return;
        int32_t queuedMs = 0;
        // Only this talker's packets are counted, so one talker's backlog does not cost another
        // their sound.
        const int32_t waiting = lSession.InCount(
            cCmdAudioPacket, [&](const TTCPCommand& c) { return QueuedVoiceMs(c, talker, queuedMs) > 0; });
        if (waiting > 0 && queuedMs > cMaxQueuedReceiveMs) {
            // With 1600 ms waiting, for example, the talker's playback is reset, their queued
            // packets are removed and this one is dropped as well. Playback then goes on with
            // fresh voice instead of lagging behind.
            FAudioVoIP->PlaybackReset(talker);
            lSession.InClear(cCmdAudioPacket, [&](const TTCPCommand& c) {
                int32_t i = 0, k = 0;
                return ParseVoIPPacketHeader(c.GetData().data(), int32_t(c.GetData().size()), i, k) == talker;
            });
            return;
        }
        // The name can be empty for a talker who is not in the list. The packet is still played
        // then, but without statistics.
        const String dn = FUsers->GetDN(TSessionUID{talker, TGUID()});
        int32_t mean = 0, theirs = 0, own = 0;
        if (!dn.empty()) FUsers->GetPingStatistics(dn, int32_t(tcpAudio), mean, theirs);
        own = GetPingList(tcpAudio).FStdDev;
        // If one side has no jitter value yet, the other side's stands in for it. If both are 0,
        // the latency is 0 too.
        if (theirs == 0) theirs = own;
        if (own == 0) own = theirs;
        // Four times the combined deviation: 30 and 40 give a root of 50 and so 200 ms. If only
        // one side is known, with 10, it counts twice: the root of 200 is about 14.14, which gives
        // 57 ms.
        const double latency = std::ceil(4 * std::sqrt(double(theirs) * theirs + double(own) * own));
        // Limited before the conversion, because turning a double beyond the range of int32_t into
        // an integer is undefined.
        const int32_t minimal = int32_t(std::min<double>(latency, std::numeric_limits<int32_t>::max()));
        int32_t strength = 0;
        // A muted talker stays silent, unless it is hidden or a proxy, whose sound is the meeting's own.
        const bool silenced = !dn.empty() && FUsers->GetAudioState(dn) == asMuted &&
                              !FUsers->GetKind(dn).Contains(ukHidden) && !FUsers->GetKind(dn).Contains(ukProxy);
        if (!silenced) strength = FAudioVoIP->PlaybackAddPacket(lData.data(), int32_t(lData.size()), minimal);
        // A silenced talker is still counted, with strength 0.
        if (!dn.empty()) FUsers->AddAudioPacket(dn, strength);
    } catch (const std::exception& E) {
        // Errors that name this module are dropped without a log entry. In either case the
        // exception ends here and only this packet is lost.
        if (String(UTF8Decode(E.what())).find(u"ntdll.dll") == String::npos)
            LogMethodException(this, E, u"InAudioPacket");
    }
}
