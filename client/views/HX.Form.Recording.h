// The small stay-on-top window from which the user records the meeting: locally to an MP4 file of one
// monitor (the engine's recorder) or in the service's cloud. It keeps its own recording state, drives the
// conference logic and tells the main window about state changes through four events.
#pragma once

#include <functional>

#include "common/vxConferenceTypes.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"

// Runs a meeting recording as a state machine with two paths. A local recording is Started or
// Stopped as soon as its button is clicked, while a cloud one passes through a waiting state such
// as Starting or Pausing until the server reports back. A time-out ends each such wait if no
// report comes. The choices in the controls start from the stored settings, and the main window's
// footer follows the state and the running time.
class TLogicTimer;

using TRecordingTimeEvent = std::function<void(TObject* Sender, const String& lTime, bool lIsOdd)>;

class TFormRecord : public TForm, public IvxGetText {
  public:
    explicit TFormRecord(TComponent* AOwner);
    // TLogicTimer is only forward-declared here, so the destructor has to be defined where that
    // type is complete; a defaulted one in this header could not delete the timers.
    ~TFormRecord() override;
    TFormRecord(const TFormRecord&) = delete;
    TFormRecord& operator=(const TFormRecord&) = delete;

    void OnChangeLanguage(TObject* Sender) override;

    void Execute(bool lDoShow);
    // True in the waiting states and while paused too, so a cloud start that the server has not
    // yet confirmed already counts as recording.
    bool IsRecording() const { return FRecordingState != TRecordingState::Stopped; }
    TRecordingState GetRecordingState() const { return FRecordingState; }
    void UpdateControls();
    void StopRecording();
    void StopRecordingCloud();
    void SetRecordingCloudState(TRecordingState lState, int32_t lRecordedTime);
    static String ConvertRecordedTimeToString(int32_t lSeconds);

    TNotifyEvent OnRecordingStarted;
    TNotifyEvent OnRecordingStopped;
    TRecordingTimeEvent OnRecordingPaused;
    TRecordingTimeEvent OnRecordTimerUpdated;

    // The controls, for the window's tests to find.
    TvxButton* ButtonRecord = nullptr;
    TvxButton* ButtonStop = nullptr;
    TvxButton* ButtonPause = nullptr;
    TvxButton* ButtonResume = nullptr;
    TvxLabel* LabelRecordingActive = nullptr;
    TvxLabel* LabelPausing = nullptr;
    // Paused time is left out: 10 s recorded, 30 s paused and 5 s more show 00:00:15, not
    // 00:00:45.
    TvxLabel* LabelRecordingTime = nullptr;
    TvxComboBox* ComboBoxTarget = nullptr;
    TvxEdit* EditLocalOutputFile = nullptr;
    TvxButton* ButtonBrowseLocal = nullptr;
    TvxComboBox* ComboBoxMonitor = nullptr;
    TvxButton* ButtonSelectMonitor = nullptr;
    // The cloud recording cannot start while this is empty. The name is cleaned and given its
    // extension for the request: "Weekly:review" is sent as "Weekly_review.mp4".
    TvxEdit* EditCloudOutputFile = nullptr;
    TvxComboBox* ComboBoxLayout = nullptr;
    TvxComboBox* ComboBoxResolution = nullptr;
    TvxComboBox* ComboBoxFrameRate = nullptr;
    TvxComboBox* ComboBoxQuality = nullptr;
    TvxCheckBox* CheckBoxIncludeAudio = nullptr;

  private:
    void BuildControls();
    void UpdateMessages();
    void ShowSettings(bool lDoShow);
    void UpdateComboboxes();
    void UpdateFrameRates();
    void UpdateResolutions();
    void UpdateIncludeAudio();
    void LoadSettings(int lDefaultMonitor);
    void SaveSettings();
    void ShowTarget();
    // Continues the numbering in the output folder: with Recording1.mp4 and Recording2.mp4 there,
    // it proposes Recording3.mp4, and Recording4.mp4 once that one is recorded.
    void GenerateRecordingFilename();
    int GetSelectedFrameRate() const;
    void GetSelectedSize(int32_t& lWidth, int32_t& lHeight) const;
    bool IsAutomaticRecordInForce();
    bool HasComputerAudio();

    void StartRecording();
    void BeginRecording();
    void StartRecordingLocal();
    void StartRecordingCloud();
    void PauseRecording();
    void ResumeRecording();
    void StopRecordingLocal();
    void SetRecordingState(TRecordingState lState);
    void ShowInternalError();

    void ButtonRecordClick(TObject*);
    void ButtonStopClick(TObject*);
    void ButtonPauseClick(TObject*);
    void ButtonResumeClick(TObject*);
    void ButtonBrowseLocalClick(TObject*);
    void ButtonSelectMonitorClick(TObject*);
    void ComboBoxTargetChange(TObject*);
    void ResolutionInputsChange(TObject*);
    void EditChangeTracking(TObject*);
    void TimerRecordingTimeTimer(TObject*);
    // After 15 s without an answer the state returns to Stopped, an error is shown and a stop
    // request withdraws the start.
    void TimerStartTimeOut(TObject*);
    void TimerStopTimeOut(TObject*);
    // An unanswered pause falls back to Started after 5 s, whereas an unanswered stop ends in
    // Stopped.
    void TimerPauseTimeOut(TObject*);

    bool FUseCloud = false;
    TRecordingState FRecordingState = TRecordingState::Stopped;
    double FStartTime = 0;
    String FRecordingFilename;
    double FSkippedStartTime = 0;
    int64_t FSkippedTime = 0;
    int32_t FCloudRecordedTime = 0;
    int FServerRecordingIndex = -1;
    int32_t FMonitorWidth = 0;
    int32_t FMonitorHeight = 0;
    bool FFilling = false;

    TvxRectangle* RctBackend = nullptr;
    TvxLayout* LayoutTarget = nullptr;
    TvxLayout* LayoutLocal = nullptr;
    TvxLayout* LayoutCloud = nullptr;
    TvxLayout* LayoutCommon = nullptr;
    TvxLabel* LabelTarget = nullptr;
    TvxImage* ImageTargetInfo = nullptr;
    std::unique_ptr<TLogicTimer> TimerRecordingTime;
    std::unique_ptr<TLogicTimer> TimerSSRecordingTimeOut;
    std::unique_ptr<TLogicTimer> TimerSSRecordingStopTimeOut;
    std::unique_ptr<TLogicTimer> TimerSSRecordingPauseTimeOut;
};
