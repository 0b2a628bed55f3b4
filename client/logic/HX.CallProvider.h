// The telephone bridge of the meeting's call provider as the dial-in panels and invitations show it: the
// countries with dial-in numbers, the numbers of one country, the conference code and the PIN. Everything
// is read from the meeting record at the moment of the call, so the texts follow the engine's updates.
#pragma once

#include <vector>

#include "client/logic/HX.Logic.Conference.h"
#include "platform/rtl/Classes.h"

class TvxConference;

// One dial-in number of the bridge's international list.
struct TIntercallNumber {
    bool Enabled = false;
    String CountryCode;
    String Country;
    String Prefix;
    String Number;
    String NumberType; // "IT"/"GR" toll-free, "PO"/"GL" toll
};

class TCallProviderIntercall : public TObject, public ICallProviderTexts {
  public:
    // Null: the data module's engine at each call.
    explicit TCallProviderIntercall(TvxConference* lConference = nullptr);

    const String& GetActiveCountry() const { return FActiveCountry; }
    void SetActiveCountry(const String& v) { FActiveCountry = v; }

    String GetConferenceCode() override;
    // The code as three groups, 3-4-rest, then "#".
    String GetConferenceCodeOnly() override;
    String GetPINCode() override;
    String GetCountryCode() override;
    String GetCountry(const String& lCountryCode) override;
    String GetDefaultCountry() override;
    String GetCountryPrefix(const String& lCountry) override;
    // The meeting's own country first, then (with lInternational) every other enabled one once; each line
    // ends with CR LF.
    String GetCountries(bool lInternational) override;
    // The toll-free and the toll line of that country, each ending with CR LF.
    String GetPhoneNumbers(const String& lCountry) override;

    // The enabled and disabled entries of an international-numbers document, in document order; a
    // missing element leaves its field empty. Raises on a malformed document.
    static std::vector<TIntercallNumber> ParseInternationalNumbers(const String& lXml);

  private:
    TvxConference& Engine() const;
    bool IsIntercall() const;
    // The enabled international numbers, or none when the meeting offers none.
    std::vector<TIntercallNumber> EnabledNumbers() const;

    TvxConference* const FConference;
    String FActiveCountry; // main thread only
};

// The controller's one, kept for the process, on the data module's engine.
TCallProviderIntercall& HXCallProvider();
