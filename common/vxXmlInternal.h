// Helpers shared by the writer and the editable tree, not part of the XML interface.
#pragma once

#include "platform/rtl/Types.h"

// Standard Base64 (RFC 4648 alphabet, "=" fill), no line breaks.
TBytes XmlBase64Encode(const TBytes& lData);
