// The problem report command.
#include "common/vxLog.h"
#include "contacts/protocol/LQ.APSSession.h"

// Sends a problem report as one command: StartCommand opens it, the Add calls fill in its fields,
// the two binary blocks go last, and SendCommand's result is returned, while an empty server URL
// gives cAPSResultNoAnswer before anything is built.
int32_t TAPSSession::SetProblem(const TGUID& lFingerPrint, const TGUID& lUserID, const TBytes& lExceptionLog,
                                const TBytes& lSysInfo, const String& lDetails, int32_t lStep, const String& lFailed,
                                const String& lIP, const String& lCN) {
    return Guarded(this, u"SetProblem", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"SetProblem");
        Add(u"FingerPrint", lFingerPrint, false);
        Add(u"UserID", lUserID, false);
        Add(u"CN", lCN);
        Add(u"IP", lIP);
        Add(u"Failed", lFailed);
        Add(u"Step", lStep);
        Add(u"Details", lDetails);
        AddBinary(u"SysInfo", lSysInfo);
        AddBinary(u"ExceptionLog", lExceptionLog);
        return SendCommand();
    });
}
