#pragma once

// Ctrl+C, a closed terminal, a kill or a reader gone from standard output
// while recode or undo rewrites files: killed then, the process left the
// temporary files of its group beside the files it was rewriting.  While an
// Interruption lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE only ask the
// command to stop: it takes no further file, lets the group in hand take
// its places, finishes the journal and its report, and then ends as killed
// by that signal, as the shell and scripts expect.  A second Ctrl+C, kill
// or hangup ends it at once.

namespace talver::cli {

class Interruption {
public:
    Interruption();
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    bool requested() const;

    // When a signal asked to stop: says on standard error that the files
    // not reached were left as they were, and ends the process by that
    // signal.  Standard output must be flushed first.
    void EndIfRequested() const;
};

}  // namespace talver::cli
