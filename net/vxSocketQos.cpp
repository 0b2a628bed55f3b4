// QoS marking with IP_TOS / IPV6_TCLASS.
#include "net/vxSocketQos.h"

#include "common/vxLog.h"
#include "platform/socket/SocketSystem.h"

namespace {
// Indexed by TQosTrafficType, so the order must follow the enum: voice, value 4, gives 56.
const int cTypeOfService[] = {0, 8, 40, 40, 56, 56};
}

bool LoadQosLibrary() {
    return false;
}

int QosTypeOfService(int lTrafficType) {
    // Keeps the index inside the table; the -1 then makes EnableQos leave the socket as it is.
    if (lTrafficType < QOSTrafficTypeBestEffort || lTrafficType > QOSTrafficTypeControl) return -1;
    return cTypeOfService[lTrafficType];
}

void EnableQos(int lSocket, int lTrafficType) {
    GuardedRoutine(u"EnableQos", [&] {
        const int tos = QosTypeOfService(lTrafficType);
        // Handles 0 and -1 count as no socket.
        if (tos < 0 || lSocket == 0 || lSocket == -1) return;
        SetSocketTypeOfService(lSocket, tos);
    });
}

void DisableQos(int) {}
