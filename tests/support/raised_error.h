#pragma once

#include "encoding/error.h"

#include <functional>
#include <optional>

// Runs the call and gives back the error it raised, or nothing when it
// raised none.
inline std::optional<talver::Error> Failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const talver::Error& error) {
        return error;
    }
    return std::nullopt;
}
