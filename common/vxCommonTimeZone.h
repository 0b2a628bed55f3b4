// Windows time zones by their registry ids, whatever zone the computer runs in, and a date-time that is
// stored in UTC and shown in a named zone. The zones and their yearly rules come from the system's zone data.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Delegates.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TimeZone.h"

// ---------------------------------------------------------------- Windows zone records

struct TSystemTime {
    uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
    uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

// Biases in minutes, UTC = local + bias. The dates are yearly rules: month, day of week (0 = Sunday),
// occurrence in wDay (1 to 5, 5 = the last) and the time of day.
struct TTimeZoneInformation {
    int32_t Bias = 0;
    Char StandardName[32] = {};
    TSystemTime StandardDate;
    int32_t StandardBias = 0;
    Char DaylightName[32] = {};
    TSystemTime DaylightDate;
    int32_t DaylightBias = 0;
};

// Answers of the computer's zone query.
inline constexpr uint32_t TIME_ZONE_ID_UNKNOWN = 0;
inline constexpr uint32_t TIME_ZONE_ID_STANDARD = 1;
inline constexpr uint32_t TIME_ZONE_ID_DAYLIGHT = 2;
inline constexpr uint32_t TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

// Stores Name cut to 31 units and a terminating zero.
void SetZoneName(Char (&Target)[32], const String& Name);
String ZoneName(const Char (&Source)[32]);

// ---------------------------------------------------------------- one zone

class TvxTimeZone : public TTimeZone {
  public:
    struct TYearlyChanges {
        TDateTime FStartOfDST; // local date-times of the two changes; 0 when there is none
        TDateTime FEndOfDST;
        int64_t FBias = 0;        // standard UTC offset in seconds
        int64_t FBiasWithDST = 0; // daylight UTC offset in seconds
        String FName;
        String FDSTName;
    };

    // A zone with one rule for every year; its id is the standard name until SetID.
    explicit TvxTimeZone(const TTimeZoneInformation& ATZ);
    // A zone whose rule is taken year by year from the system's zone data (ATZ describes the present year).
    TvxTimeZone(const TTimeZoneInformation& ATZ, const String& AZoneDataID);

    String GetID() const override { return FID; }
    void SetID(const String& Value) { FID = Value; }
    String GetDisplayName() const { return FDisplayName; }
    void SetDisplayName(const String& Value) { FDisplayName = Value; }
    const TTimeZoneInformation& GetTZ() const { return FTZ; }
    const String& GetZoneDataID() const { return FZoneDataID; }

    // The daylight name when the present moment is daylight time in this zone, else the standard name.
    String AdjustedDisplayName();
    bool IsLocalTZ() const;
    TYearlyChanges GetYearlyChanges(uint16_t Year);

    // The year's entry of a rule: zeros outside the years 1602 to 30827.
    static TYearlyChanges ComputeYearlyChanges(const TTimeZoneInformation& ATZ, int32_t Year);

  protected:
    void DoGetOffsetsAndType(TDateTime ADateTime, int64_t& AOffset, int64_t& ADstSave, TLocalTimeType& AType) override;
    String DoGetDisplayName(TDateTime ADateTime, bool ForceDaylight) override;

  private:
    TYearlyChanges ComputeYearlyChanges(uint16_t Year) const;

    std::map<uint16_t, TYearlyChanges> FYearlyCache;
    std::mutex FYearlyCacheLock;
    String FID;
    String FDisplayName;
    TTimeZoneInformation FTZ;
    String FZoneDataID; // IANA zone; empty for a zone of one fixed rule
};

// The local date-time of a yearly rule in Year; 0 when the rule has no transition.
TDateTime TransitionDate(int32_t Year, const TSystemTime& Rule);
TLocalTimeType ClassifyLocalTime(TDateTime T, const TvxTimeZone::TYearlyChanges& Changes);
// Whether a zone's record is the computer's, given the answer of the computer's zone query.
bool SameTimeZoneInformation(const TTimeZoneInformation& Computer, const TTimeZoneInformation& Zone, uint32_t Answer);

// ---------------------------------------------------------------- the list

using TAddTimeZoneProc = TDelegate<void(TvxTimeZone* Zone, bool IsLocal)>;

// Reads the zones of the system's zone data in place of the registry's zone keys.
class TvxTimeZonePicker : public TObject {
  public:
    // Hands every zone to AddZone, which takes it; the last zone matching the computer's is the local one.
    void PickupTimeZones(const TAddTimeZoneProc& AddZone);
    // The Windows-style record of a zone for Year; false when the zone data does not know the zone.
    static bool ReadZoneInformation(const String& WindowsID, const String& IanaID, int32_t Year,
                                    TTimeZoneInformation& TZ);
    // The computer's record and the answer of the zone query.
    static uint32_t GetTimeZoneInformation(TTimeZoneInformation& TZ);
};

class TvxTimeZones : public TObject {
  public:
    TvxTimeZones();
    ~TvxTimeZones() override;
    TvxTimeZones(const TvxTimeZones&) = delete;
    TvxTimeZones& operator=(const TvxTimeZones&) = delete;

    void Reload();
    void Clear();
    // Takes the zone; a second zone of an id already listed is freed.
    void AddZone(TvxTimeZone* Zone, bool IsLocal);
    int32_t Count() const;
    TvxTimeZone* GetItem(int32_t Index) const;      // in sorted order
    TvxTimeZone* GetTZInfo(const String& ID) const; // letter case ignored
    bool GetWriteAccess() const { return FWriteAccess; }
    void SetWriteAccess(bool Value) { FWriteAccess = Value; }
    TvxTimeZone* GetLocalTZInfo() const { return FLocalTZInfo; }
    String GetLocalTZ() const { return FLocalTZ; }

  private:
    std::unique_ptr<TStringList> FTZStrings;
    bool FWriteAccess = false;
    TvxTimeZone* FLocalTZInfo = nullptr;
    String FLocalTZ;
    std::unique_ptr<TvxTimeZonePicker> FTZPicker;
};

// The process-wide list, made on first use; null once the program is ending.
TvxTimeZones* vxTimeZones();

String GetLocalTimeZoneID();
TDateTime UTCToLocalTime(TDateTime UTC);
// Raises ELocalTimeInvalid inside the skipped hour.
TDateTime LocalTimeToUTC(TDateTime Local);
TDateTime UTCToZoneTime(const String& ZoneID, TDateTime UTC);
// Raises ELocalTimeInvalid inside the skipped hour.
TDateTime ZoneTimeToUTC(const String& ZoneID, TDateTime Local);

// ---------------------------------------------------------------- date-time in a zone

using TGetTZEvent = TDelegate<void(TObject* Sender, String& TimeZone)>;

class TvxDateTime : public TObject {
  public:
    TDateTime GetUTCDateTime() const { return FUTCDateTime; }
    void SetUTCDateTime(TDateTime Value) { FUTCDateTime = Value; }
    String GetTimeZone();
    void SetTimeZone(const String& Value) { FTimeZone = Value; }
    // In the zone of TimeZone; 0 without a zone or a date. A time in the skipped hour is stored as if the
    // clocks had not yet changed, so it reads back moved forward by the saving.
    TDateTime GetDateTime();
    void SetDateTime(TDateTime Value);
    // In the computer's zone, with the same rule for the skipped hour.
    TDateTime GetLocalDateTime();
    void SetLocalDateTime(TDateTime Value);
    // RFC 1123: "Sun, 06 Nov 1994 08:49:37 GMT".
    String GetHTTPDate() const;
    TGetTZEvent GetOnGetTimeZone() const { return FOnGetTimeZoneEvent; }
    void SetOnGetTimeZone(const TGetTZEvent& Value) { FOnGetTimeZoneEvent = Value; }

    void Assign(const TvxDateTime* Source);
    bool Equals(const TObject* Obj) const;

  private:
    TDateTime FUTCDateTime;
    String FTimeZone;
    TGetTZEvent FOnGetTimeZoneEvent;
};
