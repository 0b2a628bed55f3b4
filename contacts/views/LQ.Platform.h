// The platform services and the style the program's windows need before the first one is made.
#pragma once

void InitializeLQPlatform();
