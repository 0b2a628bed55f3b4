// Quality of service of a session's socket: its packets are marked with the IP type-of-service (IPv4) or
// traffic-class (IPv6) value of a traffic type.
#pragma once

#include <cstdint>

enum TQosTrafficType : uint8_t {
    QOSTrafficTypeBestEffort,
    QOSTrafficTypeBackground,
    QOSTrafficTypeExcellentEffort,
    QOSTrafficTypeAudioVideo,
    QOSTrafficTypeVoice,
    QOSTrafficTypeControl
};

struct TQosVersion {
    uint16_t MajorVersion = 1;
    uint16_t MinorVersion = 0;
};

// Whether a flow-based QoS service is available; there is none here, so marking is always used.
bool LoadQosLibrary();
// A traffic type outside the six values does nothing.
void EnableQos(int lSocket, int lTrafficType);
// The marking stays on the socket, as it does without a flow service.
void DisableQos(int lSocket);
// The type-of-service value of a traffic type (-1 outside the six).
int QosTypeOfService(int lTrafficType);
