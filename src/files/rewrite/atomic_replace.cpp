#include "files/rewrite/atomic_replace.h"

#include "files/rewrite/file_rewrite.h"

#include <cerrno>

namespace talver {
namespace {

// Content that does not depend on the old: handed out whole at the end.
class FixedBytes final : public Conversion {
public:
    explicit FixedBytes(std::string_view bytes) : bytes_(bytes) {}
    void Start() override {}
    void Feed(std::string_view, const Put&) override {}
    void Finish(const Put& put) override {
        if (!bytes_.empty())
            put(bytes_);
    }

private:
    std::string_view bytes_;
};

}  // namespace

int ReplaceFile(const std::filesystem::path& path, std::string_view bytes) {
    if (path.empty())
        return ENOENT;
    FixedBytes content(bytes);
    return RewriteFile(path, content, RewriteInput::Nothing).error;
}

}  // namespace talver
