// QoS marking with IP_TOS / IPV6_TCLASS.
#include "net/vxSocketQos.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "common/vxLog.h"

namespace {
const int cTypeOfService[] = {0, 8, 40, 40, 56, 56};
}

bool LoadQosLibrary() {
    return false;
}

int QosTypeOfService(int lTrafficType) {
    if (lTrafficType < QOSTrafficTypeBestEffort || lTrafficType > QOSTrafficTypeControl) return -1;
    return cTypeOfService[lTrafficType];
}

void EnableQos(int lSocket, int lTrafficType) {
    GuardedRoutine(u"EnableQos", [&] {
        const int tos = QosTypeOfService(lTrafficType);
        if (tos < 0 || lSocket == 0 || lSocket == -1) return;
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        if (getsockname(lSocket, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return;
        if (ss.ss_family == AF_INET6) {
            setsockopt(lSocket, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof tos);
            // A v4-mapped connection on a v6 socket leaves by IPv4.
            setsockopt(lSocket, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
        } else {
            setsockopt(lSocket, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
        }
    });
}

void DisableQos(int) {}
