// The media-file grabber: any container and codec that FFmpeg reads, transcoded on a worker thread to
// MPEG-4 SP pictures (scaled, frame rate reduced) and 20 ms Opus frames of the voice format, paced at
// playback speed for streaming and as fast as possible for profiling.
#pragma once

#include <memory>

#include "media/files/vxMediaGrabber.h"

class TvxMediaGrabberFile : public TvxMediaGrabber {
  public:
    TvxMediaGrabberFile();
    ~TvxMediaGrabberFile() override;

    void Close() override;
    double GetDurationInSeconds() override;
    double GetCurrentPositionInSeconds() override;
    void SetCurrentPositionInSeconds(double lValue) override;
    int64_t GetVideoEncodingTicks() override;
    void Open(const String& lFilename) override;
    void Start(TvxMediaOutput* lOutput, int32_t lVideoBitrate, int32_t lAudioBitrate, TvxMediaGrabberPurpose lPurpose,
               TvxVideoResolutionTransform lVideoResolutionTransform,
               TvxVideoFrameRateTransform lVideoFrameRateTransform) override;
    double RunProfiler(TvxMediaGrabberProfileProgressEvent lOnProgress) override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void EndOfMedia() override;
    void ChangeVideoBitrate(int32_t lNewBitrate) override;

    // The transcoder's set-up, for tests: frames between key pictures and the encoder's bit rate.
    int32_t KeyFrameInterval() const;
    int32_t EncoderBitrate() const;
    double OutputFrameRate() const;

    // The output size for a source size under a resolution transform (planar rules: half sides rounded
    // down to even numbers, quarter sides to multiples of 4).
    static void OutputSize(int32_t lWidth, int32_t lHeight, TvxVideoResolutionTransform lTransform, int32_t& lOutWidth,
                           int32_t& lOutHeight);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
