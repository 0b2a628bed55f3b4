// The whole runtime layer in one include.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Delegates.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TSet.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Types.h"
