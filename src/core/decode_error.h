#pragma once

#include <stdexcept>
#include <string>

namespace brindle {

/// A document that does not have the expected shape. `what()` is the description shown to
/// the user; `path()` says where it happened, e.g. "[0].quota.windows[1].used".
class DecodeError : public std::runtime_error {
public:
    DecodeError(const std::string& description, std::string path)
        : std::runtime_error(description), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace brindle
