#include "files/rewrite/rewrite_group.h"

#include "files/state/temp_names.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <utility>

namespace talver {
namespace {

// Syncs in flight at once: a disk queue's worth, without a thread a file.
constexpr std::size_t kSyncThreads = 8;

}  // namespace

void RewriteGroup::Add(PreparedRewrite rewrite, Done done) {
    bytes_ += rewrite.outcome().newSize;
    waiting_.push_back({std::move(rewrite), std::move(done)});
}

void RewriteGroup::Commit() {
    if (waiting_.empty())
        return;
    // The group's temporary names go into one list (temp_names.h).
    const TempNameSession names;
    std::vector<Waiting> group = std::move(waiting_);
    waiting_.clear();
    bytes_ = 0;
    for (Waiting& waiting : group)
        waiting.rewrite.StartSync();
    // Runs `work` for every rewrite of the group, on a few threads at once.
    const auto onThreads = [&group](const auto& work, const std::function<void()>& alongside) {
        std::atomic<std::size_t> next{0};
        const auto each = [&] {
            for (std::size_t i; (i = next++) < group.size();)
                work(group[i]);
        };
        std::vector<std::thread> threads;
        for (std::size_t i = 1; i < std::min(kSyncThreads, group.size()); ++i)
            threads.emplace_back(each);
        if (alongside)
            alongside();
        each();
        for (std::thread& thread : threads)
            thread.join();
    };
    // A keeper that cannot sync now is asked again by each commit, which
    // then fails on its own.
    bool keeperSynced = true;
    onThreads([](Waiting& waiting) { waiting.rewrite.SyncNewBytes(); },
              [&] { keeperSynced = !keeper_ || keeper_->Sync() == 0; });
    std::set<std::pair<std::uint64_t, std::uint64_t>> folders;
    std::vector<const PreparedRewrite*> oneInEachFolder;
    for (Waiting& waiting : group) {
        const RewriteOutcome& outcome = waiting.rewrite.Commit(keeperSynced, false);
        if (outcome.error == 0 && folders.insert(waiting.rewrite.FolderId()).second)
            oneInEachFolder.push_back(&waiting.rewrite);
    }
    for (const PreparedRewrite* rewrite : oneInEachFolder)
        rewrite->SyncFolder();
    for (Waiting& waiting : group)
        if (waiting.done)
            waiting.done(waiting.rewrite.outcome());
    // The old files go with their last descriptors, and a disk that
    // discards freed blocks makes each wait for that.
    onThreads([](Waiting& waiting) { waiting.rewrite.Release(); }, nullptr);
}

}  // namespace talver
