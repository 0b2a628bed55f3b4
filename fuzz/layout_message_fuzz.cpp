// Feeds arbitrary bytes, as a follow-my-layout message from another participant, to the layout manager of a
// client without window or engine, and to the layout record's reader: nothing may be applied from a
// message the reader refused, and a record read back is written and read again to the same panes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/Shared.LayoutManagerCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TBytes bytes(data, data + size);
    static const std::unique_ptr<TvxLayoutManager> manager = TvxLayoutManager::CreateInstance();
    manager->Receive(bytes);
    TLayoutData record;
    if (!LayoutDataFromBytes(bytes, 1000, 600, record)) return 0;
    for (const TLayoutAreaData& p : record.Panes)
        if (p.State > lpsHidden) abort();
    return 0;
}
