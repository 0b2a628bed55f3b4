// Placeholder until the logger lands: lines go nowhere.
#include "common/vxLog.h"

void LogMethodException(const TObject*, const std::exception&, const String&, const TBytes&) {}
void LogClassMethodException(const std::type_info*, const std::exception&, const String&, const TBytes&) {}
void LogRoutineException(const std::exception&, const String&) {}
void WriteLogLine(const String&, bool) {}
String GetLogFolder() { return {}; }
void SetLogFolder(const String&) {}
String GetProgramVersionText() { return {}; }
String GetTempFolder() { return u"/tmp/"; }
