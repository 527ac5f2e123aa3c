#include "batch_recode.h"

#include "run_flags.h"

namespace talver {

BatchCounts RecodeBatch(const std::function<int()>& entryCount, const std::function<bool(int)>& recodeEntry,
                        const std::function<void(int)>& progress, const std::function<void()>& processPendingEvents) {
    BatchCounts counts;
    while (counts.failures < entryCount() && BatchRunning) {
        processPendingEvents();
        if (recodeEntry(counts.failures))
            ++counts.successes;
        else
            ++counts.failures;
        progress(entryCount() - counts.failures);
    }
    return counts;
}

}  // namespace talver
