// The settings dialog's Account page: the own account record on the service (listed in the directory, names,
// department, city) and the own picture, which a small dialog changes: a camera's still, an image file, or
// none. Main thread only.
#pragma once

#include <memory>

#include "common/vxGetText.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TCircleTransitionEffect;
class TStillImageCapture;
class TMemoryStream;
class TVertScrollBox;

// The 100 x 100 own picture of an image: the centred square of a wider image, else the whole image
// scaled. Raises "Image cannot be empty" for an image without width or height.
std::unique_ptr<TBitmap> MakeMyPicture(const TBitmap& lImage);

class TFrameSettingsAccount : public TFrame, public IvxGetText {
  public:
    static constexpr int cNameLimit = 32, cCityLimit = 64;
    explicit TFrameSettingsAccount(TComponent* AOwner);
    ~TFrameSettingsAccount() override;
    TFrameSettingsAccount(const TFrameSettingsAccount&) = delete;
    TFrameSettingsAccount& operator=(const TFrameSettingsAccount&) = delete;
    void OnChangeLanguage(TObject* Sender) override {}

    // Copies the changed fields into the account record; true when one changed.
    bool Save();
    // Shows the own picture, or the no-picture image.
    void ShowPicture();
    // The round preview's centre follows the form's scale.
    void ResetScale();
    void PrepareForPaint() override;

    TvxButton* ButtonEditImage = nullptr;
    TvxImage* PreviewImage = nullptr;
    // Draws the picture as a circle over the preview, which paints nothing itself.
    TCircleTransitionEffect* CircleTransitionEffect = nullptr;
    TvxCheckBox* CheckBoxListInGlobalDirectory = nullptr;
    TvxEdit* EditFirstName = nullptr;
    TvxEdit* EditLastName = nullptr;
    TvxEdit* EditDepartment = nullptr;
    TvxEdit* EditCity = nullptr;

  private:
    void BuildControls();
    void ButtonEditImageClick(TObject* Sender);
    TPointF FCircleCenter;
    float FCircleScale = 0;
};

// The picture dialog's first page: the choice of camera, file or none, and the new picture's preview.
class TFrameSettingsMyPicturePage1 : public TFrame {
  public:
    using TChangeContentEvent = std::function<void(uint8_t lKind, bool lEnabled)>;
    explicit TFrameSettingsMyPicturePage1(TComponent* AOwner);
    ~TFrameSettingsMyPicturePage1() override;
    TFrameSettingsMyPicturePage1(const TFrameSettingsMyPicturePage1&) = delete;
    TFrameSettingsMyPicturePage1& operator=(const TFrameSettingsMyPicturePage1&) = delete;

    void Initialize();
    // Loads an image file chosen with "Open image file" into the new picture.
    void OpenImageFile(const String& lFileName);
    void ClearPicture();
    void Save();
    const TBitmap* GetNewPicture() const { return FNewPicture.get(); }
    TStillImageCapture& GetCapture() { return *FCapture; }
    void ResetScale();
    void PrepareForPaint() override;
    TChangeContentEvent FOnChangeContent;

    TvxRadioButton* RadioButtonTakePicture = nullptr;
    TvxComboBox* ComboBoxCamera = nullptr;
    TvxRadioButton* RadioButtonOpenFile = nullptr;
    TvxButton* ButtonOpenFile = nullptr;
    TvxLabel* LabelFilePath = nullptr;
    TvxRadioButton* RadioButtonClear = nullptr;
    TvxImage* ImageMyPicture = nullptr;
    TCircleTransitionEffect* CircleTransitionEffect = nullptr;

  private:
    void BuildControls();
    void ReportContent();
    void ButtonOpenFileClick(TObject* Sender);
    void ComboBoxCameraChange(TObject* Sender);

    std::unique_ptr<TStillImageCapture> FCapture;
    std::unique_ptr<TBitmap> FNewPicture;
    TPointF FCircleCenter;
    float FCircleScale = 0;
    String FFileName;
};

// The camera page: the running picture and "Take Picture" / "Try Again".
class TFrameSettingsMyPicturePage2 : public TFrame {
  public:
    explicit TFrameSettingsMyPicturePage2(TComponent* AOwner);
    ~TFrameSettingsMyPicturePage2() override;
    TFrameSettingsMyPicturePage2(const TFrameSettingsMyPicturePage2&) = delete;
    TFrameSettingsMyPicturePage2& operator=(const TFrameSettingsMyPicturePage2&) = delete;

    // Starts the capture; false when the camera did not come on.
    bool Initialize(TStillImageCapture& lCapture);
    void Save();
    const TBitmap* GetNewPicture() const { return FNewPicture.get(); }
    std::function<void(bool lEnabled)> FOnChangeContent;

    TPaintBox* PaintBoxWebCamera = nullptr;
    TvxButton* ButtonTakePicture = nullptr;
    TvxLabel* LabelMessage = nullptr;

  private:
    void ButtonTakePictureClick(TObject* Sender);
    void PaintBoxWebCameraPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void TimerCameraCaptureTimer(TObject* Sender);

    TStillImageCapture* FCapture = nullptr;
    std::unique_ptr<TTimer> TimerCameraCapture;
    std::unique_ptr<TBitmap> FVideoBitmap; // the frame the picture was taken from
    std::unique_ptr<TBitmap> FNewPicture;
};

class TFormSettingsMyPicture : public TForm, public IvxGetText {
  public:
    explicit TFormSettingsMyPicture(TComponent* AOwner);
    ~TFormSettingsMyPicture() override;
    TFormSettingsMyPicture(const TFormSettingsMyPicture&) = delete;
    TFormSettingsMyPicture& operator=(const TFormSettingsMyPicture&) = delete;
    void OnChangeLanguage(TObject* Sender) override {}
    uint8_t GetChangeKind() const { return FChangeKind; }

    TFrameSettingsMyPicturePage1* FrameSettingsMyPicturePage1 = nullptr;
    TFrameSettingsMyPicturePage2* FrameSettingsMyPicturePage2 = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;

  private:
    void Frame2ButtonsFooterButtonOKClick(TObject* Sender);
    void Frame2ButtonsFooterButtonCancelClick(TObject* Sender);
    uint8_t FChangeKind = 0;
};

// Hands a picture (none: an empty one) to the own contact entry and the my-account logic.
void SaveMyPicture(const TBitmap* lPicture);
