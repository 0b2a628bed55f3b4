// Shared pieces of the socket layer: the send rate of a session and the HTTP header and query helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

#pragma pack(push, 1)
struct TSendBytes {
    int64_t FTimeStamp; // performance counter when the record was started; 0 = unused
    uint16_t FCommand;
    int32_t FBytes;
};
#pragma pack(pop)

// Ring of recently sent chunks from which a session reports its sending speed.
class TSendRate : public TObject {
  public:
    static constexpr int cSlots = 128;
    static constexpr int64_t cMergeMs = 500; // chunks of one command within this time share a record

    TSendRate();
    // The top bit of the command field (last chunk) is ignored.
    void Add(uint16_t lCommand, int32_t lBytes);
    // Bits per second over the last lSeconds seconds, for one command or, with 0, for all.
    // lSeconds 0 raises EZeroDivide.
    int64_t GetBps(int32_t lSeconds, uint16_t lCommand);

  protected:
    // Nanoseconds of a monotonic clock; never 0.
    virtual int64_t TimeStamp() const;

  private:
    // The session's writer thread adds, any thread asks for the rate.
    TCriticalSection FSendQueueLock;
    TSendBytes FSendQueue[cSlots] VX_GUARDED_BY(FSendQueueLock);
    int32_t FIndex VX_GUARDED_BY(FSendQueueLock) = 0;
};

using THTTPHeaderLine = std::pair<String, String>; // name, value

struct THTTPHeaderFields {
    std::vector<THTTPHeaderLine> Lines;
    String StatusLine;

    // Names lose a trailing ":"; an empty name gives no line.
    static THTTPHeaderFields Create(const String& lName, const String& lValue);
    static THTTPHeaderFields Create(const std::vector<THTTPHeaderLine>& lLines, const String& lStatusLine);
    // lNameValues holds name, value, name, value, ...
    static THTTPHeaderFields Create(const TStringDynArray& lNameValues, const String& lStatusLine);

    void Parse(const String& lText);
    void Add(const String& lName, const String& lValue);
    void Clear() { Lines.clear(); }
    // Names are compared in lower case.
    int32_t Count(const String& lName) const;
    String GetValue(const String& lName, int32_t lIndex = 0) const;
    // "name: value" CR LF for every line; the status line is not included.
    String ToString() const;
};

String vxHTTPHeaderValue(const String& lHeaders, const String& lName);
String vxHTTPEncodeHeaderFieldParam(const String& lValue);
// The query's "name=value" pieces, unescaped, "+" read as a space.
std::unique_ptr<TStringList> vxHTTPQueryNameValues(const String& lQuery);
bool vxHTTPQueryNameExists(const String& lQuery, const String& lName);
// The languages of an Accept-Language value, highest weight first, without duplicates.
TStringDynArray vxHTTPLanguages(const String& lValue);
// A quality value as thousandths: "0.8" gives 800.
int32_t ParseQValue(const String& lText);
