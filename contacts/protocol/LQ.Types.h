// The contact-list program's records of an account profile, of a registered user of a meeting and of the
// connection environment; the presence-server commands fill and send them.
#pragma once

#include <memory>

#include "common/vxCommonTimeZone.h"
#include "common/vxConferenceTypes.Data.h"

enum TGender : uint8_t { gMale, gFemale, gNone };
enum TAttend : uint8_t { atNo, atYes, atMaybe, atUnknown };
enum TConnectionEnvironment : uint8_t { ceUnAssigned, ceTobrelCloud, ceLocalInstall };
// A presence as the server knows it; csDefault: none given, csNA: not known yet.
enum TPresenceState : uint8_t { csOnline, csBusy, csAway, csInvisible, csOffline, csDefault, csPending, csNA };

class TAccountData : public TObject {
  public:
    TAccountData();
    ~TAccountData() override;
    void Clear();
    // Every field but the date of birth (set to 0), the status, the last change and the deletion time.
    void Assign(const TAccountData* Source);
    // The picture counts as equal only when both records hold the same array (Assign shares it), so a
    // picture read again from the server is sent again even when its bytes did not change.
    bool IsDifferent(const TAccountData* Other) const;

    const TBytes& GetDisplayPicture() const;
    void SetDisplayPicture(const TBytes& Value);

    VX_RECORD_PROPERTY(TGUID, AccountID);
    VX_RECORD_PROPERTY(TGUID, ParentAccountID);
    VX_RECORD_PROPERTY(String, EMail);
    VX_RECORD_PROPERTY(String, DN);
    VX_RECORD_PROPERTY(String, CN);
    VX_RECORD_PROPERTY(String, PersonalMessage);
    VX_RECORD_PROPERTY(String, TimeZone);
    VX_RECORD_PROPERTY(TDateTime, DOB);
    VX_RECORD_PROPERTY(TGender, Gender) = gNone;
    VX_RECORD_PROPERTY(String, Comment);
    VX_RECORD_PROPERTY(String, Password);
    VX_RECORD_PROPERTY(String, Forward);
    VX_RECORD_PROPERTY(bool, Listed) = false;
    VX_RECORD_PROPERTY(String, FirstName);
    VX_RECORD_PROPERTY(String, MiddleName);
    VX_RECORD_PROPERTY(String, LastName);
    VX_RECORD_PROPERTY(String, Address1);
    VX_RECORD_PROPERTY(String, Address2);
    VX_RECORD_PROPERTY(String, City);
    VX_RECORD_PROPERTY(String, State);
    VX_RECORD_PROPERTY(String, Zip);
    VX_RECORD_PROPERTY(String, Country);
    VX_RECORD_PROPERTY(String, Phone);
    VX_RECORD_PROPERTY(String, Company);
    VX_RECORD_PROPERTY(String, WebContent);
    VX_RECORD_PROPERTY(bool, ExactMatch) = false;
    VX_RECORD_PROPERTY(bool, DetailsReceived) = false;
    VX_RECORD_PROPERTY(String, MeetingRoom);
    VX_RECORD_PROPERTY(TCallProvider, CallProvider) = cpNone;
    VX_RECORD_PROPERTY(bool, TollFree) = false;
    VX_RECORD_PROPERTY(bool, Toll) = false;
    VX_RECORD_PROPERTY(bool, International) = false;
    VX_RECORD_PROPERTY(bool, DialOut) = false;
    VX_RECORD_PROPERTY(String, Status);
    VX_RECORD_PROPERTY(String, LastUpdated);
    VX_RECORD_PROPERTY(TDateTime, Deleted);
    VX_RECORD_PROPERTY(String, HomePage);
    VX_RECORD_PROPERTY(int32_t, SalesOfficeID) = 0;
    VX_RECORD_PROPERTY(String, Department);

  private:
    std::shared_ptr<const TBytes> FDisplayPicture; // null: none
};

class TConferenceUserData : public TObject {
  public:
    // The four date-times convert in lTimeZone, the record's zone.
    explicit TConferenceUserData(const String& lTimeZone = {});
    ~TConferenceUserData() override;
    TConferenceUserData(const TConferenceUserData&) = delete;
    TConferenceUserData& operator=(const TConferenceUserData&) = delete;
    void Assign(const TConferenceUserData* Source);
    bool IsDifferent(const TConferenceUserData* Other) const;

    TvxDateTime* GetNotified() const { return FNotified.get(); }
    TvxDateTime* GetFirstJoin() const { return FFirstJoin.get(); }
    TvxDateTime* GetLastLeave() const { return FLastLeave.get(); }
    TvxDateTime* GetRegistered() const { return FRegistered.get(); }

    VX_RECORD_PROPERTY(TGUID, ConferenceID);
    VX_RECORD_PROPERTY(TGUID, AccountID);
    VX_RECORD_PROPERTY(TGUID, UserID);
    VX_RECORD_PROPERTY(String, EMail);
    VX_RECORD_PROPERTY(TAttend, Attend) = atUnknown;
    VX_RECORD_PROPERTY(String, RegData);
    VX_RECORD_PROPERTY(String, CN);
    VX_RECORD_PROPERTY(bool, Invited) = false;
    VX_RECORD_PROPERTY(int32_t, State) = 0;
    VX_RECORD_PROPERTY(bool, Delete) = false;
    VX_RECORD_PROPERTY(bool, Select) = false;
    VX_RECORD_PROPERTY(String, TimeZone);

  private:
    void GiveTimeZone(TObject* Sender, String& lTimeZone);
    std::unique_ptr<TvxDateTime> FNotified, FFirstJoin, FLastLeave, FRegistered;
};

// The signed-in user's account as the program holds it (main thread).
TAccountData& GetLQAccountData();

struct TConnectionInfo {
    TConnectionEnvironment FConnectionEnvironment = ceUnAssigned;
    TGUID FDeploymentID;
    String FDirectoryServer;
    String FAuthorizationGroup;
    bool FActiveDirectoryAvailable = false;
    bool FUseActiveDirectory = false;
    String FSSOUserName;
    bool FSSOLogin = false;
    void Initialize();
};

// The value of the parameter lName of a URL query ("a=1&b=2", a leading "?" skipped): "+" reads as a blank,
// escapes are undone; a bare item "lName" before any "lName=..." gives the empty value. Names match with case.
String vxHTTPQueryValue(const String& lQuery, const String& lName);
